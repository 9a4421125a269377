#pragma once

// Puts the process in test mode: QStandardPaths test locations (so preferences never touch the
// user's), a fresh preferences store, and default timings. Call from initTestCase().
void useTestEnvironment();

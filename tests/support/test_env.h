#pragma once

// Puts the process in test mode: QStandardPaths test locations (so preferences never touch the
// user's), XDG_CACHE_HOME in a folder of the process's own (so does the thumbnail cache), a fresh
// preferences store, and default timings. Call from initTestCase().
void useTestEnvironment();

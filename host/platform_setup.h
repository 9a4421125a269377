#pragma once

struct PlatformServices;

// Creates the platform services for the operating system the host runs on.
PlatformServices createPlatformServices();

#pragma once

#include "platform/platform_services.h"

// The real implementations for the operating system this runs on: NetworkManager on the system
// bus (when it runs) and sysfs on Linux, the WLAN API and GetAdaptersAddresses on Windows; Qt's
// network information for connectivity. Used by the application's host and the command line.
PlatformServices createNativePlatformServices();

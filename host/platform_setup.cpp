/*
 * Supplies the native platform services that main installs when --demo is absent.
 */
#include "platform_setup.h"

#include "platform/native_platform_services.h"

PlatformServices createPlatformServices() {
  return createNativePlatformServices();
}

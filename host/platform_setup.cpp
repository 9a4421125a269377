#include "platform_setup.h"

#include "platform/platform_services.h"

PlatformServices createPlatformServices() {
  PlatformServices services;
  return services;
}

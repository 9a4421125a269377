/*
 * Holds the process-wide services in a function-local static, empty until install replaces the
 * whole set.
 */
#include "platform/platform_services.h"

namespace {
PlatformServices& storagePlatformServices() {
  static PlatformServices s;
  return s;
}
}  // namespace

PlatformServices& PlatformServices::current() {
  return storagePlatformServices();
}
void PlatformServices::install(PlatformServices services) {
  storagePlatformServices() = std::move(services);
}

#include "platform/platform_services.h"

namespace {
PlatformServices& storage() {
  static PlatformServices s;
  return s;
}
}  // namespace

PlatformServices& PlatformServices::current() {
  return storage();
}
void PlatformServices::install(PlatformServices services) {
  storage() = std::move(services);
}

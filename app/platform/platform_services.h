#pragma once

#include <memory>

// What differs per operating system reaches the application through these services. The host
// executable creates the implementations for the platform it runs on and hands them to the
// application entry; tests install fakes. A service that is absent is simply not offered.
//
// Each service is an interface in app/platform/ with its implementations beside it (Linux) or in
// Qt-free files (Windows). The members are added by the features that need them.
struct PlatformServices {
  static PlatformServices& current();
  static void install(PlatformServices services);
};

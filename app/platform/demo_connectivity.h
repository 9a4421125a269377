#pragma once

#include "platform/connectivity.h"

// The demo's network connectivity: always on Wi-Fi; `announce()` reports a change the way the
// system does when the PC moves to another network.
class DemoConnectivity final : public Connectivity {
  Q_OBJECT
 public:
  using Connectivity::Connectivity;
  ConnectivityResult checkConnectivity() override { return ConnectivityResult::wifi; }
  void announce() { Q_EMIT connectivityChanged(ConnectivityResult::wifi); }
};

/*
 * Edits a copy of what override_() returns, so fields not set here carry over.
 */
#include "support/sim_endpoints.h"

#include "network/endpoints.h"
#include "sim/simulator.h"

void pointEndpointsAt(const Simulator& sim) {
  EndpointOverride o = Endpoints::override_();
  o.host = sim.host();
  o.cmdPort = sim.cmdPort();
  if (sim.httpPort() != 0) o.httpPort = sim.httpPort();
  Endpoints::setOverride(o);
}

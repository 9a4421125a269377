#pragma once

class Simulator;

// Points every telescope address at the simulator (its loopback host, its command port and, when
// it serves files, its file service port) through the endpoint override. Call before anything
// can connect.
void pointEndpointsAt(const Simulator& sim);

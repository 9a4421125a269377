#include "cli/cli_context.h"

#include <atomic>

namespace {
std::atomic<bool> stopRequested{false};
}

bool cliStopRequested() {
  return stopRequested;
}
void requestCliStop() {
  stopRequested = true;
}
void clearCliStop() {
  stopRequested = false;
}

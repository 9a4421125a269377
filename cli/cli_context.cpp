/*
 * Keeps one process-wide stop flag, atomic so that a signal handler may set it, and closes the
 * telescope connection with a bounded wait.
 */
#include "cli/cli_context.h"

#include "network/cmd_client_impl.h"
#include "util/timings.h"

#include <QEventLoop>
#include <QTimer>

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

void leaveTelescope(CmdClientImpl& client) {
  const bool wasOpen = client.isConnected();
  client.disconnect();
  // Without an open stream there is no end to wait for.
  if (!wasOpen) return;
  QEventLoop wait;
  QObject::connect(&client, &CmdClientImpl::streamEnded, &wait, &QEventLoop::quit);
  QTimer::singleShot(Timings::current().closeGrace + std::chrono::milliseconds(200), &wait,
                     &QEventLoop::quit);
  wait.exec();
}

/*
 * Holds the one process-wide set of timings, which starts with the defaults and is replaced as a
 * whole by set and reset.
 */
#include "util/timings.h"

#include <algorithm>

namespace {
Timings& storage() {
  static Timings t;
  return t;
}
}  // namespace

const Timings& Timings::current() {
  return storage();
}
void Timings::set(const Timings& timings) {
  storage() = timings;
}
void Timings::reset() {
  storage() = Timings{};
}

// Starts from the defaults, not from the set in force, and installs nothing. `factor` must not be
// 0.
Timings Timings::scaled(int factor) {
  Timings t;
  // Integer division: 200 ms by 1000 gives 0, raised to 1 ms.
  auto s = [factor](ms& v) { v = std::max(ms{1}, v / factor); };
  // A new duration must be added here, or it stays unscaled.
  for (ms* v : {&t.discoveryPeriod,     &t.joinDelay,
                &t.refreshRestartDelay, &t.usbPollPeriod,
                &t.handshakeTimeout,    &t.startupExchangeDelay,
                &t.livenessTick,        &t.reconnectDelay,
                &t.closeGrace,          &t.asyncCommandDelay,
                &t.bandRequestDelay,    &t.focusRestoreDelay,
                &t.httpConnectTimeout,  &t.replyStallLimit,
                &t.radarSweepPeriod,    &t.spinnerPeriod,
                &t.dialogTransition,    &t.rawConvertSettle,
                &t.snackBarDuration,    &t.toastDuration,
                &t.upgradeReportLimit,  &t.firmwareServerStartLimit})
    s(*v);
  return t;
}

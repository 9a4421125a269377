#pragma once

#include <chrono>

// Every fixed delay and period of the system in one place. The application uses the defaults;
// tests install smaller values through Timings::set and restore them with Timings::reset.
struct Timings {
  using ms = std::chrono::milliseconds;

  ms discoveryPeriod{3000};       // Wi-Fi discovery pass until a telescope is found
  ms joinDelay{200};              // before joining a Wi-Fi network after a stop
  ms refreshRestartDelay{200};    // enter page refresh: clear the list, then restart discovery
  ms usbPollPeriod{3000};         // USB adapter polling on the USB screen
  ms handshakeTimeout{10000};     // command channel connect limit
  ms startupExchangeDelay{1500};  // after the channel opens, before "start_status"
  ms livenessTick{1000};          // command channel liveness tick
  int silentTicksToClose{9};      // the tick on which a silent channel is closed
  ms reconnectDelay{2000};        // between automatic reconnect attempts
  int maxReconnectAttempts{10};   // before the first successful connection
  ms closeGrace{1000};            // after closing a socket, before aborting it
  ms asyncCommandDelay{1000};     // before commands the telescope answers asynchronously
  ms bandRequestDelay{500};       // "get_status" then the Wi-Fi band request
  ms focusRestoreDelay{500};      // give the keyboard focus back after a page closes
  ms httpConnectTimeout{5000};    // file service and update server connect limit
  ms replyStallLimit{30000};      // a listing, delete or version reply that sends nothing fails
  ms radarSweepPeriod{4500};      // one turn of the radar sweep
  ms spinnerPeriod{1200};         // one turn of the busy spinner
  ms dialogTransition{300};       // progress dialog route transition
  ms rawConvertSettle{500};       // after a RAW conversion run, before clearing the flag
  ms snackBarDuration{4000};      // a snack bar message stays this long
  ms toastDuration{3000};         // an error notification stays this long
  ms upgradeReportLimit{180000};  // an upgrade run with no report from the telescope this long ends
  ms firmwareServerStartLimit{10000};  // the PC firmware file server must be serving by then

  static const Timings& current();
  static void set(const Timings& timings);
  static void reset();
  // Every duration divided by `factor` (at least 1 ms each); counts are kept.
  static Timings scaled(int factor);
};

#pragma once

#include "cli/cli_context.h"

// `info`: connects, waits for the device information and the first status report, prints them
// and disconnects. Exit 1, with the reason on stderr, when no telescope answers in time.
int runInfo(CliContext& ctx);

// `monitor`: stays connected and prints one line per happening (link changes and every report)
// until interrupted or --timeout. Status reports are answered as the app answers them.
int runMonitor(CliContext& ctx);

#pragma once

#include "sim/sim_http_server.h"

#include <QString>

#include <optional>

class Simulator;

// The simulator's control language: one line of text changes a value or a fault of a running
// simulator ("battery 42", "silent on", "http-fault op=file name=IMG_0001.jpeg status=404").
// telvane-sim reads it on standard input; tests drive the simulator with it directly.
namespace sim_control {

// The language, one command per line, as telvane-sim's --help shows it.
extern const char* const kHelp;

// The match keys (op=, obj=, dir=, name= with percent-encoded values; path=) and effects
// (status=N, cut=BYTES, stall=BYTES, slow=BYTES_PER_SECOND, range-from=BYTES, range-to=BYTES,
// replace=PATH, times=N, no-charset, no-length, until-close, envelope, hold) of one HTTP fault.
// Match keys without a path apply to "/fm.cgi". None when a word is not understood or a number is
// not one.
std::optional<SimHttpFault> parseFault(const QString& words);

// Applies one control line to `sim`; false when it is not understood (an unknown command, a
// missing or wrong argument, a file service or update server fault while that server does not
// run). "quit" ends the application's event loop.
bool apply(Simulator& sim, const QString& line);

}  // namespace sim_control

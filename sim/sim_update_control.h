#pragma once

#include <QString>

class SimUpdateServer;

// The update server's faults in the simulator's control language (one line of standard input):
//   update-status CODE|off      every version file answers CODE with its standard reason phrase
//   update-not-json on|off      every version file answers a body that is not JSON
//   update-wrong-md5 on|off     version files give MD5s that match no package
//   update-cut BYTES            every package is cut after BYTES (the connection closes)
// Returns false when `line` is not one of these (or its argument is not understood).
bool applyUpdateServerControl(SimUpdateServer& server, const QString& line);

// The lines above, for --help.
extern const char* const kUpdateServerControlHelp;

/*
 * Turns one line of simulator input into one setter call on the update server. The line splits at
 * its first blank into a word and an argument, both compared exactly, case included. A false
 * return leaves the server as it was.
 */
#include "sim/sim_update_control.h"

#include "sim/sim_update_server.h"

const char* const kUpdateServerControlHelp =
    R"(  update-status CODE|off                   version files answer HTTP status CODE
  update-not-json on|off                   version files answer a body that is not JSON
  update-wrong-md5 on|off                  version files give MD5s that match no package
  update-cut BYTES                         packages are cut after BYTES
)";

bool applyUpdateServerControl(SimUpdateServer& server, const QString& line) {
  const QString word = line.section(QLatin1Char(' '), 0, 0);
  const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
  const bool on = arg == QLatin1String("on");
  // Both switches test this in their branch condition, so "update-wrong-md5 maybe" falls through
  // to the last else and is rejected.
  const bool onOff = on || arg == QLatin1String("off");
  bool ok = false;
  if (word == QLatin1String("update-status")) {
    if (arg == QLatin1String("off")) {
      server.failVersionFiles(0);
      return true;
    }
    const int status = arg.toInt(&ok);
    // 0 fails the range check, so only "off" clears the fault.
    if (!ok || status < 100 || status > 599 || status == 200) return false;
    server.failVersionFiles(status);
  } else if (word == QLatin1String("update-not-json") && onOff) {
    server.setVersionFilesNotJson(on);
  } else if (word == QLatin1String("update-wrong-md5") && onOff) {
    server.setWrongMd5(on);
  } else if (word == QLatin1String("update-cut")) {
    const qulonglong bytes = arg.toULongLong(&ok);
    if (!ok) return false;
    server.cutPackagesAfter(static_cast<size_t>(bytes));
  } else {
    return false;
  }
  return true;
}

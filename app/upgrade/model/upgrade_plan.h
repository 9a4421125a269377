#pragma once

#include "model/status_info.h"
#include "model/version_info.h"
#include "upgrade/bloc/upgrade_event.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class UpdateServerClient;

// The upgrade rules shared by the upgrade page and `telvane-cli firmware`: how a telescope's
// parts are looked up on the update server, which of them need an update, and the texts for a
// query that failed.
namespace upgrade_plan {

// The name a product is looked up under: every blank replaced by "_".
QString lookupName(const QString& productName);

// Asks the update server for the camera (when it has a name) and then the motor (when it has a
// name) and builds the VersionInfo: the names as looked up, the camera's "MAIN_VER" as
// "MAIN_VER", the motor's "MAIN_VER" as "MCU_VER", and the two installed versions. Fails with
// what the repository throws.
QCoro::Task<VersionInfo> queryLatest(std::shared_ptr<UpdateServerClient> repository,
                                     GetLatestVersionRequested request);

// The server's version of `package` ("VER"), empty when absent.
QString serverVersion(const std::optional<MAINVER>& package);
// A part needs an update when the server's version and the installed one are both non-empty
// and the server's is newer. Throws std::invalid_argument when one is not dotted decimal.
bool needsUpdate(const std::optional<MAINVER>& package, const QString& installed);
// Why the versions of `info` cannot be compared (a version that is not dotted decimal), or
// empty when they can.
QString versionProblem(const VersionInfo& info);
// The download for the parts of `info` that need an update (names from `info`, absent values
// for a part that does not), or none when neither does. `info` must have no versionProblem.
std::optional<DownloadUpgradeFiles> downloadFor(const VersionInfo& info);

// The text for a failed query: a BusinessError's message as it is; for no answer at all or an
// answer that cannot be read, a sentence that says so and what to do.
QString queryFailureText(const std::exception_ptr& error);

}  // namespace upgrade_plan

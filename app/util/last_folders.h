#pragma once

#include <QString>

// Where a folder dialog starts: the folder last chosen for the same action (a preference per
// action: "copy pictures", "export all", "RAW output", ...) while it still exists, else the
// user's Pictures folder (Videos for video actions), else the home folder. Never the process's
// working folder.
namespace last_folders {
enum class Kind { pictures, videos };

QString startFolder(const QString& action, Kind kind);
// Remembers `folder` (a chosen folder, or the folder of a chosen file) for `action`.
void remember(const QString& action, const QString& folder);
// The preference key of `action`.
QString key(const QString& action);
}  // namespace last_folders

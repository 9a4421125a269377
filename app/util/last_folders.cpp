/*
 * Keeps one folder per action in the shared preferences and checks it against the disk each time a
 * dialog asks where to start.
 */
#include "util/last_folders.h"

#include "util/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace last_folders {

QString key(const QString& action) {
  return QStringLiteral("lastFolder.") + action;
}

QString startFolder(const QString& action, Kind kind) {
  const QString last = Preferences::instance().getString(key(action));
  // A remembered folder that is missing now is passed over but not forgotten, so it counts again
  // once it reappears.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const auto location =
      kind == Kind::videos ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation;
  const QString standard = QStandardPaths::writableLocation(location);
  if (!standard.isEmpty() && QFileInfo(standard).isDir()) return standard;
  return QDir::homePath();
}

void remember(const QString& action, const QString& folder) {
  // An empty folder leaves the earlier choice in place.
  if (action.isEmpty() || folder.isEmpty()) return;
  Preferences::instance().setString(key(action), QDir::cleanPath(folder));
}

}  // namespace last_folders

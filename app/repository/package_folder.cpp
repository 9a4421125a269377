/*
 * Chooses the folder for firmware packages and checks it before use. An existing folder goes
 * through the same tests as one that prepare() has just created.
 */
#include "repository/package_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

QString PackageFolder::path() {
#ifdef Q_OS_WIN
  return QDir::tempPath() + QStringLiteral("/Telvane");
#else
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
         QStringLiteral("/firmware");
#endif
}

bool PackageFolder::prepare(QString* error) {
  const QString folder = path();
  const auto refuse = [&](const QString& why) {
    *error = QStringLiteral("The package folder %1 cannot be used: %2").arg(folder, why);
    return false;
  };
  // exists() follows links, so a dangling link would look absent. Testing isSymLink first skips
  // mkpath and leaves the link to the refusal below.
  if (!QFileInfo(folder).isSymLink() && !QFileInfo::exists(folder) && !QDir().mkpath(folder))
    return refuse(QStringLiteral("it cannot be created"));
#ifdef Q_OS_UNIX
  struct stat info {};
  // lstat describes the link itself; stat would describe its target, and S_ISLNK could never
  // match.
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
    return refuse(QStringLiteral("it cannot be read"));
  if (S_ISLNK(info.st_mode)) return refuse(QStringLiteral("it is a symbolic link"));
  if (!S_ISDIR(info.st_mode)) return refuse(QStringLiteral("it is not a folder"));
  if (info.st_uid != ::geteuid()) return refuse(QStringLiteral("it belongs to another user"));
  // For mode 0755 the mask gives 0055, so the folder is set to 0700; a folder already at 0700 is
  // left alone.
  if ((info.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
    return refuse(QStringLiteral("its permissions cannot be narrowed"));
#else
  const QFileInfo info(folder);
  if (info.isSymLink()) return refuse(QStringLiteral("it is a symbolic link"));
  if (!info.isDir()) return refuse(QStringLiteral("it is not a folder"));
#endif
  return true;
}

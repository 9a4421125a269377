#include "util/copy_totals.h"

#include <QDir>
#include <QFileInfo>

QString commonFolder(const QString& folder, const QString& path) {
  const QString parent = QFileInfo(path).absolutePath();
  if (folder.isEmpty()) return QDir::cleanPath(parent);
  const QStringList a = QDir::cleanPath(folder).split(QLatin1Char('/'));
  const QStringList b = QDir::cleanPath(parent).split(QLatin1Char('/'));
  QStringList common;
  for (qsizetype i = 0; i < std::min(a.size(), b.size()) && a.at(i) == b.at(i); ++i)
    common << a.at(i);
  if (common.isEmpty() || (common.size() == 1 && common.first().isEmpty()))
    return QStringLiteral("/");
  return common.join(QLatin1Char('/'));
}

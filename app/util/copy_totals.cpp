/*
 * Adds up what was copied and narrows the folder to the nearest one holding every path so far; an
 * empty folder means none yet.
 */
#include "util/copy_totals.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
QString commonOf(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const QStringList x = QDir::cleanPath(a).split(QLatin1Char('/'));
  const QStringList y = QDir::cleanPath(b).split(QLatin1Char('/'));
  QStringList common;
  for (qsizetype i = 0; i < std::min(x.size(), y.size()) && x.at(i) == y.at(i); ++i)
    common << x.at(i);
  // An absolute path splits into a leading empty part, so "/a" and "/b" share only that. Joining
  // it would give an empty text, which the next call would take for no folder yet.
  if (common.isEmpty() || (common.size() == 1 && common.first().isEmpty()))
    return QStringLiteral("/");
  return common.join(QLatin1Char('/'));
}
}  // namespace

QString commonFolder(const QString& folder, const QString& path) {
  return commonOf(folder, QDir::cleanPath(QFileInfo(path).absolutePath()));
}

void CopyTotals::add(int CopyTotals::*kind, const QString& path, qint64 size, bool wasThere) {
  ++(this->*kind);
  if (wasThere) ++alreadyThere;
  bytes += std::max<qint64>(size, 0);
  folder = commonFolder(folder, path);
}

CopyTotals& CopyTotals::operator+=(const CopyTotals& other) {
  pictures += other.pictures;
  raws += other.raws;
  videos += other.videos;
  alreadyThere += other.alreadyThere;
  failed += other.failed;
  bytes += other.bytes;
  folder = commonOf(folder, other.folder);
  return *this;
}

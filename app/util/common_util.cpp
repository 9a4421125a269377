/*
 * Formats byte counts, compares dotted versions and computes a file's MD5 off the calling thread.
 * The helpers keep no state between calls.
 */
#include "util/common_util.h"
#include "util/digest.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <stdexcept>

// The unit is chosen before rounding, so 1048575 bytes is still below the MB bound and reads
// "1024.0 KB". A negative size comes out as plain bytes.
QString CommonUtil::convertToReadableSize(qint64 size) {
  const auto oneDecimal = [](double value) { return QString::number(value, 'f', 1); };
  if (size < _KB_BOUND) return QString::number(size) + QStringLiteral(" bytes");
  if (size < _MB_BOUND) return oneDecimal(size / 1024.0) + QStringLiteral(" KB");
  if (size <= _GB_BOUND) return oneDecimal(size / 1024.0 / 1024.0) + QStringLiteral(" MB");
  return oneDecimal(size / 1024.0 / 1024.0 / 1024.0) + QStringLiteral(" GB");
}

namespace {
qint64 versionComponent(const QString& text) {
  if (text.isEmpty()) return 0;
  // Digits with an optional sign, nothing else (no blanks, no hexadecimal).
  qsizetype i = (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
  // A sign alone has no digits and is rejected.
  bool digits = i < text.size();
  // isDigit also accepts the digits of other scripts, hence the extra ASCII check.
  for (; i < text.size(); ++i)
    digits = digits && text.at(i).isDigit() && text.at(i).unicode() < 128;
  bool ok = false;
  const qint64 value = digits ? text.toLongLong(&ok, 10) : 0;
  if (!ok) throw std::invalid_argument("Invalid radix-10 number: " + text.toStdString());
  return value;
}
}  // namespace

qint64 CommonUtil::compareVersion(const QString& a, const QString& b) {
  const QStringList left = a.split(QLatin1Char('.'));
  const QStringList right = b.split(QLatin1Char('.'));
  const qsizetype shared = std::min(left.size(), right.size());
  for (qsizetype i = 0; i < shared; ++i) {
    const qint64 x = versionComponent(left.at(i));
    const qint64 y = versionComponent(right.at(i));
    // The first difference decides, and later components are not even parsed: "2.x" against "1.y"
    // gives 1 without throwing.
    if (x == y) continue;
    // The difference, saturated so that it keeps its sign for extreme components.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    if (x > y && y < 0 && x > max + y) return max;
    if (x < y && y > 0 && x < min + y) return min;
    return x - y;
  }
  // All shared components are equal, so "1.2" against "1.2.0" gives -1.
  return static_cast<qint64>(left.size()) - static_cast<qint64>(right.size());
}

namespace {
struct Md5Result {
  QString digest;
  QString error;
};

Md5Result md5OfFile(const QString& path) {
  QString error;
  const QByteArray digest = Digest::ofFile(path, Digest::Algorithm::md5, -1, &error);
  // A successful digest is never empty, not even for an empty file, so empty means failure.
  if (digest.isEmpty()) return {.error = error};
  return {.digest = QString::fromLatin1(digest)};
}
}  // namespace

// The path is taken by value because the coroutine still needs it after its suspension.
QCoro::Task<QString> CommonUtil::calculateMd5(QString filePath) {
  QFuture<Md5Result> future = QtConcurrent::run(md5OfFile, filePath);
  const Md5Result r = co_await future;
  if (!r.error.isEmpty())
    throw std::runtime_error((filePath + QStringLiteral(": ") + r.error).toStdString());
  co_return r.digest;
}

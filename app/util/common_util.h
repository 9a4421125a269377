#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

// Stateless helpers shared by the screens and state machines. (The dialog helpers live with the
// widgets.)
class CommonUtil {
 public:
  // "512 bytes", "1.5 KB", "1024.0 MB", "1.0 GB": one decimal, the nearest to the exact
  // quotient; exactly 1 GiB is still given in MB.
  static QString convertToReadableSize(qint64 size);

  // Compares dotted version texts component by component (an empty component counts as 0):
  // below 0 when `a` is older, 0 when equal, above 0 when newer; with equal shared components the
  // one with fewer components is older. Throws std::invalid_argument for a component that is
  // not a decimal integer.
  static qint64 compareVersion(const QString& a, const QString& b);

  // The MD5 digest of a file as 32 lower-case hexadecimal digits, read in chunks on a worker
  // thread. Throws std::runtime_error with the file system's text when the file cannot be read.
  static QCoro::Task<QString> calculateMd5(QString filePath);

 private:
  static constexpr qint64 _KB_BOUND = 1024;
  static constexpr qint64 _MB_BOUND = 1024 * 1024;
  static constexpr qint64 _GB_BOUND = 1024 * 1024 * 1024;
};

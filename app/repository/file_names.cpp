/*
 * Tests names as plain text, without touching the file system, before they are used in a local
 * path or a request. The two yes/no checks share their first tests; the one for local files adds
 * the colon, the trailing dot or blank and the device names. A listed name is first cut to its
 * last component and only then checked.
 */
#include "repository/file_names.h"

#include <QStringList>

#include <algorithm>

namespace file_names {

namespace {
// Names Windows gives to devices, whatever extension follows them ("nul.jpeg" is NUL too).
bool isReservedDeviceName(const QString& name) {
  // Only the part before the first dot counts: "nul.tar.gz" gives "NUL", and "con .txt" gives
  // "CON" once the blank is cut. Without a dot indexOf is -1, for which left() returns the whole
  // name.
  QString base = name.left(name.indexOf(QLatin1Char('.'))).toUpper();
  while (base.endsWith(QLatin1Char(' '))) base.chop(1);
  static const QStringList kDevices{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                    QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                    QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
  if (kDevices.contains(base)) return true;
  // COM0..COM9 and LPT0..LPT9, also with a superscript digit one to three.
  static const QString kDigits = QStringLiteral("0123456789\u00B9\u00B2\u00B3");
  // The size test comes first because back() needs a non-empty string. It also lets "COM10" pass
  // as an ordinary name.
  return base.size() == 4 &&
         (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT"))) &&
         kDigits.contains(base.back());
}
}  // namespace

QString joinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

bool isSinglePathComponent(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QChar(0)) && !name.contains(QLatin1Char(':')) &&
         !name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' ')) &&
         !isReservedDeviceName(name);
}

bool isTelescopeName(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         !name.contains(QChar(0));
}

QString refusedNameText(const QString& name) {
  return QStringLiteral(
             "Refused to send a request for the name \"%1\": it is not a single name "
             "on the telescope.")
      .arg(name);
}

std::optional<QString> localFileName(const QString& name) {
  // A separator that is absent counts as -1, so a plain name is kept from position 0. In
  // "a/b\c.jpg" the cut is at 3 and "c.jpg" remains; "a/" leaves an empty name, which is refused.
  const qsizetype cut =
      std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  const QString last = name.mid(cut + 1);
  if (!isSinglePathComponent(last)) return std::nullopt;
  return last;
}

}  // namespace file_names

/*
 * Turns sizes, names, EXIF values and counts into the fixed English texts of lists, menus and
 * delete prompts. The functions share no state, and a name or value that yields no text gives an
 * empty string, not an error.
 */
#include "util/media_texts.h"

#include "ext/string_x.h"

#include <QStringList>

#include <cmath>

#include <nlohmann/json.hpp>

namespace media_texts {

QString sizeText(qint64 size) {
  constexpr qint64 kb = 1024;
  constexpr qint64 mb = kb * 1024;
  constexpr qint64 gb = mb * 1024;
  if (size < kb) return QString::number(size) + QStringLiteral(" B");
  // The unit is chosen before rounding, so 1048575 bytes still reads "1024.00 KB".
  if (size < mb) return QString::number(double(size) / double(kb), 'f', 2) + QStringLiteral(" KB");
  if (size < gb) return QString::number(double(size) / double(mb), 'f', 2) + QStringLiteral(" MB");
  return QString::number(double(size) / double(gb), 'f', 2) + QStringLiteral(" GB");
}

QString typeText(const QString& name, const QString& suffix) {
  const QStringList parts = name.split(QLatin1Char('.'));
  // "README" (one part) and "a.tar.gz" (three) give nothing, while ".jpg" splits into an empty
  // part and "jpg" and passes.
  if (parts.size() != 2) return {};
  return parts.at(1).toUpper() + suffix;
}

QString exifValueText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  // A number is shown as a number (a gain, a frame count, a temperature): the size rule's unit
  // would make "Gain 64" read "Gain 64 B".
  if (value.is_number_unsigned()) return QString::number(value.get<std::uint64_t>());
  // This test also accepts unsigned values, so it must follow the unsigned one, or values above
  // the signed 64-bit maximum would come out negative.
  if (value.is_number_integer()) return QString::number(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Six significant digits: 0.0333333333 reads "0.0333333".
    return std::isfinite(d) ? QString::number(d, 'g', 6) : QString();
  }
  return {};
}

QString shortName(const QString& url) {
  const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
  // A url ending in "/" gives an empty name.
  return slash < 0 ? url : url.mid(slash + 1);
}

QString copyLabel(qsizetype count, const QString& singleName) {
  const QString what = count == 1 ? singleName : QStringLiteral("%1 items").arg(count);
  return StringX::adaptForOverflow(QStringLiteral("Copy %1 to computer").arg(what));
}

QString deleteTitle(qsizetype count) {
  return QStringLiteral("Are you sure to delete the %1 items?").arg(count);
}

QString deleteContent() {
  return QStringLiteral("Attention: the deleted files can't be restored!");
}

QString countText(int count, bool videos) {
  const QString one = videos ? QStringLiteral("video") : QStringLiteral("picture");
  // Only exactly 1 is singular, so zero reads "0 pictures".
  return QStringLiteral("%1 %2%3").arg(count).arg(one,
                                                  count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace media_texts

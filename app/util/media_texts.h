#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

// The column texts of the picture and video lists and the labels of their menus.
namespace media_texts {

// "1023 B", "1.50 KB", "1.00 MB", "1.00 GB": two decimals, units of 1024 (not the one-decimal
// form of CommonUtil::convertToReadableSize).
QString sizeText(qint64 size);

// For a name with exactly one ".": the part after it in upper case + suffix ("IMG.jpeg" with
// " Image" gives "JPEG Image"); otherwise empty.
QString typeText(const QString& name, const QString& suffix);
inline QString imageTypeText(const QString& name) {
  return typeText(name, QStringLiteral(" Image"));
}
inline QString videoTypeText(const QString& name) {
  return typeText(name, QStringLiteral(" Video"));
}

// An EXIF value: a text unchanged, a number as a plain number ("64", "4.5"), anything else
// empty.
QString exifValueText(const nlohmann::ordered_json& value);

// The part of a listed name after its last "/" (all of it when it has none).
QString shortName(const QString& url);

// "Copy <name> to computer" for one item, "Copy <n> items to computer" for several; with
// zero-width spaces so the menu can cut it anywhere.
QString copyLabel(qsizetype count, const QString& singleName);

// "Are you sure to delete the <n> items?"
QString deleteTitle(qsizetype count);
// A folder tile's count: "1 picture", "12 pictures", "2 videos".
QString countText(int count, bool videos);
QString deleteContent();

}  // namespace media_texts

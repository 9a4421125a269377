#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// One EXIF line of a picture: a label and a value of any JSON kind.
struct Exif {
  QString exifType;
  nlohmann::ordered_json exifVal;

  bool operator==(const Exif&) const = default;

  // Fails (MessageFormatError) when "exif_type" is missing or null, or not an object.
  static Exif fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
};

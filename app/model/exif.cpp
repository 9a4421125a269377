#include "model/exif.h"

#include "model/json_text.h"

Exif Exif::fromJson(const nlohmann::ordered_json& object) {
  Exif e{.exifType = json_text::fromUtf8(object.at("exif_type").get<std::string>())};
  if (const auto it = object.find("exif_val"); it != object.end()) e.exifVal = *it;
  return e;
}

nlohmann::ordered_json Exif::toJson() const {
  return nlohmann::ordered_json{{"exif_type", json_text::utf8(exifType)}, {"exif_val", exifVal}};
}

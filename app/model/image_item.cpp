#include "model/image_item.h"

#include "model/json_text.h"

ImageItem ImageItem::fromJson(const nlohmann::ordered_json& object) {
  ImageItem item{
      .url = json_text::optionalString(object, "url"),
      .size = json_text::optionalInteger(object, "size"),
      .mtime = json_text::optionalString(object, "mtime"),
  };
  if (const auto it = object.find("exif_list"); it != object.end() && it->is_array()) {
    for (const auto& e : *it) item.exifList << Exif::fromJson(e);
  }
  return item;
}

nlohmann::ordered_json ImageItem::toJson() const {
  nlohmann::ordered_json exif = nlohmann::ordered_json::array();
  for (const auto& e : exifList) exif.push_back(e.toJson());
  return nlohmann::ordered_json{{"url", json_text::utf8(url)},
                                {"size", size},
                                {"mtime", json_text::utf8(mtime)},
                                {"exif_list", exif}};
}

#include "model/video_item.h"

#include "model/json_text.h"

VideoItem VideoItem::fromJson(const nlohmann::ordered_json& object) {
  return VideoItem{
      .url = json_text::fromUtf8(object.at("url").get<std::string>()),
      .size = object.at("size").get<qint64>(),
      .mtime = json_text::fromUtf8(object.at("mtime").get<std::string>()),
  };
}

nlohmann::ordered_json VideoItem::toJson() const {
  return nlohmann::ordered_json{
      {"url", json_text::utf8(url)}, {"size", size}, {"mtime", json_text::utf8(mtime)}};
}

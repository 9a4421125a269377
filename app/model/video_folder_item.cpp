#include "model/video_folder_item.h"

#include "model/json_text.h"

VideoFolderItem VideoFolderItem::fromJson(const nlohmann::ordered_json& element) {
  return VideoFolderItem{.name = json_text::textForm(element)};
}

nlohmann::ordered_json VideoFolderItem::toJson() const {
  return nlohmann::ordered_json{{"name", json_text::utf8(name)}};
}

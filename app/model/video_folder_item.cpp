/*
 * Reads a folder from a bare list element but writes it as an object with the key "name".
 */
#include "model/video_folder_item.h"

#include "model/message_json.h"

VideoFolderItem VideoFolderItem::fromJson(const nlohmann::ordered_json& element) {
  return VideoFolderItem{.name = message_json::textForm(element)};
}

nlohmann::ordered_json VideoFolderItem::toJson() const {
  return nlohmann::ordered_json{{"name", message_json::text(name)}};
}

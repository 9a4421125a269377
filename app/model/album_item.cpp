/*
 * Reads any JSON value as an album name, but writes an object holding "name".
 */
#include "model/album_item.h"

#include "model/message_json.h"

AlbumItem AlbumItem::fromJson(const nlohmann::ordered_json& element) {
  return AlbumItem{.name = message_json::textForm(element)};
}

nlohmann::ordered_json AlbumItem::toJson() const {
  return nlohmann::ordered_json{{"name", message_json::text(name)}};
}

#include "model/album_item.h"

#include "model/json_text.h"

AlbumItem AlbumItem::fromJson(const nlohmann::ordered_json& element) {
  return AlbumItem{.name = json_text::textForm(element)};
}

nlohmann::ordered_json AlbumItem::toJson() const {
  return nlohmann::ordered_json{{"name", json_text::utf8(name)}};
}

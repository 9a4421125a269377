#include "model/response_entity.h"

#include "model/json_text.h"

namespace {
std::optional<QString> text(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return json_text::textForm(*it);
}

std::optional<nlohmann::ordered_json> value(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return *it;
}
}  // namespace

bool ResponseEntity::isSuccessful() const {
  return status == QStringLiteral("ok");
}

ResponseEntity ResponseEntity::fromJson(const nlohmann::ordered_json& object) {
  return ResponseEntity{
      .status = text(object, "status"),
      .msg = text(object, "msg"),
      .data = value(object, "data"),
      .albums = value(object, "albums"),
      .folders = value(object, "folders"),
      .urlList = value(object, "url_list"),
  };
}

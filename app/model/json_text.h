#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <string>

// Small bridges between nlohmann JSON (UTF-8 std::string) and QString.
namespace json_text {

inline std::string utf8(const QString& text) {
  return text.toUtf8().toStdString();
}
inline QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text form of a JSON value: a string as it is, anything else as compact JSON (so the
// number 5 gives "5").
inline QString textForm(const nlohmann::ordered_json& value) {
  if (value.is_string()) return fromUtf8(value.get_ref<const std::string&>());
  return fromUtf8(value.dump());
}

// An optional string key: absent or null reads as `fallback`; a value of another kind is a
// failure of the reply (nlohmann's type_error).
inline QString optionalString(const nlohmann::ordered_json& object, const char* key,
                              const QString& fallback = {}) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return fromUtf8(it->get<std::string>());
}

inline qint64 optionalInteger(const nlohmann::ordered_json& object, const char* key,
                              qint64 fallback = 0) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return it->get<qint64>();
}

}  // namespace json_text

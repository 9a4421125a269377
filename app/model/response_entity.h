#pragma once

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

// The decoded JSON object of a file-service reply. Every key may be absent; keys other than
// these six are ignored.
struct ResponseEntity {
  std::optional<QString> status;
  std::optional<QString> msg;
  std::optional<nlohmann::ordered_json> data;
  std::optional<nlohmann::ordered_json> albums;
  std::optional<nlohmann::ordered_json> folders;
  std::optional<nlohmann::ordered_json> urlList;  // "url_list"

  bool operator==(const ResponseEntity&) const = default;

  // True exactly when "status" is the text "ok".
  bool isSuccessful() const;

  // `object` must be a JSON object. "status" and "msg" are read as their text form (a device
  // that sends the number 3 means the text "3"); null reads as absent.
  static ResponseEntity fromJson(const nlohmann::ordered_json& object);
  // The six keys, absent ones as null.
  nlohmann::ordered_json toJson() const;
};

#pragma once

#include "model/json_record.h"

#include <nlohmann/json.hpp>

// The decoded JSON object of a file-service reply. Every key may be absent; keys other than
// these six are ignored.
struct ResponseEntity {
  std::optional<QString> status;
  std::optional<QString> msg;
  std::optional<nlohmann::ordered_json> data;
  std::optional<nlohmann::ordered_json> albums;
  std::optional<nlohmann::ordered_json> folders;
  std::optional<nlohmann::ordered_json> urlList;  // "url_list"

  // True exactly when "status" is the text "ok".
  bool isSuccessful() const;

  // The value must be a JSON object. "status" and "msg" are read as their text form (a device
  // that sends the number 3 means the text "3"); null reads as absent. The JSON form has the six
  // keys, absent ones as null.
  TELVANE_RECORD(ResponseEntity);
};

#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <optional>

// The JSON of the command channel, the file service, the update server and the stored records:
// objects keep their keys in insertion order, because the telescope and the stored lists expect
// exact key orders. (Records read and write their keys through model/record_fields.h.)
using Json = nlohmann::ordered_json;

// What every record declares: equality member by member, its reader (MessageFormatError when the
// value does not have the record's shape) and its JSON form. A record's source defines the two
// from its key table (TELVANE_RECORD_JSON in model/record_fields.h) or by hand.
#define TELVANE_RECORD(Record)                    \
  bool operator==(const Record&) const = default; \
  static Record fromJson(const Json& json);       \
  Json toJson() const

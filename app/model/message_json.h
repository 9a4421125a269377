#pragma once

#include "model/json_record.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

// A report, a reply or a stored record that does not have the expected shape (a value of the
// wrong JSON type, a required key missing, or not an object at all). The whole message is
// rejected.
class MessageFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace message_json {

// The object itself, or MessageFormatError when `value` is not an object.
const Json& requireObject(const Json& value, const char* what);

// A text key: absent or null reads as the empty text; any type but string is an error.
QString readText(const Json& object, const char* key);
// A nullable text key: absent or null stays null; any type but string is an error.
std::optional<QString> readNullableText(const Json& object, const char* key);
// An array key: absent or null reads as the empty array; any other type is an error.
Json readArray(const Json& object, const char* key);

// The text form of a value: a string as it is, anything else as compact JSON (the number 5
// gives "5").
QString textForm(const Json& value);

Json text(const QString& value);
Json nullableText(const std::optional<QString>& value);

// Compact JSON (no blank anywhere), as the telescope expects it.
QString compact(const Json& value);
// Parses `text` as one JSON value; whitespace around it is allowed, anything else after it is
// not. Throws MessageFormatError on a syntax error or a value nested more than 64 levels deep.
Json parse(const QString& text);

}  // namespace message_json

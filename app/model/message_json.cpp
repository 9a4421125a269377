/*
 * Holds the checked readers and the text conversions that records use for their JSON. The readers
 * share one lookup that treats null like an absent key, and they turn a wrong type into
 * MessageFormatError. Text from outside enters through parse, and compact produces the text form.
 */
#include "model/message_json.h"

namespace message_json {

const Json& requireObject(const Json& value, const char* what) {
  if (!value.is_object()) throw MessageFormatError(std::string(what) + " is not a JSON object");
  return value;
}

namespace {
// The pointer refers into `object` and is valid only while that object lives unchanged.
const Json* find(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void wrongType(const char* key, const Json& value, const char* expected) {
  throw MessageFormatError(std::string("\"") + key + "\" is a JSON " + value.type_name() +
                           ", expected a " + expected);
}
}  // namespace

QString readText(const Json& object, const char* key) {
  const Json* v = find(object, key);
  if (!v) return {};
  if (!v->is_string()) wrongType(key, *v, "string");
  return QString::fromStdString(v->get_ref<const std::string&>());
}

// Unlike readText, this keeps an absent key apart from an empty text: null gives no value, ""
// gives an empty one.
std::optional<QString> readNullableText(const Json& object, const char* key) {
  const Json* v = find(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, *v, "string");
  return QString::fromStdString(v->get_ref<const std::string&>());
}

Json readArray(const Json& object, const char* key) {
  const Json* v = find(object, key);
  if (!v) return Json::array();
  if (!v->is_array()) wrongType(key, *v, "array");
  return *v;
}

QString textForm(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string&>());
  return compact(value);
}

Json text(const QString& value) {
  return value.toStdString();
}

Json nullableText(const std::optional<QString>& value) {
  return value ? Json(value->toStdString()) : Json(nullptr);
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
// throw.
QString compact(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parse(const QString& text) {
  // Copying and comparing JSON values recurses once per level, so a peer could exhaust the stack
  // with a deeply nested value; no message of the telescope comes anywhere near this depth.
  constexpr int kMaxDepth = 64;
  // Runs at each opening bracket during the parse, so nesting that is too deep stops it before the
  // whole value is built. Returning true keeps the parsed value.
  const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
    if (depth > kMaxDepth &&
        (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start))
      throw MessageFormatError("JSON nested more than 64 levels deep");
    return true;
  };
  // The depth error is not a Json::exception, so it passes this catch unchanged.
  try {
    return Json::parse(text.toStdString(), limitDepth);
  } catch (const Json::exception& e) {
    // Syntax errors, and numbers out of range ("1e999"), which the parser reports differently.
    throw MessageFormatError(e.what());
  }
}

}  // namespace message_json

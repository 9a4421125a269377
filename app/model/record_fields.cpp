/*
 * Supplies the per-type steps behind the key tables: record_fields::read calls a readValue
 * overload for each entry, and write calls a jsonOf overload. The member's C++ type selects the
 * overload, and the entry's rule decides what an absent or ill-typed value means. The readers go
 * through find, which merges null with absent, and a failure leaves as MessageFormatError, so no
 * partly read record is returned.
 */
#include "model/record_fields.h"

#include <string>

namespace record_fields::detail {

// Under Rule::required a null value fails just like a missing key. Otherwise the result points
// into `object`, which must outlive its use.
const Json* find(const Json& object, const char* key, Rule rule) {
  const auto it = object.find(key);
  const bool absent = it == object.end() || it->is_null();
  if (absent && rule == Rule::required)
    throw MessageFormatError(std::string("\"") + key + "\" is missing");
  return absent ? nullptr : &*it;
}

void wrongKind(const char* key, const Json& value, const char* expected) {
  throw MessageFormatError(std::string("\"") + key + "\" is a JSON " + value.type_name() +
                           ", expected " + expected);
}

namespace {
QString textOf(const Json& v) {
  return QString::fromStdString(v.get_ref<const std::string&>());
}
}  // namespace

// Returning early leaves `out` as the record initialised it, so a member's default initialiser
// survives an absent key.
void readValue(const Json& object, const char* key, Rule rule, QString& out) {
  const Json* v = find(object, key, rule);
  if (!v) return;
  if (v->is_string())
    out = textOf(*v);
  else if (rule != Rule::lenient)
    wrongKind(key, *v, "a string");
}

// Rule::textForm is tested first, so that a number such as 3 becomes "3" and does not fail as a
// non-string.
void readValue(const Json& object, const char* key, Rule rule, std::optional<QString>& out) {
  const Json* v = find(object, key, rule);
  if (!v) return;
  if (rule == Rule::textForm)
    out = message_json::textForm(*v);
  else if (v->is_string())
    out = textOf(*v);
  else if (rule != Rule::lenient)
    wrongKind(key, *v, "a string");
}

namespace {
// A number key: `fits` tells which JSON numbers the member takes (`expected` names them).
template <class Number>
void readNumber(const Json& object, const char* key, Rule rule, Number& out,
                bool (Json::*fits)() const noexcept, const char* expected) {
  const Json* v = find(object, key, rule);
  if (!v) return;
  if ((v->*fits)())
    out = v->get<Number>();
  else if (rule != Rule::lenient)
    wrongKind(key, *v, expected);
}
}  // namespace

// Accepts any JSON number, and a fraction is cut off in the conversion: 2.9 reads as 2.
void readValue(const Json& object, const char* key, Rule rule, qint64& out) {
  readNumber(object, key, rule, out, &Json::is_number, "a number");
}

// The lookup comes first so that an absent key leaves `out` untouched and does not turn into a
// present 0.
void readValue(const Json& object, const char* key, Rule rule, std::optional<qint64>& out) {
  qint64 value = 0;
  if (!find(object, key, rule)) return;
  readValue(object, key, rule, value);
  out = value;
}

// Stricter than the qint64 reader: 3.0 is a floating-point value in JSON terms and does not pass
// as an integer.
void readValue(const Json& object, const char* key, Rule rule, int& out) {
  readNumber(object, key, rule, out, &Json::is_number_integer, "an integer");
}

// Here an absent key overwrites `out`, with null under Rule::anyValue and with an empty array
// otherwise.
void readValue(const Json& object, const char* key, Rule rule, Json& out) {
  const Json* v = find(object, key, rule);
  if (rule == Rule::anyValue) {
    out = v ? *v : Json(nullptr);
    return;
  }
  if (!v) {
    out = Json::array();
    return;
  }
  if (v->is_array())
    out = *v;
  else if (rule != Rule::lenient)
    wrongKind(key, *v, "an array");
}

void readValue(const Json& object, const char* key, Rule rule, std::optional<Json>& out) {
  if (const Json* v = find(object, key, rule)) out = *v;
}

// Elements are appended to `out`. Under Rule::lenient, ["a", 5, "b"] gives "a" and "b"; under the
// standard rule the 5 rejects the record.
void readValue(const Json& object, const char* key, Rule rule, QStringList& out) {
  const Json* v = find(object, key, rule);
  if (!v) return;
  if (!v->is_array()) {
    if (rule != Rule::lenient) wrongKind(key, *v, "an array");
    return;
  }
  for (const Json& element : *v) {
    if (element.is_string())
      out << textOf(element);
    else if (rule != Rule::lenient)
      wrongKind(key, element, "an array of strings");
  }
}

// Filling a separate list first lets an empty array arrive as a present, empty list, distinct from
// an absent key.
void readValue(const Json& object, const char* key, Rule rule, std::optional<QStringList>& out) {
  if (!find(object, key, rule)) return;
  QStringList lines;
  readValue(object, key, rule, lines);
  out = lines;
}

Json jsonOf(const QString& value) {
  return message_json::text(value);
}
Json jsonOf(const std::optional<QString>& value) {
  return message_json::nullableText(value);
}
Json jsonOf(qint64 value) {
  return value;
}
Json jsonOf(const std::optional<qint64>& value) {
  return value ? Json(*value) : Json(nullptr);
}
Json jsonOf(int value) {
  return value;
}
Json jsonOf(const Json& value) {
  return value;
}
Json jsonOf(const std::optional<Json>& value) {
  return value ? *value : Json(nullptr);
}
Json jsonOf(const QStringList& value) {
  Json array = Json::array();
  for (const QString& line : value) array.push_back(message_json::text(line));
  return array;
}
// None becomes null while an empty list becomes [], so the difference survives writing and reading
// back.
Json jsonOf(const std::optional<QStringList>& value) {
  return value ? jsonOf(*value) : Json(nullptr);
}

}  // namespace record_fields::detail

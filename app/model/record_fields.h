#pragma once

#include "model/message_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// One table of keys per record drives both its reader and its JSON form: the keys are listed
// once, in the order of the JSON form, each with its member and the rule for an absent, null or
// ill-typed value. Failures are MessageFormatError, as everywhere in message_json.
//
//   constexpr auto kFields = std::tuple{
//       record_fields::field("cmd", &PowerOffInfo::cmd),
//       record_fields::field("status", &PowerOffInfo::status)};
//   PowerOffInfo::fromJson(json) { return record_fields::read<PowerOffInfo>(json, "…", kFields); }
//   PowerOffInfo::toJson()       { return record_fields::write(*this, kFields); }
namespace record_fields {

// What a value that is absent, null or of another JSON kind means for one key.
enum class Rule {
  // QString: absent/null is empty. std::optional<…>: absent/null is none, written as null.
  // qint64: absent/null is 0. Json: absent/null is the empty array; anything but an array fails.
  // QList: absent, null or not an array is the empty list. Any other kind of value fails.
  standard,
  // An absent or null key fails (other kinds as `standard`).
  required,
  // std::optional<…>: absent/null is none, and none is left out of the JSON form.
  omitWhenAbsent,
  // std::optional<QString>: any value as its text form (the number 3 is "3"); absent/null none.
  textForm,
  // Json, std::optional<Json>: the value as it is, of any kind (absent: null / none).
  anyValue,
  // A value of another kind is not a failure: the member keeps its default (a list skips such
  // elements).
  lenient,
};

template <class Record, class Member>
struct Field {
  const char* key;
  Member Record::*member;
  Rule rule = Rule::standard;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(const char* key, Member Record::*member,
                                      Rule rule = Rule::standard) {
  return {key, member, rule};
}

// A key whose member sits in a record held by the record: `part` is that inner record.
template <class Record, class Part, class Member>
struct PartField {
  const char* key;
  Part Record::*part;
  Member Part::*member;
  Rule rule = Rule::standard;
};

template <class Record, class Part, class Member>
constexpr PartField<Record, Part, Member> field(const char* key, Part Record::*part,
                                                Member Part::*member, Rule rule = Rule::standard) {
  return {key, part, member, rule};
}

namespace detail {

template <class T>
concept JsonRecord = requires(const Json& json, const T& record) {
  { T::fromJson(json) } -> std::same_as<T>;
  { record.toJson() } -> std::convertible_to<Json>;
};

// The key's value, or nullptr when it is absent or null; an absent key under Rule::required
// fails.
const Json* find(const Json& object, const char* key, Rule rule);
[[noreturn]] void wrongKind(const char* key, const Json& value, const char* expected);

void readValue(const Json& object, const char* key, Rule rule, QString& out);
void readValue(const Json& object, const char* key, Rule rule, std::optional<QString>& out);
void readValue(const Json& object, const char* key, Rule rule, qint64& out);
void readValue(const Json& object, const char* key, Rule rule, std::optional<qint64>& out);
void readValue(const Json& object, const char* key, Rule rule, int& out);
void readValue(const Json& object, const char* key, Rule rule, Json& out);
void readValue(const Json& object, const char* key, Rule rule, std::optional<Json>& out);
void readValue(const Json& object, const char* key, Rule rule, QStringList& out);
void readValue(const Json& object, const char* key, Rule rule, std::optional<QStringList>& out);

template <JsonRecord T>
void readValue(const Json& object, const char* key, Rule rule, std::optional<T>& out) {
  if (const Json* v = find(object, key, rule)) out = T::fromJson(*v);
}

template <JsonRecord T>
void readValue(const Json& object, const char* key, Rule rule, QList<T>& out) {
  const Json* v = find(object, key, rule);
  if (!v || !v->is_array()) return;
  for (const Json& element : *v) out << T::fromJson(element);
}

Json jsonOf(const QString& value);
Json jsonOf(const std::optional<QString>& value);
Json jsonOf(qint64 value);
Json jsonOf(const std::optional<qint64>& value);
Json jsonOf(int value);
Json jsonOf(const Json& value);
Json jsonOf(const std::optional<Json>& value);
Json jsonOf(const QStringList& value);
Json jsonOf(const std::optional<QStringList>& value);

template <JsonRecord T>
Json jsonOf(const std::optional<T>& value) {
  return value ? value->toJson() : Json(nullptr);
}

template <JsonRecord T>
Json jsonOf(const QList<T>& value) {
  Json array = Json::array();
  for (const T& element : value) array.push_back(element.toJson());
  return array;
}

template <class T>
bool isAbsent(const T&) {
  return false;
}
template <class T>
bool isAbsent(const std::optional<T>& value) {
  return !value.has_value();
}

// The member a table entry names, in `record`.
template <class Record, class Member>
auto& memberOf(Record& record, const Field<std::remove_const_t<Record>, Member>& f) {
  return record.*(f.member);
}
template <class Record, class Part, class Member>
auto& memberOf(Record& record, const PartField<std::remove_const_t<Record>, Part, Member>& f) {
  return (record.*(f.part)).*(f.member);
}

}  // namespace detail

// Reads the keys of `fields` from `json`, which must be an object (`what` names it in the
// failure). Members the table does not name keep their defaults.
template <class Record, class... Fields>
Record read(const Json& json, const char* what, const std::tuple<Fields...>& fields) {
  message_json::requireObject(json, what);
  Record record{};
  std::apply(
      [&](const auto&... f) {
        (detail::readValue(json, f.key, f.rule, detail::memberOf(record, f)), ...);
      },
      fields);
  return record;
}

// The JSON object of `record`: the keys of `fields` in table order.
template <class Record, class... Fields>
Json write(const Record& record, const std::tuple<Fields...>& fields) {
  Json json = Json::object();
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              const auto& value = detail::memberOf(record, f);
              if (f.rule == Rule::omitWhenAbsent && detail::isAbsent(value)) return;
              json[f.key] = detail::jsonOf(value);
            }(),
            ...);
      },
      fields);
  return json;
}

}  // namespace record_fields

// Defines `Record::fromJson(const Json&)` (the object is named `what` in failures) and
// `Record::toJson()` from the key table `fields`, so that a record's source holds its table and
// nothing else.
#define TELVANE_RECORD_JSON(Record, what, fields)           \
  Record Record::fromJson(const Json& json) {               \
    return record_fields::read<Record>(json, what, fields); \
  }                                                         \
  Json Record::toJson() const {                             \
    return record_fields::write(*this, fields);             \
  }

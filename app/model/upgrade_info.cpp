#include "model/upgrade_info.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kUpgradeInfoFields =
    std::tuple{field("type", &UpgradeInfo::type), field("name", &UpgradeInfo::name),
               field("ver", &UpgradeInfo::ver), field("md5", &UpgradeInfo::md5),
               field("path", &UpgradeInfo::path)};

TELVANE_RECORD_JSON(UpgradeInfo, "upgrade record", kUpgradeInfoFields)

namespace {
// The JSON array of an "upgradeInfoList" text, or a value that is not an array.
Json parseList(const QString& text) {
  return Json::parse(text.toStdString(), nullptr, false);
}
}  // namespace

QList<UpgradeInfo> UpgradeInfo::listFromText(const QString& text) {
  QList<UpgradeInfo> list;
  const Json array = parseList(text);
  if (!array.is_array()) return list;
  for (const auto& entry : array) {
    if (!entry.is_object()) continue;
    try {
      list << fromJson(entry);
    } catch (const MessageFormatError&) {
      // An entry with values of the wrong kind is not a record of ours.
    }
  }
  return list;
}

QString UpgradeInfo::recordInto(const QString& text, const UpgradeInfo& record) {
  Json array = text.isEmpty() ? Json::array() : parseList(text);
  if (!array.is_array()) array = Json::array();
  bool replaced = false;
  for (auto& entry : array) {
    if (!entry.is_object()) continue;
    UpgradeInfo existing;
    try {
      existing = fromJson(entry);
    } catch (const MessageFormatError&) {
      continue;
    }
    if (existing.type == record.type && existing.name == record.name) {
      entry = record.toJson();
      replaced = true;
      break;
    }
  }
  if (!replaced) array.push_back(record.toJson());
  return message_json::compact(array);
}

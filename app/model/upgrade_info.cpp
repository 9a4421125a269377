#include "model/upgrade_info.h"

#include "model/json_text.h"

using nlohmann::ordered_json;

UpgradeInfo UpgradeInfo::fromJson(const ordered_json& object) {
  using json_text::optionalString;
  return UpgradeInfo{.type = optionalString(object, "type"),
                     .name = optionalString(object, "name"),
                     .ver = optionalString(object, "ver"),
                     .md5 = optionalString(object, "md5"),
                     .path = optionalString(object, "path")};
}

ordered_json UpgradeInfo::toJson() const {
  using json_text::utf8;
  return ordered_json{{"type", utf8(type)},
                      {"name", utf8(name)},
                      {"ver", utf8(ver)},
                      {"md5", utf8(md5)},
                      {"path", utf8(path)}};
}

QList<UpgradeInfo> UpgradeInfo::listFromText(const QString& text) {
  QList<UpgradeInfo> list;
  const auto array = ordered_json::parse(json_text::utf8(text), nullptr, false);
  if (!array.is_array()) return list;
  for (const auto& entry : array) {
    if (!entry.is_object()) continue;
    try {
      list << fromJson(entry);
    } catch (const ordered_json::exception&) {
      // An entry with values of the wrong kind is not a record of ours.
    }
  }
  return list;
}

QString UpgradeInfo::recordInto(const QString& text, const UpgradeInfo& record) {
  ordered_json array = text.isEmpty() ? ordered_json::array()
                                      : ordered_json::parse(json_text::utf8(text), nullptr, false);
  if (!array.is_array()) array = ordered_json::array();
  bool replaced = false;
  for (auto& entry : array) {
    if (!entry.is_object()) continue;
    UpgradeInfo existing;
    try {
      existing = fromJson(entry);
    } catch (const ordered_json::exception&) {
      continue;
    }
    if (existing.type == record.type && existing.name == record.name) {
      entry = record.toJson();
      replaced = true;
      break;
    }
  }
  if (!replaced) array.push_back(record.toJson());
  return json_text::fromUtf8(array.dump());
}

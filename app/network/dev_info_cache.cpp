/*
 * Keeps the known telescopes as a single JSON text in the preferences. Storing reads the old text,
 * merges one report into it and writes the whole text back, so nothing is held in memory between
 * calls. Merging and loading share one strict decoder, and both turn its MessageFormatError into
 * an empty list.
 */
#include "network/dev_info_cache.h"

#include "util/preferences.h"

const QString& DevInfoCache::key() {
  static const QString k = QStringLiteral("devInfoList");
  return k;
}

QList<StatusInfo> DevInfoCache::decode(const QString& text) {
  const Json array = message_json::parse(text);
  if (!array.is_array()) throw MessageFormatError("the device list is not a JSON array");
  QList<StatusInfo> list;
  for (const Json& element : array) list.append(StatusInfo::fromJson(element));
  return list;
}

QString DevInfoCache::merge(const QString& stored, const StatusInfo& report) {
  QList<StatusInfo> list;
  if (!stored.isEmpty()) {
    try {
      list = decode(stored);
    } catch (const MessageFormatError&) {
      list.clear();
    }
  }
  bool matched = false;
  // The loop runs on after a match, so if the stored text holds a serial number twice, both
  // entries take the report.
  for (StatusInfo& entry : list) {
    if (entry.sn != report.sn) continue;
    entry = report;  // the five other fields; the serial number is the same
    matched = true;
  }
  if (!matched) list.append(report);
  Json array = Json::array();
  for (const StatusInfo& entry : list) array.push_back(entry.toJson());
  return message_json::compact(array);
}

void DevInfoCache::store(Preferences& prefs, const StatusInfo& report) {
  prefs.setString(key(), merge(prefs.getString(key()), report));
  prefs.sync();
}

QList<StatusInfo> DevInfoCache::load(const Preferences& prefs) {
  const QString text = prefs.getString(key());
  if (text.isEmpty()) return {};
  try {
    return decode(text);
  } catch (const MessageFormatError&) {
    return {};
  }
}

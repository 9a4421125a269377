#pragma once

#include "model/status_info.h"

#include <QList>
#include <QString>

class Preferences;

// The identities of every telescope seen, one per serial number in the order first seen, kept as
// a JSON array of StatusInfo under the preferences key "devInfoList".
class DevInfoCache {
 public:
  static const QString& key();

  // The stored text after a device-info report: an entry with the same "SN" (exact text, empty
  // included) is updated in place, otherwise the report is appended. Unreadable stored text is
  // replaced by a list holding only the report.
  static QString merge(const QString& stored, const StatusInfo& report);
  static void store(Preferences& prefs, const StatusInfo& report);

  // Throws MessageFormatError when `text` is not a JSON array of StatusInfo objects.
  static QList<StatusInfo> decode(const QString& text);
  // The stored list; empty when absent or unreadable.
  static QList<StatusInfo> load(const Preferences& prefs);
};

#pragma once

#include "model/json_record.h"

#include <QList>

// One downloaded and verified firmware package as recorded on the PC, in the preferences entry
// "upgradeInfoList" (a JSON array; no two entries share both type and name).
struct UpgradeInfo {
  QString type;  // "camera" or "motor"
  QString name;  // product name it was downloaded for
  QString ver;
  QString md5;
  QString path;  // absolute path of the package file

  static constexpr const char* kPreferencesKey = "upgradeInfoList";

  // A missing or null key reads as the empty text; the JSON form has the keys in the order type,
  // name, ver, md5, path.
  TELVANE_RECORD(UpgradeInfo);

  // Decodes an "upgradeInfoList" text; entries that are not objects are left out. An empty or
  // undecodable text gives an empty list.
  static QList<UpgradeInfo> listFromText(const QString& text);
  // Replaces, in the "upgradeInfoList" text `text`, the first entry with the record's type and
  // name, or appends the record; returns the new text. A text that is empty or not a JSON array
  // is replaced by an array holding only the record. Other entries stay as they are.
  static QString recordInto(const QString& text, const UpgradeInfo& record);
};

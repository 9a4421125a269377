#pragma once

#include "model/json_record.h"

#include <QStringList>

// One firmware package as the update server describes it. Every key is optional.
struct MAINVER {
  std::optional<QString> VER;  // dotted decimal version
  std::optional<qint64> SIZE;  // bytes
  std::optional<QString> MD5;  // 32 hexadecimal digits as the server writes them
  std::optional<QString> URL;  // path on the update server, beginning with "/"
  std::optional<QString> UTC;  // release time, carried, never interpreted

  TELVANE_RECORD(MAINVER);
};

// The content of one version file of the update server, plus the two firmware versions that are
// installed on the telescope (never from JSON; the upgrade screen fills them in).
struct VersionInfo {
  std::optional<QString> CAMERA_NAME;
  std::optional<QString> MOTOR_NAME;
  std::optional<MAINVER> MAIN_VER;
  std::optional<MAINVER> MCU_VER;
  std::optional<QStringList> NEW_FEATURE;

  QString cameraFirmwareVersion;
  QString motorFirmwareVersion;

  // `object` must be a JSON object; absent or null keys stay absent, keys of the wrong kind are
  // a failure (MessageFormatError).
  TELVANE_RECORD(VersionInfo);
};

#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include <optional>

// One firmware package as the update server describes it. Every key is optional.
struct MAINVER {
  std::optional<QString> VER;  // dotted decimal version
  std::optional<qint64> SIZE;  // bytes
  std::optional<QString> MD5;  // 32 hexadecimal digits as the server writes them
  std::optional<QString> URL;  // path on the update server, beginning with "/"
  std::optional<QString> UTC;  // release time, carried, never interpreted

  bool operator==(const MAINVER&) const = default;

  static MAINVER fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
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

  bool operator==(const VersionInfo&) const = default;

  // `object` must be a JSON object; absent or null keys stay absent, keys of the wrong kind are
  // a failure (MessageFormatError).
  static VersionInfo fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
};

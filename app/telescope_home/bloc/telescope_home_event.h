#pragma once

#include "telescope_home/bloc/telescope_home_state.h"

#include <variant>

struct TelescopeTabChanged {
  TelescopeTab tab = TelescopeTab::status;
  bool operator==(const TelescopeTabChanged&) const = default;
};
struct TelescopeHomeUpdateStatusInfo {
  StatusInfo statusInfo;
  bool operator==(const TelescopeHomeUpdateStatusInfo&) const = default;
};
struct TelescopeHomeUpdateMobileInfo {
  MobileInfo mobileInfo;
  bool operator==(const TelescopeHomeUpdateMobileInfo&) const = default;
};
// A band report; a mode of none keeps the known band.
struct TelescopeHomeUpdateWifiFreq {
  std::optional<QString> mode;
  bool operator==(const TelescopeHomeUpdateWifiFreq&) const = default;
};
struct DeviceConnectStatusChanged {
  DeviceConnectStatus status = DeviceConnectStatus::disconnect;
  bool operator==(const DeviceConnectStatusChanged&) const = default;
};
// Reads the downloaded packages from the preferences.
struct LoadCachedUpgradeRequested {
  bool operator==(const LoadCachedUpgradeRequested&) const = default;
};
// Sets both chosen packages exactly (none clears).
struct SetCurrentUpgradeInfo {
  std::optional<UpgradeInfo> camera;
  std::optional<UpgradeInfo> motor;
  bool operator==(const SetCurrentUpgradeInfo&) const = default;
};
// Starts (or reuses) the PC firmware file server, then asks to confirm the upgrade.
struct StartHttpd {
  bool operator==(const StartHttpd&) const = default;
};
// Moves the upgrade run: a status of none only moves the progress.
struct StartUpgrade {
  std::optional<UpgradeStatus> status;
  double progress = 0.0;
  QString message;
  bool operator==(const StartUpgrade&) const = default;
};
struct ShutDownStatusChanged {
  ShutDownStatus status = ShutDownStatus::initial;
  bool operator==(const ShutDownStatusChanged&) const = default;
};
struct SetWifiFreqStatus {
  WifiFreqStatus status = WifiFreqStatus::initial;
  std::optional<QString> mode;
  bool operator==(const SetWifiFreqStatus&) const = default;
};
struct ModifyPasswordStatusChanged {
  ModifyPasswordStatus status = ModifyPasswordStatus::initial;
  std::optional<QString> password;
  bool operator==(const ModifyPasswordStatusChanged&) const = default;
};
struct ResetPasswordStatusChanged {
  ResetPasswordStatus status = ResetPasswordStatus::initial;
  bool operator==(const ResetPasswordStatusChanged&) const = default;
};
// Sets the six export fields at once; message and directory of none keep the old ones.
struct ExportAllDataStatusChanged {
  ExportAllDataStatus status = ExportAllDataStatus::initial;
  std::optional<QString> message;
  std::optional<QString> directory;
  qint64 current = 0;
  qint64 total = 0;
  QString fileName;
  // At the end: the files that were not exported and why.
  QList<QPair<QString, QString>> failures;
  bool operator==(const ExportAllDataStatusChanged&) const = default;
};
struct CancelExportAllData {
  bool operator==(const CancelExportAllData&) const = default;
};
struct DeleteAllDataStatusChanged {
  DeleteAllDataStatus status = DeleteAllDataStatus::initial;
  std::optional<QString> message;
  bool operator==(const DeleteAllDataStatusChanged&) const = default;
};

// Deletes on the telescope the files whose copies below `directory` are recorded and intact.
struct DeleteCopiedFilesSubmitted {
  QString directory;
  bool operator==(const DeleteCopiedFilesSubmitted&) const = default;
};

// Stops a deletion of copied files before its next delete.
struct CancelDeleteCopiedFiles {
  bool operator==(const CancelDeleteCopiedFiles&) const = default;
};

using TelescopeHomeEvent =
    std::variant<TelescopeTabChanged, TelescopeHomeUpdateStatusInfo, TelescopeHomeUpdateMobileInfo,
                 TelescopeHomeUpdateWifiFreq, DeviceConnectStatusChanged,
                 LoadCachedUpgradeRequested, SetCurrentUpgradeInfo, StartHttpd, StartUpgrade,
                 ShutDownStatusChanged, SetWifiFreqStatus, ModifyPasswordStatusChanged,
                 ResetPasswordStatusChanged, ExportAllDataStatusChanged, CancelExportAllData,
                 DeleteAllDataStatusChanged, DeleteCopiedFilesSubmitted, CancelDeleteCopiedFiles>;

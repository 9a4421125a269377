#pragma once

#include "model/mobile_info.h"
#include "model/status_info.h"
#include "model/upgrade_info.h"
#include "telescope_home/model/export_all_data.h"
#include "transfer/delete_copied_plan.h"
#include "transfer/free_space.h"

#include <QList>
#include <QString>

#include <optional>

// The page chosen in the telescope tab's left column.
enum class TelescopeTab { status, setting };
// The PC firmware file server's start.
enum class StartHttpdStatus { initial, loading, success, failure };
// The firmware upgrade run: "mcu" is the motor controller, "main" the camera.
enum class UpgradeStatus { initial, prepare, mcuUpgrading, mainUpgrading, success, failure, error };
enum class ShutDownStatus {
  initial,
  prepare,
  shuttingDown,
  shuttingDownSecondTime,
  success,
  failure
};
// The command channel's link as the status page sees it.
enum class DeviceConnectStatus { connected, connecting, disconnect };
enum class WifiFreqStatus { initial, loading, success, failure };
enum class ModifyPasswordStatus { initial, prepare, modifyingPassword, success, failure };
enum class ResetPasswordStatus { initial, prepare, resetingPassword, success, failure };
enum class DeleteAllDataStatus { initial, prepare, confirm, delete_, deleting, success, failure };

// Everything the telescope tab shows: the latest reports and the progress of every operation
// that the settings page can start. Compared field by field.
struct TelescopeHomeState {
  TelescopeTab tab = TelescopeTab::status;
  std::optional<StatusInfo> statusInfo;
  std::optional<MobileInfo> mobileInfo;
  QList<UpgradeInfo> upgradeInfoList;
  StartHttpdStatus startHttpdStatus = StartHttpdStatus::initial;
  std::optional<UpgradeInfo> upgradeCameraInfo;
  std::optional<UpgradeInfo> upgradeMotorInfo;
  double progress = 0.0;  // upgrade progress, 0.0 to 1.0
  QString message;        // message of the file-server start or of the upgrade
  UpgradeStatus upgradeStatus = UpgradeStatus::initial;
  ShutDownStatus shutDownStatus = ShutDownStatus::initial;
  DeviceConnectStatus deviceConnectStatus = DeviceConnectStatus::disconnect;
  std::optional<QString> wifiFreqMode;  // "1" 2.4 GHz, "2" 5 GHz
  WifiFreqStatus wifiFreqStatus = WifiFreqStatus::initial;
  ModifyPasswordStatus modifyPasswordStatus = ModifyPasswordStatus::initial;
  ResetPasswordStatus resetPasswordStatus = ResetPasswordStatus::initial;
  ExportAllDataStatus exportAllDataStatus = ExportAllDataStatus::initial;
  std::optional<QString> exportAllDataMessage;
  std::optional<QString> exportAllDataDir;
  qint64 exportAllDataCurrent = 0;
  qint64 exportAllDataTotal = 0;
  QString exportAllDataFileName;                         // album or folder + "/" + file name
  QList<QPair<QString, QString>> exportAllDataFailures;  // at the end: what was not exported
  CopyTotals exportAllDataTotals;                        // at the end: what is on this PC now
  DeleteCopiedPlan deleteCopiedPlan;  // what deleting copied files would do, before it is asked
  free_space::StatusUnit deleteCopiedStatus;  // deleting copied files from the telescope
  DeleteAllDataStatus deleteAllDataStatus = DeleteAllDataStatus::initial;
  std::optional<QString> deleteAllDataMessage;

  bool operator==(const TelescopeHomeState&) const = default;
};

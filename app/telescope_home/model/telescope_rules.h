#pragma once

#include "model/pc_firmware_update_info.h"
#include "model/status_info.h"
#include "model/upgrade_info.h"
#include "telescope_home/bloc/telescope_home_event.h"

#include <QList>
#include <QString>

#include <optional>

// The pure rules of the telescope tab: which picture shows a level, the band label, which
// downloaded packages a telescope is offered, and what a firmware upgrade report means.
namespace telescope_rules {

// Icon names (assets/icons/<name>.svg) for the status report's levels; none when the value is
// empty, not a decimal integer, or outside the rule's steps.
std::optional<QString> getBatteryIcon(const QString& value);  // "sta_sys_battery"
std::optional<QString> getWifiIcon(const QString& value);     // "sta_wifi_link_quality"
std::optional<QString> getStorageIcon(const QString& value);  // "sta_storage"
std::optional<QString> getMotorIcon(const QString& value);    // "sta_motor"

// "1" gives "2.4G", "2" gives "5G", anything else the empty text.
QString getWifiFreq(const std::optional<QString>& mode);

// The packages a telescope is offered: for each part the first recorded package of its type
// whose name is the part's name (blanks as "_"), when it is newer than the installed version.
struct UpgradeChoice {
  std::optional<UpgradeInfo> camera;
  std::optional<UpgradeInfo> motor;
  bool offered() const { return camera.has_value() || motor.has_value(); }
  bool operator==(const UpgradeChoice&) const = default;
};
UpgradeChoice chooseUpgradePackages(const QList<UpgradeInfo>& packages,
                                    const std::optional<StatusInfo>& device);
// The steps of a choice with their versions, in the order they run: "Motor firmware 1.0.3 →
// 1.1.0", "Camera firmware 1.2.0 → 1.3.0".
QStringList upgradeSteps(const UpgradeChoice& choice, const std::optional<StatusInfo>& device);

// The upgrade events a "pc_firmware_up" report adds while the run is in `current`, in order.
QList<StartUpgrade> upgradeEventsForReport(const PCFirmwareUpdateInfo& report,
                                           UpgradeStatus current);

// The messages of the upgrade run and of the delete-all operation.
inline const QString kFolderMissing =
    QStringLiteral("The file directory does not exist, please download again.");
inline const QString kHttpStartFailed = QStringLiteral("Failed to start http service.");
inline const QString kHttpNotStarted = QStringLiteral("Http service is not started.");
inline const QString kMotorFileMissing =
    QStringLiteral("Upgrade file does not exist, skipping motor upgrade");
inline const QString kMotorMd5Failed =
    QStringLiteral("MD5 verification failed, skipping motor upgrade");
inline const QString kCameraFileMissing =
    QStringLiteral("Upgrade file does not exist, skipping camera upgrade");
inline const QString kCameraMd5Failed =
    QStringLiteral("MD5 verification failed, skipping camera upgrade");
inline const QString kUpgradeSuccess = QStringLiteral("Upgrade success!");
inline const QString kUpgradeFailed = QStringLiteral("Upgrade failed!");
inline const QString kLinkLost = QStringLiteral(
    "The connection to the telescope was lost during the upgrade. Reconnect and check its "
    "firmware version.");
inline const QString kUpgradeSilent = QStringLiteral(
    "The telescope stopped reporting the upgrade. Keep it powered on, reconnect in a few minutes "
    "and check its firmware version before upgrading again.");
inline const QString kDeleteAllSuccess = QStringLiteral("Delete all data success.");
inline const QString kDeletePhrase = QStringLiteral("delete all data");
inline const QString kDeletePhraseWrong =
    QStringLiteral("Delete failed, the text you entered is incorrect.");

}  // namespace telescope_rules

#include "telescope_home/model/telescope_rules.h"

#include "l10n/l10n.h"
#include "util/common_util.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace telescope_rules {

QStringList upgradeSteps(const UpgradeChoice& choice, const std::optional<StatusInfo>& device) {
  const AppLocalizations& l = AppLocalizations::of();
  QStringList steps;
  if (choice.motor)
    steps << l.firmwareStep(false, device ? device->motorVer : QString(), choice.motor->ver);
  if (choice.camera)
    steps << l.firmwareStep(true, device ? device->firmwareVer : QString(), choice.camera->ver);
  return steps;
}

namespace {

// Base 10 is fixed, so "0x10" is refused, as are "12.5" and numbers too large for 64 bits.
std::optional<qint64> integerOf(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 v = value.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

// Ceiling of a / b for b > 0, exact on integers (also for negative a).
qint64 ceilDiv(qint64 a, qint64 b) {
  // Integer division cuts toward zero, which is already the ceiling for a negative `a`. Only a
  // positive remainder needs one more: 41 / 20 is 2 and becomes 3, while -7 / 20 stays 0.
  const qint64 q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Four-step levels shared by the battery and the Wi-Fi rules (n = ceiling of v / 20).
std::optional<QString> fourSteps(const QString& value, const QString& prefix,
                                 const QString& zeroName) {
  const auto v = integerOf(value);
  if (!v) return std::nullopt;
  // 1 to 20 gives 1, 21 to 40 gives 2, 41 to 60 gives 3 and 61 to 100 gives 4 or 5, which share
  // the top icon. 101 gives 6 and therefore none.
  const qint64 n = ceilDiv(*v, 20);
  if (n == 0) return zeroName;
  if (n >= 1 && n <= 3) return prefix + QString::number(n) + QStringLiteral("_4");
  if (n == 4 || n == 5) return prefix + QStringLiteral("4_4");
  return std::nullopt;
}

// The order of `packages` matters: the first entry with this type and name decides alone.
std::optional<UpgradeInfo> pick(const QList<UpgradeInfo>& packages, const QString& type,
                                const QString& name, const QString& installed) {
  for (const UpgradeInfo& p : packages) {
    if (p.type != type || p.name != name) continue;
    // Only the first entry for the part counts.
    if (p.ver.isEmpty() || installed.isEmpty()) return std::nullopt;
    // compareVersion() can throw on a malformed version; catching it here makes that package count
    // as not offered and keeps the exception from the caller.
    try {
      if (CommonUtil::compareVersion(p.ver, installed) >= 1) return p;
    } catch (const std::invalid_argument&) {
      // A version that is not dotted integers is never offered.
    }
    // Reached when the first match is not newer. Later entries for the same part are deliberately
    // not looked at, even if their version is higher.
    return std::nullopt;
  }
  return std::nullopt;
}

QString underscored(QString name) {
  return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

// "progress_bar" as a fraction: empty counts as 0; none when it is not a number.
std::optional<double> progressOf(const QString& text) {
  if (text.isEmpty()) return 0.0;
  bool ok = false;
  const double percent = text.toDouble(&ok);
  if (!ok || !std::isfinite(percent)) return std::nullopt;
  // "45" gives 0.45, and "250" is held at 1.0.
  return std::clamp(percent / 100.0, 0.0, 1.0);
}

}  // namespace

std::optional<QString> getBatteryIcon(const QString& value) {
  return fourSteps(value, QStringLiteral("battery_"), QStringLiteral("battery_0_4_nodata"));
}

std::optional<QString> getWifiIcon(const QString& value) {
  return fourSteps(value, QStringLiteral("wifi_"), QStringLiteral("wifi_0_4"));
}

std::optional<QString> getStorageIcon(const QString& value) {
  const auto v = integerOf(value);
  if (!v) return std::nullopt;
  // n = ceiling of v / 12.5 = ceiling of 2v / 25.
  const qint64 n = ceilDiv(*v * 2, 25);
  // 12 gives 24 / 25, rounded up to 1, and 13 gives 26 / 25, rounded up to 2. 75 is the last value
  // of step 6; 76 gives 7 and 100 gives 8, which both show storage_7_8.
  if (n == 0 || n == 1) return QStringLiteral("storage_1_8");
  if (n >= 2 && n <= 6) return QStringLiteral("storage_%1_8").arg(n);
  return QStringLiteral("storage_7_8");
}

std::optional<QString> getMotorIcon(const QString& value) {
  const auto v = integerOf(value);
  // An empty optional equals neither number, so unreadable text falls through to none.
  if (v == 1) return QStringLiteral("motor_connected");
  if (v == 2) return QStringLiteral("motor_disconnected");
  return std::nullopt;
}

QString getWifiFreq(const std::optional<QString>& mode) {
  // A missing mode compares unequal to both texts and yields the empty text.
  if (mode == QStringLiteral("1")) return QStringLiteral("2.4G");
  if (mode == QStringLiteral("2")) return QStringLiteral("5G");
  return {};
}

UpgradeChoice chooseUpgradePackages(const QList<UpgradeInfo>& packages,
                                    const std::optional<StatusInfo>& device) {
  if (packages.isEmpty() || !device) return {};
  UpgradeChoice choice;
  // Camera and motor are judged independently, so one can be offered without the other.
  choice.camera = pick(packages, QStringLiteral("camera"), underscored(device->cameraName),
                       device->firmwareVer);
  choice.motor =
      pick(packages, QStringLiteral("motor"), underscored(device->motorName), device->motorVer);
  return choice;
}

QList<StartUpgrade> upgradeEventsForReport(const PCFirmwareUpdateInfo& report,
                                           UpgradeStatus current) {
  // An "ok" finishes the current stage: during mcuUpgrading it moves on to mainUpgrading at 0, and
  // during mainUpgrading it fills the bar before reporting success. In any other state it adds
  // nothing, so a repeated "ok" after success has no effect.
  if (report.status == QStringLiteral("ok")) {
    if (current == UpgradeStatus::mcuUpgrading)
      return {StartUpgrade{UpgradeStatus::mainUpgrading, 0.0, {}}};
    if (current == UpgradeStatus::mainUpgrading)
      return {StartUpgrade{std::nullopt, 1.0, {}}, StartUpgrade{UpgradeStatus::success, 0.0, {}}};
    return {};
  }
  const std::optional<double> progress = progressOf(report.progressBar);
  // Checked before the progress text is rejected, so a failure gets through even when its progress
  // is unreadable; it then carries 0.
  if (report.status == QStringLiteral("fail"))
    return {StartUpgrade{UpgradeStatus::failure, progress.value_or(0.0),
                         PCFirmwareUpdateInfo::failureText(report.ret)}};
  // A progress text that is not a number moves nothing.
  if (!progress) return {};
  return {StartUpgrade{std::nullopt, *progress, {}}};
}

}  // namespace telescope_rules

#include "telescope_home/telescope_home_controller.h"

#include "l10n/l10n.h"

#include "event/all_data_deleted.h"
#include "event/update_mobile_info.h"
#include "event/update_modify_password_result.h"
#include "event/update_pc_firmware_update_info.h"
#include "event/update_power_off_info.h"
#include "event/update_reset_password_result.h"
#include "event/update_status_info.h"
#include "event/update_wifi_freq.h"
#include "event/update_wifi_freq_set_result.h"
#include "network/cmd_client.h"
#include "network/device_discover_manager.h"
#include "telescope_home/bloc/telescope_home_bloc.h"
#include "util/log.h"
#include "util/timings.h"

namespace tr = telescope_rules;

namespace {
// These two statuses mean a run is in progress. The silence timer and the link handler end a run
// only while one of them holds, so a pending confirmation or a finished run is left as it is.
bool upgrading(UpgradeStatus status) {
  return status == UpgradeStatus::mcuUpgrading || status == UpgradeStatus::mainUpgrading;
}
}  // namespace

// `_last` starts as the bloc's present state, so the first onState reports real changes and not
// differences from a default state.
TelescopeHomeController::TelescopeHomeController(TelescopeHomeBloc* bloc, QObject* parent)
    : QObject(parent), _bloc(bloc), _last(bloc->state()) {
  // From here the bloc is deleted with the controller. `_bloc` is a QPointer, which turns null if
  // the bloc goes first; the handlers test it for that reason.
  bloc->setParent(this);
  _upgradeSilence.setSingleShot(true);
  connect(&_upgradeSilence, &QTimer::timeout, this, &TelescopeHomeController::onUpgradeSilent);
  // Connected before any view: the choice is made before a view reads it.
  connect(bloc, &BlocBase::stateChanged, this, &TelescopeHomeController::onState);
  // Each step of a run waits at most the limit for the telescope's next report, counted from
  // its command (reading the package before it may take a while on a busy PC).
  connect(bloc, &TelescopeHomeBloc::upgradeCommandSent, this, [this] {
    // Starting a running QTimer restarts it, so a second command replaces the earlier wait instead
    // of adding another.
    if (upgrading(_bloc->state().upgradeStatus))
      _upgradeSilence.start(Timings::current().upgradeReportLimit);
  });
}

TelescopeHomeController* TelescopeHomeController::forCurrentDevice(QObject* parent) {
  return new TelescopeHomeController(TelescopeHomeBloc::forCurrentDevice(), parent);
}

// Call once: a second call would connect the link signals again, and each link change would then
// be handled twice.
void TelescopeHomeController::start() {
  _bloc->add(LoadCachedUpgradeRequested{});
  // The choice is made from the start (none offered until the device information is known).
  updateChoice(_bloc->state());
  // Subscribed before the device information is requested, so the answer finds a listener.
  subscribeReports();
  followLink();
  CmdClient::instance().sendDevInfo();
  // With `this` as context the request is dropped if the controller is destroyed during the delay.
  QTimer::singleShot(Timings::current().bandRequestDelay, this,
                     [] { CmdClient::instance().sendDevWifiFreqGet(); });
}

// Reports that map straight to one bloc event go through `add`. The band, power-off and upgrade
// reports go to handlers, because their meaning depends on the current state or they also raise a
// signal.
void TelescopeHomeController::subscribeReports() {
  EventBus& bus = EventBus::instance();
  // Each subscription gets its own copy of this lambda. It holds nothing but `this`, so it stays
  // valid after the method returns.
  const auto add = [this](auto event) {
    if (_bloc) _bloc->add(std::move(event));
  };
  _subscriptions.push_back(bus.subscribe<UpdateStatusInfo>(this, [add](const UpdateStatusInfo& e) {
    add(TelescopeHomeUpdateStatusInfo{e.statusInfo});
  }));
  _subscriptions.push_back(bus.subscribe<UpdateMobileInfo>(this, [add](const UpdateMobileInfo& e) {
    add(TelescopeHomeUpdateMobileInfo{e.mobileInfo});
  }));
  _subscriptions.push_back(bus.subscribe<UpdateWifiFreq>(this, [add](const UpdateWifiFreq& e) {
    add(TelescopeHomeUpdateWifiFreq{e.wifiFreqInfo.mode});
  }));
  _subscriptions.push_back(
      bus.subscribe<UpdateWifiFreqSetResult>(this, [this](const UpdateWifiFreqSetResult& e) {
        onWifiFreqSetReport(e.wifiFreqSetResult.status);
      }));
  _subscriptions.push_back(bus.subscribe<UpdatePowerOffInfo>(
      this, [this](const UpdatePowerOffInfo& e) { onPowerOffReport(e.powerOffInfo.status); }));
  _subscriptions.push_back(bus.subscribe<UpdatePCFirmwareUpdateInfo>(
      this,
      [this](const UpdatePCFirmwareUpdateInfo& e) { onUpgradeReport(e.pcFirmwareUpdateInfo); }));
  _subscriptions.push_back(
      bus.subscribe<UpdateModifyPasswordResult>(this, [add](const UpdateModifyPasswordResult& e) {
        // Just "ok" counts as success; other text, an empty one included, becomes a failure.
        add(ModifyPasswordStatusChanged{e.modifyPasswordResult.status == QLatin1String("ok")
                                            ? ModifyPasswordStatus::success
                                            : ModifyPasswordStatus::failure,
                                        std::nullopt});
      }));
  _subscriptions.push_back(
      bus.subscribe<UpdateResetPasswordResult>(this, [add](const UpdateResetPasswordResult& e) {
        add(ResetPasswordStatusChanged{e.resetPasswordResult.status == QLatin1String("ok")
                                           ? ResetPasswordStatus::success
                                           : ResetPasswordStatus::failure});
      }));
}

void TelescopeHomeController::followLink() {
  CmdClient& client = CmdClient::instance();
  // The signals below tell changes only, so a link that is already up has to be read once here.
  _bloc->add(DeviceConnectStatusChanged{client.isConnected() ? DeviceConnectStatus::connected
                                                             : DeviceConnectStatus::disconnect});
  connect(&client, &CmdClient::connected, this, [this] { onLink(DeviceConnectStatus::connected); });
  connect(&client, &CmdClient::reconnecting, this,
          [this] { onLink(DeviceConnectStatus::connecting); });
  connect(&client, &CmdClient::disconnected, this,
          [this] { onLink(DeviceConnectStatus::disconnect); });
}

void TelescopeHomeController::onLink(DeviceConnectStatus status) {
  if (!_bloc) return;
  _bloc->add(DeviceConnectStatusChanged{status});
  // No report can arrive over a link that is down: the run ends instead of waiting for ever.
  const TelescopeHomeState& s = _bloc->state();
  // A `connecting` link does not end the run, which may go on after a short drop. The failure
  // carries the progress reached so far.
  if (status == DeviceConnectStatus::disconnect && upgrading(s.upgradeStatus))
    _bloc->add(StartUpgrade{UpgradeStatus::failure, s.progress, tr::kLinkLost});
  Q_EMIT linkStatusChanged(status);
}

void TelescopeHomeController::selectTab(TelescopeTab tab) {
  if (_bloc) _bloc->add(TelescopeTabChanged{tab});
}

void TelescopeHomeController::chooseBand(const QString& mode) {
  // Mode "1" is the 2.4G segment of the settings page and "2" the 5G one. Choosing "2" on a
  // computer without 5 GHz leaves the bloc untouched, so the old band stays selected.
  if (!_bloc || _bloc->state().wifiFreqMode == mode) return;
  if (mode == QLatin1String("2") && !DeviceDiscoverManager::instance().supports5G()) {
    Q_EMIT messageRequested(QStringLiteral("Your Device does not support 5GHz"));
    return;
  }
  _bloc->add(SetWifiFreqStatus{WifiFreqStatus::loading, mode});
}

// An absent status equals neither text and takes the last branch: back to initial without a
// message. All three branches leave `loading`, which would otherwise keep the settings page
// veiled.
void TelescopeHomeController::onWifiFreqSetReport(const std::optional<QString>& status) {
  if (!_bloc) return;
  if (status == QLatin1String("ok")) {
    _bloc->add(SetWifiFreqStatus{WifiFreqStatus::success, std::nullopt});
    Q_EMIT messageRequested(QStringLiteral("Successfully switched WiFi frequency!"));
    // The success event carries no band, so the telescope is asked which one is now in force.
    CmdClient::instance().sendDevWifiFreqGet();
  } else if (status == QLatin1String("fail")) {
    _bloc->add(SetWifiFreqStatus{WifiFreqStatus::failure, std::nullopt});
    Q_EMIT messageRequested(QStringLiteral("Failed to switch WiFi frequency!"));
  } else {
    _bloc->add(SetWifiFreqStatus{WifiFreqStatus::initial, std::nullopt});
  }
}

// A "fail" is read by the state it meets. During shuttingDown it asks the user again and leaves
// the status alone; after a "Yes" the status is shuttingDownSecondTime, and another "fail" becomes
// a failure. Other texts change nothing.
void TelescopeHomeController::onPowerOffReport(const QString& status) {
  if (!_bloc) return;
  if (status == QLatin1String("ok")) {
    _bloc->add(ShutDownStatusChanged{ShutDownStatus::success});
  } else if (status == QLatin1String("fail")) {
    if (_bloc->state().shutDownStatus == ShutDownStatus::shuttingDown)
      Q_EMIT shutDownAgainRequested();
    else
      _bloc->add(ShutDownStatusChanged{ShutDownStatus::failure});
  }
}

void TelescopeHomeController::onUpgradeReport(const PCFirmwareUpdateInfo& report) {
  if (!_bloc) return;
  // Any report shows the telescope is still at it.
  if (_upgradeSilence.isActive()) _upgradeSilence.start(Timings::current().upgradeReportLimit);
  // One report may yield several events. The list is worked out before the first is added, so they
  // all follow from the same status.
  for (const StartUpgrade& event : tr::upgradeEventsForReport(report, _bloc->state().upgradeStatus))
    _bloc->add(event);
}

void TelescopeHomeController::onUpgradeSilent() {
  // A timeout that arrives after the run has ended must not turn its result into a failure.
  if (!_bloc || !upgrading(_bloc->state().upgradeStatus)) return;
  qCWarning(lcUpgrade) << "no upgrade report for" << Timings::current().upgradeReportLimit.count()
                       << "ms: the run ends";
  _bloc->add(StartUpgrade{UpgradeStatus::failure, _bloc->state().progress, tr::kUpgradeSilent});
  _bloc->stopFileServer();
}

void TelescopeHomeController::onState() {
  if (!_bloc) return;
  // Copies, with `_last` moved on before anything is added: if an event changes the state at once
  // and this method is entered again, the inner call compares with the newest state and no
  // transition is handled twice.
  const TelescopeHomeState now = _bloc->state();
  const TelescopeHomeState before = _last;
  _last = now;
  updateChoice(now);
  if (now.upgradeStatus != before.upgradeStatus) {
    // A new step waits for its command to go out before the telescope can report on it.
    _upgradeSilence.stop();
    // The telescope reports its new versions in its device information.
    if (now.upgradeStatus == UpgradeStatus::success) CmdClient::instance().sendDevInfo();
  }
  // Compared with the state before, so later changes that still say success do not fire the event
  // again.
  if (now.deleteAllDataStatus != before.deleteAllDataStatus &&
      now.deleteAllDataStatus == DeleteAllDataStatus::success)
    EventBus::instance().fire(AllDataDeleted{});
}

void TelescopeHomeController::updateChoice(const TelescopeHomeState& now) {
  // The choice follows the device information and the downloaded packages only.
  if (_choiceKnown && now.statusInfo == _choiceDevice && now.upgradeInfoList == _choicePackages)
    return;
  _choiceKnown = true;
  _choiceDevice = now.statusInfo;
  _choicePackages = now.upgradeInfoList;
  const bool wasOffered = _choice.offered();
  _choice = tr::chooseUpgradePackages(now.upgradeInfoList, now.statusInfo);
  _bloc->add(SetCurrentUpgradeInfo{_choice.camera, _choice.motor});
  Q_EMIT upgradeChoiceChanged();
  // A downloaded upgrade is announced once per connection, with its versions, when it first
  // applies to this telescope (not again after an upgrade that used it).
  if (_choice.offered() && !wasOffered && !_upgradeAnnounced && now.statusInfo) {
    _upgradeAnnounced = true;
    Q_EMIT messageRequested(AppLocalizations::of().upgradeReady(
        now.statusInfo->deviceName,
        tr::upgradeSteps(_choice, now.statusInfo).join(QStringLiteral(", "))));
  }
}

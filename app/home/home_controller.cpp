/*
 * Links the event bus, the command channel and the home state machine. Status and device reports
 * travel from the bus into HomeBloc as events, while band reports and band change results are
 * handled here and reach the view as signals. start() subscribes before it sends, so an answer
 * finds its handler in place.
 */
#include "home/home_controller.h"

#include "event/update_mobile_info.h"
#include "event/update_status_info.h"
#include "event/update_wifi_freq.h"
#include "event/update_wifi_freq_set_result.h"
#include "home/bloc/home_bloc.h"
#include "model/message_json.h"
#include "model/wifi_freq_info.h"
#include "network/cmd_client.h"
#include "network/device_connection_manager.h"
#include "network/device_discover_manager.h"
#include "util/timings.h"

#include <QTimer>

HomeController::HomeController(HomeBloc* bloc, QObject* parent) : QObject(parent), _bloc(bloc) {}

QString HomeController::bandPromptText() {
  return QStringLiteral("The current device is on a 2.4G network. Do you want to switch to 5G?");
}

void HomeController::start() {
  EventBus& bus = EventBus::instance();
  _mobileInfoSubscription =
      bus.subscribe<UpdateMobileInfo>(this, [this](const UpdateMobileInfo& e) {
        // The QPointer turns null when the bloc is destroyed, so a late report is dropped.
        if (_bloc) _bloc->add(HomeUpdateMobileInfo{e.mobileInfo});
      });
  _statusInfoSubscription =
      bus.subscribe<UpdateStatusInfo>(this, [this](const UpdateStatusInfo& e) {
        if (_bloc) _bloc->add(HomeUpdateStatusInfo{e.statusInfo});
      });
  _wifiFreqSubscription = bus.subscribe<UpdateWifiFreq>(
      this, [this](const UpdateWifiFreq& e) { onWifiFreqReport(e.wifiFreqInfo.mode); });
  _wifiFreqSetSubscription =
      bus.subscribe<UpdateWifiFreqSetResult>(this, [this](const UpdateWifiFreqSetResult& e) {
        onWifiFreqSetResult(e.wifiFreqSetResult.status);
      });
  CmdClient::instance().sendStrToServer(QStringLiteral("get_status"));
  // With this as the context object, the timer does not fire once the controller is gone.
  QTimer::singleShot(Timings::current().bandRequestDelay, this, [this] {
    // Set before the request goes out; a band report that came earlier finds the flag false and
    // does not prompt.
    _bandPromptArmed = true;
    CmdClient::instance().sendDevWifiFreqGet();
  });
}

void HomeController::selectTab(HomeTab tab) {
  if (_bloc) _bloc->add(HomeTabChanged{tab});
}

QString HomeController::currentDeviceName() const {
  const auto& device = DeviceConnectionManager::instance().currentDevice();
  if (device && !device->name.isEmpty()) return device->name;
  // Reached when no device is set or when its name is empty.
  if (_bloc && _bloc->state().statusInfo) return _bloc->state().statusInfo->deviceName;
  return {};
}

// Mode "1" means the 2.4 GHz band, as "2" means 5 GHz in switchTo5G(). A report without a mode
// does not prompt, yet it still uses up the one chance.
void HomeController::onWifiFreqReport(const std::optional<QString>& mode) {
  const bool prompt = mode == QStringLiteral("1") && _bandPromptArmed &&
                      DeviceDiscoverManager::instance().supports5G();
  // Only the first band report after the request may prompt.
  _bandPromptArmed = false;
  if (prompt) Q_EMIT bandPromptRequested();
}

void HomeController::switchTo5G() {
  const WifiFreqInfo change{.cmd = QStringLiteral("wifi_freq_set"), .mode = QStringLiteral("2")};
  CmdClient::instance().sendStrToServer(message_json::compact(change.toJson()));
}

// Any status other than these two, or none, passes without a message.
void HomeController::onWifiFreqSetResult(const std::optional<QString>& status) {
  if (status == QStringLiteral("ok")) {
    Q_EMIT messageRequested(QStringLiteral("Successfully switched WiFi frequency!"));
    // When the change came from the prompt, the flag is already cleared, so this new report does
    // not prompt again.
    CmdClient::instance().sendDevWifiFreqGet();
  } else if (status == QStringLiteral("fail")) {
    Q_EMIT messageRequested(QStringLiteral("Failed to switch WiFi frequency!"));
  }
}

void HomeController::leave() {
  DeviceConnectionManager::instance().setCurrentDevice(std::nullopt);
  // Ended before the channel closes, so that closing it cannot bring further reports into the home
  // state.
  _mobileInfoSubscription.cancel();
  _statusInfoSubscription.cancel();
  CmdClient::instance().disconnect();
}

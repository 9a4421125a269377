/*
 * Follows a Wi-Fi join on behalf of the loading page. start() subscribes to connectivity for
 * logging only and leaves two callbacks with the shared discovery manager. Once discovery reports
 * the join, the controller stops discovery and opens the command channel; the client's answer
 * becomes homeRequested or closeRequested, while a failed join becomes joinFailed.
 */
#include "enter/enter_loading_controller.h"

#include "network/cmd_client.h"
#include "network/device_discover_manager.h"
#include "platform/platform_services.h"
#include "platform/wifi_service.h"
#include "util/detached_task.h"
#include "util/log.h"
#include "util/owned_callbacks.h"

#include <QPointer>

EnterLoadingController::EnterLoadingController(QObject* parent) : QObject(parent) {}

// The callbacks it leaves with discovery and the command client check that it is alive.
EnterLoadingController::~EnterLoadingController() = default;

void EnterLoadingController::start() {
  QPointer<EnterLoadingController> self(this);
  if (const std::shared_ptr<Connectivity> source = PlatformServices::current().connectivity) {
    _connectivitySubscription = subscribeConnectivity(*source, [self](ConnectivityResult r) {
      if (self) startDetached(self, "logConnectivity", self->logConnectivity(r));
    });
    qCDebug(lcDiscover) << "Initial network check: "
                        << connectivityName(source->checkConnectivity());
  }

  DeviceDiscoverManager& discover = DeviceDiscoverManager::instance();
  const OwnedCallbacks callbacks(this);
  discover.onWifiConnected = callbacks.always([](EnterLoadingController& loading,
                                                 const Device& device) {
    qCDebug(lcDiscover) << "on device connected";
    DeviceDiscoverManager::instance().stopDiscover();
    CmdClient& cmd = CmdClient::instance();
    // Answers this connection only (the client signals connected again on reconnects).
    const QString ip = device.ip;
    EnterLoadingController* l = &loading;
    // The attempt is opened and both handlers are attached before connect() starts, so an answer
    // that comes at once still finds them.
    l->_connectAttempt.begin();
    l->_connectAttempt.on(&cmd, &CmdClient::connectFailed, l, [l] { Q_EMIT l->closeRequested(); });
    l->_connectAttempt.on(&cmd, &CmdClient::connected, l, [l, ip] {
      qCDebug(lcDiscover) << "onConnected, ip: " << ip;
      Q_EMIT l->homeRequested();
    });
    startDetached(&loading, "connect", cmd.connect(ip, true));
  });
  discover.onWifiConnectFailed =
      callbacks.always([](EnterLoadingController& loading) { Q_EMIT loading.joinFailed(); });
}

QCoro::Task<> EnterLoadingController::logConnectivity(ConnectivityResult result) {
  qCDebug(lcDiscover) << "event" << connectivityName(result);
  // Ethernet is logged without a name; every other result, none included, goes on to ask for the
  // SSID.
  if (result == ConnectivityResult::ethernet) co_return;
  // The local shared_ptr keeps the service alive across the wait below. Nothing after that wait
  // uses a member, so the coroutine need not check that the controller still exists.
  const std::shared_ptr<WifiService> wifi = PlatformServices::current().wifi;
  if (!wifi) co_return;
  try {
    auto ssidQuery = wifi->currentSsid();
    const std::optional<QString> ssid = co_await ssidQuery;
    qCDebug(lcDiscover) << "wifiName" << ssid.value_or(QString());
  } catch (const std::exception& e) {
    qCDebug(lcDiscover) << e.what();
  }
}

#include "enter/enter_loading_controller.h"

#include "network/cmd_client.h"
#include "network/device_discover_manager.h"
#include "platform/platform_services.h"
#include "platform/wifi_service.h"
#include "util/log.h"

#include <QPointer>

EnterLoadingController::EnterLoadingController(QObject* parent) : QObject(parent) {}

// The callbacks it leaves with discovery and the command client check that it is alive.
EnterLoadingController::~EnterLoadingController() = default;

void EnterLoadingController::start() {
  QPointer<EnterLoadingController> self(this);
  if (const std::shared_ptr<Connectivity> source = PlatformServices::current().connectivity) {
    _connectivitySubscription = subscribeConnectivity(*source, [self](ConnectivityResult r) {
      if (self) self->logConnectivity(r);
    });
    qCDebug(lcDiscover) << "Initial network check: "
                        << connectivityName(source->checkConnectivity());
  }

  DeviceDiscoverManager& discover = DeviceDiscoverManager::instance();
  discover.onWifiConnected = [self](const Device& device) {
    if (!self) return;
    qCDebug(lcDiscover) << "on device connected";
    DeviceDiscoverManager::instance().stopDiscover();
    CmdClient& cmd = CmdClient::instance();
    // Answers this connection only (the client calls onConnected again on reconnects).
    auto armed = std::make_shared<bool>(true);
    const QString ip = device.ip;
    cmd.onConnectFailed = [self, armed] {
      if (!*armed) return;
      *armed = false;
      if (self) Q_EMIT self->closeRequested();
    };
    cmd.onConnected = [self, armed, ip] {
      if (!*armed) return;
      *armed = false;
      if (!self) return;
      qCDebug(lcDiscover) << "onConnected, ip: " << ip;
      Q_EMIT self->homeRequested();
    };
    cmd.connect(ip, true);
  };
  discover.onWifiConnectFailed = [self] {
    if (self) Q_EMIT self->joinFailed();
  };
}

QCoro::Task<> EnterLoadingController::logConnectivity(ConnectivityResult result) {
  qCDebug(lcDiscover) << "event" << connectivityName(result);
  if (result == ConnectivityResult::ethernet) co_return;
  const std::shared_ptr<WifiService> wifi = PlatformServices::current().wifi;
  if (!wifi) co_return;
  try {
    auto task1 = wifi->currentSsid();
    const std::optional<QString> ssid = co_await task1;
    qCDebug(lcDiscover) << "wifiName" << ssid.value_or(QString());
  } catch (const std::exception& e) {
    qCDebug(lcDiscover) << e.what();
  }
}

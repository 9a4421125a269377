/*
 * Feeds EnterBloc from USB adapter queries, connectivity events and device discovery. start()
 * queries the adapters once; with no telescope among them it subscribes to connectivity, whose
 * events are queued and handled by one coroutine that reads the SSID and starts discovery when the
 * PC is not on a telescope's network. Each switch between the Wi-Fi and USB screens raises
 * _screen, and a connectivity event or delayed refresh that finds it changed gives up. USB polling
 * uses the identity of its timer for the same purpose.
 */
#include "enter/enter_page_controller.h"

#include "enter/bloc/enter_bloc.h"
#include "network/cmd_client.h"
#include "network/device_connection_manager.h"
#include "network/device_discover_manager.h"
#include "network/show_network_interface_info.h"
#include "platform/platform_services.h"
#include "platform/wifi_service.h"
#include "util/detached_task.h"
#include "util/image_utils.h"
#include "util/log.h"
#include "util/owned_callbacks.h"
#include "util/scope_exit.h"
#include "util/timings.h"

#include <QDebug>

namespace {
// The telescope's own network, as the enter page recognises it.
bool isTelescopeNetwork(const QString& ssid) {
  // A case-sensitive prefix test: "vela_01" and "STL_7" match, "Vela_01" and "MySTL_7" do not.
  return ssid.startsWith(QLatin1String("vela")) || ssid.startsWith(QLatin1String("STL_"));
}

QString devicesText(const QList<Device>& devices) {
  QStringList names;
  for (const Device& d : devices) names << d.name;
  return QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
}
}  // namespace

EnterPageController::EnterPageController(EnterBloc* bloc, QObject* parent)
    : QObject(parent), _bloc(bloc) {}

// The callbacks it leaves with discovery and the command client check that it is alive.
EnterPageController::~EnterPageController() = default;

void EnterPageController::start() {
  ImageUtils::loadDll();
  startDetached(this, "findRemoteNDIS", findRemoteNDIS());
}

QCoro::Task<> EnterPageController::findRemoteNDIS() {
  QPointer<EnterPageController> self(this);
  const quint64 screen = _screen;
  QList<NetworkDevice> adapters;
  try {
    auto adapterQuery = ShowNetworkInterfaceInfo::getNetWorkInfo();
    adapters = co_await adapterQuery;
  } catch (const std::exception& e) {
    // A failed query leaves the list empty, so the code goes on as if no adapter had matched.
    qCWarning(lcDiscover) << "network interface query failed:" << e.what();
  }
  // The controller may be destroyed during the wait; its members may be used only after this
  // check.
  if (!self) co_return;
  for (const NetworkDevice& adapter : adapters) {
    for (const NetworkInfo& info : adapter.networkInfoList) {
      if (!isTelescopeUsbAdapter(info)) continue;
      _usbFound = true;
      if (_bloc) _bloc->add(EnterUSBChanged{true});
    }
  }
  // The user has picked a mode meanwhile: that choice stands.
  if (!_usbFound && screen == _screen) _registerNetworkNotification();
}

void EnterPageController::usbDiscover() {
  // Drops an earlier timer first, so that a repeated call does not leave two of them polling.
  stopUsbDiscover();
  auto* timer = new QTimer(this);
  timer->setInterval(Timings::current().usbPollPeriod);
  connect(timer, &QTimer::timeout, this, [this] { startDetached(this, "usbPoll", usbPoll()); });
  timer->start();
  _usbTimer = timer;
}

void EnterPageController::stopUsbDiscover() {
  // The pointer is cleared at once although the timer object is deleted later: isUsbPolling()
  // turns false immediately, and a poll still waiting for its answer sees that its run is over.
  if (_usbTimer) _usbTimer->deleteLater();
  _usbTimer = nullptr;
}

QCoro::Task<> EnterPageController::usbPoll() {
  QPointer<EnterPageController> self(this);
  // Remembers which polling run this tick belongs to. If polling is stopped and started again
  // during the wait, _usbTimer is another timer and the late answer is dropped.
  QPointer<QTimer> timer = _usbTimer;
  QList<NetworkDevice> adapters;
  try {
    auto adapterQuery = ShowNetworkInterfaceInfo::getNetWorkInfo();
    adapters = co_await adapterQuery;
  } catch (const std::exception& e) {
    // Only this tick is lost; the next one asks again.
    qCWarning(lcDiscover) << "network interface query failed:" << e.what();
    co_return;
  }
  if (!self || !timer || timer != _usbTimer) co_return;  // polling stopped meanwhile
  for (const NetworkDevice& adapter : adapters) {
    for (const NetworkInfo& info : adapter.networkInfoList) {
      if (!isTelescopeUsbAdapter(info)) continue;
      _usbFound = true;
      if (_bloc) _bloc->add(EnterUSBChanged{true});
      stopUsbDiscover();
    }
  }
}

void EnterPageController::_registerNetworkNotification() {
  // The old subscription goes first, so that with no service isFollowingNetwork() reports false
  // and not a stale true.
  _connectivitySubscription.reset();
  const std::shared_ptr<Connectivity> source = PlatformServices::current().connectivity;
  if (!source) {
    qCWarning(lcDiscover) << "no connectivity service";
    return;
  }
  QPointer<EnterPageController> self(this);
  _connectivitySubscription = subscribeConnectivity(*source, [self](ConnectivityResult r) {
    if (self) self->onConnectivity(r);
  });
  // This result is only logged; the event queue is filled by the subscription callback alone.
  qCDebug(lcDiscover) << "Initial network check: " << connectivityName(source->checkConnectivity());
}

void EnterPageController::onConnectivity(ConnectivityResult result) {
  qCDebug(lcDiscover) << "_isNetworkConnected: " << connectivityName(result);
  // Events are handled one after the other, each with the SSID read for it.
  _connectivityEvents.push_back(result);
  // A running processConnectivity() reaches the new entry in its own loop. Starting a second one
  // would let two SSID reads overlap and their results arrive out of order.
  if (!_processingConnectivity) startDetached(this, "processConnectivity", processConnectivity());
}

QCoro::Task<> EnterPageController::processConnectivity() {
  QPointer<EnterPageController> self(this);
  _processingConnectivity = true;
  // Cleared however this ends, so that one escaped error does not stop the later events.
  const ScopeExit processingOver([self] {
    if (self) self->_processingConnectivity = false;
  });
  while (!_connectivityEvents.empty()) {
    // Taken anew for each event, so that an event which arrives after a switch is judged against
    // the new screen.
    const quint64 screen = _screen;
    const ConnectivityResult result = _connectivityEvents.front();
    _connectivityEvents.pop_front();
    if (result == ConnectivityResult::none) {
      _startSearchDevices();
      if (_bloc) {
        _bloc->add(EnterDeviceConnectedChanged{false});
        _bloc->add(EnterNetworkChanged{std::nullopt, NetworkType::none});
      }
      continue;
    }
    // Other kinds of connection are skipped and leave both the state and discovery as they were.
    if (result != ConnectivityResult::wifi && result != ConnectivityResult::ethernet) continue;

    std::optional<QString> ssid;
    if (std::shared_ptr<WifiService> wifi = PlatformServices::current().wifi) {
      try {
        auto ssidQuery = wifi->currentSsid();
        ssid = co_await ssidQuery;
      } catch (const std::exception& e) {
        qCWarning(lcDiscover) << "reading the current SSID failed:" << e.what();
      }
      // If the controller survived the wait but the screen changed, the loop goes on instead of
      // returning, because events that arrived after the switch may already be queued.
      if (!self) co_return;
      // The screen changed while the SSID was read (to USB): this event is void.
      if (screen != _screen) continue;
    }
    _currentWifiName = ssid;
    Q_EMIT currentWifiNameChanged();
    // With "vela_01" on Wi-Fi the bloc gets connected = true, then {"vela_01", wifi}, and
    // discovery is not started here. With "Home", or with no SSID because the read failed or there
    // is no service, discovery starts and connected is false.
    if (ssid && isTelescopeNetwork(*ssid)) {
      if (_bloc) _bloc->add(EnterDeviceConnectedChanged{true});
    } else {
      _startSearchDevices();
      if (_bloc) _bloc->add(EnterDeviceConnectedChanged{false});
    }
    const NetworkType type =
        result == ConnectivityResult::wifi ? NetworkType::wifi : NetworkType::ethernet;
    if (_bloc) _bloc->add(EnterNetworkChanged{ssid, type});
  }
}

void EnterPageController::_startSearchDevices() {
  qCDebug(lcDiscover) << "Device discover service start...";
  DeviceDiscoverManager& discover = DeviceDiscoverManager::instance();
  QPointer<EnterPageController> self(this);
  discover.onDeviceFound =
      OwnedCallbacks(this).always([](EnterPageController& page, const Device& device) {
        if (!page._bloc) return;
        const QList<Device>& devices = page._bloc->state().devices;
        qCDebug(lcDiscover).noquote() << "Devices ======  : " << devicesText(devices);
        // Spares the log line and the event for a known device; EnterBloc makes the same test
        // again before it appends.
        if (devices.contains(device)) return;
        qCDebug(lcDiscover) << "Find new device, device name: " << device.name;
        page._bloc->add(EnterFindMobile{device});
      });
  discover.startDiscover();
}

void EnterPageController::refreshDevices() {
  if (_bloc) _bloc->add(EnterClearFindMobiles{});
  // With `this` as the context object, the delayed call is dropped if the controller is destroyed
  // first. The captured counter covers the other case, a controller that lives on but has changed
  // screens.
  QTimer::singleShot(Timings::current().refreshRestartDelay, this, [this, screen = _screen] {
    if (screen != _screen) return;  // left for the USB screen meanwhile
    DeviceDiscoverManager& discover = DeviceDiscoverManager::instance();
    discover.stopDiscover();
    discover.startDiscover();
  });
}

void EnterPageController::switchToUsb() {
  // Comes before the other steps, so that work begun for the previous screen is already out of
  // date when the new screen's work starts.
  changeScreen();
  if (_bloc) _bloc->add(EnterUSBChanged{true});
  usbDiscover();
  _connectivitySubscription.reset();
}

void EnterPageController::switchToWifi() {
  changeScreen();
  if (_bloc) _bloc->add(EnterUSBChanged{false});
  stopUsbDiscover();
  _registerNetworkNotification();
}

void EnterPageController::changeScreen() {
  // Raising the counter voids the event that is waiting for its SSID: it saved 0, say, and finds
  // 1. That event has already left the queue, so clearing the queue alone would not stop it;
  // clearing drops those not yet begun.
  ++_screen;
  _connectivityEvents.clear();
}

void EnterPageController::connectWithPassphrase(const Device& device, const QString& passphrase) {
  // Discovery receives only the name and the passphrase, so the complete device is recorded here
  // before the join starts.
  DeviceConnectionManager::instance().setCurrentDevice(device);
  DeviceDiscoverManager::instance().connectFromDiscover(device.name, passphrase);
}

void EnterPageController::gotoDevice(const Device& device) {
  DeviceConnectionManager::instance().setCurrentDevice(device);
  // Set before the connect starts; either answer puts it back to initial, and on success that
  // happens before homeRequested is emitted.
  if (_bloc) _bloc->add(EnterDeviceConnectStatusChanged{enter::DeviceConnectStatus::connecting});

  CmdClient& cmd = CmdClient::instance();
  // The handlers answer this connection only: the client signals connected again on every
  // automatic reconnect, which must not show the home shell a second time.
  const QString ip = device.ip;
  // Order matters: the new attempt first, then its handlers, then connect(), so that even an
  // immediate answer is received.
  _connectAttempt.begin();
  _connectAttempt.on(&cmd, &CmdClient::connectFailed, this, [this] {
    if (_bloc) _bloc->add(EnterDeviceConnectStatusChanged{enter::DeviceConnectStatus::initial});
  });
  _connectAttempt.on(&cmd, &CmdClient::connected, this, [this, ip] {
    if (_bloc) _bloc->add(EnterDeviceConnectStatusChanged{enter::DeviceConnectStatus::initial});
    qCDebug(lcDiscover) << "onConnected, ip: " << ip;
    Q_EMIT homeRequested();
  });
  startDetached(this, "connect", cmd.connect(ip, true));
}

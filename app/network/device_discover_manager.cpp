/*
 * Scans for telescope networks on a repeating timer and joins the PC to a chosen one, reporting
 * through callbacks. Each tick starts a coroutine pass that carries the generation it was started
 * under; stopping or restarting raises the generation, so a pass still waiting for its scan finds
 * itself outdated and reports nothing. A pass that reports a telescope drops the timer. The
 * manager can be destroyed during a wait or a callback, so the coroutines hold a guarded pointer
 * and test it before touching members again.
 */
#include "network/device_discover_manager.h"

#include "platform/platform_services.h"
#include "platform/wifi_service.h"
#include "util/detached_task.h"
#include "util/log.h"
#include "util/owned_callbacks.h"
#include "util/scope_exit.h"
#include "util/timings.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace {
// The guarded pointer turns null when the application object deletes the manager as its child, or
// after resetInstance(), so the next instance() call builds a new one instead of using a dead one.
QPointer<DeviceDiscoverManagerImpl>& sharedDeviceDiscoverManager() {
  static QPointer<DeviceDiscoverManagerImpl> s;
  return s;
}
DeviceDiscoverManager*& replacement() {
  static DeviceDiscoverManager* r = nullptr;
  return r;
}
}  // namespace

bool DeviceDiscoverManager::isValidTelescope(const QString& ssid) {
  for (const char* prefix : {"STL_", "KAVRO_", "vela"})
    if (ssid.startsWith(QLatin1String(prefix))) return true;
  return false;
}

std::optional<QString> DeviceDiscoverManager::convertWifiName(const QByteArray& ssid) {
  if (ssid.isEmpty()) return QString();
  // Stateless makes a multi-byte sequence cut off at the end of the name count as an error instead
  // of being held back for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(ssid);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

DeviceDiscoverManager& DeviceDiscoverManager::instance() {
  if (replacement()) return *replacement();
  if (!sharedDeviceDiscoverManager())
    sharedDeviceDiscoverManager() = new DeviceDiscoverManagerImpl(PlatformServices::current().wifi,
                                                                  QCoreApplication::instance());
  return *sharedDeviceDiscoverManager();
}

void DeviceDiscoverManager::setInstance(DeviceDiscoverManager* r) {
  replacement() = r;
}

void DeviceDiscoverManager::resetInstance() {
  delete sharedDeviceDiscoverManager().data();
}

DeviceDiscoverManagerImpl::DeviceDiscoverManagerImpl(std::shared_ptr<WifiService> wifi,
                                                     QObject* parent)
    : QObject(parent), _wifi(std::move(wifi)) {}

DeviceDiscoverManagerImpl::~DeviceDiscoverManagerImpl() = default;

void DeviceDiscoverManagerImpl::startDiscover() {
  stopDiscover();
  auto* timer = new QTimer(this);
  timer->setInterval(Timings::current().discoveryPeriod);
  // Read after stopDiscover() has raised it, so this timer's passes differ from those of the
  // discovery it replaces.
  const quint64 generation = _generation;
  connect(timer, &QTimer::timeout, this, [this, generation] {
    // Only a pass of the same generation blocks a tick. If pass 1 is still scanning when a restart
    // makes the generation 2, the new timer may scan at once, and pass 1 on ending leaves the mark
    // of pass 2 alone.
    if (_runningPass == generation) return;  // the previous pass is still reading
    startDetached(this, "discoverPass", _discoverPass(generation));
  });
  timer->start();
  _discoverTimer = timer;
}

void DeviceDiscoverManagerImpl::stopDiscover() {
  ++_generation;
  if (_discoverTimer) {
    _discoverTimer->stop();
    _discoverTimer->deleteLater();
  }
  _discoverTimer = nullptr;
}

QCoro::Task<> DeviceDiscoverManagerImpl::_discoverPass(quint64 generation) {
  if (!_wifi) co_return;
  QPointer<DeviceDiscoverManagerImpl> self(this);
  // This copy keeps the service alive during the scan even if the manager goes away.
  std::shared_ptr<WifiService> wifi = _wifi;
  _runningPass = generation;
  // However the pass ends (a failed scan included), the next tick may start another.
  const ScopeExit passOver([self, generation] {
    if (self && self->_runningPass == generation) self->_runningPass.reset();
  });
  ++_passCount;
  auto scanning = wifi->scan();
  const WifiScanPass pass = co_await scanning;
  if (!self) co_return;
  // Taken before the generation test, because what the adapter can do holds even when the pass is
  // outdated.
  if (pass.supports5G) _supports5G = true;
  if (generation != _generation) co_return;  // discovery was stopped or restarted meanwhile

  for (const QByteArray& raw : pass.ssids) {
    const std::optional<QString> ssid = convertWifiName(raw);
    if (!ssid || !isValidTelescope(*ssid)) continue;
    invokeSlot(onDeviceFound, Device::wifi(*ssid));
    if (!self) co_return;
    // One-shot: no pass follows one that reported; the rest of this one is still reported.
    if (_discoverTimer) {
      _discoverTimer->stop();
      _discoverTimer->deleteLater();
      _discoverTimer = nullptr;
    }
  }
}

void DeviceDiscoverManagerImpl::connectFromDiscover(const QString& ssid,
                                                    const QString& passphrase) {
  // With the manager as context, a join still in its delay is dropped when the manager is
  // destroyed.
  QTimer::singleShot(Timings::current().joinDelay, this, [this, ssid, passphrase] {
    startDetached(this, "connectWifi", _connectWifi(ssid, passphrase));
  });
}

QCoro::Task<> DeviceDiscoverManagerImpl::_connectWifi(QString ssid, QString passphrase) {
  QPointer<DeviceDiscoverManagerImpl> self(this);
  bool ok = false;
  if (std::shared_ptr<WifiService> wifi = _wifi) {
    auto joining = wifi->join(ssid, passphrase);
    ok = co_await joining;
    if (!self) co_return;
  }
  if (!ok) {
    qCWarning(lcDiscover) << "joining" << ssid << "failed";
    invokeSlot(onWifiConnectFailed);
    co_return;
  }
  invokeSlot(onWifiConnected, Device::wifi(ssid));
}

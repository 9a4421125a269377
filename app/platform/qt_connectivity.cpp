/*
 * Reports the kind of network connection in one of two modes. With a QNetworkInformation backend,
 * its change signals trigger a new classification; otherwise a timer compares snapshots of the
 * interfaces and signals when they differ. Whether _look is set selects the mode in
 * checkConnectivity, so it stays empty when a backend is used.
 */
#include "platform/qt_connectivity.h"

#include "util/log.h"
#include "util/timings.h"

#include <QNetworkInterface>

namespace {
// Qt keeps one backend per process, so one that is already loaded is reused.
bool loadBackend() {
  if (QNetworkInformation::instance()) return true;
#ifdef Q_OS_LINUX
  // Order matters: glib is tried only when the networkmanager backend fails to load.
  for (QStringView name : {QStringView(u"networkmanager"), QStringView(u"glib")})
    if (QNetworkInformation::loadBackendByName(name)) return true;
  return false;
#else
  return QNetworkInformation::loadDefaultBackend();
#endif
}
}  // namespace

QtConnectivity::QtConnectivity(QObject* parent) : Connectivity(parent) {
  if (loadBackend()) {
    QNetworkInformation* info = QNetworkInformation::instance();
    qCDebug(lcDiscover) << "connectivity backend" << info->backendName();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &QtConnectivity::backendChanged);
    connect(info, &QNetworkInformation::transportMediumChanged, this,
            &QtConnectivity::backendChanged);
  } else {
    qCDebug(lcDiscover) << "no connectivity backend; polling the interfaces";
    _look = &QtConnectivity::lookAtInterfaces;
    _poll.setInterval(Timings::current().discoveryPeriod);
    connect(&_poll, &QTimer::timeout, this, &QtConnectivity::poll);
    _poll.start();
    // Baseline for poll: the first tick signals only what changed after construction.
    _last = _look();
  }
}

// Always polls the given look function and never loads a backend.
QtConnectivity::QtConnectivity(Look look, std::chrono::milliseconds period, QObject* parent)
    : Connectivity(parent), _look(std::move(look)) {
  _poll.setInterval(period);
  connect(&_poll, &QTimer::timeout, this, &QtConnectivity::poll);
  _poll.start();
  _last = _look();
}

ConnectivityResult QtConnectivity::checkConnectivity() {
  // This fresh look is not stored in _last, so the next poll still signals a change first noticed
  // here.
  if (_look) return _look().kind;
  QNetworkInformation* info = QNetworkInformation::instance();
  std::optional<QNetworkInformation::Reachability> reachability;
  auto medium = QNetworkInformation::TransportMedium::Unknown;
  if (info) {
    reachability = info->reachability();
    if (info->supports(QNetworkInformation::Feature::TransportMedium))
      medium = info->transportMedium();
  }
  return classify(reachability, medium, guessFromInterfaces());
}

// Runs for either backend signal and does not compare with the previous result, so the same kind
// can be emitted twice in a row.
void QtConnectivity::backendChanged() {
  Q_EMIT connectivityChanged(checkConnectivity());
}

void QtConnectivity::poll() {
  NetworkLook now = _look();
  if (now == _last) return;
  // Stored before emitting, so a slot that runs the event loop again does not get the same change
  // signalled a second time.
  _last = std::move(now);
  Q_EMIT connectivityChanged(_last.kind);
}

ConnectivityResult QtConnectivity::classify(
    std::optional<QNetworkInformation::Reachability> reachability,
    QNetworkInformation::TransportMedium medium, ConnectivityResult interfaceGuess) {
  using R = QNetworkInformation::Reachability;
  using M = QNetworkInformation::TransportMedium;
  // No backend instance or an unknown state says nothing about the connection, so the interfaces
  // decide alone.
  if (!reachability || *reachability == R::Unknown) return interfaceGuess;
  // Disconnected overrides the interface guess, even when an interface still holds an address.
  if (*reachability == R::Disconnected) return ConnectivityResult::none;
  switch (medium) {
    case M::Ethernet:
      return ConnectivityResult::ethernet;
    case M::WiFi:
      return ConnectivityResult::wifi;
    case M::Cellular:
      return ConnectivityResult::mobile;
    case M::Bluetooth:
      return ConnectivityResult::bluetooth;
    // Leaves the switch for the fallback below: a guess of wifi stays wifi, while a guess of none
    // becomes ethernet, so a reachable network is never reported as none.
    case M::Unknown:
      break;
  }
  // Reachable over a medium the backend cannot name.
  return interfaceGuess == ConnectivityResult::none ? ConnectivityResult::ethernet : interfaceGuess;
}

ConnectivityResult QtConnectivity::guessFromInterfaces() {
  return lookAtInterfaces().kind;
}

NetworkLook QtConnectivity::lookAtInterfaces() {
  NetworkLook look;
  bool wifi = false;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    QStringList addresses;
    for (const QNetworkAddressEntry& e : iface.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) addresses << e.ip().toString();
    if (addresses.isEmpty()) continue;
    // One text per interface, such as "eth0=" followed by its IPv4 addresses separated by commas,
    // so a changed address changes the snapshot even when the kind stays the same.
    look.interfaces << iface.name() + QLatin1Char('=') + addresses.join(QLatin1Char(','));
    // Once set, the flag stays set, so wired and wireless together give wifi in whichever order
    // they are listed.
    if (iface.type() == QNetworkInterface::Wifi || iface.type() == QNetworkInterface::Ieee80211)
      wifi = true;
  }
  // A wireless interface with an address makes it Wi-Fi; any other makes it Ethernet.
  look.kind = wifi                        ? ConnectivityResult::wifi
              : look.interfaces.isEmpty() ? ConnectivityResult::none
                                          : ConnectivityResult::ethernet;
  return look;
}

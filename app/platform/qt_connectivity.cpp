#include "platform/qt_connectivity.h"

#include "util/log.h"
#include "util/timings.h"

#include <QNetworkInterface>

namespace {
bool loadBackend() {
  if (QNetworkInformation::instance()) return true;
#ifdef Q_OS_LINUX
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
    connect(info, &QNetworkInformation::reachabilityChanged, this, &QtConnectivity::recheck);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &QtConnectivity::recheck);
  } else {
    qCDebug(lcDiscover) << "no connectivity backend; polling the interfaces";
    _poll.setInterval(Timings::current().discoveryPeriod);
    connect(&_poll, &QTimer::timeout, this, &QtConnectivity::recheck);
    _poll.start();
  }
  _last = checkConnectivity();
}

ConnectivityResult QtConnectivity::checkConnectivity() {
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

void QtConnectivity::recheck() {
  const ConnectivityResult now = checkConnectivity();
  if (now == _last) return;
  _last = now;
  Q_EMIT connectivityChanged(now);
}

ConnectivityResult QtConnectivity::classify(
    std::optional<QNetworkInformation::Reachability> reachability,
    QNetworkInformation::TransportMedium medium, ConnectivityResult interfaceGuess) {
  using R = QNetworkInformation::Reachability;
  using M = QNetworkInformation::TransportMedium;
  if (!reachability || *reachability == R::Unknown) return interfaceGuess;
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
    case M::Unknown:
      break;
  }
  // Reachable over a medium the backend cannot name.
  return interfaceGuess == ConnectivityResult::none ? ConnectivityResult::ethernet : interfaceGuess;
}

ConnectivityResult QtConnectivity::guessFromInterfaces() {
  bool any = false;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    bool hasAddress = false;
    for (const QNetworkAddressEntry& e : iface.addressEntries())
      if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) hasAddress = true;
    if (!hasAddress) continue;
    if (iface.type() == QNetworkInterface::Wifi || iface.type() == QNetworkInterface::Ieee80211)
      return ConnectivityResult::wifi;
    any = true;
  }
  return any ? ConnectivityResult::ethernet : ConnectivityResult::none;
}

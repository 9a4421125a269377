#include "platform/linux/sysfs_adapters.h"

#include "model/telescope_addresses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

QString readTrimmed(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

// The kernel driver behind an interface: the device's driver link, else DRIVER= in its uevent.
QString driverOf(const QString& ifDir) {
  const QFileInfo link(ifDir + QStringLiteral("/device/driver"));
  if (link.isSymLink()) return QFileInfo(link.symLinkTarget()).fileName();
  const QString uevent = readTrimmed(ifDir + QStringLiteral("/device/uevent"));
  for (const QString& line : uevent.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("DRIVER="))) return line.mid(7).trimmed();
  }
  return {};
}

// /proc/net/route prints each address as the hex of its 32-bit value in host order; the bytes
// of that value in memory are the address in network order.
QString addressFromRouteHex(const QString& hex) {
  bool ok = false;
  const quint32 v = hex.toUInt(&ok, 16);
  if (!ok) return {};
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

// Default gateway per interface: the default route with the lowest metric.
std::map<QString, QString> defaultGateways(const QString& routeFile) {
  std::map<QString, QString> gateway;
  std::map<QString, long> bestMetric;
  QFile f(routeFile);
  if (!f.open(QIODevice::ReadOnly)) return gateway;
  const QList<QByteArray> lines = f.readAll().split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {  // line 0 is the header
    const QStringList cols = QString::fromLatin1(lines[i]).split(
        QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (cols.size() < 8) continue;
    constexpr unsigned kUp = 0x1, kGateway = 0x2;
    bool ok = false;
    const unsigned flags = cols[3].toUInt(&ok, 16);
    if (!ok || !(flags & kUp) || !(flags & kGateway)) continue;
    if (cols[1].toUInt(nullptr, 16) != 0 || cols[7].toUInt(nullptr, 16) != 0) continue;
    const long metric = cols[6].toLong();
    const QString& iface = cols[0];
    auto it = bestMetric.find(iface);
    if (it != bestMetric.end() && it->second <= metric) continue;
    bestMetric[iface] = metric;
    gateway[iface] = addressFromRouteHex(cols[2]);
  }
  return gateway;
}

std::string utf8(const QString& s) {
  return s.toStdString();
}

// The USB networking class drivers a device's own network function binds to (which one depends
// on the configurations its gadget offers). Drivers of USB Ethernet adapters (r8152, asix, ...)
// are not among them: such an adapter may well sit on a home network that uses the telescope's
// addresses too.
bool isUsbNetworkClassDriver(const QString& driver) {
  static const QStringList drivers{QStringLiteral("rndis_host"), QStringLiteral("cdc_ether"),
                                   QStringLiteral("cdc_ncm"), QStringLiteral("cdc_eem"),
                                   QStringLiteral("cdc_subset")};
  return drivers.contains(driver);
}

// The telescope is on this adapter's link: its USB address is in the adapter's subnet.
bool reachesTelescope(const SysfsAdapters::Address& a) {
  const QHostAddress ip(a.ip);
  const QHostAddress mask(a.mask);
  if (ip.protocol() != QAbstractSocket::IPv4Protocol ||
      mask.protocol() != QAbstractSocket::IPv4Protocol)
    return false;
  const quint32 m = mask.toIPv4Address();
  const quint32 telescope = QHostAddress(QLatin1String(telescope_addresses::kUsb)).toIPv4Address();
  return (ip.toIPv4Address() & m) == (telescope & m) && ip.toIPv4Address() != telescope;
}

}  // namespace

SysfsAdapters::SysfsAdapters(QString root, AddressSource addresses)
    : _root(std::move(root)), _addresses(std::move(addresses)) {
  if (!_addresses) _addresses = &SysfsAdapters::systemAddresses;
}

QList<SysfsAdapters::Address> SysfsAdapters::systemAddresses(const QString& interfaceName) {
  QList<Address> out;
  const QNetworkInterface iface = QNetworkInterface::interfaceFromName(interfaceName);
  for (const QNetworkAddressEntry& e : iface.addressEntries()) {
    if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
    out << Address{e.ip().toString(), e.netmask().toString()};
  }
  return out;
}

std::vector<NativeAdapter> SysfsAdapters::list() const {
  const QDir root(_root);
  const QString netDir = root.filePath(QStringLiteral("sys/class/net"));
  const auto gateways = defaultGateways(root.filePath(QStringLiteral("proc/net/route")));

  std::vector<NativeAdapter> adapters;
  const QStringList names = QDir(netDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& ifname : names) {
    const QString ifDir = netDir + QLatin1Char('/') + ifname;
    NativeAdapter adapter;
    adapter.index = readTrimmed(ifDir + QStringLiteral("/ifindex")).toInt();
    QList<Address> addresses = _addresses(ifname);
    // Described the way Windows describes the telescope's adapter, so the match rule needs no
    // change: every rndis_host adapter, as Windows names it by its driver, and an adapter of
    // the other class drivers when the telescope is on its link.
    const QString driver = driverOf(ifDir);
    const bool telescopeLink =
        driver == QLatin1String("rndis_host") ||
        (isUsbNetworkClassDriver(driver) &&
         std::any_of(addresses.cbegin(), addresses.cend(), reachesTelescope));
    const QString name =
        telescopeLink ? QStringLiteral("Remote NDIS Compatible Device (%1)").arg(ifname) : ifname;
    auto gw = gateways.find(ifname);
    const QString gateway = gw != gateways.end() ? gw->second : QString();
    // An adapter without an IPv4 address is still listed, with empty address texts.
    if (addresses.isEmpty()) addresses << Address{};
    for (const Address& a : addresses)
      adapter.networkInfoList.push_back({utf8(gateway), utf8(a.ip), utf8(a.mask), utf8(name)});
    adapters.push_back(std::move(adapter));
  }
  std::sort(adapters.begin(), adapters.end(),
            [](const NativeAdapter& a, const NativeAdapter& b) { return a.index < b.index; });
  return adapters;
}

#pragma once

#include "platform/native_adapters.h"

#include <QList>
#include <QString>

#include <functional>

// The PC's network adapters on Linux, read from sysfs (/sys/class/net) and the routing table
// (/proc/net/route). An adapter driven by rndis_host, or by another USB networking class driver
// (cdc_ether, cdc_ncm, cdc_eem, cdc_subset) with an address in the telescope's USB subnet, is
// named "Remote NDIS Compatible Device (<interface>)", the way Windows describes the telescope's
// adapter; every other adapter by its interface name. The gateway is the adapter's default
// route.
class SysfsAdapters {
 public:
  struct Address {
    QString ip;
    QString mask;
  };
  // IPv4 addresses of an interface by name.
  using AddressSource = std::function<QList<Address>(const QString& interfaceName)>;

  // `root` replaces "/" (tests pass a fake tree); `addresses` defaults to the system's.
  explicit SysfsAdapters(QString root = QStringLiteral("/"), AddressSource addresses = {});

  std::vector<NativeAdapter> list() const;

  static QList<Address> systemAddresses(const QString& interfaceName);

 private:
  QString _root;
  AddressSource _addresses;
};

#pragma once

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

class NetworkInterfaceInfo;

// One address entry of a network adapter.
struct NetworkInfo {
  QString name;     // the adapter as the system describes it
  QString gateway;  // default gateway, dotted decimal
  bool operator==(const NetworkInfo&) const = default;
};

// One network adapter.
struct NetworkDevice {
  QList<NetworkInfo> networkInfoList;
  bool operator==(const NetworkDevice&) const = default;
};

// The reply of the network-interface-info channel was missing or malformed.
class NetworkInfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The application's side of the network-interface-info channel: lists the PC's network adapters
// through the platform's NetworkInterfaceInfo service.
class ShowNetworkInterfaceInfo {
 public:
  // Throws NetworkInfoError when there is no service or the reply is malformed.
  static QCoro::Task<QList<NetworkDevice>> getNetWorkInfo();
  static QCoro::Task<QList<NetworkDevice>> getNetWorkInfo(
      std::shared_ptr<NetworkInterfaceInfo> service);

  // Decodes a reply: a list of maps with an integer "index" and a list "networkInfoList" of maps
  // with the texts "gateway", "ip", "ipMask", "name". Throws NetworkInfoError otherwise.
  static QList<NetworkDevice> decode(const QVariant& reply);
};

// The telescope's USB adapter: a name beginning "Remote NDIS" with the gateway 192.168.88.1.
bool isTelescopeUsbAdapter(const NetworkInfo& info);

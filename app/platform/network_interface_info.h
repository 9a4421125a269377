#pragma once

#include <qcoro/qcorotask.h>
#include <QVariant>

// The native side of the network-interface-info channel: the PC's network adapters. The reply
// is what the channel carries: a list of maps {"index": int, "networkInfoList": list of maps
// {"gateway", "ip", "ipMask", "name": text}}. ShowNetworkInterfaceInfo checks and decodes it.
class NetworkInterfaceInfo {
 public:
  virtual ~NetworkInterfaceInfo() = default;
  // Throws std::exception when the adapters cannot be read.
  virtual QCoro::Task<QVariant> getNetWorkInfo() = 0;
};

/*
 * Converts the records returned by the stored lister into the nested variant lists and maps the
 * channel carries, keeping adapters and their address entries in the lister's order.
 */
#include "platform/native_network_interface_info.h"

#include <QVariantList>
#include <QVariantMap>

NativeNetworkInterfaceInfo::NativeNetworkInterfaceInfo(Lister lister)
    : _lister(std::move(lister)) {}

// The lister runs on the calling thread with no suspension, so a slow listing blocks the caller.
// An exception it throws is kept in the task and rethrown when the task is awaited.
QCoro::Task<QVariant> NativeNetworkInterfaceInfo::getNetWorkInfo() {
  co_return toReply(_lister());
}

QVariant NativeNetworkInterfaceInfo::toReply(const std::vector<NativeAdapter>& adapters) {
  const auto text = [](const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  };
  QVariantList list;
  for (const NativeAdapter& adapter : adapters) {
    QVariantList entries;
    for (const NativeAddressEntry& e : adapter.networkInfoList) {
      entries << QVariantMap{{QStringLiteral("gateway"), text(e.gateway)},
                             {QStringLiteral("ip"), text(e.ip)},
                             {QStringLiteral("ipMask"), text(e.ipMask)},
                             {QStringLiteral("name"), text(e.name)}};
    }
    list << QVariantMap{{QStringLiteral("index"), adapter.index},
                        {QStringLiteral("networkInfoList"), entries}};
  }
  return list;
}

/*
 * Asks the platform service for the PC's network adapters and turns its loosely typed reply into
 * typed records. Decoding checks the type of each value before using it and throws at the first
 * mismatch, so a caller gets the whole list or an error, never a part. A separate test then picks
 * out the telescope's USB adapter from a decoded entry.
 */
#include "network/show_network_interface_info.h"

#include "network/endpoints.h"
#include "platform/network_interface_info.h"
#include "platform/platform_services.h"

#include <QMetaType>

namespace {

// Looks at the stored type, not at convertibility: QVariant would also turn the text "3", a double
// or a bool into an integer, and those must be refused.
bool isInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

QVariant required(const QVariantMap& map, const char* key) {
  auto it = map.find(QLatin1String(key));
  if (it == map.end()) throw NetworkInfoError(std::string("missing key ") + key);
  return *it;
}

QString requiredText(const QVariantMap& map, const char* key) {
  const QVariant v = required(map, key);
  if (v.typeId() != QMetaType::QString) throw NetworkInfoError(std::string("not a text: ") + key);
  return v.toString();
}

}  // namespace

QList<NetworkDevice> ShowNetworkInterfaceInfo::decode(const QVariant& reply) {
  if (reply.typeId() != QMetaType::QVariantList) throw NetworkInfoError("reply is not a list");
  QList<NetworkDevice> devices;
  for (const QVariant& item : reply.toList()) {
    if (item.typeId() != QMetaType::QVariantMap) throw NetworkInfoError("adapter is not a map");
    const QVariantMap adapter = item.toMap();
    // The index has to be present and an integer, but its value is not kept.
    if (!isInteger(required(adapter, "index"))) throw NetworkInfoError("index is not an integer");
    const QVariant list = required(adapter, "networkInfoList");
    if (list.typeId() != QMetaType::QVariantList)
      throw NetworkInfoError("networkInfoList is not a list");
    NetworkDevice device;
    for (const QVariant& entry : list.toList()) {
      if (entry.typeId() != QMetaType::QVariantMap) throw NetworkInfoError("entry is not a map");
      const QVariantMap e = entry.toMap();
      NetworkInfo info;
      info.gateway = requiredText(e, "gateway");
      // Called for the check alone: a missing or non-text "ip" or "ipMask" throws, and the
      // returned text is dropped.
      requiredText(e, "ip");
      requiredText(e, "ipMask");
      info.name = requiredText(e, "name");
      device.networkInfoList << info;
    }
    devices << device;
  }
  return devices;
}

QCoro::Task<QList<NetworkDevice>> ShowNetworkInterfaceInfo::getNetWorkInfo() {
  return getNetWorkInfo(PlatformServices::current().networkInterfaces);
}

QCoro::Task<QList<NetworkDevice>> ShowNetworkInterfaceInfo::getNetWorkInfo(
    std::shared_ptr<NetworkInterfaceInfo> service) {
  // Inside a coroutine the exception is stored in the task and reaches the caller when it awaits
  // the result.
  if (!service) throw NetworkInfoError("no network-interface-info service");
  auto adapterQuery = service->getNetWorkInfo();
  const QVariant reply = co_await adapterQuery;
  co_return decode(reply);
}

bool isTelescopeUsbAdapter(const NetworkInfo& info) {
  // Both parts must hold. Only the start of the name is compared, so a numbered name such as
  // "Remote NDIS Compatible Device #2" still matches.
  return info.name.startsWith(QLatin1String("Remote NDIS")) &&
         info.gateway == QLatin1String(Endpoints::kUsbAddress);
}

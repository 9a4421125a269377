#pragma once

#include "platform/native_adapters.h"
#include "platform/network_interface_info.h"

#include <functional>
#include <vector>

// The channel's reply built from a native adapter listing (sysfs on Linux, GetAdaptersAddresses
// on Windows).
class NativeNetworkInterfaceInfo final : public NetworkInterfaceInfo {
 public:
  using Lister = std::function<std::vector<NativeAdapter>()>;
  explicit NativeNetworkInterfaceInfo(Lister lister);

  QCoro::Task<QVariant> getNetWorkInfo() override;

  // The channel's reply format for `adapters`.
  static QVariant toReply(const std::vector<NativeAdapter>& adapters);

 private:
  Lister _lister;
};

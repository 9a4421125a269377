/*
 * The inputs of the enter state machine, each a small value struct, joined in one variant so that
 * EnterBloc can pick a handler by type.
 */
#pragma once

#include "enter/bloc/enter_state.h"

#include <variant>

/* networkName without a value means that no name is known; EnterBloc then keeps the name it had. */
struct EnterNetworkChanged {
  std::optional<QString> networkName;
  NetworkType networkType = NetworkType::none;
  bool operator==(const EnterNetworkChanged&) const = default;
};
struct EnterDeviceConnectedChanged {
  bool isDeviceConnected = false;
  bool operator==(const EnterDeviceConnectedChanged&) const = default;
};
struct EnterUSBChanged {
  bool isUSB = false;
  bool operator==(const EnterUSBChanged&) const = default;
};
struct EnterDeviceConnectStatusChanged {
  enter::DeviceConnectStatus deviceConnectStatus = enter::DeviceConnectStatus::initial;
  bool operator==(const EnterDeviceConnectStatusChanged&) const = default;
};
struct EnterFindMobile {
  Device device;
  bool operator==(const EnterFindMobile&) const = default;
};
/* Carries no data, so two of these compare equal. */
struct EnterClearFindMobiles {
  bool operator==(const EnterClearFindMobiles&) const = default;
};

using EnterEvent =
    std::variant<EnterNetworkChanged, EnterDeviceConnectedChanged, EnterUSBChanged,
                 EnterDeviceConnectStatusChanged, EnterFindMobile, EnterClearFindMobiles>;

/*
 * The value held by the enter state machine, compared member by member through the defaulted
 * operator==.
 */
#pragma once

#include "model/device.h"

#include <QList>
#include <QString>

#include <optional>

enum class NetworkType { wifi, ethernet, none };

namespace enter {
enum class DeviceConnectStatus { initial, connecting };
}

struct EnterState {
  bool isDeviceConnected = false;
  bool isUSB = false;
  std::optional<QString> networkName;
  QList<Device> devices;
  /* Starts as wifi, unlike the same field in EnterNetworkChanged, which defaults to none. */
  NetworkType networkType = NetworkType::wifi;
  enter::DeviceConnectStatus deviceConnectStatus = enter::DeviceConnectStatus::initial;

  bool operator==(const EnterState&) const = default;
};

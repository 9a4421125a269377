#pragma once

#include <QtGlobal>

// The telescope's own addresses and ports, as the telescope sets them up. (Where requests
// actually go, with an override applied, is the network layer's Endpoints.)
namespace telescope_addresses {
inline constexpr const char* kWifi = "10.0.0.1";     // on its own Wi-Fi
inline constexpr const char* kUsb = "192.168.88.1";  // over the USB network link
inline constexpr quint16 kCmdPort = 19998;           // command channel
inline constexpr quint16 kHttpPort = 80;             // file service
}  // namespace telescope_addresses

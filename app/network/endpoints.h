#pragma once

#include "model/telescope_addresses.h"

#include <QString>

#include <optional>

// Where the telescope and the update server are reached. With no override every address is the
// system's own: the telescope at 10.0.0.1 (its Wi-Fi) or 192.168.88.1 (USB), the command channel
// on port 19998, the file service on port 80, the firmware file server on port 8080.
//
// An override (the demo, the simulator, tests, `--device`/`--cmd-port`/`--http-port`) sends every
// telescope address to one host with its own ports. Code keeps asking for the telescope's own
// address; only the last step, building a URL, applies the override. So a screen that asks for
// the USB telescope still asks for 192.168.88.1, and the request lands on the simulator.
struct EndpointOverride {
  QString host;                         // replaces every telescope address when non-empty
  std::optional<quint16> cmdPort;       // command channel port
  std::optional<quint16> httpPort;      // file service port
  std::optional<quint16> firmwarePort;  // the PC's firmware file server port (0 = any free port)
  QString firmwareBindHost;             // address the firmware file server binds
  QString updateServerBase;             // update server base address

  bool operator==(const EndpointOverride&) const = default;
};

class Endpoints {
 public:
  static constexpr const char* kWifiAddress = telescope_addresses::kWifi;
  static constexpr const char* kUsbAddress = telescope_addresses::kUsb;
  static constexpr quint16 kCmdPort = telescope_addresses::kCmdPort;
  static constexpr quint16 kHttpPort = telescope_addresses::kHttpPort;
  static constexpr quint16 kFirmwarePort = 8080;

  // "ws://" + address + ":" + 19998, or the override's.
  static QString commandUrl(const QString& telescopeIp);
  // "http://" + address + "/fm.cgi", or the override's host and port.
  static QString fileServiceRoot(const QString& telescopeIp);
  // The host actually contacted for a telescope address.
  static QString hostFor(const QString& telescopeIp);
  static quint16 firmwarePort();

  static const EndpointOverride& override_();
  static bool isOverridden();
  static void setOverride(const EndpointOverride& o);
  static void clearOverride();
  // Reads TELVANE_DEVICE, TELVANE_CMD_PORT, TELVANE_HTTP_PORT, TELVANE_FIRMWARE_PORT,
  // TELVANE_FIRMWARE_BIND and TELVANE_UPDATE_SERVER from the environment, if set.
  static void applyEnvironment();
};

#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;
class Simulator;
struct PlatformServices;

// `telvane --demo`: a simulated telescope in this process, on loopback with ephemeral ports,
// over generated sample media, with the endpoint override pointed at it and a demo Wi-Fi at the
// platform seam (never the machine's network). The enter page finds the telescope "STL_DEMO";
// joining it takes the passphrase "12345678" (DemoWifiService::kPassphrase).
class Demo {
 public:
  Demo();
  ~Demo();

  // Generates the media, starts the simulator and sets the endpoint override. False, with the
  // reason, when that fails.
  bool start(QString* error);
  // The platform services of the demo.
  PlatformServices services() const;

 private:
  std::unique_ptr<QTemporaryDir> _media;
  std::unique_ptr<QTemporaryDir> _packages;
  std::unique_ptr<Simulator> _simulator;
};

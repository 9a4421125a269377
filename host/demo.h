#pragma once

#include <QString>

#include <memory>

class QEventLoop;
class QTemporaryDir;
class Simulator;
struct PlatformServices;

// `telvane --demo`: a simulated telescope in this process, on loopback with ephemeral ports,
// over generated sample media, with the endpoint override pointed at it and a demo Wi-Fi at the
// platform seam (never the machine's network). The enter page finds the telescope "STL_DEMO",
// which reports itself by that name too; joining it takes the passphrase "12345678"
// (DemoWifiService::kPassphrase). When the telescope's command channel has no client left (the
// home shell was left, the telescope was powered off), the demo PC's Wi-Fi goes back to
// "DemoHome", as the user of a real PC would switch back in the desktop's network menu: the
// radar and its upgrade symbol are then reachable again. The temporary folders go with the
// object.
class Demo {
 public:
  Demo();
  ~Demo();

  // Generates the media (on a worker thread, while this thread's events go on), starts the
  // simulator and sets the endpoint override. False, with the reason, when that fails or stop()
  // was called meanwhile.
  bool start(QString* error);
  // Ends a start() still generating the media (the process is told to quit).
  void stop();
  // The platform services of the demo (the same ones on every call).
  PlatformServices services() const;
  Simulator* simulator() const { return _simulator.get(); }

 private:
  std::unique_ptr<QTemporaryDir> _media;
  std::unique_ptr<QTemporaryDir> _packages;
  std::unique_ptr<Simulator> _simulator;
  std::unique_ptr<PlatformServices> _services;
  QEventLoop* _waiting = nullptr;  // while start() generates the media
  bool _stopped = false;
};

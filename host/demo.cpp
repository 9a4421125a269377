#include "demo.h"

#include "network/endpoints.h"
#include "platform/demo_connectivity.h"
#include "platform/demo_wifi_service.h"
#include "platform/native_network_interface_info.h"
#include "platform/platform_services.h"
#include "sim/media_generator.h"
#include "sim/simulator.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

Demo::Demo() = default;
Demo::~Demo() = default;

bool Demo::start(QString* error) {
  _media = std::make_unique<QTemporaryDir>();
  _packages = std::make_unique<QTemporaryDir>();
  if (!_media->isValid() || !_packages->isValid()) {
    *error = QStringLiteral("cannot create a temporary folder for the demo");
    return false;
  }
  MediaSetPlan plan;
  plan.albums = 3;
  plan.picturesPerAlbum = 6;
  plan.pictureWidth = 960;
  plan.pictureHeight = 640;
  plan.nightSky = true;                 // as the telescope takes them: dark until stretched
  plan.rawSize = 960 * 640 * 2 + 4096;  // RAW companions at the pictures' full size
  plan.videoFolders = 2;
  plan.videosPerFolder = 2;
  plan.sampleVideos = true;  // real videos: poster frames and the player work in the demo
  plan.nightFrames = 8;      // an album of one target's sub-frames, to stack
  // Generated on a worker thread while this thread's events go on, so that a second start is
  // answered at once (the pictures take a few seconds, far longer in a sanitizer build).
  QFutureWatcher<QString> generating;
  QEventLoop waiting;
  QObject::connect(&generating, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
  generating.setFuture(QtConcurrent::run([root = _media->path(), plan]() -> QString {
    try {
      MediaGenerator::generate(root, plan);
      return {};
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
  }));
  if (!generating.isFinished() && !_stopped) {
    _waiting = &waiting;
    waiting.exec();
    _waiting = nullptr;
  }
  generating.waitForFinished();
  if (_stopped) {
    *error = QStringLiteral("stopped while the demo was being prepared");
    return false;
  }
  if (const QString failure = generating.result(); !failure.isEmpty()) {
    *error = QStringLiteral("cannot generate the demo media: ") + failure;
    return false;
  }

  Simulator::Options options;
  options.mediaRoot = _media->path();
  options.packagesRoot = _packages->path();
  _simulator = std::make_unique<Simulator>(options);
  // One name everywhere: the radar's SSID is the name the telescope reports.
  _simulator->command().values().deviceName = QString::fromLatin1(DemoWifiService::kTelescope);
  if (!_simulator->start()) {
    *error = QStringLiteral("the simulated telescope could not listen on 127.0.0.1");
    return false;
  }

  _services = std::make_unique<PlatformServices>(demoPlatformServices());
  const std::shared_ptr<DemoWifiService> wifi =
      std::static_pointer_cast<DemoWifiService>(_services->wifi);
  SimCommandServer* command = &_simulator->command();
  QObject::connect(command, &SimCommandServer::clientDisconnected, command, [command, wifi] {
    if (command->clientCount() == 0) wifi->returnHome();
  });

  // The update server offers a newer camera and motor release than the simulated telescope has.
  const SimTelescopeValues& values = _simulator->command().values();
  _simulator->updateServer()->publishRelease(values.cameraName, values.motorName,
                                             QStringLiteral("9.9.9"));

  // Every telescope address, the update server and the firmware file server stay on loopback.
  EndpointOverride o;
  o.host = _simulator->host();
  o.cmdPort = _simulator->cmdPort();
  o.httpPort = _simulator->httpPort();
  o.firmwarePort = 0;
  o.firmwareBindHost = _simulator->host();
  o.updateServerBase = QStringLiteral("http://") + _simulator->host() + QLatin1Char(':') +
                       QString::number(_simulator->updatePort());
  Endpoints::setOverride(o);
  return true;
}

void Demo::stop() {
  _stopped = true;
  if (_waiting) _waiting->quit();
}

PlatformServices Demo::services() const {
  return _services ? *_services : PlatformServices{};
}

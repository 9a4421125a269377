// CPU use of the idle enter screen: the whole application window on the Wi-Fi radar screen with
// one telescope found, nothing touched. The process's own CPU time (getrusage) is read before and
// after a stretch of wall time in which only the event loop runs; the figure is CPU time per
// wall time, in percent of one core. A second stretch measures the same window hidden.
//
// Usage: telvane-enter-idle-bench [SECONDS] [--screenshot FILE.png] [--frame-ms N]
//   SECONDS: the shown stretch (default 10). QT_QPA_PLATFORM selects the platform: offscreen
//   paints into memory, xcb under Xvfb also sends every frame to the X server.
//   --screenshot: also saves the window as it looks at the start of the measurement.
//   --frame-ms: the sweep's frame interval instead of the page's own (to compare rates).
//
// Nothing leaves the machine: the demo's in-process Wi-Fi and connectivity stand in for the
// platform, and every telescope address is pointed at 127.0.0.1.
#include "app.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "network/device_discover_manager.h"
#include "network/endpoints.h"
#include "platform/demo_connectivity.h"
#include "platform/demo_wifi_service.h"
#include "platform/native_network_interface_info.h"
#include "platform/platform_services.h"
#include "shell/main_window.h"

#include <sys/resource.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimeLine>
#include <QTimer>

#include <memory>

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

struct Stretch {
  double cpuPercent = 0;
  double cpu = 0;
  double wall = 0;
  int frames = 0;
};

// Runs only the event loop for `seconds` of wall time.
Stretch measure(double seconds, PaintCounter& paints) {
  paints.count = 0;
  QElapsedTimer wall;
  const double before = cpuSeconds();
  wall.start();
  QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  Stretch s;
  s.wall = double(wall.nsecsElapsed()) / 1e9;
  s.cpu = cpuSeconds() - before;
  s.cpuPercent = 100.0 * s.cpu / s.wall;
  s.frames = paints.count;
  return s;
}

void waitUntil(const std::function<bool()>& condition, int ms) {
  QDeadlineTimer deadline(ms);
  while (!condition() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  App::applyTheme(app);
  QTextStream out(stdout);
  QStringList args = QCoreApplication::arguments().mid(1);
  QString screenshot;
  if (const qsizetype at = args.indexOf(QStringLiteral("--screenshot")); at >= 0) {
    screenshot = args.value(at + 1);
    args.remove(at, std::min<qsizetype>(2, args.size() - at));
  }
  int frameMs = 0;
  if (const qsizetype at = args.indexOf(QStringLiteral("--frame-ms")); at >= 0) {
    frameMs = args.value(at + 1).toInt();
    args.remove(at, std::min<qsizetype>(2, args.size() - at));
  }
  const double seconds = args.isEmpty() ? 10.0 : args.constFirst().toDouble();
  if (seconds <= 0 || args.size() > 1) {
    QTextStream(stderr)
        << "usage: telvane-enter-idle-bench [SECONDS] [--screenshot FILE.png] [--frame-ms N]"
        << Qt::endl;
    return 2;
  }

  Endpoints::setOverride(EndpointOverride{.host = QStringLiteral("127.0.0.1"),
                                          .cmdPort = 1,
                                          .httpPort = 1,
                                          .firmwarePort = 0,
                                          .firmwareBindHost = QStringLiteral("127.0.0.1")});
  PlatformServices::install(demoPlatformServices());

  App telvane;
  std::unique_ptr<MainWindow> window = telvane.buildWindow();
  window->resize(MainWindow::kInitialWidth, MainWindow::kInitialHeight);
  window->show();
  auto* page = window->findChild<EnterPage*>();
  if (!page) {
    QTextStream(stderr) << "no enter page" << Qt::endl;
    return 1;
  }
  waitUntil([&] { return page->radarView() && !page->radarView()->markers().isEmpty(); }, 20000);
  if (!page->radarView() || page->radarView()->markers().isEmpty()) {
    QTextStream(stderr) << "the demo telescope did not appear on the radar" << Qt::endl;
    return 1;
  }
  waitUntil([] { return !DeviceDiscoverManager::instance().isDiscovering(); }, 10000);
  waitUntil([] { return false; }, 1000);  // settle: first paints, caches

  if (frameMs > 0) {
    // Taken when the timeline (re)starts its timer.
    QTimeLine* sweep = page->radarController();
    sweep->setUpdateInterval(frameMs);
    sweep->setPaused(true);
    sweep->setPaused(false);
  }
  if (!screenshot.isEmpty() && !window->grab().save(screenshot)) {
    QTextStream(stderr) << "cannot write " << screenshot << Qt::endl;
    return 1;
  }
  PaintCounter paints(page->radarView());
  const Stretch shown = measure(seconds, paints);
  window->hide();
  const Stretch hidden = measure(seconds / 2, paints);

  const auto line = [&](const char* what, const Stretch& s) {
    out << what << ": " << QString::number(s.cpuPercent, 'f', 1) << " % of one core ("
        << QString::number(s.cpu, 'f', 2) << " s CPU in " << QString::number(s.wall, 'f', 1)
        << " s), radar frames " << s.frames << " (" << QString::number(s.frames / s.wall, 'f', 1)
        << "/s)" << Qt::endl;
  };
  out << "platform " << QGuiApplication::platformName() << ", window " << MainWindow::kInitialWidth
      << " x " << MainWindow::kInitialHeight << ", a sweep frame every "
      << page->radarController()->updateInterval() << " ms" << Qt::endl;
  line("enter screen shown, idle", shown);
  line("enter screen hidden", hidden);
  out << "goal: under 5 % of one core while shown: " << (shown.cpuPercent < 5.0 ? "met" : "MISSED")
      << Qt::endl;

  window.reset();
  PlatformServices::install({});
  return 0;
}

#pragma once

// What the benchmarks that draw screens share: a monitor of the UI event loop's stalls and a
// wait that keeps the loop turning.
#include "media/view/all_albums_page.h"
#include "media/view/home_image_flow.h"
#include "repository/scopelink_client.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "widget/media_item_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <functional>

namespace bench {

// The UI thread's CPU time, in nanoseconds.
inline qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The longest gap between two turns of the event loop, seen by a 1 ms timer, and the CPU time
// the UI thread spent inside gaps. On a shared machine a long gap can be the thread waiting
// for a CPU; the thread's own CPU time in a gap is the part our code holds the loop up.
class StallMonitor : public QObject {
 public:
  struct Gaps {
    double longestMs = 0;       // wall time of the longest gap
    double cpuOfLongestMs = 0;  // the UI thread's CPU time within it
    double busiestMs = 0;       // the most CPU time the UI thread spent within one gap
  };

  StallMonitor() {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    connect(&_timer, &QTimer::timeout, this, [this] {
      const qint64 now = _clock.nsecsElapsed();
      const qint64 cpu = threadCpuNs();
      if (_last >= 0) {
        if (now - _last > _gaps.longest) {
          _gaps.longest = now - _last;
          _gaps.cpuOfLongest = cpu - _lastCpu;
        }
        _gaps.busiest = std::max(_gaps.busiest, cpu - _lastCpu);
      }
      _last = now;
      _lastCpu = cpu;
    });
    _clock.start();
    _timer.start();
  }
  // The gaps since the last reset.
  Gaps take() {
    const Gaps g{_gaps.longest / 1e6, _gaps.cpuOfLongest / 1e6, _gaps.busiest / 1e6};
    _gaps = {};
    _last = -1;
    return g;
  }

 private:
  struct {
    qint64 longest = 0;
    qint64 cpuOfLongest = 0;
    qint64 busiest = 0;
  } _gaps;
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = -1;
  qint64 _lastCpu = 0;
};

inline bool waitFor(const std::function<bool()>& done, int limitMs = 120000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The number after `name` on the command line, or `fallback`.
inline int intOption(const QStringList& args, const QString& name, int fallback) {
  const qsizetype i = args.indexOf(name);
  return i > 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// The pictures tab in a main window of the first size, over `client`.
struct PicturesWindow {
  MainWindow window;
  HomeImageFlow* flow;
  AllAlbumsView* view;

  explicit PicturesWindow(ScopeLinkClient& client) : flow(new HomeImageFlow(client)) {
    window.resize(MainWindow::kInitialWidth, MainWindow::kInitialHeight);
    window.navigator()->pushPage(QStringLiteral("/pictures"), flow);
    window.show();
    view = flow->home()->albums()->view();
  }
};

// As the platform delivers a double click: press, release, double-click press, release.
inline void doubleClick(MediaItemView* view, int row) {
  const QPoint at = view->itemRect(row).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace bench

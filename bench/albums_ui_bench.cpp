// The pictures tab with an album of 10,000 pictures served by the simulator on loopback: the
// time from the listing's arrival to the first painted list, and the longest stall of the UI
// event loop while opening the album, scrolling to its end, selecting all (Ctrl+A) and
// selecting a range with Shift. Goals: first paint < 150 ms, no stall > 50 ms.
//
//   QT_QPA_PLATFORM=offscreen ./build/default/bench/telvane-albums-ui-bench [--pictures N]
#include "bench/ui_support.h"
#include "media/bloc/all_albums_bloc.h"
#include "media/view/all_albums_page.h"
#include "media/view/home_image_flow.h"
#include "repository/scopelink_client.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "sim/media_generator.h"
#include "sim/sim_file_server.h"
#include "widget/media_item_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {
using bench::StallMonitor;
using bench::waitFor;

// Records when the list's viewport is first painted after `arm()`.
class PaintProbe : public QObject {
 public:
  // Must be started before arm() is called, because both time stamps are read from it.
  QElapsedTimer clock;
  // Both stamps are nanoseconds on `clock`, and -1 means not yet happened.
  qint64 armedAt = -1;
  qint64 paintedAt = -1;
  void arm() {
    armedAt = clock.nsecsElapsed();
    paintedAt = -1;
  }

 protected:
  // Keeps the first paint after arm() and ignores later ones. The event is only observed and goes
  // on to the viewport as usual.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && armedAt >= 0 && paintedAt < 0)
      paintedAt = clock.nsecsElapsed();
    return QObject::eventFilter(o, e);
  }
};

// Counts the rows marked as checked in the view's own items, which shows whether a selection held
// by the bloc has reached the list.
int checkedCount(MediaItemView* v) {
  int n = 0;
  for (int r = 0; r < v->items()->rowCount(); ++r) n += v->items()->isChecked(r);
  return n;
}

}  // namespace

// Sets up a generated album, a local server and the window, then runs four phases: open, scroll,
// select all, select a range. Each phase ends with a short wait and stalls.take(), so its gaps are
// kept apart from those of the next phase. Only an album list or album that fails to arrive ends
// the run with status 1.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int pictures = bench::intOption(app.arguments(), QStringLiteral("--pictures"), 10000);

  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/media");
  QElapsedTimer gen;
  gen.start();
  // One album of tiny pictures without raw files or videos: the number of rows is what puts load
  // on the UI, not the size of the images.
  MediaGenerator::generate(root, MediaSetPlan{.albums = 1,
                                              .picturesPerAlbum = pictures,
                                              .pictureWidth = 16,
                                              .pictureHeight = 12,
                                              .rawSize = 0,
                                              .videoFolders = 0});
  std::printf("generated %d pictures in %.1f s\n", pictures, gen.elapsed() / 1000.0);
  SimFileServer server(root);
  // Port 0 lets the system choose a free port, so the URL can be read only after the start.
  server.start("127.0.0.1", 0);
  auto client = std::make_shared<ScopeLinkClient>(QString::fromStdString(server.rootUrl()));

  bench::PicturesWindow shown(*client);
  AllAlbumsView* view = shown.view;
  MediaItemView* grid = view->albumGrid();
  MediaItemView* list = view->pictureList();
  // The album grid must hold its single album before row 0 can be double-clicked.
  if (!waitFor([&] { return grid->items()->rowCount() == 1; })) {
    std::fprintf(stderr, "the album list did not arrive\n");
    return 1;
  }

  PaintProbe probe;
  probe.clock.start();
  // Item views paint on their viewport, so the filter goes there and not on the list itself.
  list->viewport()->installEventFilter(&probe);
  // Arms the probe at the first successful listing only. Later state changes, such as a new
  // selection, can still carry the success status, and the armedAt check keeps them from
  // restarting the measurement.
  QObject::connect(view->bloc(), &BlocBase::stateChanged, &probe, [&] {
    if (view->bloc()->state().loadImagesInAlbumStatus.status == LoadImagesInAlbumStatus::success &&
        probe.armedAt < 0)
      probe.arm();
  });
  StallMonitor stalls;
  // A condition that is never true turns waitFor into a plain timed wait. The gaps from starting
  // up are then taken and dropped, so they do not count towards opening the album.
  waitFor([] { return false; }, 200);
  stalls.take();

  // Open.
  bench::doubleClick(grid, 0);
  // Needs both the first paint and the full row count, since a paint alone could come before all
  // rows are in.
  if (!waitFor([&] { return probe.paintedAt >= 0 && list->items()->rowCount() == pictures; })) {
    std::fprintf(stderr, "the album did not open\n");
    return 1;
  }
  waitFor([] { return false; }, 100);
  // Nanoseconds to milliseconds: a difference of 42,000,000 gives 42.0.
  const double firstPaint = (probe.paintedAt - probe.armedAt) / 1e6;
  const StallMonitor::Gaps openStall = stalls.take();

  // Scroll to the end in 100 steps.
  QScrollBar* bar = list->verticalScrollBar();
  for (int step = 1; step <= 100; ++step) {
    // The maximum is read again at each step in case the range changes. With a maximum of 50,000,
    // step 25 scrolls to 12,500. The short wait lets the view handle each step.
    bar->setValue(bar->maximum() * step / 100);
    waitFor([] { return false; }, 5);
  }
  waitFor([] { return false; }, 100);
  const StallMonitor::Gaps scrollStall = stalls.take();

  // Ctrl+A.
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  waitFor([&] {
    return view->bloc()->state().loadImagesInAlbumStatus.checkedImages.size() == pictures;
  });
  waitFor([] { return false; }, 100);
  const StallMonitor::Gaps selectAllStall = stalls.take();
  // Read after the stalls are taken, so walking over all the rows is not part of the measured
  // phase.
  const int allChecked = checkedCount(list);

  // A click, then a Shift-click far away.
  list->scrollTo(list->items()->index(10));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(10).center());
  // The plain click must first reduce the selection to row 10, which then serves as the anchor of
  // the Shift range.
  waitFor([&] { return view->bloc()->state().loadImagesInAlbumStatus.checkedImages.size() == 1; });
  // Needs more than 20 pictures for the range to run downwards from row 10.
  const int far = pictures - 10;
  list->scrollTo(list->items()->index(far));
  waitFor([] { return false; }, 50);
  // Drops the gaps from the click and the long scroll, so that the range selection is measured
  // alone.
  stalls.take();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    list->itemRect(far).center());
  waitFor([&] {
    // Both ends count: with 10,000 pictures the range runs from row 10 to row 9,990, which is
    // 9,981 pictures.
    return view->bloc()->state().loadImagesInAlbumStatus.checkedImages.size() == far - 10 + 1;
  });
  waitFor([] { return false; }, 100);
  const StallMonitor::Gaps rangeStall = stalls.take();

  const auto line = [](const char* what, const StallMonitor::Gaps& g, const char* note) {
    std::printf(
        "longest stall, %-13s %6.1f ms (UI thread busy %.1f ms of it; busiest gap %.1f ms)%s\n",
        what, g.longestMs, g.cpuOfLongestMs, g.busiestMs, note);
  };
  std::printf("pictures in the album         %d\n", pictures);
  std::printf("listing arrived -> first paint %.1f ms   (goal < 150 ms)\n", firstPaint);
  line("opening", openStall, "   (goal <= 50 ms)");
  line("scrolling", scrollStall, "");
  line("Ctrl+A", selectAllStall, "");
  std::printf("  (%d rows drawn selected)\n", allChecked);
  line("Shift-range", rangeStall, "");
  std::printf("  (%d selected)\n", checkedCount(list));
  // The verdict takes the worst of the four phases, though the 50 ms goal is printed beside the
  // first one only.
  const double worst = std::max(
      {openStall.longestMs, scrollStall.longestMs, selectAllStall.longestMs, rangeStall.longestMs});
  // Missed goals change just this text; the exit status stays 0.
  std::printf("%s\n", firstPaint < 150 && worst <= 50 ? "goals met" : "goals NOT met");
  return 0;
}

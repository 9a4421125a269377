// Thumbnails of an album of 2,000 pictures of 3 MB (each with an EXIF thumbnail) over a shaped
// link like the telescope's Wi-Fi (10 ms round trip, 80 Mbit/s), served by the simulator on
// loopback: the time from the listing's arrival to the first screen of thumbnails (goal 1.0 s),
// the bytes fetched per thumbnail (goal 64 KiB at most), the longest UI stall while scrolling
// through the album (goal under 50 ms), a second visit (goal 150 ms, no file request) and a
// server without range support (goal 3 s). curl fetching the same 64 KiB heads of the first
// screen's files, three at a time over the same link, is the yardstick.
//
//   QT_QPA_PLATFORM=offscreen ./build/default/bench/telvane-thumbnail-bench [--pictures N]
#include "bench/bench_support.h"
#include "bench/ui_support.h"
#include "media/bloc/all_albums_bloc.h"
#include "media/view/all_albums_page.h"
#include "media/view/home_image_flow.h"
#include "media/view/row_thumbnails.h"
#include "repository/scopelink_client.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "sim/media_generator.h"
#include "sim/sim_file_server.h"
#include "widget/media_home_bar.h"
#include "widget/media_item_view.h"
#include "widget/unified_back_button.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using bench::StallMonitor;
using bench::waitFor;

namespace {
struct Tab {
  AllAlbumsView* view;
  MediaItemView* grid;
  MediaItemView* list;
  HomeImageFlow* flow;

  bool firstScreenDone() const {
    const MediaItemView::RowSpan s = list->visibleRows();
    if (s.first > s.last) return false;
    for (int r = s.first; r <= s.last; ++r)
      if (!list->items()->hasDecoration(r)) return false;
    return true;
  }
};

// Opens the album and returns the milliseconds from the listing's arrival to a painted first
// screen of thumbnails; negative when it did not come.
double openAlbum(const Tab& t, int pictures) {
  QElapsedTimer clock;
  qint64 listed = -1;
  QMetaObject::Connection c =
      QObject::connect(t.view->bloc(), &BlocBase::stateChanged, t.view, [&] {
        if (listed < 0 && t.view->bloc()->state().loadImagesInAlbumStatus.images.size() == pictures)
          listed = clock.nsecsElapsed();
      });
  clock.start();
  bench::doubleClick(t.grid, 0);
  const bool ok = waitFor([&] { return listed >= 0 && t.firstScreenDone(); }, 60000);
  // The frame that shows them.
  t.list->viewport()->repaint();
  const qint64 shown = clock.nsecsElapsed();
  QObject::disconnect(c);
  return ok ? (shown - listed) / 1e6 : -1;
}

void closeAlbum(const Tab& t) {
  QTest::mouseClick(t.flow->home()->bar()->backButton(), Qt::LeftButton);
  waitFor([&] { return !t.view->isAlbumLayerShown(); });
  waitFor([] { return false; }, 200);
}

int fileRequests(SimFileServer& server) {
  int n = 0;
  for (const SimHttpRequest& r : server.requests()) n += r.param("op") == "file";
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int pictures = bench::intOption(app.arguments(), QStringLiteral("--pictures"), 2000);
  constexpr qint64 kPictureSize = 3'000'000;
  constexpr int kRttMs = 10;
  constexpr double kRate = 80e6 / 8;

  QTemporaryDir dir;
  // A desktop thumbnail cache of the benchmark's own.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
  QStandardPaths::setTestModeEnabled(true);
  // The stretched thumbnails (a cache of ours, in the test-mode cache folder) start empty too.
  QDir(thumbnail::ThumbnailScheduler::defaultStretchRoot()).removeRecursively();
  const QString root = dir.path() + QStringLiteral("/media");
  QElapsedTimer gen;
  gen.start();
  MediaGenerator::generate(root, MediaSetPlan{.albums = 1,
                                              .picturesPerAlbum = pictures,
                                              .noExifThumbnailEvery = 0,
                                              .pictureSize = kPictureSize,
                                              .rawSize = 0,
                                              .videoFolders = 0});
  std::printf("generated %d pictures of %.1f MB (sparse) in %.1f s\n", pictures, kPictureSize / 1e6,
              gen.elapsed() / 1000.0);
  SimFileServer server(root);
  server.start("127.0.0.1", 0);
  server.setLink(kRttMs, kRate);
  auto client = std::make_shared<ScopeLinkClient>(QString::fromStdString(server.rootUrl()));

  bench::PicturesWindow shown(*client);
  HomeImageFlow* flow = shown.flow;
  AllAlbumsView* view = shown.view;
  const Tab t{view, view->albumGrid(), view->pictureList(), flow};
  thumbnail::ThumbnailScheduler* scheduler = view->thumbnails()->scheduler();
  if (!waitFor([&] { return t.grid->items()->rowCount() == 1; })) {
    std::fprintf(stderr, "the album list did not arrive\n");
    return 1;
  }

  // First visit.
  server.clearRequests();
  const quint64 sentBefore = server.fileBytesSent();
  const double first = openAlbum(t, pictures);
  const MediaItemView::RowSpan screen = t.list->visibleRows();
  const int firstJobs = scheduler->jobsStarted();
  const qint64 firstBytes = scheduler->bytesFetched();
  const quint64 firstSent = server.fileBytesSent() - sentBefore;
  QStringList firstUrls;
  for (int r = screen.first; r <= screen.last; ++r)
    firstUrls << ScopeLinkClient::imageFileUrl(
                     QString::fromStdString(server.rootUrl()), QStringLiteral("Album 1"),
                     view->bloc()->state().loadImagesInAlbumStatus.images.at(r).url)
                     .toString(QUrl::FullyEncoded);

  // Scrolling through the album in 100 steps, each waiting for its screen of thumbnails (at
  // most 2 s), while stalls of the UI loop are measured.
  StallMonitor stalls;
  waitFor([] { return false; }, 100);
  stalls.take();
  QScrollBar* bar = t.list->verticalScrollBar();
  QElapsedTimer scrollClock;
  scrollClock.start();
  for (int step = 1; step <= 100; ++step) {
    bar->setValue(bar->maximum() * step / 100);
    waitFor([&] { return t.firstScreenDone(); }, 2000);
  }
  const double scrollSeconds = scrollClock.elapsed() / 1000.0;
  const StallMonitor::Gaps scrollStall = stalls.take();
  const int scrollJobs = scheduler->jobsStarted();
  const qint64 scrollBytes = scheduler->bytesFetched();

  // Second visit: from the desktop cache.
  bar->setValue(0);
  closeAlbum(t);
  server.clearRequests();
  const double second = openAlbum(t, pictures);
  const int secondRequests = fileRequests(server);

  // A server without range support, cache emptied.
  closeAlbum(t);
  QDir(dir.path() + QStringLiteral("/cache/thumbnails")).removeRecursively();
  QDir(thumbnail::ThumbnailScheduler::defaultStretchRoot()).removeRecursively();
  server.setRangeSupport(false);
  const int jobsBefore = scheduler->jobsStarted();
  const qint64 bytesBefore = scheduler->bytesFetched();
  const double noRanges = openAlbum(t, pictures);
  const int noRangeJobs = scheduler->jobsStarted() - jobsBefore;
  const qint64 noRangeBytes = scheduler->bytesFetched() - bytesBefore;
  server.setRangeSupport(true);

  // curl: the first screen's 64 KiB heads, three at a time, over the same link.
  QStringList curlArgs{QStringLiteral("-s"),         QStringLiteral("--fail"),
                       QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                       QStringLiteral("3"),          QStringLiteral("-r"),
                       QStringLiteral("0-65535")};
  for (const QString& u : firstUrls)
    curlArgs << u << QStringLiteral("-o") << QStringLiteral("/dev/null");
  const double curl = bench::runProgram(QStringLiteral("curl"), curlArgs);

  std::printf("pictures in the album              %d of %.1f MB, link %d ms / %.0f Mbit/s\n",
              pictures, kPictureSize / 1e6, kRttMs, kRate * 8 / 1e6);
  std::printf("first screen                       %d rows\n", screen.last - screen.first + 1);
  std::printf("listing -> first screen painted    %7.1f ms   (goal <= 1000 ms)\n", first);
  std::printf("  curl, the same heads (3 at once) %7.1f ms   (ratio %.2f)\n", curl * 1000,
              curl > 0 ? first / (curl * 1000) : 0.0);
  std::printf(
      "bytes per thumbnail, first screen  %7.1f KiB received, %.1f KiB sent by the server "
      "(goal <= 64 KiB)\n",
      firstBytes / 1024.0 / std::max(1, firstJobs), firstSent / 1024.0 / std::max(1, firstJobs));
  std::printf("scrolling through the album        %d thumbnails in %.1f s, %.1f KiB each\n",
              scrollJobs, scrollSeconds, scrollBytes / 1024.0 / std::max(1, scrollJobs));
  std::printf(
      "longest stall while scrolling      %7.1f ms (UI thread busy %.1f ms of it; busiest "
      "gap %.1f ms)   (goal < 50 ms)\n",
      scrollStall.longestMs, scrollStall.cpuOfLongestMs, scrollStall.busiestMs);
  std::printf(
      "second visit: first screen         %7.1f ms, %d file requests   (goal <= 150 ms, 0)\n",
      second, secondRequests);
  std::printf(
      "no range support: first screen     %7.1f ms, %.1f KiB per thumbnail   (goal <= 3000 ms)\n",
      noRanges, noRangeBytes / 1024.0 / std::max(1, noRangeJobs));
  const bool met = first >= 0 && first <= 1000 && firstBytes <= 65536LL * firstJobs &&
                   scrollStall.longestMs < 50 && second >= 0 && second <= 150 &&
                   secondRequests == 0 && noRanges >= 0 && noRanges <= 3000;
  std::printf("%s\n", met ? "goals met" : "goals NOT met");
  return 0;
}

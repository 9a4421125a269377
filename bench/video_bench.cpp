// Videos over the simulator's shaped link (default 10 ms round trip, 80 Mbit/s): a video's poster
// frame (time and bytes fetched) against `ffmpeg -ss 0 -i URL -frames:v 1`, and the time from
// Enter on a video to its first frame on the screen against a GStreamer pipeline decoding its
// first frame (`gst-launch-1.0 souphttpsrc ! qtdemux ! h264parse ! avdec_h264 ! fakesink
// num-buffers=1`), all on the same URLs in the same run. Each runs --rounds times (best counts).
#include "media/model/poster_frame.h"
#include "media/view/video_folders_page.h"
#include "media/view/video_home_page.h"
#include "media/view/video_player_page.h"
#include "repository/scopelink_client.h"
#include "shell/navigator.h"
#include "sim/media_generator.h"
#include "sim/sim_file_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <utility>

namespace {
double runTool(const QString& program, const QStringList& args) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
  return t.elapsed() / 1000.0;
}

struct Best {
  double seconds = 1e9;
  quint64 bytes = 0;
  void take(double s, quint64 b) {
    if (s >= 0 && s < seconds) {
      seconds = s;
      bytes = b;
    }
  }
};
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser p;
  p.addHelpOption();
  const QCommandLineOption rtt(QStringLiteral("rtt-ms"), QStringLiteral("Round trip (10)."),
                               QStringLiteral("MS"), QStringLiteral("10"));
  const QCommandLineOption rate(QStringLiteral("rate-mbit"), QStringLiteral("Rate (80)."),
                                QStringLiteral("MBIT"), QStringLiteral("80"));
  const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Rounds (3)."),
                                  QStringLiteral("N"), QStringLiteral("3"));
  p.addOptions({rtt, rate, rounds});
  p.process(app);
  // The figures are ratios to the tools: without one of them there is nothing to compare with.
  for (const auto& [tool, package] :
       {std::pair{"ffmpeg", "ffmpeg"}, std::pair{"gst-launch-1.0", "gstreamer1.0-tools"}}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      std::fprintf(stderr, "%s not found: apt-get install %s\n", tool, package);
      return 2;
    }
  }
  const int n = std::max(1, p.value(rounds).toInt());

  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/media");
  MediaGenerator::generate(
      root,
      MediaSetPlan{.albums = 0, .videoFolders = 1, .videosPerFolder = 2, .sampleVideos = true});
  const QString folder = QStringLiteral("Videos 1");
  {
    QFile f(root + QStringLiteral("/Videos/Videos 1/VID_CAMERA.mp4"));
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(MediaGenerator::paddedSampleVideo(SampleVideo::moovAtEnd, 64 << 20)) < 0)
      return 1;
  }
  SimFileServer server(root);
  if (!server.start()) return 1;
  server.setLink(p.value(rtt).toInt(), p.value(rate).toDouble() * 1e6 / 8);
  const QString rootUrl = QString::fromStdString(server.rootUrl());
  std::printf("link: %d ms round trip, %.0f Mbit/s; best of %d\n", p.value(rtt).toInt(),
              p.value(rate).toDouble(), n);

  // Poster frames.
  for (const QString& name : {QStringLiteral("VID_0001.mp4"), QStringLiteral("VID_0002.mp4"),
                              QStringLiteral("VID_CAMERA.mp4")}) {
    const QUrl url = ScopeLinkClient::videoFileUrl(rootUrl, folder, name);
    const qint64 size = QFileInfo(root + QStringLiteral("/Videos/Videos 1/") + name).size();
    Best ours, ffmpeg;
    for (int r = 0; r < n; ++r) {
      quint64 before = server.fileBytesSent();
      const QString out = dir.path() + QStringLiteral("/poster.png");
      const double tool = runTool(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-v"), QStringLiteral("error"),
                                   QStringLiteral("-y"), QStringLiteral("-ss"), QStringLiteral("0"),
                                   QStringLiteral("-i"), url.toString(QUrl::FullyEncoded),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), out});
      ffmpeg.take(tool, server.fileBytesSent() - before);
      before = server.fileBytesSent();
      QElapsedTimer t;
      t.start();
      const PosterFrame frame = readPosterFrame(url, QSize(128, 128));
      const double s = t.elapsed() / 1000.0;
      if (frame.image.isNull()) {
        std::printf("poster %s failed: %s\n", qPrintable(name), qPrintable(frame.error));
        return 1;
      }
      // The server counts a response's bytes once its write returns, which may be just after
      // the client has them.
      (void)QTest::qWaitFor([&] { return server.fileBytesSent() > before; }, 1000);
      ours.take(s, server.fileBytesSent() - before);
    }
    std::printf(
        "poster frame %-15s (%8.1f KiB): ours %.3f s, %.1f KiB sent | ffmpeg %.3f s, %.1f KiB "
        "sent | time ratio %.2f\n",
        qPrintable(name), size / 1024.0, ours.seconds, ours.bytes / 1024.0, ffmpeg.seconds,
        ffmpeg.bytes / 1024.0, ours.seconds / ffmpeg.seconds);
  }

  // Enter to the first frame on the screen.
  ScopeLinkClient client(rootUrl);
  QWidget window;
  window.resize(1100, 700);
  auto* tab = new VideoHomePage(client, &window);
  tab->resize(window.size());
  window.show();
  VideoFoldersView* view = tab->view()->folders()->view();
  if (!QTest::qWaitFor([&] { return view->folderGrid()->items()->rowCount() == 1; }, 10000))
    return 1;
  view->folderGrid()->setFocus();
  for (const QString& name : {QStringLiteral("VID_0001.mp4"), QStringLiteral("VID_0002.mp4")}) {
    const QUrl url = ScopeLinkClient::videoFileUrl(rootUrl, folder, name);
    Best ours, gst;
    for (int r = 0; r < n; ++r) {
      const double tool = runTool(
          QStringLiteral("gst-launch-1.0"),
          {QStringLiteral("-q"), QStringLiteral("souphttpsrc"),
           QStringLiteral("location=") + url.toString(QUrl::FullyEncoded), QStringLiteral("!"),
           QStringLiteral("qtdemux"), QStringLiteral("!"), QStringLiteral("h264parse"),
           QStringLiteral("!"), QStringLiteral("avdec_h264"), QStringLiteral("!"),
           QStringLiteral("fakesink"), QStringLiteral("num-buffers=1")});
      gst.take(tool, 0);
      // The player page as Enter opens it (the route the view's signal pushes).
      QElapsedTimer t;
      t.start();
      auto* page = qobject_cast<VideoPlayerPage*>(tab->navigator()->push(
          QStringLiteral("/video/player"), QVariant::fromValue(VideoPlayerArguments{url, name})));
      const bool shown = QTest::qWaitFor([&] { return page->framesShown() > 0; }, 10000);
      const double s = t.elapsed() / 1000.0;
      if (!shown) {
        std::printf("player %s showed no frame: %s\n", qPrintable(name),
                    qPrintable(page->errorText()));
        return 1;
      }
      tab->navigator()->pop();
      QTest::qWait(50);  // the popped page is deleted from the event loop
      ours.take(s, 0);
    }
    std::printf(
        "Enter to first frame %-12s: ours %.3f s | gst-launch first frame %.3f s | ratio %.2f\n",
        qPrintable(name), ours.seconds, gst.seconds, ours.seconds / gst.seconds);
  }
  std::printf("load average: %s", qPrintable(QString::fromLatin1([] {
                QFile f(QStringLiteral("/proc/loadavg"));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?\n");
              }())));
  return 0;
}

// Poster frames and the player page, against the simulator's file service on loopback serving
// real H.264 videos: the frame read through range requests (index first, index last behind a
// long gap, a server without ranges, cancelled), and the player opened from a video folder,
// playing, seeking, pausing and going back with the selection kept; a video the player cannot
// play names its codec.
#include "media/bloc/video_folders_bloc.h"
#include "media/model/poster_frame.h"
#include "media/view/row_thumbnails.h"
#include "media/view/video_folders_page.h"
#include "media/view/video_home_page.h"
#include "media/view/video_player_page.h"
#include "repository/scopelink_client.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "support/accessibility_walk.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "thumbnail/thumbnail_cache.h"
#include "widget/loading_veil.h"
#include "widget/media_home_bar.h"
#include "widget/unified_back_button.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace media_ui;

namespace {
void writeVideo(SimMedia& media, const QString& name, const QByteArray& bytes) {
  QFile f(media.videosDir() + u"/Videos 1/"_s + name);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(bytes), bytes.size());
}

QUrl videoUrl(SimMedia& media, const QString& name) {
  return ScopeLinkClient::videoFileUrl(media.rootUrl(), u"Videos 1"_s, name);
}

// The videos tab in a main window over one folder of the two samples (VID_0001 index first,
// VID_0002 index last), an unknown codec (VID_0003) and a file that is no video (VID_0004).
struct PlayerFixture {
  SimMedia media{
      MediaSetPlan{.albums = 0, .videoFolders = 1, .videosPerFolder = 2, .sampleVideos = true}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  MainWindow window;
  VideoHomePage* tab = nullptr;
  VideoFoldersView* view = nullptr;

  PlayerFixture() {
    MediaGenerator::addSampleVideo(media.root(), u"Videos 1"_s, u"VID_0003.mp4"_s,
                                   SampleVideo::unknownCodec);
    MediaGenerator::addVideo(media.root(), u"Videos 1"_s, u"VID_0004.mp4"_s, 100 * 1024, 7);
    window.resize(1100, 700);
    tab = new VideoHomePage(*client);
    view = tab->view()->folders()->view();
    window.navigator()->pushPage(u"/videos"_s, tab);
    window.show();
  }

  // Opens the folder and selects the video `name` with a click; its row.
  int select(const QString& name) {
    [&] {
      QTRY_COMPARE(view->folderGrid()->items()->rowCount(), 1);
      doubleClick(view->folderGrid(), 0);
      QTRY_COMPARE(view->videoList()->items()->rowCount(), 4);
      QTRY_VERIFY(!view->listCover()->isActive());
    }();
    int row = 0;
    while (row < 4 && view->videoList()->items()->row(row).name != name) ++row;
    click(view->videoList(), row);
    [&] { QTRY_COMPARE(checkedRows(view->videoList()), QString::number(row)); }();
    return row;
  }

  VideoPlayerPage* player() const {
    return qobject_cast<VideoPlayerPage*>(tab->navigator()->currentWidget());
  }

  void openWithEnter(const QString& name) {
    select(name);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE(tab->navigator()->currentRouteName(), u"/video/player"_s);
  }
};
}  // namespace

class VideoPlayerTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // A poster frame is the first keyframe, fitted into the size asked for, from the file's head
  // (and its tail where the index is last), whatever lies between; a server that ignores ranges
  // still gives it.
  void posterFrameFromFewBytes_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<qint64>("mostBytes");
    const QByteArray faststart = MediaGenerator::sampleVideo(SampleVideo::faststart);
    QTest::newRow("index first") << faststart << true << qint64(faststart.size());
    QTest::newRow("index first, 8 MB after")
        << MediaGenerator::paddedSampleVideo(SampleVideo::faststart, 8 << 20) << true
        << qint64(64 << 10);
    QTest::newRow("index last, 8 MB gap")
        << MediaGenerator::paddedSampleVideo(SampleVideo::moovAtEnd, 8 << 20) << true
        << qint64(192 << 10);
    QTest::newRow("index first, no ranges")
        << MediaGenerator::paddedSampleVideo(SampleVideo::faststart, 8 << 20) << false
        << qint64(512 << 10);
  }
  void posterFrameFromFewBytes() {
    QFETCH(QByteArray, file);
    QFETCH(bool, ranges);
    QFETCH(qint64, mostBytes);
    SimMedia media{MediaSetPlan{.albums = 0, .videoFolders = 1, .videosPerFolder = 0}};
    writeVideo(media, u"clip.mp4"_s, file);
    media.server().setRangeSupport(ranges);
    const PosterFrame frame = readPosterFrame(videoUrl(media, u"clip.mp4"_s), QSize(128, 128));
    QVERIFY2(!frame.image.isNull(), qPrintable(frame.error));
    QCOMPARE(frame.image.size(), QSize(128, 72));
    QCOMPARE(frame.codec, u"h264"_s);
    QVERIFY2(frame.bytesFetched <= mostBytes, qPrintable(QString::number(frame.bytesFetched)));
    // Not a black or flat picture: the test sources are colourful from the first frame.
    QVERIFY(frame.image.pixel(10, 10) != frame.image.pixel(100, 60));
  }

  // A codec without a decoder and a file that is no video both fail with what was found; a
  // cancelled read stops.
  void posterFrameFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::newRow("unknown codec") << u"VID_0003.mp4"_s << u"tlv1"_s;
    QTest::newRow("not a video") << u"VID_0004.mp4"_s << QString();
  }
  void posterFrameFailures() {
    QFETCH(QString, name);
    QFETCH(QString, codec);
    PlayerFixture f;
    const PosterFrame frame = readPosterFrame(videoUrl(f.media, name), QSize(128, 128));
    QVERIFY(frame.image.isNull());
    QCOMPARE(frame.codec, codec);
    QVERIFY(!frame.error.isEmpty());

    const std::atomic_bool cancelled{true};
    const PosterFrame none =
        readPosterFrame(videoUrl(f.media, u"VID_0001.mp4"_s), QSize(128, 128), 0, &cancelled);
    QVERIFY(none.image.isNull());
    QCOMPARE(none.error, u"cancelled"_s);
  }

  // A video row shows its poster frame where the icon was, stored in the desktop's thumbnail
  // cache; a row whose file has no decodable video keeps the icon and is remembered as a
  // failure, so a second visit fetches nothing.
  void posterFramesInVideoRows() {
    QDir(thumbnail::ThumbnailCache::defaultRoot()).removeRecursively();
    QDir(thumbnail::ThumbnailScheduler::defaultStretchRoot()).removeRecursively();
    PlayerFixture f;
    f.select(u"VID_0001.mp4"_s);
    QVERIFY(!QTest::currentTestFailed());
    MediaItemsModel* rows = f.view->videoList()->items();
    const thumbnail::ThumbnailCache cache;
    for (int row = 0; row < 4; ++row) {
      const bool video = rows->row(row).name <= u"VID_0002.mp4"_s;
      const QString uri = videoUrl(f.media, rows->row(row).name).toString(QUrl::FullyEncoded);
      if (video) {
        QTRY_VERIFY2(rows->hasDecoration(row), qPrintable(rows->row(row).name));
        QVERIFY(QFile::exists(cache.pathFor(uri, thumbnail::Flavor::large)));
      } else {
        QTRY_VERIFY2(QFile::exists(cache.failurePathFor(uri)), qPrintable(rows->row(row).name));
        QVERIFY(!rows->hasDecoration(row));
      }
    }
    // Again, from the cache only.
    const size_t before = f.media.server().requests().size();
    QTest::mouseClick(f.tab->view()->bar()->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.view->isVideoPaneShown());
    doubleClick(f.view->folderGrid(), 0);
    QTRY_VERIFY(f.view->isVideoPaneShown());
    QTRY_VERIFY(rows->rowCount() == 4 && rows->hasDecoration(0) && rows->hasDecoration(1));
    int fileRequests = 0;
    const auto requests = f.media.server().requests();
    for (size_t i = before; i < requests.size(); ++i)
      if (requests[i].param("op") == "file") ++fileRequests;
    QCOMPARE(fileRequests, 0);
    screenshot(&f.window, u"video-list-posters"_s);
  }

  // Enter or a double click opens the player, which streams the video: it plays (the position
  // runs), seeks with the arrows and the slider, pauses with Space; Escape or "Back" returns to
  // the folder with the selection kept and the keys working there.
  void playsSeeksPausesAndGoesBack_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Enter, Escape") << true << true;
    QTest::newRow("double click, Back") << false << false;
  }
  void playsSeeksPausesAndGoesBack() {
    QFETCH(bool, byEnter);
    QFETCH(bool, byEscape);
    PlayerFixture f;
    VideoPlayerPage* player = nullptr;
    int row = -1;
    if (byEnter) {
      f.openWithEnter(u"VID_0002.mp4"_s);
    } else {
      row = f.select(u"VID_0002.mp4"_s);
      doubleClick(f.view->videoList(), row);
      QTRY_COMPARE(f.tab->navigator()->currentRouteName(), u"/video/player"_s);
    }
    QVERIFY(!QTest::currentTestFailed());
    player = f.player();
    QVERIFY(player);
    QCOMPARE(player->findChild<QLabel*>(u"PlayerTitle"_s)->text(), u"VID_0002.mp4"_s);
    QTRY_VERIFY(player->framesShown() > 0);
    QTRY_VERIFY(player->position() > 0);
    QTRY_COMPARE(player->duration(), qint64(5000));
    QVERIFY(player->isPlaying());
    QVERIFY(player->errorText().isEmpty());

    // Pause, then seek while paused so positions are exact.
    QTest::keyClick(player, Qt::Key_Space);
    QTRY_VERIFY(!player->isPlaying());
    player->seekTo(1000);
    QTRY_COMPARE(player->position(), qint64(1000));
    const qint64 step = player->seekStep();
    QCOMPARE(step, qint64(1000));  // a tenth of a short video, at least a second
    QTest::keyClick(player, Qt::Key_Right);
    QTRY_COMPARE(player->position(), 1000 + step);
    QTest::keyClick(player, Qt::Key_Left);
    QTest::keyClick(player, Qt::Key_Left);
    QTRY_COMPARE(player->position(), qint64(0));
    auto* slider = player->findChild<QSlider*>(u"PositionSlider"_s);
    QCOMPARE(slider->maximum(), 5000);
    slider->triggerAction(QSlider::SliderPageStepAdd);
    QTRY_COMPARE(player->position(), qint64(slider->pageStep()));
    QTest::keyClick(player, Qt::Key_Space);
    QTRY_VERIFY(player->isPlaying());
    const qint64 from = player->position();
    QTRY_VERIFY(player->position() > from);
    if (byEnter) screenshot(&f.window, u"video-player"_s);

    // Full window covers the window and comes back.
    QTest::keyClick(player, Qt::Key_F);
    QVERIFY(player->isFullWindow());
    QCOMPARE(player->findChild<QWidget*>(u"PlayerStage"_s), nullptr);
    QTest::keyClick(player, Qt::Key_Escape);
    QVERIFY(!player->isFullWindow());
    QCOMPARE(f.tab->navigator()->currentRouteName(), u"/video/player"_s);

    QStringList unnamed;
    accessibility_walk::unnamedControls(QAccessible::queryAccessibleInterface(player), &unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u"; "_s)));

    QPointer<VideoPlayerPage> gone(player);
    if (byEscape)
      QTest::keyClick(player, Qt::Key_Escape);
    else
      QTest::mouseClick(player->findChild<UnifiedBackButton*>(u"PlayerBack"_s), Qt::LeftButton);
    QTRY_COMPARE(f.tab->navigator()->currentRouteName(), u"/video"_s);
    QTRY_VERIFY(!gone);
    QVERIFY(f.view->isVideoPaneShown());
    QCOMPARE(f.view->videoList()->items()->row(checkedRows(f.view->videoList()).toInt()).name,
             u"VID_0002.mp4"_s);
    QTRY_VERIFY(f.view->hasFocus());
    QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
    QTRY_COMPARE(checkedRows(f.view->videoList()), u"0,1,2,3"_s);
  }

  // A click on the timeline seeks there (not a page step), also after the video has ended, and
  // the picture stays.
  void timelineClickSeeks() {
    PlayerFixture f;
    f.openWithEnter(u"VID_0002.mp4"_s);
    QVERIFY(!QTest::currentTestFailed());
    VideoPlayerPage* player = f.player();
    QVERIFY(player);
    QTRY_COMPARE(player->duration(), qint64(5000));
    QTRY_VERIFY(player->framesShown() > 0);
    auto* slider = player->findChild<QSlider*>(u"PositionSlider"_s);
    auto* surface = player->findChild<QWidget*>(u"VideoSurface"_s);
    const auto clickAt = [slider](double fraction) {
      QTest::mouseClick(slider, Qt::LeftButton, {},
                        QPoint(int(slider->width() * fraction), slider->height() / 2));
    };
    const auto pictureShown = [surface] {
      const QImage shot = surface->grab().toImage();
      for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
          if (qGray(shot.pixel(x, y)) > 40) return true;
      return false;
    };
    clickAt(0.8);
    QTRY_VERIFY(std::abs(player->position() - 4000) < 400);
    // To the end: the player stops there.
    player->seekTo(4900);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 10000);
    QTRY_VERIFY(pictureShown());
    clickAt(0.3);
    QTRY_VERIFY2(std::abs(player->position() - 1500) < 400,
                 qPrintable(QString::number(player->position())));
    QTRY_VERIFY(pictureShown());
    QVERIFY(player->errorText().isEmpty());
  }

  // A video the player cannot play says so in one sentence naming the codec found.
  void unplayableVideoNamesItsCodec_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("unknown codec") << u"VID_0003.mp4"_s << unplayableVideoSentence(u"tlv1"_s);
    QTest::newRow("not a video") << u"VID_0004.mp4"_s << unplayableVideoSentence(QString());
  }
  void unplayableVideoNamesItsCodec() {
    QFETCH(QString, name);
    QFETCH(QString, sentence);
    PlayerFixture f;
    f.openWithEnter(name);
    QVERIFY(!QTest::currentTestFailed());
    VideoPlayerPage* player = f.player();
    QVERIFY(player);
    QTRY_COMPARE_WITH_TIMEOUT(player->errorText(), sentence, 15000);
    QVERIFY(sentence.contains(name == u"VID_0003.mp4"_s ? u"tlv1"_s : u"no video"_s));
    QCOMPARE(player->framesShown(), 0);
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_COMPARE(f.tab->navigator()->currentRouteName(), u"/video"_s);
  }
};

TELVANE_TEST_MAIN(VideoPlayerTest)
#include "video_player_test.moc"

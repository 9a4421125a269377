// Thumbnails of the pictures tab against the simulator's file service on loopback: they replace
// the icons, come from a 64 KiB head when the picture has an EXIF thumbnail, stop the transfer
// once a picture without one is decoded, go to the desktop's thumbnail cache and are reused from
// it, are made again when the file changed, and are cancelled when their rows scroll away. The
// detail page cancels the downloads it no longer wants and zooms with a pinch.
#include "media/view/all_albums_page.h"
#include "media/view/home_image_flow.h"
#include "media/view/image_detail_page.h"
#include "media/view/row_thumbnails.h"
#include "repository/scopelink_client.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "thumbnail/thumbnail_cache.h"
#include "util/transfer_activity.h"
#include "widget/image_cache.h"
#include "widget/media_home_bar.h"
#include "widget/unified_back_button.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace media_ui;
using thumbnail::ThumbnailCache;

namespace {
// The pictures tab over a simulator serving one album of `plan`.
struct ThumbnailsFixture {
  SimMedia media;
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  MainWindow window;
  HomeImageFlow* tab = new HomeImageFlow(*client);

  explicit ThumbnailsFixture(MediaSetPlan plan, QSize windowSize = {1100, 700})
      : media([&] {
          plan.albums = 1;
          plan.rawSize = 0;
          plan.videoFolders = 0;
          return plan;
        }()) {
    window.resize(windowSize);
    window.navigator()->pushPage(u"/pictures"_s, tab);
    window.show();
    // The album's tile shows its newest picture first: each test starts after that, with empty
    // caches and no request seen.
    (void)QTest::qWaitFor([this] { return albums()->albumGrid()->items()->hasDecoration(0); },
                          10000);
    QDir(ThumbnailCache::defaultRoot()).removeRecursively();
    QDir(thumbnail::ThumbnailScheduler::defaultStretchRoot()).removeRecursively();
    media.server().clearRequests();
  }
  ~ThumbnailsFixture() { media.server().releaseHeldReplies(); }

  AllAlbumsView* albums() const { return tab->home()->albums()->view(); }
  MediaItemView* list() const { return albums()->pictureList(); }
  thumbnail::ThumbnailScheduler* scheduler() const { return albums()->thumbnails()->scheduler(); }
  const QList<ImageItem>& images() const {
    return albums()->bloc()->state().loadImagesInAlbumStatus.images;
  }

  void openAlbum(int pictures) {
    MediaItemView* grid = albums()->albumGrid();
    QTRY_COMPARE(grid->items()->rowCount(), 1);
    doubleClick(grid, 0);
    QTRY_COMPARE(list()->items()->rowCount(), pictures);
  }
  void closeAlbum() {
    QTest::mouseClick(tab->home()->bar()->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!albums()->isAlbumLayerShown());
  }
  bool allDecorated(int first, int last) const {
    for (int row = first; row <= last; ++row)
      if (!list()->items()->hasDecoration(row)) return false;
    return true;
  }
  // Picture file requests the simulator saw, of one picture or of all (the RAW badges' asks for
  // the first byte of a companion are not the thumbnails' business).
  QList<SimHttpRequest> fileRequests(const QString& name = {}) {
    QList<SimHttpRequest> out;
    for (const SimHttpRequest& r : media.server().requests())
      if (r.param("op") == "file" && !QString::fromStdString(r.param("name")).endsWith(u".raw"_s) &&
          (name.isEmpty() || r.param("name") == name.toStdString()))
        out << r;
    return out;
  }
  QString urlOf(int row) const {
    return ScopeLinkClient::imageFileUrl(media.rootUrl(), u"Album 1"_s, images().at(row).url)
        .toString(QUrl::FullyEncoded);
  }
  // The desktop cache's entry of a row, read as another desktop tool would.
  QImage cached(int row) const {
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(urlOf(row).toUtf8(), QCryptographicHash::Md5).toHex());
    return QImageReader(ThumbnailCache::defaultRoot() + u"/large/"_s + md5 + u".png"_s).read();
  }
};
}  // namespace

class ThumbnailsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  void init() {
    // Every test starts with an empty desktop cache (and none of our stretched ones).
    QDir(ThumbnailCache::defaultRoot()).removeRecursively();
    QDir(thumbnail::ThumbnailScheduler::defaultStretchRoot()).removeRecursively();
  }

  // Night pictures are shown stretched; the stretched thumbnails have a cache of their own (same
  // layout and keys), while the desktop's shared cache keeps the original; a visit with the
  // shared cache gone is served from ours without a file request.
  void stretchedThumbnailsHaveTheirOwnCache() {
    ThumbnailsFixture f(MediaSetPlan{
        .picturesPerAlbum = 3, .pictureWidth = 320, .pictureHeight = 240, .nightSky = true});
    f.openAlbum(3);
    QTRY_VERIFY(f.allDecorated(0, 2));
    const auto mean = [](const QImage& image) {
      double sum = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
      return sum / (double(image.width()) * image.height());
    };
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(f.urlOf(0).toUtf8(), QCryptographicHash::Md5).toHex());
    const QString ours =
        thumbnail::ThumbnailScheduler::defaultStretchRoot() + u"/large/"_s + md5 + u".png"_s;
    QTRY_VERIFY(!f.cached(0).isNull() && QFileInfo::exists(ours));
    const QImage original = f.cached(0);
    const QImage stretched = QImageReader(ours).read();
    QCOMPARE(stretched.text(u"Thumb::URI"_s), f.urlOf(0));
    QCOMPARE(stretched.text(u"Thumb::Size"_s), original.text(u"Thumb::Size"_s));
    QVERIFY2(mean(stretched) > 2 * mean(original),
             qPrintable(u"%1 vs %2"_s.arg(mean(stretched)).arg(mean(original))));
    const QPixmap shown = f.list()->items()->index(0).data(Qt::DecorationRole).value<QPixmap>();
    QVERIFY(mean(shown.toImage()) > 2 * mean(original));

    f.closeAlbum();
    QDir(ThumbnailCache::defaultRoot()).removeRecursively();
    f.media.server().clearRequests();
    f.openAlbum(3);
    QTRY_VERIFY(f.allDecorated(0, 2));
    QCOMPARE(f.fileRequests().size(), 0);
  }

  // The icons give way to thumbnails (named for assistive tools); a picture with an EXIF
  // thumbnail costs one 64 KiB range request; each lands in the desktop cache with the listing's
  // size and time; a second visit sends no file request; a changed file is made again.
  void thumbnailsAreCachedTheDesktopWay() {
    ThumbnailsFixture f(MediaSetPlan{.picturesPerAlbum = 5, .noExifThumbnailEvery = 3});
    f.openAlbum(5);
    QTRY_VERIFY(f.allDecorated(0, 4));
    const QModelIndex third = f.list()->items()->index(2);
    QCOMPARE(third.data(Qt::AccessibleDescriptionRole).toString(), u"IMG_0003.jpeg"_s);
    screenshot(&f.window, u"pictures-thumbnails"_s);

    for (int row = 0; row < 5; ++row) {
      const ImageItem& image = f.images().at(row);
      const auto requests = f.fileRequests(image.url);
      QVERIFY2(!requests.isEmpty(), qPrintable(image.url));
      QCOMPARE(requests.first().header("Range"), std::string("bytes=0-65535"));
      // Only the third has no EXIF thumbnail; its small file came whole within the head.
      QCOMPARE(requests.size(), 1);
      QImage entry;
      QTRY_VERIFY((entry = f.cached(row)).text(u"Thumb::URI"_s) == f.urlOf(row));
      QCOMPARE(entry.text(u"Thumb::Size"_s), QString::number(image.size));
      QCOMPARE(entry.text(u"Thumb::MTime"_s),
               QString::number(thumbnail::listingTimeSeconds(image.mtime)));
      QVERIFY(std::max(entry.width(), entry.height()) <= 256);
    }

    const qsizetype before = f.fileRequests().size();
    f.closeAlbum();
    f.openAlbum(5);
    QTRY_VERIFY(f.allDecorated(0, 4));
    QCOMPARE(f.fileRequests().size(), before);

    // The first picture changed on the telescope (same size, two seconds later).
    QVERIFY(f.media.server().changeFile(u"Pictures/Album 1/IMG_0001.jpeg"_s));
    f.closeAlbum();
    f.openAlbum(5);
    QTRY_VERIFY(f.allDecorated(0, 4));
    QTRY_COMPARE(f.fileRequests(u"IMG_0001.jpeg"_s).size(), 2);
    QCOMPARE(f.fileRequests().size(), before + 1);
    QTRY_COMPARE(f.cached(0).text(u"Thumb::MTime"_s),
                 QString::number(thumbnail::listingTimeSeconds(f.images().at(0).mtime)));
  }

  // Pictures of 4 MB (a JPEG and then a long tail): with an EXIF thumbnail only its head is
  // fetched, whether the server honours ranges or sends the whole file; without one the transfer
  // stops once the picture is decoded.
  void fetchesStopEarly_data() {
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<int>("noExifEvery");
    QTest::addColumn<qint64>("maxBytesEach");
    QTest::newRow("EXIF, ranges") << true << 0 << qint64(64 * 1024);
    QTest::newRow("EXIF, no ranges") << false << 0 << qint64(1 << 20);
    QTest::newRow("no EXIF, ranges") << true << 1 << qint64(1 << 20);
    QTest::newRow("no EXIF, no ranges") << false << 1 << qint64(1 << 20);
  }
  void fetchesStopEarly() {
    QFETCH(bool, ranges);
    QFETCH(int, noExifEvery);
    QFETCH(qint64, maxBytesEach);
    constexpr qint64 kFileSize = 4 << 20;
    ThumbnailsFixture f(MediaSetPlan{
        .picturesPerAlbum = 3, .noExifThumbnailEvery = noExifEvery, .pictureSize = kFileSize});
    f.media.server().setRangeSupport(ranges);
    f.openAlbum(3);
    QTRY_VERIFY(f.allDecorated(0, 2));
    QCOMPARE(f.scheduler()->jobsStarted(), 3);
    QVERIFY2(f.scheduler()->bytesFetched() <= 3 * maxBytesEach,
             qPrintable(QString::number(f.scheduler()->bytesFetched())));
  }

  // Visible rows first, then one screen ahead; rows that scroll away lose their requests: with
  // the first three held by the server, the rows at the bottom still get their thumbnails.
  void scrolledAwayRowsAreCancelled() {
    constexpr int kPictures = 90;
    ThumbnailsFixture f(MediaSetPlan{.picturesPerAlbum = kPictures,
                                     .pictureWidth = 160,
                                     .pictureHeight = 120,
                                     .noExifThumbnailEvery = 0},
                        {1100, 500});
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi", .params = {{"op", "file"}}, .hold = true, .times = 3});
    QStringList started;
    f.openAlbum(kPictures);
    connect(f.scheduler(), &thumbnail::ThumbnailScheduler::jobStarted, this,
            [&](const QString& uri) { started << uri; });
    QTRY_COMPARE(f.fileRequests().size(), 3);
    QCOMPARE(f.scheduler()->running(), 3);
    started.clear();  // from here on: what the scroll asks for

    f.list()->verticalScrollBar()->setValue(f.list()->verticalScrollBar()->maximum());
    // What the scroll shows, before any thumbnail arrives (rows may settle a little later).
    const MediaItemView::RowSpan scrolled = f.list()->visibleRows();
    QTRY_VERIFY(f.allDecorated(kPictures - 3, kPictures - 1));
    QVERIFY(f.scheduler()->running() <= thumbnail::ThumbnailScheduler::kMaxParallel);
    // The held ones were given up, not waited for.
    QVERIFY(!f.allDecorated(0, 0));
    QVERIFY(!started.isEmpty());
    const MediaItemView::RowSpan shown = f.list()->visibleRows();
    QVERIFY(!started.contains(f.urlOf(0)));
    const auto within = [&](const MediaItemView::RowSpan& span, const QString& uri) {
      for (int row = span.first; row <= span.last; ++row)
        if (f.urlOf(row) == uri) return true;
      return false;
    };
    for (const QString& uri : started.mid(0, 3))
      QVERIFY2(within(scrolled, uri) || within(shown, uri), qPrintable(uri));
    // Going back up: one screen ahead upwards is asked for, nothing far above it.
    started.clear();
    f.list()->verticalScrollBar()->setValue(f.list()->verticalScrollBar()->maximum() / 2);
    QTRY_VERIFY(f.allDecorated(f.list()->visibleRows().first, f.list()->visibleRows().last));
    const MediaItemView::RowSpan middle = f.list()->visibleRows();
    const int screen = f.list()->rowsPerScreen();
    QTRY_VERIFY(f.allDecorated(middle.first - screen, middle.first - 1));
    for (int row = 0; row < middle.first - screen; ++row)
      QVERIFY2(!started.contains(f.urlOf(row)), qPrintable(QString::number(row)));
  }

  // Scrolling through a long album keeps a few screens of thumbnails, not all of them: those far
  // from view are let go and come back (from the cache, no file request) when scrolled to.
  void farThumbnailsLetGo() {
    constexpr int kPictures = 120;
    ThumbnailsFixture f(MediaSetPlan{.picturesPerAlbum = kPictures,
                                     .pictureWidth = 160,
                                     .pictureHeight = 120,
                                     .noExifThumbnailEvery = 0},
                        {900, 500});
    f.openAlbum(kPictures);
    QScrollBar* bar = f.list()->verticalScrollBar();
    const int screen = f.list()->rowsPerScreen();
    QVERIFY(kPictures > 8 * screen);
    for (int step = 0; step <= 20; ++step) {
      bar->setValue(bar->maximum() * step / 20);
      QTRY_VERIFY(f.allDecorated(f.list()->visibleRows().first, f.list()->visibleRows().last));
    }
    QVERIFY2(f.list()->items()->decorationCount() <= 7 * screen,
             qPrintable(QString::number(f.list()->items()->decorationCount())));
    QVERIFY(!f.list()->items()->hasDecoration(0));
    const qsizetype requests = f.fileRequests().size();
    bar->setValue(0);
    const MediaItemView::RowSpan top = f.list()->visibleRows();
    QTRY_VERIFY(f.allDecorated(top.first, top.last));
    // Asks made after the scroll back (a prefetch of the last position may still finish) are none
    // of the rows now shown: those came from the cache.
    const QList<SimHttpRequest> after = f.fileRequests().mid(requests);
    for (int row = top.first; row <= top.last; ++row)
      for (const SimHttpRequest& r : after)
        QVERIFY2(r.param("name") != f.images().at(row).url.toStdString(),
                 qPrintable(QString::number(row)));
  }

  // While a copy runs thumbnails go one at a time; after it, three at once again.
  void copiesComeFirst() {
    ThumbnailsFixture f(
        MediaSetPlan{.picturesPerAlbum = 8, .pictureWidth = 160, .pictureHeight = 120});
    int most = 0;
    connect(f.scheduler(), &thumbnail::ThumbnailScheduler::jobStarted, this,
            [&] { most = std::max(most, f.scheduler()->running()); });
    {
      const TransferActivity::Scope copying;
      f.openAlbum(8);
      QTRY_VERIFY(f.allDecorated(0, 7));
      QCOMPARE(most, 1);
    }
    QDir(ThumbnailCache::defaultRoot()).removeRecursively();
    QDir(thumbnail::ThumbnailScheduler::defaultStretchRoot()).removeRecursively();
    f.closeAlbum();
    f.openAlbum(8);
    QTRY_VERIFY(f.allDecorated(0, 7));
    QCOMPARE(most, thumbnail::ThumbnailScheduler::kMaxParallel);
  }

  // Paging quickly through slow pictures leaves one download under way, the last one asked for,
  // which is the one shown.
  void detailPageDoesNotPileUpDownloads() {
    ThumbnailsFixture f(
        MediaSetPlan{.picturesPerAlbum = 6, .pictureWidth = 200, .pictureHeight = 150});
    f.openAlbum(6);
    QTRY_VERIFY(f.allDecorated(0, 5));
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi", .params = {{"op", "file"}}, .bytesPerSecond = 4000});
    doubleClick(f.list(), 0);
    Navigator* nav = f.tab->navigator();
    QTRY_COMPARE(nav->currentRouteName(), u"/image/detail"_s);
    ImageDetailView* v = qobject_cast<ImageDetailPage*>(nav->currentWidget())->view();
    ImageCache& cache = ImageCache::instance();
    QTRY_VERIFY(cache.fetchesInFlight() >= 1);
    const int baseline = cache.fetchesInFlight();  // the page's and maybe the preview's
    for (int i = 0; i < 5; ++i) QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(v->nameText(), u"IMG_0006.jpeg"_s);
    QVERIFY(cache.fetchesInFlight() <= baseline);
    QTRY_VERIFY_WITH_TIMEOUT(!v->imageView()->image().isNull(), 20000);
    QCOMPARE(v->nameText(), u"IMG_0006.jpeg"_s);
    QCOMPARE(v->imageView()->image().width() * 3, v->imageView()->image().height() * 4);
  }

  // A touchpad pinch zooms the detail page within the wheel's limits, 1.0 to 5.0.
  void pinchZoom_data() {
    QTest::addColumn<QList<double>>("steps");
    QTest::addColumn<QString>("scale");
    QTest::newRow("a little") << QList<double>{0.25} << u"125%"_s;
    QTest::newRow("in and out") << QList<double>{1.0, -0.5} << u"100%"_s;
    QTest::newRow("past the top") << QList<double>{2.0, 2.0, 2.0} << u"500%"_s;
    QTest::newRow("below the bottom") << QList<double>{0.5, -0.9, -0.9} << u"100%"_s;
  }
  void pinchZoom() {
    QFETCH(QList<double>, steps);
    QFETCH(QString, scale);
    ThumbnailsFixture f(
        MediaSetPlan{.picturesPerAlbum = 2, .pictureWidth = 160, .pictureHeight = 120});
    f.openAlbum(2);
    doubleClick(f.list(), 0);
    QTRY_COMPARE(f.tab->navigator()->currentRouteName(), u"/image/detail"_s);
    ImageDetailView* v =
        qobject_cast<ImageDetailPage*>(f.tab->navigator()->currentWidget())->view();
    const QPointF at = QRectF(v->imageView()->rect()).center();
    for (double step : steps) {
      QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                at, at, v->imageView()->mapToGlobal(at), step, QPointF());
      QVERIFY(QCoreApplication::sendEvent(v->imageView(), &pinch));
    }
    QTRY_COMPARE(v->scaleText(), scale);
  }
};

TELVANE_TEST_MAIN(ThumbnailsTest)
#include "thumbnails_test.moc"

// What only the album browser's state machine does, against the simulator's file service on
// loopback: the picture selection rule, select all, closing, and the detail page's write-back.
// What it shares with the video browser's is tested over both in
// tests/media/bloc/browser_blocs_test.cpp.
#include "media/bloc/all_albums_bloc.h"
#include "repository/scopelink_client.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
struct AllAlbumsBlocFixture {
  SimMedia media{MediaSetPlan{.albums = 2, .picturesPerAlbum = 5, .rawSize = 4096}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  AllAlbumsBloc bloc{*client};

  void loadAlbums() {
    bloc.add(AllAlbumSubscriptionRequested{});
    QTRY_VERIFY(bloc.state().status == AllAlbumsStatus::success);
  }
  void openAlbum(const QString& name) {
    bloc.add(AllAlbumsOpenStatusChanged{true, AlbumItem{name}});
    bloc.add(AllAlbumsImagesRequested{AlbumItem{name}});
    QTRY_VERIFY(bloc.state().loadImagesInAlbumStatus.status == LoadImagesInAlbumStatus::success);
  }
};

QStringList urls(const QList<ImageItem>& l) {
  QStringList out;
  for (const auto& i : l) out << i.url;
  return out;
}
}  // namespace

class AllAlbumsBlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Open, select with the keys, select all, close.
  void openSelectAndClose() {
    AllAlbumsBlocFixture f;
    f.loadAlbums();
    f.bloc.add(AllAlbumsCheckedChanged{AlbumItem{u"Album 1"_s}});
    f.openAlbum(u"Album 2"_s);
    const auto& unit = f.bloc.state().loadImagesInAlbumStatus;
    QCOMPARE(urls(unit.images),
             (QStringList{u"IMG_0006.jpeg"_s, u"IMG_0007.jpeg"_s, u"IMG_0008.jpeg"_s,
                          u"IMG_0009.jpeg"_s, u"IMG_0010.jpeg"_s}));
    QCOMPARE(unit.images.first().exifList.size(), 4);

    const QList<ImageItem> pics = unit.images;
    f.bloc.add(AllAlbumsImageCheckedChanged{pics[1]});
    f.bloc.add(AllAlbumsKeyStatusChanged{AllAlbumsBoardKeyStatus::shiftDown});
    f.bloc.add(AllAlbumsImageCheckedChanged{pics[3]});
    QCOMPARE(urls(f.bloc.state().loadImagesInAlbumStatus.checkedImages), urls(pics.mid(1, 3)));
    // A plain click on a selected picture keeps only that picture.
    f.bloc.add(AllAlbumsKeyStatusChanged{AllAlbumsBoardKeyStatus::none});
    f.bloc.add(AllAlbumsImageCheckedChanged{pics[2]});
    QCOMPARE(urls(f.bloc.state().loadImagesInAlbumStatus.checkedImages), QStringList{pics[2].url});

    f.bloc.add(AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA});
    QCOMPARE(f.bloc.state().loadImagesInAlbumStatus.checkedImages, pics);
    QCOMPARE(f.bloc.state().checkedAlbums, (QList<AlbumItem>{{u"Album 1"_s}}));

    f.bloc.add(AllAlbumsOpenStatusChanged{false, std::nullopt});
    QVERIFY(!f.bloc.state().albumOpenStatus.isOpened);
    QVERIFY(f.bloc.state().loadImagesInAlbumStatus.images.isEmpty());
    QVERIFY(f.bloc.state().loadImagesInAlbumStatus.checkedImages.isEmpty());
    QCOMPARE(f.bloc.state().loadImagesInAlbumStatus.status, LoadImagesInAlbumStatus::success);

    f.bloc.add(AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA});
    QCOMPARE(f.bloc.state().checkedAlbums, f.bloc.state().albums);
  }

  // The detail page writes the album's new picture list back.
  void setDeleteImageResult() {
    AllAlbumsBlocFixture f;
    f.loadAlbums();
    f.openAlbum(u"Album 1"_s);
    const auto pics = f.bloc.state().loadImagesInAlbumStatus.images;
    f.bloc.add(AllAlbumsImageCheckedChanged{pics[0]});
    f.bloc.add(AllAlbumsSetDeleteImageResult{pics.mid(1)});
    QCOMPARE(f.bloc.state().loadImagesInAlbumStatus.images, pics.mid(1));
    QVERIFY(f.bloc.state().loadImagesInAlbumStatus.checkedImages.isEmpty());
  }
};

TELVANE_GUILESS_TEST_MAIN(AllAlbumsBlocTest)
#include "all_albums_bloc_test.moc"

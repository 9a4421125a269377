// The picture detail page's state machine against the simulator's file service on loopback.
#include "media/bloc/image_detail_bloc.h"
#include "repository/scopelink_client.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Drives the detail bloc with delete and copy events against a simulated service. The fixture sets
// up one album of five pictures and lists it through a real client, so the tests hand the bloc
// entries the service itself returned. Adding an event only starts the work; the tests then poll
// the state until it reports success or failure. The client's initialiser reads the media's URL,
// so media must stay declared before it.
struct ImageDetailBlocFixture {
  SimMedia media{MediaSetPlan{.albums = 1, .picturesPerAlbum = 5, .rawSize = 2048}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  QList<ImageItem> listed;

  ImageDetailBlocFixture() {
    listed = test_support::awaitTask(client->getImagesInAlbum(AlbumItem{u"Album 1"_s}));
  }
};
}  // namespace

class ImageDetailBlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Deleting the third of five stays at the third place; deleting the last goes to the new last.
  void deleteKeepsThePlace_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("expected");
    QTest::newRow("third of five") << 2 << 2;
    // Index 4 is the last of 0 to 4; four pictures remain, 0 to 3, so the index drops to 3.
    QTest::newRow("last of five") << 4 << 3;
    QTest::newRow("first of five") << 0 << 0;
  }
  void deleteKeepsThePlace() {
    QFETCH(int, at);
    QFETCH(int, expected);
    ImageDetailBlocFixture f;
    QCOMPARE(f.listed.size(), 5);
    ImageDetailBloc bloc(f.listed, at, *f.client);
    bloc.add(ImageDetailDeleteSubmitted{AlbumItem{u"Album 1"_s}, f.listed[at]});
    // Loading is already set when add returns; the outcome arrives only while the polling below
    // runs the event loop.
    QCOMPARE(bloc.state().deleteStatus.status, DeleteImagesStatus::loading);
    QTRY_VERIFY(bloc.state().deleteStatus.status == DeleteImagesStatus::success);
    QCOMPARE(bloc.state().deleteStatus.deletedImages, QList<ImageItem>{f.listed[at]});
    QCOMPARE(bloc.state().images.size(), 4);
    QCOMPARE(bloc.state().currentIndex, qsizetype(expected));
    QVERIFY(!bloc.state().images.contains(f.listed[at]));
  }

  void deleteTheOnlyPictureLeavesIndexZero() {
    ImageDetailBlocFixture f;
    ImageDetailBloc bloc(f.listed, 0, *f.client);
    // Loops over the fixture's list, because the bloc's own shrinks each round. After the fifth
    // delete no last picture is left to move to, and the index must be 0, not -1.
    for (const auto& pic : f.listed) {
      bloc.add(ImageDetailDeleteSubmitted{AlbumItem{u"Album 1"_s}, pic});
      QTRY_VERIFY(bloc.state().deleteStatus.status == DeleteImagesStatus::success &&
                  !bloc.state().images.contains(pic));
    }
    QVERIFY(bloc.state().images.isEmpty());
    QCOMPARE(bloc.state().currentIndex, qsizetype(0));
  }

  void failedDeleteKeepsPictures() {
    ImageDetailBlocFixture f;
    // Set after the fixture has fetched its listing, so only later requests can meet the 503.
    f.media.server().addFault(SimHttpFault{
        .path = "/fm.cgi", .params = {{"op", "image"}, {"obj", "imagesOfAlbum"}}, .status = 503});
    ImageDetailBloc bloc(f.listed, 1, *f.client);
    bloc.add(ImageDetailDeleteSubmitted{AlbumItem{u"Album 1"_s}, f.listed[1]});
    QTRY_VERIFY(bloc.state().deleteStatus.status == DeleteImagesStatus::failure);
    QVERIFY(!bloc.state().deleteStatus.error.value_or(QString()).isEmpty());
    QCOMPARE(bloc.state().images, f.listed);
    QCOMPARE(bloc.state().currentIndex, qsizetype(1));
  }

  // A copy of the shown picture: start, progress, end; the picture and its companion arrive.
  void copyShownPicture() {
    ImageDetailBlocFixture f;
    ImageDetailBloc bloc(f.listed, 0, *f.client);
    QList<ImageDetailCopyStatus> seen;
    connect(&bloc, &BlocBase::stateChanged, this, [&] {
      const auto s = bloc.state().copyStatus.status;
      // Consecutive changes with the same status are recorded once, so the expected list does not
      // depend on the number of progress updates.
      if (seen.isEmpty() || seen.last() != s) seen << s;
    });
    QTemporaryDir target;
    // The event names the picture to copy, here IMG_0003 at index 2, while the bloc was opened at
    // index 0.
    bloc.add(ImageDetailCopySubmitted{AlbumItem{u"Album 1"_s}, f.listed[2], target.path()});
    QTRY_VERIFY(bloc.state().copyStatus.status == ImageDetailCopyStatus::success);
    using S = ImageDetailCopyStatus;
    QCOMPARE(seen, (QList<S>{S::start, S::copying, S::success}));
    QCOMPARE(bloc.state().copyStatus.message, std::optional<QString>(u"Copy completed!"_s));
    QCOMPARE(fileBytes(target.path() + u"/IMG_0003.jpeg"_s),
             fileBytes(f.media.picturesDir() + u"/Album 1/IMG_0003.jpeg"_s));
    QVERIFY(QFile::exists(target.path() + u"/IMG_0003.raw"_s));
  }
};

TELVANE_GUILESS_TEST_MAIN(ImageDetailBlocTest)
#include "image_detail_bloc_test.moc"

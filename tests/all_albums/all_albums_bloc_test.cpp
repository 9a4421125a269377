// The album browser's state machine against the simulator's file service on loopback.
#include "all_albums/bloc/all_albums_bloc.h"
#include "repository/file_repository.h"
#include "repository/image_repository.h"
#include "support/sim_media.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// These parameters tell the album listing apart from the other requests to "/fm.cgi", so a fault
// can hit it alone.
const std::map<std::string, std::string> kAlbumsQuery{{"op", "image"}, {"obj", "albums"}};

// The real client, repositories and bloc over a simulator with two albums of five pictures. The
// order of the members matters: the client needs the simulator's URL, the repositories need the
// client and the bloc needs both repositories.
struct Fixture {
  SimMedia media{MediaSetPlan{.albums = 2, .picturesPerAlbum = 5, .rawSize = 4096}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  FileRepository files{client};
  ImageRepository images{client};
  AllAlbumsBloc bloc{files, images};

  // A timeout in QTRY_VERIFY normally returns from this helper only: the failure is recorded, but
  // the calling case carries on. The same goes for openAlbum.
  void loadAlbums() {
    bloc.add(AllAlbumSubscriptionRequested{});
    QTRY_VERIFY(bloc.state().status == AllAlbumsStatus::success);
  }
  void openAlbum(const QString& name) {
    // Opening and loading are separate events; without the second one the album would be open with
    // no pictures requested.
    bloc.add(AllAlbumsOpenStatusChanged{true, AlbumItem{name}});
    bloc.add(AllAlbumsImagesRequested{AlbumItem{name}});
    QTRY_VERIFY(bloc.state().loadImagesInAlbumStatus.status == LoadImagesInAlbumStatus::success);
  }
  // Counts what the server really received, which tells a deletion refused by the bloc from one
  // that was sent and failed.
  int deleteRequests() const {
    int n = 0;
    for (const auto& r : const_cast<SimMedia&>(media).server().requests())
      if (r.param("op") == "del") ++n;
    return n;
  }
};

// Reduces pictures to their names, so that comparisons leave out the other fields.
QStringList urls(const QList<ImageItem>& l) {
  QStringList out;
  for (const auto& i : l) out << i.url;
  return out;
}
}  // namespace

// Each case builds its own Fixture, so faults, selections and deleted files do not carry over to
// the next.
class AllAlbumsBlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // The listing goes loading → success; a failed listing keeps the albums and their selection
  // and records the telescope's text.
  void listingAndFailedListing() {
    Fixture f;
    QList<AllAlbumsStatus> seen;
    connect(&f.bloc, &BlocBase::stateChanged, this, [&] {
      // Equal neighbours are folded, so the comparison below checks the order of the statuses and
      // not the number of signals.
      if (seen.isEmpty() || seen.last() != f.bloc.state().status) seen << f.bloc.state().status;
    });
    f.loadAlbums();
    QCOMPARE(seen, (QList<AllAlbumsStatus>{AllAlbumsStatus::loading, AllAlbumsStatus::success}));
    QCOMPARE(f.bloc.state().albums, (QList<AlbumItem>{{u"Album 1"_s}, {u"Album 2"_s}}));

    // This selection is made before the failing reload so that there is something the failure
    // could wrongly clear.
    f.bloc.add(AllAlbumsCheckedChanged{AlbumItem{u"Album 2"_s}});
    // The failure is told by the JSON body, with no HTTP error code set, so the client has to look
    // into the answer to notice it.
    f.media.server().addFault(SimHttpFault{.path = "/fm.cgi",
                                           .params = kAlbumsQuery,
                                           .status = 0,
                                           .body = R"({"status":"fail","msg":"busy"})"});
    f.bloc.add(AllAlbumSubscriptionRequested{});
    QTRY_VERIFY(f.bloc.state().status == AllAlbumsStatus::failure);
    QVERIFY(f.bloc.state().failureReason.has_value());
    QVERIFY(!f.bloc.state().failureReason->isEmpty());
    QCOMPARE(f.bloc.state().albums.size(), 2);
    QCOMPARE(f.bloc.state().checkedAlbums, (QList<AlbumItem>{{u"Album 2"_s}}));
  }

  // Later events are handled while a listing waits, and the listing's result keeps them.
  void listingDoesNotHoldBackLaterEvents() {
    Fixture f;
    f.bloc.add(AllAlbumSubscriptionRequested{});
    // No event loop runs between add() and this check, so the bloc must set loading before add()
    // returns.
    QCOMPARE(f.bloc.state().status, AllAlbumsStatus::loading);
    f.bloc.add(AllAlbumsKeyStatusChanged{AllAlbumsBoardKeyStatus::shiftDown});
    QCOMPARE(f.bloc.state().keyStatus, AllAlbumsBoardKeyStatus::shiftDown);
    QTRY_VERIFY(f.bloc.state().status == AllAlbumsStatus::success);
    // The key status changed after the listing began. It survives only if the result is merged
    // into the current state and not into a copy taken at the start.
    QCOMPARE(f.bloc.state().keyStatus, AllAlbumsBoardKeyStatus::shiftDown);
  }

  // Open, select with the keys, select all, close.
  void openSelectAndClose() {
    Fixture f;
    f.loadAlbums();
    // Album 1 is selected while Album 2 gets opened, to show further down that selecting pictures
    // leaves the album selection alone.
    f.bloc.add(AllAlbumsCheckedChanged{AlbumItem{u"Album 1"_s}});
    f.openAlbum(u"Album 2"_s);
    const auto& unit = f.bloc.state().loadImagesInAlbumStatus;
    // Picture numbers run on across albums: with five in each, Album 2 holds 6 to 10.
    QCOMPARE(urls(unit.images),
             (QStringList{u"IMG_0006.jpeg"_s, u"IMG_0007.jpeg"_s, u"IMG_0008.jpeg"_s,
                          u"IMG_0009.jpeg"_s, u"IMG_0010.jpeg"_s}));
    QCOMPARE(unit.images.first().exifList.size(), 4);

    // A copy, because the events below replace parts of the state that unit refers to.
    const QList<ImageItem> pics = unit.images;
    f.bloc.add(AllAlbumsImageCheckedChanged{pics[1]});
    f.bloc.add(AllAlbumsKeyStatusChanged{AllAlbumsBoardKeyStatus::shiftDown});
    // The plain click on index 1 is the anchor, so Shift with index 3 selects 1, 2 and 3, which is
    // mid(1, 3).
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

    // The same shortcut now selects albums, because no album is open; above it selected pictures.
    f.bloc.add(AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA});
    QCOMPARE(f.bloc.state().checkedAlbums, f.bloc.state().albums);
  }

  // Without an open album the bloc cannot tell where the pictures belong. It fails at once, which
  // is why nothing here waits for the status.
  void deleteWithoutAlbumSendsNothing() {
    Fixture f;
    f.loadAlbums();
    f.bloc.add(AllAlbumsDeleteImagesSubmitted{{ImageItem{.url = u"IMG_0001.jpeg"_s}}});
    QCOMPARE(f.bloc.state().deleteAlbumStatus.status, AllAlbumsDeleteStatus::failure);
    // The error is present but empty, which differs from std::nullopt.
    QCOMPARE(f.bloc.state().deleteAlbumStatus.error, std::optional<QString>(QString()));
    QCOMPARE(f.deleteRequests(), 0);
  }

  void deletePicturesAndAlbums() {
    Fixture f;
    f.loadAlbums();
    f.openAlbum(u"Album 1"_s);
    const QList<ImageItem> pics = f.bloc.state().loadImagesInAlbumStatus.images;
    f.bloc.add(AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA});
    // Taking the first and the last of five leaves indices 1 to 3. All five were selected before,
    // so the selection has to be cleared as well.
    f.bloc.add(AllAlbumsDeleteImagesSubmitted{{pics[0], pics[4]}});
    QCOMPARE(f.bloc.state().deleteAlbumStatus.status, AllAlbumsDeleteStatus::loading);
    QTRY_VERIFY(f.bloc.state().deleteAlbumStatus.status == AllAlbumsDeleteStatus::success);
    QCOMPARE(f.bloc.state().loadImagesInAlbumStatus.images, pics.mid(1, 3));
    QVERIFY(f.bloc.state().loadImagesInAlbumStatus.checkedImages.isEmpty());
    QVERIFY(!QFile::exists(f.media.picturesDir() + u"/Album 1/IMG_0001.jpeg"_s));
    // The submitted item is the ".jpeg", yet its ".raw" companion has to go with it.
    QVERIFY(!QFile::exists(f.media.picturesDir() + u"/Album 1/IMG_0001.raw"_s));

    f.bloc.add(AllAlbumsCheckedChanged{AlbumItem{u"Album 2"_s}});
    f.bloc.add(AllAlbumsDeleteSubmitted{{AlbumItem{u"Album 2"_s}}});
    QTRY_VERIFY(f.bloc.state().deleteAlbumStatus.status == AllAlbumsDeleteStatus::success);
    QCOMPARE(f.bloc.state().albums, (QList<AlbumItem>{{u"Album 1"_s}}));
    QVERIFY(f.bloc.state().checkedAlbums.isEmpty());
  }

  // A batch whose middle picture fails: start, progress, the failure, more progress, the end;
  // the other pictures arrive whole with their ".raw" companions.
  void copyBatchWithFailingMiddleFile() {
    Fixture f;
    f.loadAlbums();
    f.openAlbum(u"Album 1"_s);
    const QList<ImageItem> pics = f.bloc.state().loadImagesInAlbumStatus.images.mid(0, 3);
    // The fault is tied to one name, so the pictures before and after it copy normally.
    f.media.server().addFault(SimHttpFault{
        .path = "/fm.cgi", .params = {{"op", "file"}, {"name", "IMG_0002.jpeg"}}, .status = 404});
    QStringList statuses;
    connect(&f.bloc, &BlocBase::stateChanged, this, [&] {
      const auto& c = f.bloc.state().copyStatus;
      // The enum value is used as an index, so these words must stay in the order in which
      // AllAlbumsCopyStatus declares its values.
      const QString word = QStringList{u"initial"_s, u"start"_s, u"copying"_s, u"success"_s,
                                       u"failure"_s}[int(c.status)];
      if (statuses.isEmpty() || statuses.last() != word) statuses << word;
    });
    QTemporaryDir target;
    f.bloc.add(AllAlbumsCopyImagesSubmitted{AlbumItem{u"Album 1"_s}, pics, target.path()});
    QCOMPARE(f.bloc.state().copyStatus.fileType, AllAlbumsFileType::image);
    // The batch ends in success even though one picture failed; the failure shows only as a status
    // in between. The wait is longer than the default five seconds because several files are
    // transferred.
    QTRY_VERIFY_WITH_TIMEOUT(f.bloc.state().copyStatus.status == AllAlbumsCopyStatus::success,
                             20000);
    QCOMPARE(f.bloc.state().copyStatus.message, std::optional<QString>(u"Copy completed!"_s));
    QCOMPARE(statuses,
             (QStringList{u"start"_s, u"copying"_s, u"failure"_s, u"copying"_s, u"success"_s}));
    for (const QString& name :
         {u"IMG_0001.jpeg"_s, u"IMG_0001.raw"_s, u"IMG_0003.jpeg"_s, u"IMG_0003.raw"_s}) {
      QCOMPARE(fileBytes(target.path() + u'/' + name),
               fileBytes(f.media.picturesDir() + u"/Album 1/"_s + name));
    }
    // The failed picture must not leave an empty or partial file behind.
    QVERIFY(!QFile::exists(target.path() + u"/IMG_0002.jpeg"_s));
  }

  // A cancelled batch also ends with the status success; only the message tells it from a
  // completed one.
  void cancelEndsWithCanceledMessage() {
    Fixture f;
    f.loadAlbums();
    f.openAlbum(u"Album 1"_s);
    // Every transfer stalls after 100 bytes, so the copy cannot finish before the cancel arrives.
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi", .params = {{"op", "file"}}, .stallAfter = 100});
    QTemporaryDir target;
    f.bloc.add(AllAlbumsCopyImagesSubmitted{
        AlbumItem{u"Album 1"_s}, f.bloc.state().loadImagesInAlbumStatus.images, target.path()});
    // Cancelling only once the status is copying makes sure that a running transfer is
    // interrupted.
    QTRY_VERIFY(f.bloc.state().copyStatus.status == AllAlbumsCopyStatus::copying);
    f.bloc.add(AllAlbumsCancelCopySubmitted{});
    QTRY_VERIFY_WITH_TIMEOUT(f.bloc.state().copyStatus.status == AllAlbumsCopyStatus::success,
                             20000);
    QCOMPARE(f.bloc.state().copyStatus.message,
             std::optional<QString>(u"Copy canceled by the user."_s));
  }

  // The detail page writes the album's new picture list back.
  void setDeleteImageResult() {
    Fixture f;
    f.loadAlbums();
    f.openAlbum(u"Album 1"_s);
    const auto pics = f.bloc.state().loadImagesInAlbumStatus.images;
    // The selected picture is the one missing from the new list, so the selection must lose it
    // too.
    f.bloc.add(AllAlbumsImageCheckedChanged{pics[0]});
    f.bloc.add(AllAlbumsSetDeleteImageResult{pics.mid(1)});
    QCOMPARE(f.bloc.state().loadImagesInAlbumStatus.images, pics.mid(1));
    QVERIFY(f.bloc.state().loadImagesInAlbumStatus.checkedImages.isEmpty());
  }
};

// The bloc needs an event loop but no widgets, so a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(AllAlbumsBlocTest)
#include "all_albums_bloc_test.moc"

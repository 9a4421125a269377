// What the album browser's and the video browser's state machines share, as one table over both,
// against the simulator's file service on loopback: listings (a failed one keeps the content),
// later events while a listing waits, deletes (none without an open album or folder), copy
// statuses in order for a batch whose middle file fails, and cancel (of a copy, and of a deletion
// of copied files).
#include "media/bloc/all_albums_bloc.h"
#include "media/bloc/video_folders_bloc.h"
#include "repository/scopelink_client.h"
#include "sim/sim_control.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The data rows carry this value, and each two-tab slot turns it into a template argument:
// Pictures or Videos.
enum class Tab { pictures, videos };
// Two ways to fail the same listing: a reply whose JSON body says "fail", or a reply with HTTP
// status 500. Both must lead to the same kept content.
enum class Fault { telescopeSaysFail, http500 };

// How each browser's machine is driven and read.
struct Pictures {
  using Bloc = AllAlbumsBloc;
  using State = AllAlbumsState;
  using Folder = AlbumItem;
  using File = ImageItem;
  // Each picture has a ".raw" file beside it, so the file counts expected below double: two
  // pictures are 4 files, two videos are 2.
  static constexpr bool withCompanions = true;
  static constexpr auto fileType = AllAlbumsFileType::image;
  // Limits an injected fault to the request that lists albums. The map allocates, so it is a
  // static inline constant and not constexpr like the two above.
  static inline const std::map<std::string, std::string> folderQuery{{"op", "image"},
                                                                     {"obj", "albums"}};

  // The start of a fault text for sim_control::parseFault; lateListingIsDropped adds the folder
  // name and the hold to it.
  static inline const QString fileListing = u"op=image obj=imagesOfAlbum"_s;

  static QString folderName(int n) { return u"Album %1"_s.arg(n); }
  static QString dir(const SimMedia& m) { return m.picturesDir(); }
  // Takes two events, since opening an album and asking for its pictures are separate here.
  // Without the second one, no picture listing would be requested.
  static void open(Bloc& b, const QString& name) {
    b.add(AllAlbumsOpenStatusChanged{true, AlbumItem{name}});
    b.add(AllAlbumsImagesRequested{AlbumItem{name}});
  }
  static void close(Bloc& b) { b.add(AllAlbumsOpenStatusChanged{false, std::nullopt}); }
  static auto listFolders() { return AllAlbumSubscriptionRequested{}; }
  static auto shiftDown() { return AllAlbumsKeyStatusChanged{AllAlbumsBoardKeyStatus::shiftDown}; }
  static auto check(const Folder& f) { return AllAlbumsCheckedChanged{f}; }
  // Acts on the pictures while an album is open and on the albums otherwise, so what it selects
  // depends on a preceding open() or close().
  static auto selectAll() { return AllAlbumsShortcutKeyTriggered{ShortcutKey::ctrlAndA}; }
  static auto deleteFolders(QList<Folder> f) { return AllAlbumsDeleteSubmitted{std::move(f)}; }
  static auto deleteFiles(QList<File> f) { return AllAlbumsDeleteImagesSubmitted{std::move(f)}; }
  static auto copy(const QString& folder, QList<File> files, const QString& path) {
    return AllAlbumsCopyImagesSubmitted{AlbumItem{folder}, std::move(files), path};
  }
  static auto cancelCopy() { return AllAlbumsCancelCopySubmitted{}; }
  // The inner braces make a list of one album: the event takes a list, while the tests clean up a
  // single folder.
  static auto deleteCopied(const QString& folder, const QString& path) {
    return AllAlbumsDeleteCopiedSubmitted{{AlbumItem{folder}}, path};
  }
  static auto cancelDeleteCopied() { return AllAlbumsCancelDeleteCopiedSubmitted{}; }

  // Returned by value because callers name enumerators through decltype of this call, as in
  // decltype(T::status(s))::success. That does not compile on a reference type.
  static auto status(const State& s) { return s.status; }
  // Refers into the state that was passed in. A test that compares against an earlier list
  // therefore stores it with plain auto, which copies it.
  static const QList<Folder>& folders(const State& s) { return s.albums; }
  static const QList<Folder>& checkedFolders(const State& s) { return s.checkedAlbums; }
  static auto keyStatus(const State& s) { return s.keyStatus; }
  static auto fileStatus(const State& s) { return s.loadImagesInAlbumStatus.status; }
  static const QList<File>& files(const State& s) { return s.loadImagesInAlbumStatus.images; }
  static const QList<File>& checkedFiles(const State& s) {
    return s.loadImagesInAlbumStatus.checkedImages;
  }
  static auto deleteStatus(const State& s) { return s.deleteAlbumStatus.status; }
  // Albums keep the delete's text apart from failureReason, which belongs to the listing. The
  // videos machine has one text for both.
  static std::optional<QString> deleteError(const State& s) { return s.deleteAlbumStatus.error; }
  static std::optional<QString> failureReason(const State& s) { return s.failureReason; }
};

// Has the same static names as Pictures, because the templates below use whichever of the two they
// are given as T. A name that a template needs must exist in both, or one instantiation fails to
// compile.
struct Videos {
  using Bloc = VideoFoldersBloc;
  using State = VideoFoldersState;
  using Folder = VideoFolderItem;
  using File = VideoItem;
  static constexpr bool withCompanions = false;
  static constexpr auto fileType = VideoFoldersFileType::video;
  static inline const std::map<std::string, std::string> folderQuery{{"op", "video"},
                                                                     {"obj", "folders"}};

  static inline const QString fileListing = u"op=video obj=videosOfFolder"_s;

  static QString folderName(int n) { return u"Videos %1"_s.arg(n); }
  static QString dir(const SimMedia& m) { return m.videosDir(); }
  // One event is enough: opening a folder also loads its videos. The inner braces build the open
  // status that the event wraps.
  static void open(Bloc& b, const QString& name) {
    b.add(VideoFoldersOpenStatusChanged{{true, VideoFolderItem{name}}});
  }
  static void close(Bloc& b) { b.add(VideoFoldersOpenStatusChanged{{false, std::nullopt}}); }
  static auto listFolders() { return VideoFoldersSubscriptionRequested{}; }
  static auto shiftDown() {
    return VideoFoldersKeyStatusChanged{VideoFoldersBoardKeyStatus::shiftDown};
  }
  static auto check(const Folder& f) { return VideoFoldersCheckedChanged{f}; }
  // With a folder open this selects its videos and leaves the checked folders alone.
  static auto selectAll() { return VideoFoldersCheckAll{}; }
  static auto deleteFolders(QList<Folder> f) { return VideoFoldersDeleteSubmitted{std::move(f)}; }
  static auto deleteFiles(QList<File> f) { return VideoFoldersDeleteVideosSubmitted{std::move(f)}; }
  static auto copy(const QString& folder, QList<File> files, const QString& path) {
    return VideoFoldersVideosCopySubmitted{VideoFolderItem{folder}, std::move(files), path};
  }
  static auto cancelCopy() { return VideoFoldersCancelCopy{}; }
  static auto deleteCopied(const QString& folder, const QString& path) {
    return VideoFoldersDeleteCopiedSubmitted{{VideoFolderItem{folder}}, path};
  }
  static auto cancelDeleteCopied() { return VideoFoldersCancelDeleteCopiedSubmitted{}; }

  static auto status(const State& s) { return s.status; }
  static const QList<Folder>& folders(const State& s) { return s.videoFolders; }
  static const QList<Folder>& checkedFolders(const State& s) { return s.checkedVideoFolders; }
  static auto keyStatus(const State& s) { return s.keyStatus; }
  static auto fileStatus(const State& s) { return s.loadVideosInFolderStatus.status; }
  static const QList<File>& files(const State& s) { return s.loadVideosInFolderStatus.videos; }
  static const QList<File>& checkedFiles(const State& s) {
    return s.loadVideosInFolderStatus.checkedVideos;
  }
  static auto deleteStatus(const State& s) { return s.deleteStatus; }
  // The same field as failureReason() below: a failed delete and a failed listing both leave their
  // text there.
  static std::optional<QString> deleteError(const State& s) { return s.failureReason; }
  static std::optional<QString> failureReason(const State& s) { return s.failureReason; }
};

// Holds one simulator, one client and one machine per test, so faults, recorded requests and files
// on disk do not carry over. The member order matters: the client needs the server's URL and the
// bloc needs the client. Destruction runs the other way, so the bloc goes first.
template <class T>
struct Fixture {
  // Two folders let a test leave one for the other. Five files give a first, a middle and a last
  // one, with some left over after a delete.
  SimMedia media{MediaSetPlan{.albums = 2,
                              .picturesPerAlbum = 5,
                              .rawSize = 4096,
                              .videoFolders = 2,
                              .videosPerFolder = 5,
                              .videoSize = 200 * 1024}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  typename T::Bloc bloc{*client};

  const typename T::State& state() const { return bloc.state(); }
  // Sends the listing event, then runs the event loop until the reply has been handled. Tests that
  // need to see the loading state call bloc.add() themselves.
  void loadFolders() {
    bloc.add(T::listFolders());
    QTRY_VERIFY(T::status(state()) == decltype(T::status(state()))::success);
  }
  // Waits for the file listing, so it cannot be used while that listing is held back;
  // lateListingIsDropped calls T::open() directly for this reason.
  void open(const QString& name) {
    T::open(bloc, name);
    QTRY_VERIFY(T::fileStatus(state()) == decltype(T::fileStatus(state()))::success);
  }
  // Counts the delete requests the simulator has recorded since this fixture was built.
  int deleteRequests() {
    int n = 0;
    for (const auto& r : media.server().requests())
      if (r.param("op") == "del") ++n;
    return n;
  }
};

// The files of `folder` named like one of `files` (a picture's ".raw" companion counts with it).
template <class File>
QStringList filesNamedLike(const QString& folder, const QList<File>& files) {
  // Matches on the base name plus a dot: "IMG_0001.jpeg" gives "IMG_0001.", which finds the
  // picture and its companion but would not match "IMG_00010.jpeg". The result is sorted so that
  // two lists can be compared, and it is empty once the files are gone.
  QStringList found;
  for (const QString& name : QDir(folder).entryList(QDir::Files))
    for (const File& f : files)
      if (name.startsWith(QFileInfo(f.url).completeBaseName() + u'.')) found << name;
  found.sort();
  return found;
}

// The listing goes loading → success; a failed listing keeps the albums or folders and their
// selection and records the failure's text.
template <class T>
void listingKeepsContentOnFailure(Fault fault) {
  Fixture<T> f;
  using Status = decltype(T::status(f.state()));
  // stateChanged also fires for changes to other parts of the state, so repeats of the same status
  // are folded and only the transitions remain.
  QList<Status> seen;
  QObject::connect(&f.bloc, &BlocBase::stateChanged, &f.bloc, [&] {
    if (seen.isEmpty() || seen.last() != T::status(f.state())) seen << T::status(f.state());
  });
  f.loadFolders();
  QCOMPARE(seen, (QList<Status>{Status::loading, Status::success}));
  const QList<typename T::Folder> both{{T::folderName(1)}, {T::folderName(2)}};
  QCOMPARE(T::folders(f.state()), both);

  // Selects one of the two folders, so that a selection lost or widened by the failed listing
  // would show in the last check.
  f.bloc.add(T::check(both[1]));
  SimHttpFault answer{.path = "/fm.cgi", .params = T::folderQuery};
  if (fault == Fault::telescopeSaysFail)
    answer.body = R"({"status":"fail","msg":"busy"})";
  else
    answer.status = 500;
  // Added only after the first listing has succeeded, so the fault meets the second one, when
  // there is content to lose.
  f.media.server().addFault(answer);
  f.bloc.add(T::listFolders());
  QTRY_VERIFY(T::status(f.state()) == Status::failure);
  // value_or makes a missing text and an empty one fail alike.
  QVERIFY(!T::failureReason(f.state()).value_or(QString()).isEmpty());
  QCOMPARE(T::folders(f.state()), both);
  QCOMPARE(T::checkedFolders(f.state()), QList<typename T::Folder>{both[1]});
}

// Later events are handled while a listing waits, and the listing's result keeps them.
template <class T>
void listingDoesNotHoldBackLaterEvents() {
  Fixture<T> f;
  using Status = decltype(T::status(f.state()));
  f.bloc.add(T::listFolders());
  // The event loop has not run since add(), so the request is still unanswered here and the next
  // event falls inside the wait.
  QCOMPARE(T::status(f.state()), Status::loading);
  using Key = decltype(T::keyStatus(f.state()));
  f.bloc.add(T::shiftDown());
  QCOMPARE(T::keyStatus(f.state()), Key::shiftDown);
  QTRY_VERIFY(T::status(f.state()) == Status::success);
  // The result must be merged into the state as it is when the reply arrives. Writing back a copy
  // taken when the listing began would reset the key status.
  QCOMPARE(T::keyStatus(f.state()), Key::shiftDown);
}

// The log lines of the test, to see what the state machine dropped.
QStringList& logLines() {
  // A Qt message handler is a plain function pointer and cannot capture a test's local list, so
  // the lines live in a static one shared by all rows.
  static QStringList lines;
  return lines;
}
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& message) {
  logLines() << message;
}

// A listing that arrives after its album or folder was left and another opened is dropped: the
// open one keeps its own files (the late names would go into its previews, copies and deletes).
template <class T>
void lateListingIsDropped() {
  Fixture<T> f;
  f.loadFolders();
  const QString first = T::folderName(1);
  const QString second = T::folderName(2);
  // The simulator holds the first folder's listing until it is released.
  const auto hold = sim_control::parseFault(T::fileListing + u" dir="_s +
                                            QString::fromLatin1(QUrl::toPercentEncoding(first)) +
                                            u" hold times=1"_s);
  // The folder name is percent-encoded because it contains a space, which also separates the
  // fields of the fault text: "Album 1" becomes "Album%201".
  QVERIFY(hold);
  f.media.server().addFault(*hold);
  // Not f.open(), which would wait for a success that the held reply cannot deliver.
  T::open(f.bloc, first);
  const auto asked = [&] {
    for (const auto& r : f.media.server().requests())
      if (r.param("dir") == first.toStdString()) return true;
    return false;
  };
  // The request must have reached the simulator before the folder is closed. Only then is a reply
  // really held for a folder that has been left.
  QTRY_VERIFY(asked());
  T::close(f.bloc);
  f.open(second);
  // A copy, since the state's own list may change when the late reply comes in.
  const auto secondFiles = T::files(f.state());
  QCOMPARE(secondFiles.size(), 5);

  // Lines kept from an earlier row must not count as this row's drop message.
  logLines().clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
  f.media.server().releaseHeldReplies();
  const auto dropped = [] {
    return logLines().contains(u"dropped a late listing of \"%1\""_s.arg(T::folderName(1)));
  };
  // Waits for either outcome, the drop message or a changed list. If the late listing were taken
  // over, the wait would end at once and the comparison below would report the difference.
  QTRY_VERIFY(dropped() || T::files(f.state()) != secondFiles);
  qInstallMessageHandler(previous);
  QCOMPARE(T::files(f.state()), secondFiles);
  QCOMPARE(T::fileStatus(f.state()), decltype(T::fileStatus(f.state()))::success);
}

// Deleting files with nothing open fails at once with an empty text and sends nothing.
template <class T>
void deleteFilesWithNothingOpenSendsNothing() {
  Fixture<T> f;
  f.loadFolders();
  f.bloc.add(T::deleteFiles({typename T::File{.url = u"file_0001.dat"_s}}));
  QCOMPARE(T::deleteStatus(f.state()), decltype(T::deleteStatus(f.state()))::failure);
  // The text is present but empty, which differs from std::nullopt: an optional without a value
  // would not compare equal.
  QCOMPARE(T::deleteError(f.state()), std::optional<QString>(QString()));
  QCOMPARE(f.deleteRequests(), 0);
}

// Deleting the first and last files (with their companions), then an album or folder: each goes
// loading → success with the telescope's new list and no selection.
template <class T>
void deleteFilesAndFolders() {
  Fixture<T> f;
  using Status = decltype(T::deleteStatus(f.state()));
  f.loadFolders();
  f.open(T::folderName(1));
  const auto files = T::files(f.state());
  const QString folder = T::dir(f.media) + u'/' + T::folderName(1);
  const QList<typename T::File> doomed{files.first(), files.last()};
  // Shows that the name match finds the files before the delete; otherwise the empty result
  // expected afterwards would prove nothing.
  QCOMPARE(filesNamedLike(folder, doomed).size(), T::withCompanions ? 4 : 2);
  // Selects all five files, not just the two to be deleted, so the later check shows that the
  // whole selection is dropped and not only the deleted names.
  f.bloc.add(T::selectAll());
  QCOMPARE(T::checkedFiles(f.state()), files);
  f.bloc.add(T::deleteFiles(doomed));
  QCOMPARE(T::deleteStatus(f.state()), Status::loading);
  QTRY_VERIFY(T::deleteStatus(f.state()) == Status::success);
  // Five files without the first and last: mid(1, 3) leaves those at index 1, 2 and 3, in their
  // old order.
  QCOMPARE(T::files(f.state()), files.mid(1, files.size() - 2));
  QVERIFY(T::checkedFiles(f.state()).isEmpty());
  QCOMPARE(filesNamedLike(folder, doomed), QStringList());

  T::close(f.bloc);
  const typename T::Folder second{T::folderName(2)};
  f.bloc.add(T::check(second));
  f.bloc.add(T::deleteFolders({second}));
  // The status was still success from the file delete. Seeing it return to loading ensures that
  // the wait below is for this delete and does not pass on the old result.
  QCOMPARE(T::deleteStatus(f.state()), Status::loading);
  QTRY_VERIFY(T::deleteStatus(f.state()) == Status::success);
  QCOMPARE(T::folders(f.state()), QList<typename T::Folder>{{T::folderName(1)}});
  QVERIFY(T::checkedFolders(f.state()).isEmpty());
  QVERIFY(!QDir(T::dir(f.media) + u'/' + T::folderName(2)).exists());
}

// A batch whose middle file fails: start, progress, the failure, the end with the counts and the
// failed name (never "Copy completed!"); the other files arrive whole (pictures with their ".raw"
// companions).
template <class T>
void copyBatchWithFailingMiddleFile() {
  Fixture<T> f;
  f.loadFolders();
  f.open(T::folderName(1));
  const auto files = T::files(f.state()).mid(0, 3);
  // The fault matches the exact name of the middle file, so that picture's ".raw" companion is
  // still served and copied.
  f.media.server().addFault(
      SimHttpFault{.path = "/fm.cgi",
                   .params = {{"op", "file"}, {"name", files[1].url.toStdString()}},
                   .status = 404});
  using Status = decltype(f.state().copyStatus.status);
  QList<Status> seen;
  QObject::connect(&f.bloc, &BlocBase::stateChanged, &f.bloc, [&] {
    const Status s = f.state().copyStatus.status;
    if (seen.isEmpty() || seen.last() != s) seen << s;
  });
  QTemporaryDir target;
  f.bloc.add(T::copy(T::folderName(1), files, target.path()));
  // Read straight after add(): the kind of file is known from the start, before any reply.
  QCOMPARE(f.state().copyStatus.fileType, T::fileType);
  QTRY_VERIFY_WITH_TIMEOUT(f.state().copyStatus.status == Status::success, 20000);
  // Three pictures with companions are 6 files, and one fails, leaving 5. Three videos less one
  // leave 2.
  const int copied = T::withCompanions ? 5 : 2;
  QCOMPARE(f.state().copyStatus.message,
           std::optional<QString>(u"%1 copied, 0 already on this PC, 1 failed"_s.arg(copied)));
  QCOMPARE(f.state().copyStatus.failures.size(), 1);
  // A failure is named with its folder, such as "Album 1/IMG_0002.jpeg", and not by the bare file
  // name.
  QCOMPARE(f.state().copyStatus.failures.first().first, T::folderName(1) + u'/' + files[1].url);
  // Files are fetched side by side: the failure comes between the start and the end.
  QCOMPARE(seen.first(), Status::start);
  // Success here means that the batch has ended, not that every file arrived; the message and the
  // failures list tell the difference.
  QCOMPARE(seen.last(), Status::success);
  QVERIFY(seen.contains(Status::copying));
  QCOMPARE(seen.count(Status::failure), 1);
  const QString source = T::dir(f.media) + u'/' + T::folderName(1);
  // Leaves the middle file out altogether, so its companion, though counted as copied above, is
  // not among these 4 names.
  const QStringList expected = filesNamedLike(source, QList{files[0], files[2]});
  QCOMPARE(expected.size(), T::withCompanions ? 4 : 2);
  for (const QString& name : expected)
    QCOMPARE(fileBytes(target.path() + u'/' + name), fileBytes(source + u'/' + name));
  // The failed file must not leave an empty or partial file under its final name.
  QVERIFY(!QFile::exists(target.path() + u'/' + files[1].url));
}

// Cancel while copying ends the copy with "Copy canceled by the user.".
template <class T>
void cancelEndsWithCanceledMessage() {
  Fixture<T> f;
  f.loadFolders();
  f.open(T::folderName(1));
  // No file name is given, so the fault covers every download. With the replies stalled, the copy
  // cannot finish by itself before the cancel.
  f.media.server().addFault(
      SimHttpFault{.path = "/fm.cgi", .params = {{"op", "file"}}, .stallAfter = 100});
  using Status = decltype(f.state().copyStatus.status);
  QTemporaryDir target;
  f.bloc.add(T::copy(T::folderName(1), T::files(f.state()), target.path()));
  QTRY_VERIFY(f.state().copyStatus.status == Status::copying);
  f.bloc.add(T::cancelCopy());
  // A canceled copy also ends in success, so only the message checked next tells it from a
  // completed one.
  QTRY_VERIFY_WITH_TIMEOUT(f.state().copyStatus.status == Status::success, 20000);
  QCOMPARE(f.state().copyStatus.message, std::optional<QString>(u"Copy canceled by the user."_s));
}

// Cancel while copied files are deleted stops before the next delete: the one under way ends,
// the rest is kept.
template <class T>
void cancelStopsDeleteCopiedBeforeNextDelete() {
  Fixture<T> f;
  f.loadFolders();
  f.open(T::folderName(1));
  using Status = decltype(f.state().copyStatus.status);
  QTemporaryDir target;
  // Taken before any delete, because the expected numbers at the end are worked out from the
  // original five.
  const int count = int(T::files(f.state()).size());
  f.bloc.add(T::copy(T::folderName(1), T::files(f.state()), target.path()));
  QTRY_VERIFY_WITH_TIMEOUT(f.state().copyStatus.status == Status::success, 20000);
  // The delete needs finished copies to work on, so the copy must have completed with no failure
  // before the fault is added.
  QCOMPARE(f.state().copyStatus.message, std::optional<QString>(u"Copy completed!"_s));

  // Holds the reply to the first delete only. Any later delete would be answered normally, so it
  // would show up in the count.
  f.media.server().addFault(
      SimHttpFault{.path = "/fm.cgi", .params = {{"op", "del"}}, .hold = true, .times = 1});
  f.bloc.add(T::deleteCopied(T::folderName(1), target.path()));
  const auto deletes = [&f] {
    int n = 0;
    for (const SimHttpRequest& r : f.media.server().requests()) n += r.param("op") == "del";
    return n;
  };
  QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, 20000);
  // Must come before the release: once the first delete is answered, the machine would otherwise
  // go on to the second.
  f.bloc.add(T::cancelDeleteCopied());
  f.media.server().releaseHeldReplies();
  QTRY_VERIFY_WITH_TIMEOUT(f.state().deleteCopiedStatus.status == free_space::Status::done, 20000);
  const free_space::Result& r = f.state().deleteCopiedStatus.result;
  QVERIFY(r.stopped);
  // The delete already sent is let finish and counted, so of five files 1 is deleted and 4 are
  // kept.
  QCOMPARE(r.deleted, 1);
  QCOMPARE(r.kept, count - 1);
  for (const free_space::Outcome& o : r.outcomes)
    if (o.action == free_space::Outcome::Action::kept)
      QCOMPARE(o.reason, u"stopped before its delete"_s);
  // Counted again after the end, to show that no further delete was sent once the held one was
  // answered.
  QCOMPARE(deletes(), 1);
  // One delete request removes a picture together with its companion, so 4 pictures leave 8 files,
  // and 4 videos leave 4.
  QCOMPARE(filesBelow(T::dir(f.media) + u'/' + T::folderName(1)).size(),
           (count - 1) * (T::withCompanions ? 2 : 1));
}
}  // namespace

// Lets QTest::addColumn and QFETCH carry the enum. The macro specializes a Qt template, so it has
// to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Tab)
Q_DECLARE_METATYPE(Fault)

class BrowserBlocsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Qt Test runs a slot named after a test plus "_data" first, then the test once per row: here
  // each tab with each fault.
  void listingKeepsContentOnFailure_data() {
    QTest::addColumn<Tab>("tab");
    QTest::addColumn<Fault>("fault");
    QTest::newRow("pictures, telescope says fail") << Tab::pictures << Fault::telescopeSaysFail;
    QTest::newRow("pictures, HTTP 500") << Tab::pictures << Fault::http500;
    QTest::newRow("videos, telescope says fail") << Tab::videos << Fault::telescopeSaysFail;
    QTest::newRow("videos, HTTP 500") << Tab::videos << Fault::http500;
  }
  void listingKeepsContentOnFailure() {
    // The variable name must equal the column name, as QFETCH looks the value up by it.
    QFETCH(Tab, tab);
    QFETCH(Fault, fault);
    // The leading :: is needed: inside the class, the slot of the same name hides the template.
    tab == Tab::pictures ? ::listingKeepsContentOnFailure<Pictures>(fault)
                         : ::listingKeepsContentOnFailure<Videos>(fault);
  }

  void listingDoesNotHoldBackLaterEvents_data() { bothTabs(); }
  void listingDoesNotHoldBackLaterEvents() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::listingDoesNotHoldBackLaterEvents<Pictures>()
                         : ::listingDoesNotHoldBackLaterEvents<Videos>();
  }

  void lateListingIsDropped_data() { bothTabs(); }
  void lateListingIsDropped() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::lateListingIsDropped<Pictures>() : ::lateListingIsDropped<Videos>();
  }

  void deleteFilesWithNothingOpenSendsNothing_data() { bothTabs(); }
  void deleteFilesWithNothingOpenSendsNothing() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::deleteFilesWithNothingOpenSendsNothing<Pictures>()
                         : ::deleteFilesWithNothingOpenSendsNothing<Videos>();
  }

  void deleteFilesAndFolders_data() { bothTabs(); }
  void deleteFilesAndFolders() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::deleteFilesAndFolders<Pictures>() : ::deleteFilesAndFolders<Videos>();
  }

  void copyBatchWithFailingMiddleFile_data() { bothTabs(); }
  void copyBatchWithFailingMiddleFile() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::copyBatchWithFailingMiddleFile<Pictures>()
                         : ::copyBatchWithFailingMiddleFile<Videos>();
  }

  void cancelEndsWithCanceledMessage_data() { bothTabs(); }
  void cancelEndsWithCanceledMessage() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::cancelEndsWithCanceledMessage<Pictures>()
                         : ::cancelEndsWithCanceledMessage<Videos>();
  }

  void cancelStopsDeleteCopiedBeforeNextDelete_data() { bothTabs(); }
  void cancelStopsDeleteCopiedBeforeNextDelete() {
    QFETCH(Tab, tab);
    tab == Tab::pictures ? ::cancelStopsDeleteCopiedBeforeNextDelete<Pictures>()
                         : ::cancelStopsDeleteCopiedBeforeNextDelete<Videos>();
  }

 private:
  // A private function and not a slot, so Qt Test does not run it as a test of its own.
  static void bothTabs() {
    QTest::addColumn<Tab>("tab");
    QTest::newRow("pictures") << Tab::pictures;
    QTest::newRow("videos") << Tab::videos;
  }
};

TELVANE_GUILESS_TEST_MAIN(BrowserBlocsTest)
#include "browser_blocs_test.moc"

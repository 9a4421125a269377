// The video browser's state machine against the simulator's file service on loopback.
#include "video_folders/bloc/video_folders_bloc.h"
#include "repository/file_repository.h"
#include "repository/video_repository.h"
#include "support/sim_media.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Drives the video browser's bloc with events and checks the state it publishes, with real
// repositories talking to a simulated file server. Each test builds its own fixture, so server
// files, request log and injected faults are not shared between tests. Work that needs the server
// is awaited by polling the state, while purely local changes are checked right after the event is
// added. A folder has to be opened before its videos can be selected or deleted.
struct Fixture {
  // Declared first because the client needs the server's address, the repositories need the client
  // and the bloc needs the repositories. Destruction runs the other way, so the server outlives
  // its users.
  SimMedia media{MediaSetPlan{.albums = 1,
                              .picturesPerAlbum = 1,
                              .videoFolders = 2,
                              .videosPerFolder = 3,
                              .videoSize = 300 * 1024}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  FileRepository files{client};
  VideoRepository videos{client};
  VideoFoldersBloc bloc{files, videos};

  void loadFolders() {
    bloc.add(VideoFoldersSubscriptionRequested{});
    QTRY_VERIFY(bloc.state().status == VideoFoldersStatus::success);
  }
  // The open folder has a status of its own, apart from the folder list's status, so this waits
  // for the inner one.
  void openFolder(const QString& name) {
    bloc.add(VideoFoldersOpenStatusChanged{{true, VideoFolderItem{name}}});
    QTRY_VERIFY(bloc.state().loadVideosInFolderStatus.status == VideoFoldersStatus::success);
  }
  // Counts from the server's request log, which shows what was really sent, whatever the bloc's
  // state says.
  int deleteRequests() {
    int n = 0;
    for (const auto& r : media.server().requests())
      if (r.param("op") == "del") ++n;
    return n;
  }
};
}  // namespace

class VideoFoldersBlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void listingAndFailedListing() {
    Fixture f;
    f.loadFolders();
    QCOMPARE(f.bloc.state().videoFolders,
             (QList<VideoFolderItem>{{u"Videos 1"_s}, {u"Videos 2"_s}}));
    // Checked before the fault is added, so the test can show that a failed reload keeps both the
    // old list and its selection.
    f.bloc.add(VideoFoldersCheckedChanged{VideoFolderItem{u"Videos 1"_s}});
    f.media.server().addFault(SimHttpFault{
        .path = "/fm.cgi", .params = {{"op", "video"}, {"obj", "folders"}}, .status = 500});
    f.bloc.add(VideoFoldersSubscriptionRequested{});
    QTRY_VERIFY(f.bloc.state().status == VideoFoldersStatus::failure);
    // A missing reason is turned into an empty one, so both cases fail here.
    QVERIFY(!f.bloc.state().failureReason.value_or(QString()).isEmpty());
    QCOMPARE(f.bloc.state().videoFolders.size(), 2);
    QCOMPARE(f.bloc.state().checkedVideoFolders, (QList<VideoFolderItem>{{u"Videos 1"_s}}));
  }

  // Opening loads the videos; select all picks the videos, not the folders; closing empties the
  // list but keeps the unit's status.
  void openCheckAllClose() {
    Fixture f;
    f.loadFolders();
    // Checking a folder first gives select all and clear all something they must leave alone while
    // a folder is open.
    f.bloc.add(VideoFoldersCheckedChanged{VideoFolderItem{u"Videos 2"_s}});
    f.openFolder(u"Videos 2"_s);
    QCOMPARE(f.bloc.state().loadVideosInFolderStatus.videos.size(), 3);
    f.bloc.add(VideoFoldersCheckAll{});
    QCOMPARE(f.bloc.state().loadVideosInFolderStatus.checkedVideos,
             f.bloc.state().loadVideosInFolderStatus.videos);
    QCOMPARE(f.bloc.state().checkedVideoFolders, (QList<VideoFolderItem>{{u"Videos 2"_s}}));
    // A plain click on a selected video keeps the whole selection.
    f.bloc.add(VideoFoldersVideosCheckedChanged{f.bloc.state().loadVideosInFolderStatus.videos[1]});
    QCOMPARE(f.bloc.state().loadVideosInFolderStatus.checkedVideos.size(), 3);
    f.bloc.add(VideoFoldersClearAll{});
    QVERIFY(f.bloc.state().loadVideosInFolderStatus.checkedVideos.isEmpty());
    // Clear all emptied the videos' selection only; the folder checked before opening is still
    // there.
    QCOMPARE(f.bloc.state().checkedVideoFolders.size(), 1);

    f.bloc.add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
    QVERIFY(f.bloc.state().loadVideosInFolderStatus.videos.isEmpty());
    QCOMPARE(f.bloc.state().loadVideosInFolderStatus.status, VideoFoldersStatus::success);
  }

  void deleteVideosWithoutFolderSendsNothing() {
    Fixture f;
    f.loadFolders();
    f.bloc.add(VideoFoldersDeleteVideosSubmitted{{VideoItem{.url = u"VID_0001.mp4"_s}}});
    QCOMPARE(f.bloc.state().deleteStatus, VideoFoldersDeleteStatus::failure);
    // The reason is present but empty, which differs from having no reason at all.
    QCOMPARE(f.bloc.state().failureReason, std::optional<QString>(QString()));
    QCOMPARE(f.deleteRequests(), 0);
  }

  void deleteVideosAndFolders() {
    Fixture f;
    f.loadFolders();
    f.openFolder(u"Videos 1"_s);
    // Taken as a copy, because the state's own list shrinks after the delete and the original
    // order is needed for the comparison.
    const auto videos = f.bloc.state().loadVideosInFolderStatus.videos;
    f.bloc.add(VideoFoldersDeleteVideosSubmitted{{videos[0]}});
    QTRY_VERIFY(f.bloc.state().deleteStatus == VideoFoldersDeleteStatus::success);
    QCOMPARE(f.bloc.state().loadVideosInFolderStatus.videos, videos.mid(1));
    f.bloc.add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
    f.bloc.add(VideoFoldersDeleteSubmitted{{VideoFolderItem{u"Videos 1"_s}}});
    QTRY_VERIFY(f.bloc.state().deleteStatus == VideoFoldersDeleteStatus::success);
    QCOMPARE(f.bloc.state().videoFolders, (QList<VideoFolderItem>{{u"Videos 2"_s}}));
  }

  void copyBatchWithFailingMiddleFile() {
    Fixture f;
    f.loadFolders();
    f.openFolder(u"Videos 1"_s);
    const auto videos = f.bloc.state().loadVideosInFolderStatus.videos;
    QCOMPARE(videos.size(), 3);
    // The fault matches the name of the second video only, so the first and third copies go
    // through.
    f.media.server().addFault(
        SimHttpFault{.path = "/fm.cgi",
                     .params = {{"op", "file"}, {"name", videos[1].url.toStdString()}},
                     .status = 404});
    QList<VideoFoldersCopyStatus> seen;
    connect(&f.bloc, &BlocBase::stateChanged, this, [&] {
      const auto s = f.bloc.state().copyStatus.status;
      // Stores a status only when it differs from the last one, so repeated updates within one
      // status do not lengthen the expected sequence.
      if (seen.isEmpty() || seen.last() != s) seen << s;
    });
    QTemporaryDir target;
    f.bloc.add(
        VideoFoldersVideosCopySubmitted{VideoFolderItem{u"Videos 1"_s}, videos, target.path()});
    QTRY_VERIFY_WITH_TIMEOUT(f.bloc.state().copyStatus.status == VideoFoldersCopyStatus::success,
                             20000);
    using S = VideoFoldersCopyStatus;
    // One failing file is reported but does not end the batch: copying resumes with the next file
    // and the batch still finishes with success.
    QCOMPARE(seen, (QList<S>{S::start, S::copying, S::failure, S::copying, S::success}));
    QCOMPARE(f.bloc.state().copyStatus.fileType, VideoFoldersFileType::video);
    // Index 1 is left out because its download was answered with 404.
    for (int i : {0, 2})
      QCOMPARE(fileBytes(target.path() + u'/' + videos[i].url),
               fileBytes(f.media.videosDir() + u"/Videos 1/"_s + videos[i].url));
  }
};

QTEST_GUILESS_MAIN(VideoFoldersBlocTest)
#include "video_folders_bloc_test.moc"

// What only the video browser's state machine does, against the simulator's file service on
// loopback: opening loads the videos, select all and clear act on the open folder, closing.
// What it shares with the album browser's is tested over both in
// tests/media/bloc/browser_blocs_test.cpp.
#include "media/bloc/video_folders_bloc.h"
#include "repository/scopelink_client.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
struct VideoFoldersBlocFixture {
  SimMedia media{MediaSetPlan{.albums = 1,
                              .picturesPerAlbum = 1,
                              .videoFolders = 2,
                              .videosPerFolder = 3,
                              .videoSize = 300 * 1024}};
  std::shared_ptr<ScopeLinkClient> client = std::make_shared<ScopeLinkClient>(media.rootUrl());
  VideoFoldersBloc bloc{*client};

  void loadFolders() {
    bloc.add(VideoFoldersSubscriptionRequested{});
    QTRY_VERIFY(bloc.state().status == VideoFoldersStatus::success);
  }
  void openFolder(const QString& name) {
    bloc.add(VideoFoldersOpenStatusChanged{{true, VideoFolderItem{name}}});
    QTRY_VERIFY(bloc.state().loadVideosInFolderStatus.status == VideoFoldersStatus::success);
  }
};
}  // namespace

class VideoFoldersBlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Opening loads the videos; select all picks the videos, not the folders; closing empties the
  // list but keeps the unit's status.
  void openCheckAllClose() {
    VideoFoldersBlocFixture f;
    f.loadFolders();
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
    QCOMPARE(f.bloc.state().checkedVideoFolders.size(), 1);

    f.bloc.add(VideoFoldersOpenStatusChanged{{false, std::nullopt}});
    QVERIFY(f.bloc.state().loadVideosInFolderStatus.videos.isEmpty());
    QCOMPARE(f.bloc.state().loadVideosInFolderStatus.status, VideoFoldersStatus::success);
  }
};

TELVANE_GUILESS_TEST_MAIN(VideoFoldersBlocTest)
#include "video_folders_bloc_test.moc"

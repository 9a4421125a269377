#pragma once

#include "media/bloc/video_folders_event.h"
#include "util/bloc.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <atomic>
#include <memory>

class CopyRun;
class ScopeLinkClient;

// The video browser's state machine. Listings and deletes wait for the telescope without
// holding back later events; every emit applies to the state current at that moment. Copies
// report only through VideoFoldersCopyStatusChanged events that the download callbacks add.
class VideoFoldersBloc final : public Bloc<VideoFoldersState, VideoFoldersEvent> {
  Q_OBJECT
 public:
  // The client must outlive the state machine.
  explicit VideoFoldersBloc(ScopeLinkClient& files, QObject* parent = nullptr);

 protected:
  void onEvent(const VideoFoldersEvent& event) override;

 private:
  QCoro::Task<> _loadFolders();
  void _loadCovers(const QList<VideoFolderItem>& folders);
  QCoro::Task<> _loadVideos(VideoFolderItem folder);
  QCoro::Task<> _deleteFolders(QList<VideoFolderItem> folders);
  QCoro::Task<> _deleteVideos(VideoFolderItem folder, QList<VideoItem> videos);
  void _deleteFailed(const QString& reason);
  void _copyVideos(const VideoFoldersVideosCopySubmitted& e);
  void _deleteCopied(const VideoFoldersDeleteCopiedSubmitted& e);
  void _planDeleteCopied(const VideoFoldersDeleteCopiedPlanRequested& e);
  auto _deleteCopiedEdit();

  ScopeLinkClient& _files;
  QPointer<CopyRun> _copy;  // the latest copy, which the cancel button stops
  // Set to stop the deletion of copied files running now (each has its own).
  std::shared_ptr<std::atomic<bool>> _stopDeleteCopied;
  quint64 _coversRun = 0;      // numbers the cover listings; only the latest run goes on
  quint64 _videosListing = 0;  // numbers the listings of the open one; only the latest is taken
};

#pragma once

#include "media/bloc/all_albums_event.h"
#include "util/bloc.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

#include <atomic>
#include <memory>

class CopyRun;
class ScopeLinkClient;

// The album browser's state machine. Listings and deletes wait for the telescope without
// holding back later events; every emit applies to the state current at that moment. Copies
// report only through AllAlbumsCopyStatusChanged events that the download callbacks add.
class AllAlbumsBloc final : public Bloc<AllAlbumsState, AllAlbumsEvent> {
  Q_OBJECT
 public:
  // The client must outlive the state machine.
  explicit AllAlbumsBloc(ScopeLinkClient& files, QObject* parent = nullptr);

 protected:
  void onEvent(const AllAlbumsEvent& event) override;

 private:
  QCoro::Task<> _loadAlbums();
  void _loadCovers(const QList<AlbumItem>& albums);
  QCoro::Task<> _loadImages(AlbumItem album);
  QCoro::Task<> _deleteAlbums(QList<AlbumItem> albums);
  QCoro::Task<> _deleteImages(AlbumItem album, QList<ImageItem> images);
  void _deleteFailed(const QString& reason);
  void _copyImages(const AllAlbumsCopyImagesSubmitted& e);
  void _deleteCopied(const AllAlbumsDeleteCopiedSubmitted& e);
  void _planDeleteCopied(const AllAlbumsDeleteCopiedPlanRequested& e);
  auto _deleteCopiedEdit();

  ScopeLinkClient& _files;
  QPointer<CopyRun> _copy;  // the latest copy, which the cancel button stops
  // Set to stop the deletion of copied files running now (each has its own).
  std::shared_ptr<std::atomic<bool>> _stopDeleteCopied;
  quint64 _coversRun = 0;      // numbers the cover listings; only the latest run goes on
  quint64 _imagesListing = 0;  // numbers the listings of the open one; only the latest is taken
};

/*
 * Passes copy and delete requests on to one shared client and hands its coroutine tasks back
 * unchanged. It adds no state, checks or error handling of its own.
 */
#pragma once

#include "repository/scopelink_client.h"

#include <memory>

// Copies and deletes of pictures and videos over the shared client.
class FileRepository {
 public:
  // `client` must not be null, as the copy and delete methods dereference it unchecked.
  explicit FileRepository(std::shared_ptr<ScopeLinkClient> client) : _client(std::move(client)) {}

  QCoro::Task<> copyFilesTo(QString folderPath, ScopeLinkClient::DoneCallback onDone,
                            ScopeLinkClient::ErrorCallback onError,
                            ScopeLinkClient::ProgressCallback onProgress, QStringList names,
                            qint64 totalBytes, FileKind kind,
                            std::optional<AlbumItem> album = std::nullopt,
                            std::optional<VideoFolderItem> folder = std::nullopt) {
    // The client takes the album first and the video folder last, unlike the parameters here. This
    // method is no coroutine itself, so no frame of its own holds `this` while the copy runs.
    return _client->copyFileTo(std::move(album), std::move(folderPath), std::move(onDone),
                               std::move(onError), std::move(onProgress), std::move(names),
                               totalBytes, kind, std::move(folder));
  }
  void cancelCopy() { _client->cancelDownload(); }

  QCoro::Task<QList<ImageItem>> deleteImages(AlbumItem album, QStringList names) {
    return _client->deleteImages(std::move(album), std::move(names));
  }
  QCoro::Task<QList<AlbumItem>> deleteAlbums(QStringList names) {
    return _client->deleteAlbums(std::move(names));
  }
  QCoro::Task<QList<VideoItem>> deleteVideos(VideoFolderItem folder, QStringList names) {
    return _client->deleteVideos(std::move(folder), std::move(names));
  }
  QCoro::Task<QList<VideoFolderItem>> deleteVideoFolders(QStringList names) {
    return _client->deleteVideoFolders(std::move(names));
  }
  QCoro::Task<int> deleteAllFiles() { return _client->deleteAllFiles(); }

  // The reference is to the member and ends with this object; copy the pointer to keep the client
  // longer.
  const std::shared_ptr<ScopeLinkClient>& client() const { return _client; }

 private:
  std::shared_ptr<ScopeLinkClient> _client;
};

/*
 * Gives picture code a narrow view of the shared client. Listings and deletes return the client's
 * own task, so sorting, failures and lifetime checks are those of ScopeLinkClient. No listing is
 * kept here; a caller gets fresh data by asking again.
 */
#pragma once

#include "repository/scopelink_client.h"

#include <memory>

// Pictures: listings, deletes and copies of an album, over the shared client.
class ImageRepository {
 public:
  // `client` must not be null, because the calls below dereference it without a test.
  explicit ImageRepository(std::shared_ptr<ScopeLinkClient> client) : _client(std::move(client)) {}

  QCoro::Task<QList<AlbumItem>> getAllAlbums() { return _client->getAllAlbums(); }
  QCoro::Task<QList<ImageItem>> getImagesInAlbum(AlbumItem album) {
    return _client->getImagesInAlbum(std::move(album));
  }
  QCoro::Task<QList<ImageItem>> deleteImages(AlbumItem album, const QList<ImageItem>& pictures);
  QCoro::Task<> copyImagesTo(AlbumItem album, QString folderPath, const QList<ImageItem>& pictures,
                             ScopeLinkClient::DoneCallback onDone,
                             ScopeLinkClient::ErrorCallback onError,
                             ScopeLinkClient::ProgressCallback onProgress, qint64 totalBytes);
  void cancelCopy() { _client->cancelDownload(); }

  const std::shared_ptr<ScopeLinkClient>& client() const { return _client; }

 private:
  std::shared_ptr<ScopeLinkClient> _client;
};

/*
 * Forwards video listings to the shared client and returns its tasks unchanged, so sorting and
 * failures are the client's.
 */
#pragma once

#include "repository/scopelink_client.h"

#include <memory>

// Video listings over the shared client.
class VideoRepository {
 public:
  // `client` must not be null, because both listings dereference it without a test.
  explicit VideoRepository(std::shared_ptr<ScopeLinkClient> client) : _client(std::move(client)) {}

  QCoro::Task<QList<VideoFolderItem>> getAllVideoFolders() { return _client->getAllVideoFolders(); }
  QCoro::Task<QList<VideoItem>> getVideosInFolder(QString folderName) {
    return _client->getVideosInFolder(std::move(folderName));
  }

  const std::shared_ptr<ScopeLinkClient>& client() const { return _client; }

 private:
  std::shared_ptr<ScopeLinkClient> _client;
};

/*
 * Forwards version queries, upgrade downloads and their cancelling to one ScopeLinkClient and
 * keeps no other state. The client is shared, so other holders of the pointer act on the same
 * object. It must not be null, because the forwarding methods dereference it directly.
 */
#pragma once

#include "repository/scopelink_client.h"

#include <memory>

// The update server over a client of its own (the upgrade page) or the shared one.
class CommonRepository {
 public:
  explicit CommonRepository(std::shared_ptr<ScopeLinkClient> client) : _client(std::move(client)) {}

  // Not a coroutine itself: it hands back the client's task, so result and errors reach the caller
  // from there.
  QCoro::Task<VersionInfo> getLatestVersion(QString name) {
    return _client->getLatestVersion(std::move(name));
  }
  QCoro::Task<> downloadUpgradeFiles(std::optional<QString> cameraName,
                                     std::optional<MAINVER> cameraPackage,
                                     std::optional<MAINVER> motorPackage,
                                     std::optional<QString> motorName,
                                     ScopeLinkClient::ErrorCallback onError,
                                     ScopeLinkClient::UpgradeProgressCallback onProgress,
                                     std::function<void()> onDone) {
    return _client->downloadUpgradeFiles(
        std::move(cameraName), std::move(cameraPackage), std::move(motorPackage),
        std::move(motorName), std::move(onError), std::move(onProgress), std::move(onDone));
  }
  void cancelDownload() { _client->cancelDownload(); }

  const std::shared_ptr<ScopeLinkClient>& client() const { return _client; }

 private:
  std::shared_ptr<ScopeLinkClient> _client;
};

#pragma once

#include "model/status_info.h"
#include "model/version_info.h"

#include <QList>
#include <QString>

#include <optional>

enum class LoadCachedDevicesStatus { initial, loading, success };
enum class GetLatestVersionStatus { initial, loading, success, failure };
enum class DownloadUpgradeFilesStatus { initial, start, downloading, success, failure };

// The upgrade page's state. Fields change only through the machine's `update`, which keeps
// every field it does not set (so `versionInfo` is never cleared once set).
struct UpgradeState {
  LoadCachedDevicesStatus loadCachedDevicesStatus = LoadCachedDevicesStatus::initial;
  GetLatestVersionStatus getLatestVersionStatus = GetLatestVersionStatus::initial;
  DownloadUpgradeFilesStatus downloadUpgradeFilesStatus = DownloadUpgradeFilesStatus::initial;
  QList<StatusInfo> cachedDevices;
  std::optional<VersionInfo> versionInfo;
  QString message;
  qint64 current = 0;  // bytes downloaded
  qint64 total = 0;    // bytes to download

  bool operator==(const UpgradeState&) const = default;
};

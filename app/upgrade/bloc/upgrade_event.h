/*
 * Defines the events the upgrade bloc accepts, joined in one variant so that a visitor has to
 * handle each type. Some come from the page, while DownloadStatusChanged carries the download's
 * own reports back in.
 */
#pragma once

#include "upgrade/bloc/upgrade_state.h"

#include <optional>
#include <variant>

struct LoadCachedDevicesRequested {
  bool operator==(const LoadCachedDevicesRequested&) const = default;
};
// Asks the update server for the newest camera and motor packages of one telescope.
struct GetLatestVersionRequested {
  // A part without a name is not asked about.
  std::optional<QString> cameraName;
  std::optional<QString> motorName;
  std::optional<QString> cameraFirmwareVersion;  // installed
  std::optional<QString> motorFirmwareVersion;   // installed
  bool operator==(const GetLatestVersionRequested&) const = default;
};
// A part that needs no update has neither name nor package here.
struct DownloadUpgradeFiles {
  std::optional<QString> cameraName;
  std::optional<QString> motorName;
  std::optional<MAINVER> cameraPackage;
  std::optional<MAINVER> motorPackage;
  bool operator==(const DownloadUpgradeFiles&) const = default;
};
// Replaces the download fields of the state as a whole; the message is filled only on failure.
struct DownloadStatusChanged {
  DownloadUpgradeFilesStatus status = DownloadUpgradeFilesStatus::initial;
  qint64 current = 0;
  qint64 total = 0;
  QString message;
  bool operator==(const DownloadStatusChanged&) const = default;
};
struct CancelDownloadSubmitted {
  bool operator==(const CancelDownloadSubmitted&) const = default;
};

using UpgradeEvent =
    std::variant<LoadCachedDevicesRequested, GetLatestVersionRequested, DownloadUpgradeFiles,
                 DownloadStatusChanged, CancelDownloadSubmitted>;

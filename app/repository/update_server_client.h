#pragma once

#include "model/version_info.h"
#include "repository/cancel_token.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class TransferHandles;

// The update server: the version file of a firmware part and the download of its packages.
// Requests carry the two common headers and follow redirects; packages stream to disk through
// the system's proxy settings.
//
// Failures: a pending result fails with BusinessError (HTTP status other than 200, with the
// reason phrase or the standard phrase of the status), HttpTransportError (no answer, or a reply
// that stalled) or the JSON parser's exception. Downloads report through callbacks instead.
//
// Lifetime: as the file-service client's: destroying it aborts its requests and cancels its
// download; coroutines still running then end without calling their callbacks.
class UpdateServerClient : public QObject {
  Q_OBJECT
 public:
  using ErrorCallback = std::function<void(const QString& message)>;
  using UpgradeProgressCallback = std::function<void(qint64 received, qint64 total)>;

  static inline const QString kDownloadCanceled = QStringLiteral("Download canceled by the user.");
  static inline const QString kFileDownloadFailed = QStringLiteral("File download failed!");
  static inline const QString kDownloadIncomplete =
      QStringLiteral("The download file is incomplete, please download again!");

  // The preferences key of the update server's base address, and the address used when the
  // preference is empty.
  static inline const QString kUpdateServerKey = QStringLiteral("updateServerBaseUrl");
  static inline const QString kDefaultUpdateServer =
      QStringLiteral("https://update.telvane.example");

  explicit UpdateServerClient(QObject* parent = nullptr);
  ~UpdateServerClient() override;

  // The version file "/ver_" + name of the update server.
  QCoro::Task<VersionInfo> getLatestVersion(QString name);
  // Downloads the camera then the motor package into upgradeFolder()/<name>/, verifies their
  // MD5 and records them in "upgradeInfoList"; ends with exactly one onDone or onError call.
  QCoro::Task<> downloadUpgradeFiles(std::optional<QString> cameraName,
                                     std::optional<MAINVER> cameraPackage,
                                     std::optional<MAINVER> motorPackage,
                                     std::optional<QString> motorName, ErrorCallback onError,
                                     UpgradeProgressCallback onProgress,
                                     std::function<void()> onDone);
  // Cancels the package download in progress, if any.
  void cancelDownload();

  // The update server's base address: the endpoint override, else the preference, else the
  // default; never with a trailing slash.
  static QString updateServerBase();
  // Where firmware packages are stored: the user's own package folder (PackageFolder).
  static QString upgradeFolder();

 private:
  std::shared_ptr<QNetworkAccessManager> _nam;  // the version file
  std::shared_ptr<TransferHandles> _transfers;  // packages
  std::shared_ptr<CancelToken> _currentCancelToken;
};

#pragma once

#include "model/album_item.h"
#include "model/image_item.h"
#include "model/version_info.h"
#include "model/video_folder_item.h"
#include "model/video_item.h"
#include "repository/cancel_token.h"
#include "repository/file_download.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Which file URL form a copy uses.
enum class FileKind { image, video };

// The application's only access to the telescope's HTTP file service ("http://" + address +
// "/fm.cgi", every command a GET query) and to the update server. Listings and deletes send the
// two common headers; downloads send none, stream to disk and share the one current cancel
// token.
//
// Failures: a pending result fails with BusinessError (HTTP status other than 200, with the
// reason phrase or, when the reply has none, the standard phrase of the status; envelope not
// successful; the fixed texts of the operations), HttpTransportError (no answer), or the JSON
// parser's exception. Downloads report through callbacks instead. Requests to the telescope
// never follow a redirect: it is an answer like any status other than 200.
//
// Lifetime: every coroutine checks a QPointer guard after each suspension and never touches the
// object once it is gone. Destroying the client aborts its requests in flight (their pending
// results fail with HttpTransportError "Operation canceled") and cancels its transfer in
// progress; batches still running then end without calling their callbacks (their owner is
// gone).
class ScopeLinkClient : public QObject {
  Q_OBJECT
 public:
  using DoneCallback = std::function<void(const QString& message)>;
  using ErrorCallback = std::function<void(const QString& message)>;
  using ProgressCallback =
      std::function<void(const QString& fileName, qint64 bytesDone, qint64 totalBytes)>;
  using UpgradeProgressCallback = std::function<void(qint64 received, qint64 total)>;

  static inline const QString kCopyCompleted = QStringLiteral("Copy completed!");
  static inline const QString kCopyCanceled = QStringLiteral("Copy canceled by the user.");
  static inline const QString kDownloadCanceled = QStringLiteral("Download canceled by the user.");
  static inline const QString kFirmwareTooOld = QStringLiteral(
      "Your device firmware is not the latest version! It does not support browsing files "
      "above 2G! Please upgrade the firmware version!");
  static inline const QString kClearInProgress = QStringLiteral(
      "The clearing operation is in progress and cannot be cleared again. Please wait!");
  static inline const QString kClearFailed = QStringLiteral("Failed to clear data!");
  static inline const QString kUnknownError = QStringLiteral("Unknown error");
  static inline const QString kFileDownloadFailed = QStringLiteral("File download failed!");
  static inline const QString kDownloadIncomplete =
      QStringLiteral("The download file is incomplete, please download again!");

  // The preferences key of the update server's base address, and the address used when the
  // preference is empty.
  static inline const QString kUpdateServerKey = QStringLiteral("updateServerBaseUrl");
  static inline const QString kDefaultUpdateServer =
      QStringLiteral("https://update.telvane.example");

  explicit ScopeLinkClient(QString rootURL, QObject* parent = nullptr);
  ~ScopeLinkClient() override;

  const QString& rootURL() const { return _rootURL; }

  // Listings (sorted by UTF-16 code units: albums and folders by name, pictures by url, videos
  // by mtime).
  QCoro::Task<QList<AlbumItem>> getAllAlbums();
  QCoro::Task<QList<ImageItem>> getImagesInAlbum(AlbumItem album);
  QCoro::Task<QList<VideoFolderItem>> getAllVideoFolders();
  QCoro::Task<QList<VideoItem>> getVideosInFolder(QString folderName);

  // Batch deletes: one request per name in order (replies are not examined), then the fresh
  // listing. Only a transport failure stops a batch.
  QCoro::Task<QList<ImageItem>> deleteImages(AlbumItem album, QStringList names);
  QCoro::Task<QList<AlbumItem>> deleteAlbums(QStringList names);
  QCoro::Task<QList<VideoItem>> deleteVideos(VideoFolderItem folder, QStringList names);
  QCoro::Task<QList<VideoFolderItem>> deleteVideoFolders(QStringList names);
  // Asks the telescope to clear all stored files; completes with 0.
  QCoro::Task<int> deleteAllFiles();

  // Downloads `names` of one album (kind image) or video folder (kind video) into `folderPath`,
  // one after the other; every ".jpeg" picture also brings its ".raw" companion. Callback order:
  // one initial progress, per file its progress calls and at most one error, then exactly one
  // done ("Copy completed!" or "Copy canceled by the user."). A name is saved under its last
  // path component; a name with no usable last component is reported as a failed file and not
  // fetched.
  QCoro::Task<> copyFileTo(std::optional<AlbumItem> album, QString folderPath, DoneCallback onDone,
                           ErrorCallback onError, ProgressCallback onProgress, QStringList names,
                           qint64 totalBytes, FileKind kind,
                           std::optional<VideoFolderItem> folder = std::nullopt);
  // Cancels the client's current transfer, if any.
  void cancelDownload();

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

  // The update server's base address: the endpoint override, else the preference, else the
  // default; never with a trailing slash.
  static QString updateServerBase();
  // Where firmware packages are stored: the user's own package folder (PackageFolder).
  static QString upgradeFolder();

  // The file URL of a picture or a video (also used for previews).
  static QUrl imageFileUrl(const QString& rootURL, const QString& album, const QString& name);
  static QUrl videoFileUrl(const QString& rootURL, const QString& folder, const QString& name);

  // The local name a listed name is saved under: its last path component (after the last "/"
  // or "\"), or none when that is not a single path component (below).
  static std::optional<QString> localFileName(const QString& name);
  // True when `name` can be used as exactly one file or folder name inside a chosen folder on
  // every platform the application runs on: not empty, not "." or "..", no "/", "\", ":" or
  // NUL, not ending in a dot or a blank, and not a Windows device name (CON, PRN, AUX, NUL,
  // COM0-9, LPT0-9, CONIN$, CONOUT$, with or without an extension, in any case). The rules hold
  // on every platform so that a name refused on Windows is refused everywhere.
  static bool isSinglePathComponent(const QString& name);

 private:
  static QList<QPair<QByteArray, QByteArray>> _commonHeaders();
  QUrl requestUrl(const QByteArray& query) const;

  // One request of the common procedure: the decoded body of a 200 reply, else a failure.
  QCoro::Task<QString> okReplyText(QByteArray query);
  // One listing request: the body of a 200 reply is decoded by `decode` on a worker thread.
  template <class Item>
  QCoro::Task<QList<Item>> listing(QByteArray query, QList<Item> (*decode)(const QString& text));
  // Sends one delete request per query, in order, then lists afresh with `relist`.
  template <class Item>
  QCoro::Task<QList<Item>> deleteThenList(QList<QByteArray> queries,
                                          std::function<QCoro::Task<QList<Item>>()> relist);

  // Runs one download with a new current cancel token; the finished download is returned
  // uncommitted (the caller commits or drops it).
  QCoro::Task<std::shared_ptr<FileDownload>> transfer(QUrl url, QString targetPath,
                                                      FileDownload::Progress onChunk,
                                                      FileDownload::Route route);

  QString _rootURL;
  std::shared_ptr<QNetworkAccessManager> _nam;  // listings, deletes, the version file
  std::shared_ptr<TransferHandles> _transfers;  // downloads
  std::shared_ptr<CancelToken> _currentCancelToken;
};

#pragma once

#include "model/album_item.h"
#include "model/image_item.h"
#include "model/video_folder_item.h"
#include "model/video_item.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// The application's access to the telescope's HTTP file service ("http://" + address +
// "/fm.cgi", every command a GET query): listings and deletes of pictures and videos, and the
// addresses of their files. Listings and deletes send the two common headers. The files
// themselves are copied by the transfer engine (transfer/transfer_engine.h) from the addresses
// imageFileUrl and videoFileUrl give. (The update server has a client of its own,
// UpdateServerClient.)
//
// Failures: a pending result fails with BusinessError (HTTP status other than 200, with the
// reason phrase or, when the reply has none, the standard phrase of the status; envelope not
// successful; the fixed texts of the operations), HttpTransportError (no answer; a reply that
// sent nothing for Timings::replyStallLimit; a body over 64 MiB), or the JSON parser's
// exception (also for a value nested more than 64 levels deep). Requests to the telescope never
// follow a redirect: it is an answer like any status other than 200.
//
// Lifetime: every coroutine checks a QPointer guard after each suspension and never touches the
// object once it is gone. Destroying the client aborts its requests in flight (their pending
// results fail with HttpTransportError "Operation canceled"); batches still running then send
// nothing more.
class ScopeLinkClient : public QObject {
  Q_OBJECT
 public:
  static inline const QString kCopyCompleted = QStringLiteral("Copy completed!");
  static inline const QString kCopyCanceled = QStringLiteral("Copy canceled by the user.");
  static inline const QString kFirmwareTooOld = QStringLiteral(
      "Your device firmware is not the latest version! It does not support browsing files "
      "above 2G! Please upgrade the firmware version!");
  static inline const QString kClearInProgress = QStringLiteral(
      "The clearing operation is in progress and cannot be cleared again. Please wait!");
  static inline const QString kClearFailed = QStringLiteral("Failed to clear data!");
  static inline const QString kUnknownError = QStringLiteral("Unknown error");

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
  // One delete request without a listing after it (free space deletes one file at a time and
  // lists once at the end). Fails on a transport failure.
  QCoro::Task<> deleteImage(AlbumItem album, QString name);
  QCoro::Task<> deleteVideo(VideoFolderItem folder, QString name);
  // Whether the telescope has the picture file `name` of `album` (its first byte is asked
  // for): false only on "not found"; another answer or none fails.
  QCoro::Task<bool> imageFileExists(AlbumItem album, QString name);
  // Every request above refuses, before anything is sent, an album, folder or file name that is
  // not file_names::isTelescopeName (a BusinessError).

  // Asks the telescope to clear all stored files; completes with 0.
  QCoro::Task<int> deleteAllFiles();

  // The file URL of a picture or a video (also used for previews).
  static QUrl imageFileUrl(const QString& rootURL, const QString& album, const QString& name);
  static QUrl videoFileUrl(const QString& rootURL, const QString& folder, const QString& name);

 private:
  QUrl requestUrl(const QByteArray& query) const;

  // One request of the common procedure: the decoded body of a 200 reply, else a failure.
  QCoro::Task<QString> okReplyText(QByteArray query);
  // One listing request: the body of a 200 reply is decoded by `decode` on a worker thread.
  template <class Item>
  QCoro::Task<QList<Item>> listing(QByteArray query, QList<Item> (*decode)(const QString& text));
  QCoro::Task<> deleteOne(QByteArray query);
  QCoro::Task<bool> fileExists(QUrl url, QList<QPair<QByteArray, QByteArray>> headers);
  // Sends one delete request per query, in order, then lists afresh with `relist`.
  template <class Item>
  QCoro::Task<QList<Item>> deleteThenList(QList<QByteArray> queries,
                                          std::function<QCoro::Task<QList<Item>>()> relist);

  QString _rootURL;
  std::shared_ptr<QNetworkAccessManager> _nam;
};

/*
 * Turns picture items into the plain names that the client's requests carry, then hands over to
 * the shared client. Nothing is awaited here: the client's task goes straight back to the caller,
 * so a failure surfaces where that task is awaited.
 */
#include "repository/image_repository.h"

namespace {
// Keeps the order and any duplicates of the selection, so a picture listed twice gives two delete
// requests.
QStringList urlsOf(const QList<ImageItem>& pictures) {
  QStringList names;
  for (const auto& p : pictures) names << p.url;
  return names;
}
}  // namespace

QCoro::Task<QList<ImageItem>> ImageRepository::deleteImages(AlbumItem album,
                                                            const QList<ImageItem>& pictures) {
  return _client->deleteImages(std::move(album), urlsOf(pictures));
}

QCoro::Task<> ImageRepository::copyImagesTo(AlbumItem album, QString folderPath,
                                            const QList<ImageItem>& pictures,
                                            ScopeLinkClient::DoneCallback onDone,
                                            ScopeLinkClient::ErrorCallback onError,
                                            ScopeLinkClient::ProgressCallback onProgress,
                                            qint64 totalBytes) {
  return _client->copyFileTo(std::move(album), std::move(folderPath), std::move(onDone),
                             std::move(onError), std::move(onProgress), urlsOf(pictures),
                             totalBytes, FileKind::image);
}

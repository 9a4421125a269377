/*
 * Asks the telescope for its albums and video folders, then for the content of each, and turns the
 * entries into transfer jobs with a source URL and a local target path. planMirror drives this one
 * listing at a time, while the item builders check names and fill in the jobs. Nothing is
 * downloaded or created on disk here. A failed listing or a refused name is noted in the plan and
 * the remaining entries are still planned.
 */
#include "transfer/media_mirror.h"

#include "repository/business_error.h"
#include "repository/file_names.h"
#include "repository/scopelink_client.h"

#include <QDir>

#include <exception>

namespace media_mirror {

namespace {
QString joined(const QString& folder, const QString& name) {
  return QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/') + name;
}
}  // namespace

QString companionOf(const QString& name) {
  QString companion = name;
  // Only the first ".jpeg" is replaced, by position: in "m31.jpeg" it starts at 3, and those 5
  // characters become ".raw", giving "m31.raw". The name must contain ".jpeg"; pictureItems checks
  // that before calling.
  return companion.replace(companion.indexOf(QStringLiteral(".jpeg")), 5, QStringLiteral(".raw"));
}

QList<TransferItem> pictureItems(const QString& rootUrl, const QString& album,
                                 const ImageItem& picture, const QString& folder,
                                 QStringList* refused) {
  QList<TransferItem> items;
  QStringList names{picture.url};
  if (picture.url.contains(QStringLiteral(".jpeg"))) names << companionOf(picture.url);
  // Index 0 is the picture and index 1, if present, its companion. The size, the companion flag
  // and the early exit below depend on this order.
  for (qsizetype i = 0; i < names.size(); ++i) {
    // The guard every copy path shares: a name the telescope may be asked for (no path) that
    // is one file name in the folder on every platform.
    const std::optional<QString> local = file_names::isTelescopeName(names.at(i))
                                             ? file_names::localFileName(names.at(i))
                                             : std::nullopt;
    if (!local) {
      if (refused) *refused << album + QLatin1Char('/') + names.at(i);
      if (i == 0) break;  // no picture, no companion
      continue;
    }
    // The listing gives a size for the picture only, so the companion carries -1 for unknown,
    // which the engine adds to its byte total as 0. The companion also takes the picture's
    // modification time, and both jobs keep the picture's size. The URL and name use the
    // telescope's spelling, while the target uses the checked local name.
    items << TransferItem{.url = ScopeLinkClient::imageFileUrl(rootUrl, album, names.at(i)),
                          .targetPath = joined(folder, *local),
                          .kind = TransferSourceKind::album,
                          .source = album,
                          .name = names.at(i),
                          .size = i == 0 ? picture.size : -1,
                          .mtime = picture.mtime,
                          .companion = i > 0,
                          .pictureSize = picture.size};
  }
  return items;
}

QList<TransferItem> videoItems(const QString& rootUrl, const QString& videoFolder,
                               const VideoItem& video, const QString& folder,
                               QStringList* refused) {
  const std::optional<QString> local =
      file_names::isTelescopeName(video.url) ? file_names::localFileName(video.url) : std::nullopt;
  // A refused video yields an empty list, so the caller can append the result without a check.
  if (!local) {
    if (refused) *refused << videoFolder + QLatin1Char('/') + video.url;
    return {};
  }
  return {TransferItem{.url = ScopeLinkClient::videoFileUrl(rootUrl, videoFolder, video.url),
                       .targetPath = joined(folder, *local),
                       .kind = TransferSourceKind::videoFolder,
                       .source = videoFolder,
                       .name = video.url,
                       .size = video.size,
                       .mtime = video.mtime,
                       .companion = false}};
}

// The album name is appended unchecked: callers must first make sure that it is a single path
// component, as planMirror does.
QString picturesFolder(const QString& dir, const QString& album) {
  return QDir(dir).absolutePath() + QStringLiteral("/TELVANE/Pictures/") + album;
}

QString videosFolder(const QString& dir, const QString& folder) {
  return QDir(dir).absolutePath() + QStringLiteral("/TELVANE/Videos/") + folder;
}

namespace {
QString reason(const std::exception& e) {
  return convertHttpError(e);
}
}  // namespace

// The parameters are taken by value because the coroutine outlives the call: references could
// dangle after the first co_await, and the shared pointer keeps the client alive until the plan is
// complete.
QCoro::Task<MirrorPlan> planMirror(std::shared_ptr<ScopeLinkClient> client, QString dir,
                                   bool pictures, bool videos) {
  MirrorPlan plan;
  const QString root = client->rootURL();
  if (pictures) {
    QList<AlbumItem> albums;
    try {
      auto listing = client->getAllAlbums();
      albums = co_await listing;
    } catch (const std::exception& e) {
      plan.failedListings << QStringLiteral("albums: ") + reason(e);
    }
    // After a failed album listing this list is empty, so the loop does nothing and the videos
    // still get their turn.
    for (const AlbumItem& album : albums) {
      // The name becomes a folder below the export directory, so one with a separator could lead
      // elsewhere. It is checked before the album's listing is requested, which saves that
      // request.
      if (!file_names::isSinglePathComponent(album.name)) {
        plan.refused << album.name;
        continue;
      }
      QList<ImageItem> list;
      try {
        auto listing = client->getImagesInAlbum(album);
        list = co_await listing;
      } catch (const std::exception& e) {
        plan.failedListings << album.name + QStringLiteral(": ") + reason(e);
        continue;
      }
      // Albums count when their listing holds at least one picture, even if every name in it is
      // then refused.
      if (!list.isEmpty()) ++plan.albums;
      const QString folder = picturesFolder(dir, album.name);
      for (const ImageItem& picture : list)
        plan.items << pictureItems(root, album.name, picture, folder, &plan.refused);
    }
  }
  if (videos) {
    QList<VideoFolderItem> folders;
    try {
      auto listing = client->getAllVideoFolders();
      folders = co_await listing;
    } catch (const std::exception& e) {
      plan.failedListings << QStringLiteral("video folders: ") + reason(e);
    }
    for (const VideoFolderItem& videoFolder : folders) {
      if (!file_names::isSinglePathComponent(videoFolder.name)) {
        plan.refused << videoFolder.name;
        continue;
      }
      QList<VideoItem> list;
      // Each folder has its own try block, so one failure costs only that folder's videos.
      try {
        auto listing = client->getVideosInFolder(videoFolder.name);
        list = co_await listing;
      } catch (const std::exception& e) {
        plan.failedListings << videoFolder.name + QStringLiteral(": ") + reason(e);
        continue;
      }
      if (!list.isEmpty()) ++plan.folders;
      const QString folder = videosFolder(dir, videoFolder.name);
      for (const VideoItem& video : list)
        plan.items << videoItems(root, videoFolder.name, video, folder, &plan.refused);
    }
  }
  co_return plan;
}

}  // namespace media_mirror

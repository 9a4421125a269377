#include "telescope_home/model/export_all_data.h"

#include "repository/business_error.h"
#include "repository/file_names.h"

#include <QPointer>

ExportAllData::ExportAllData(std::shared_ptr<ScopeLinkClient> files, QObject* parent)
    : QObject(parent), _files(std::move(files)) {}

void ExportAllData::cancel() {
  _exportCancelled = true;
  _files->cancelDownload();
}

void ExportAllData::report(ExportAllDataStatus status, std::optional<QString> message,
                           qint64 current, qint64 total, QString fileName) {
  if (onUpdate)
    onUpdate(ExportAllDataUpdate{status, std::move(message), current, total, std::move(fileName)});
}

void ExportAllData::end(ExportAllDataSummary* summary, ExportAllDataStatus status,
                        const QString& message) {
  summary->endStatus = status;
  summary->endMessage = message;
  summary->cancelled = message == ScopeLinkClient::kCopyCanceled;
  report(status, message);
}

ExportAllData::CopyCallbacks ExportAllData::callbacksFor(const QString& name,
                                                         ExportAllDataSummary* summary) {
  // The summary lives in the run's frame, which waits for the copy; the callbacks do nothing
  // once this object is gone.
  QPointer<ExportAllData> self(this);
  return CopyCallbacks{
      .onDone = [](const QString&) {},  // the chain goes on when the copy completes
      .onError =
          [self, summary](const QString& text) {
            if (!self) return;
            ++summary->failedFiles;
            self->report(ExportAllDataStatus::failure, text);
          },
      .onProgress =
          [self, name](const QString& file, qint64 done, qint64 total) {
            if (self)
              self->report(ExportAllDataStatus::exporting, std::nullopt, done, total,
                           name + QLatin1Char('/') + file);
          },
  };
}

namespace {
template <class Item>
qint64 sizeOf(const QList<Item>& items) {
  qint64 total = 0;
  for (const auto& i : items) total += i.size;
  return total;
}

template <class Item>
QStringList urlsOf(const QList<Item>& items) {
  QStringList names;
  for (const auto& i : items) names << i.url;
  return names;
}

}  // namespace

QCoro::Task<bool> ExportAllData::exportOne(Kind kind, QString directory, QString name,
                                           QStringList files, qint64 total,
                                           ExportAllDataSummary* summary) {
  QPointer<ExportAllData> guard(this);
  if (!file_names::isSinglePathComponent(name)) {
    summary->failedFiles += static_cast<int>(files.size());
    report(ExportAllDataStatus::failure,
           QStringLiteral("\"%1\" was not exported: its name cannot be used as a folder name.")
               .arg(name));
    co_return true;
  }
  const QString target =
      directory + QStringLiteral("/TELVANE/") +
      (kind == Kind::pictures ? QStringLiteral("Pictures/") : QStringLiteral("Videos/")) + name;
  const CopyCallbacks c = callbacksFor(name, summary);
  auto copy = _files->copyFileTo(CopyRequest{
      .kind = kind == Kind::pictures ? FileKind::image : FileKind::video,
      .dir = name,
      .names = files,
      .totalBytes = total,
      .folderPath = target,
      .onDone = c.onDone,
      .onError = c.onError,
      .onProgress = c.onProgress,
  });
  co_await copy;
  co_return static_cast<bool>(guard);
}

QCoro::Task<ExportAllDataSummary> ExportAllData::run(QString directory) {
  QPointer<ExportAllData> guard(this);
  _exportCancelled = false;
  ExportAllDataSummary summary;

  // Pictures, album by album. A failed listing skips what it would have listed.
  QList<AlbumItem> albums;
  try {
    auto listing = _files->getAllAlbums();
    albums = co_await listing;
  } catch (const std::exception&) {
    ++summary.skippedListings;
  }
  if (!guard) co_return summary;
  for (const AlbumItem& album : albums) {
    QList<ImageItem> pictures;
    bool listed = true;
    try {
      auto listing = _files->getImagesInAlbum(album);
      pictures = co_await listing;
    } catch (const std::exception&) {
      listed = false;
    }
    if (!guard) co_return summary;
    if (!listed) ++summary.skippedListings;
    if (pictures.isEmpty()) continue;
    if (_exportCancelled) {
      end(&summary, ExportAllDataStatus::success, ScopeLinkClient::kCopyCanceled);
      co_return summary;
    }
    ++summary.albums;
    auto copy = exportOne(Kind::pictures, directory, album.name, urlsOf(pictures), sizeOf(pictures),
                          &summary);
    const bool alive = co_await copy;
    if (!alive) co_return summary;
  }

  // Videos, folder by folder. A failed folder list ends the run.
  QList<VideoFolderItem> folders;
  try {
    auto listing = _files->getAllVideoFolders();
    folders = co_await listing;
  } catch (const std::exception& e) {
    if (guard) end(&summary, ExportAllDataStatus::failure, convertHttpError(e));
    co_return summary;
  }
  if (!guard) co_return summary;
  for (const VideoFolderItem& folder : folders) {
    QList<VideoItem> videos;
    bool listed = true;
    try {
      auto listing = _files->getVideosInFolder(folder.name);
      videos = co_await listing;
    } catch (const std::exception&) {
      listed = false;
    }
    if (!guard) co_return summary;
    if (!listed) ++summary.skippedListings;
    if (videos.isEmpty()) continue;
    if (_exportCancelled) {
      end(&summary, ExportAllDataStatus::success, ScopeLinkClient::kCopyCanceled);
      co_return summary;
    }
    ++summary.folders;
    auto copy =
        exportOne(Kind::videos, directory, folder.name, urlsOf(videos), sizeOf(videos), &summary);
    const bool alive = co_await copy;
    if (!alive) co_return summary;
  }
  end(&summary, ExportAllDataStatus::success, kExportSuccess);
  co_return summary;
}

/*
 * Copies the telescope's albums and then its video folders to this PC, one batch at a time. run()
 * lists a group, exportOne() turns its files into transfer items and startOne() hands them to a
 * CopyRun, whose callbacks add the results to run()'s summary. Progress, failures and the end go
 * out through onUpdate. The object can be deleted during a wait, so a guard is tested afterwards,
 * and the run then returns what it has without a report.
 */
#include "telescope_home/model/export_all_data.h"

#include "repository/business_error.h"
#include "repository/file_names.h"
#include "transfer/media_mirror.h"

#include <QPointer>

ExportAllData::ExportAllData(std::shared_ptr<ScopeLinkClient> files, QObject* parent)
    : QObject(parent), _files(std::move(files)) {}

// Both parts are needed: the flag keeps run() from starting the next batch, and the call on _copy
// stops the batch under way. During a listing there may be no batch, and the flag alone does the
// work.
void ExportAllData::cancel() {
  _exportCancelled = true;
  if (_copy) _copy->cancel();
}

void ExportAllData::report(ExportAllDataStatus status, std::optional<QString> message,
                           qint64 current, qint64 total, QString fileName) {
  if (onUpdate)
    onUpdate(ExportAllDataUpdate{status, std::move(message), current, total, std::move(fileName)});
}

// Whether the run counts as cancelled is read from the message, so a cancelled run must pass
// exactly kCopyCanceled. This update carries the collected failures, which the ones from report()
// leave out.
void ExportAllData::end(ExportAllDataSummary* summary, ExportAllDataStatus status,
                        const QString& message) {
  summary->endStatus = status;
  summary->endMessage = message;
  summary->cancelled = message == ScopeLinkClient::kCopyCanceled;
  if (onUpdate)
    onUpdate(
        ExportAllDataUpdate{status, message, 0, 0, QString(), summary->failures, summary->totals});
}

void ExportAllData::endDone(ExportAllDataSummary* summary) {
  // Failed files do not change the status: with 10 copied and 2 failed the run still ends in
  // success, but its text gives the counts instead of kExportSuccess.
  if (summary->failedFiles == 0) {
    end(summary, ExportAllDataStatus::success, kExportSuccess);
    return;
  }
  TransferSummary counts;
  counts.copied = summary->copied;
  counts.alreadyThere = summary->alreadyThere;
  counts.failed = summary->failedFiles;
  end(summary, ExportAllDataStatus::success, counts.countsText());
}

QPointer<CopyRun> ExportAllData::startOne(QList<TransferItem> items, QStringList refused,
                                          ExportAllDataSummary* summary) {
  // The summary lives in the run's frame, which waits for the batch; the batch belongs to this
  // object, so the callbacks never outlive it.
  return CopyRun::start(
      std::move(items), std::move(refused), kExportSuccess,
      CopyRun::Callbacks{
          .onProgress =
              [this](const TransferItem& file, qint64 done, qint64 total) {
                report(ExportAllDataStatus::exporting, std::nullopt, done, total,
                       file.source + QLatin1Char('/') + file.name);
              },
          .onFailure = [this](const QString& text) { report(ExportAllDataStatus::failure, text); },
          .onEnd =
              [summary](const CopyEnding& ending) {
                // Added up, not assigned, because every batch of the run ends here: two albums
                // with 5 and 3 copied files give 8.
                summary->copied += ending.copied;
                summary->alreadyThere += ending.alreadyThere;
                summary->failedFiles += int(ending.failures.size());
                summary->failures += ending.failures;
                summary->totals += ending.totals;
              },
      },
      this);
}

namespace {
// The batch of one album's pictures (with their companions) or one folder's videos.
QList<TransferItem> itemsOf(const QString& root, const QString& album,
                            const QList<ImageItem>& pictures, const QString& folder,
                            QStringList* refused) {
  QList<TransferItem> items;
  for (const ImageItem& p : pictures)
    items << media_mirror::pictureItems(root, album, p, folder, refused);
  return items;
}

QList<TransferItem> itemsOf(const QString& root, const QString& videoFolder,
                            const QList<VideoItem>& videos, const QString& folder,
                            QStringList* refused) {
  QList<TransferItem> items;
  for (const VideoItem& v : videos)
    items << media_mirror::videoItems(root, videoFolder, v, folder, refused);
  return items;
}
}  // namespace

// The File type picks the itemsOf overload and `pictures` the target folder, so callers must keep
// the two in step. The result is false only when this object was deleted during the copy; a
// refused name gives true, so run() goes on.
template <class File>
QCoro::Task<bool> ExportAllData::exportOne(bool pictures, QString directory, QString name,
                                           QList<File> files, ExportAllDataSummary* summary) {
  QPointer<ExportAllData> guard(this);
  if (!file_names::isSinglePathComponent(name)) {
    refuseFolder(name, files.size(), summary);
    co_return true;
  }
  const QString folder = pictures ? media_mirror::picturesFolder(directory, name)
                                  : media_mirror::videosFolder(directory, name);
  QStringList refused;
  QList<TransferItem> items = itemsOf(_files->rootURL(), name, files, folder, &refused);
  _copy = startOne(std::move(items), std::move(refused), summary);
  // The batch ends, or goes with this object (then it says so as well).
  co_await CopyRun::ending(_copy);
  co_return static_cast<bool>(guard);
}

void ExportAllData::refuseFolder(const QString& name, qsizetype files,
                                 ExportAllDataSummary* summary) {
  // Counts each file but adds one entry: for 12 files failedFiles grows by 12 and the list by one.
  // The count makes endDone() choose the text with numbers.
  summary->failedFiles += static_cast<int>(files);
  summary->failures.append(
      {name, QStringLiteral("%1 files not exported: the name cannot be used as a folder name")
                 .arg(files)});
  report(ExportAllDataStatus::failure,
         QStringLiteral("\"%1\" was not exported: its name cannot be used as a folder name.")
             .arg(name));
}

QCoro::Task<ExportAllDataSummary> ExportAllData::run(QString directory) {
  QPointer<ExportAllData> guard(this);
  // A cancel from before this run must not end it.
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
    // Also the way on after a failed listing, which leaves the list empty. Such an album gets no
    // batch and is not counted.
    if (pictures.isEmpty()) continue;
    // Tested after the listing, so a cancel during that wait is seen before a new batch starts.
    if (_exportCancelled) {
      end(&summary, ExportAllDataStatus::success, ScopeLinkClient::kCopyCanceled);
      co_return summary;
    }
    ++summary.albums;
    auto copy = exportOne(true, directory, album.name, pictures, &summary);
    const bool alive = co_await copy;
    if (!alive) co_return summary;
  }

  // Videos, folder by folder. A failed folder list ends the run.
  QList<VideoFolderItem> folders;
  try {
    auto listing = _files->getAllVideoFolders();
    folders = co_await listing;
  } catch (const std::exception& e) {
    // What was copied before stays in the summary, and earlier failures go out with this update.
    // The guard is needed because end() uses this object.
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
    auto copy = exportOne(false, directory, folder.name, videos, &summary);
    const bool alive = co_await copy;
    if (!alive) co_return summary;
  }
  // Reached with no albums and no folders as well; then nothing has failed and the text is
  // kExportSuccess.
  endDone(&summary);
  co_return summary;
}

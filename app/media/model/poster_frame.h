#pragma once

#include "thumbnail/thumbnail_job.h"
#include "thumbnail/thumbnail_scheduler.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

// What reading a video's poster frame found: the frame scaled to fit the size asked for, the
// codec of its video stream, and what it cost.
struct PosterFrame {
  QImage image;            // null when there is no frame
  QString codec;           // FFmpeg's name of the video codec ("h264"), else the stream's tag
  bool decodable = false;  // a decoder for `codec` exists here
  QString error;           // why there is no frame (empty with a frame)
  // The transfer failed or was cancelled (worth another try), rather than the file.
  bool transportFailed = false;
  qint64 bytesFetched = 0;  // body bytes received over HTTP
  int requests = 0;         // range requests made
};

// Reads the poster frame of the video at `url`: the keyframe at or before `atMs` (0: the first
// one), decoded alone and scaled to fit `size`. The file is read through HTTP range requests
// with libcurl in blocks that grow while reads run on, so a file whose index (moov) comes first
// costs its head, and one whose index is at the end costs its head, its tail and nothing of
// the frames between. A server without ranges sends the file from the start; the transfer stops
// once the frame is read. Blocking: call it on a worker thread. `cancel` (may be null) stops it
// early, with the error "cancelled".
PosterFrame readPosterFrame(const QUrl& url, QSize size, qint64 atMs = 0,
                            const std::atomic_bool* cancel = nullptr);

// A poster frame read on a worker of a pool of its own (two threads: poster frames never take
// every core from the copy or the UI). Dropping or cancelling the job stops its transfer.
class PosterFrameJob {
 public:
  PosterFrameJob(const QUrl& url, QSize size, qint64 atMs = 0);
  ~PosterFrameJob();
  PosterFrameJob(const PosterFrameJob&) = delete;
  PosterFrameJob& operator=(const PosterFrameJob&) = delete;

  QFuture<PosterFrame> future() const { return _future; }
  void cancel() { _cancel->store(true); }

 private:
  std::shared_ptr<std::atomic_bool> _cancel;
  QFuture<PosterFrame> _future;
};

// The sentence a user reads when a video cannot be played, naming the codec that was found
// (or saying none was).
QString unplayableVideoSentence(const QString& codec);

// A video row's thumbnail for the row thumbnails of a gallery: the poster frame read on the
// poster pool; deleting the job cancels its transfer. A file with no decodable video is
// remembered as a failure; a transfer that failed is tried again at the next visit.
class VideoPosterThumbnailJob : public thumbnail::ThumbnailJob {
  Q_OBJECT
 public:
  VideoPosterThumbnailJob(QUrl url, int edge, QObject* parent);
  ~VideoPosterThumbnailJob() override;
  void start() override;

  // The scheduler's factory for video rows.
  static thumbnail::ThumbnailScheduler::JobFactory factory();

 private:
  QUrl _url;
  int _edge;
  std::unique_ptr<PosterFrameJob> _job;
};

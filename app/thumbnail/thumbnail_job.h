#pragma once

#include "thumbnail/jpeg_head.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace thumbnail {

// One thumbnail being made from a file of the telescope. Deleting the job cancels it (its
// request is aborted). Subclasses make it for one kind of file.
class ThumbnailJob : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    made,        // `image` is the thumbnail
    cannotMake,  // the file has none and cannot be decoded: remembered as a failure
    failed,      // the transfer failed: tried again at the next visit
  };
  using QObject::QObject;
  virtual void start() = 0;
  // Body bytes received so far, over every request of the job.
  qint64 bytesReceived() const { return _received; }

 Q_SIGNALS:
  void finished(thumbnail::ThumbnailJob::Outcome outcome, const QImage& image);

 protected:
  qint64 _received = 0;
};

// A picture's thumbnail: first the head of the file (a Range request for 64 KiB, more only when
// the EXIF block is longer) and its EXIF thumbnail; without one, the rest of the file, decoded
// scaled down as soon as its end marker has arrived (the transfer is stopped there). A server
// that ignores ranges sends the whole file: the EXIF thumbnail is taken from its first bytes
// and the transfer stopped. Parsing and decoding run on worker threads.
class PictureThumbnailJob : public ThumbnailJob {
  Q_OBJECT
 public:
  static constexpr qsizetype kHeadBytes = 64 * 1024;

  PictureThumbnailJob(QNetworkAccessManager* network, QUrl url, int edge, QObject* parent);
  ~PictureThumbnailJob() override;
  void start() override;

 private:
  enum class Phase { head, rest, decoding, done };
  void request(qint64 from, qint64 to);
  void stopReply();
  void onReadyRead();
  void onFinished();
  void probe();
  void onProbed(const HeadProbe& probe);
  void needRest();
  void decode(QByteArray bytes);
  void finish(Outcome outcome, const QImage& image = {});

  QNetworkAccessManager* _network;
  QUrl _url;
  int _edge;
  Phase _phase = Phase::head;
  QPointer<QNetworkReply> _reply;
  QByteArray _bytes;
  JpegEndFinder _end;
  qsizetype _headWanted = kHeadBytes;
  qint64 _fileSize = -1;  // from Content-Range, when known
  bool _whole = false;    // the current reply carries the whole file from byte 0
  bool _probing = false;
  bool _replyDone = false;  // the current reply has ended
};

}  // namespace thumbnail

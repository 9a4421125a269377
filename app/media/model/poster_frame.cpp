/*
 * Extracts one scaled still picture from a remote video by feeding FFmpeg's demuxer from HTTP
 * range requests made with libcurl. readPosterFrame builds a RangeSource and hands it to FFmpeg as
 * a custom I/O context, so the demuxer's reads and seeks arrive at read() and seek(), which serve
 * cached blocks or call fetch(). The first usable keyframe is decoded, drained and scaled.
 * PosterFrameJob runs this on a two-thread pool and shares an atomic cancel flag with the worker,
 * and VideoPosterThumbnailJob brings the result back to the thumbnail scheduler as a signal.
 */
#include "media/model/poster_frame.h"

#include "util/timings.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {
constexpr qint64 kFirstBlock = 64 * 1024;
constexpr qint64 kLargestBlock = 1024 * 1024;
// A server that ignores ranges sends files from the start; past this the frame is not worth it.
constexpr qint64 kMostBytes = 32 * 1024 * 1024;
constexpr int kIoBuffer = 32 * 1024;
// Bounds the search for a keyframe; packets of every stream count towards it, so audio packets use
// it up as well.
constexpr int kMostPackets = 600;

// A remote file read at any offset through HTTP range requests on one kept-alive connection.
// Fetched blocks are kept, so the demuxer's seeks back to bytes it has seen cost nothing.
class RangeSource {
 public:
  RangeSource(QByteArray url, const std::atomic_bool* cancel)
      : _url(std::move(url)), _cancel(cancel), _curl(curl_easy_init()) {}
  ~RangeSource() { curl_easy_cleanup(_curl); }

  // FFmpeg's read callback. It may return fewer bytes than wanted: a read stops at the end of the
  // block holding `_pos`, and the next call goes on in the following block.
  int read(uint8_t* out, int wanted) {
    if (cancelled()) return AVERROR_EXIT;
    if (_size >= 0 && _pos >= _size) return AVERROR_EOF;
    const QByteArray* block = blockAt(_pos);
    if (!block) {
      // fetch() fails without setting an error when nothing is left to ask for or the body came
      // back empty, and that is passed on as the end of the file. With an error set, the demuxer
      // gets EIO and the text stays in `_error` for the caller.
      if (!fetch(_pos)) return _error.isEmpty() ? AVERROR_EOF : AVERROR(EIO);
      block = blockAt(_pos);
      // A server that ignores ranges may send a body that ends before `_pos`, so a successful
      // fetch does not prove that the position is covered.
      if (!block) return AVERROR_EOF;
    }
    const qint64 start = _blockStart;
    const qint64 n = std::min<qint64>(wanted, start + block->size() - _pos);
    std::memcpy(out, block->constData() + (_pos - start), size_t(n));
    _pos += n;
    return int(n);
  }

  int64_t seek(int64_t offset, int whence) {
    // AVSEEK_SIZE asks for the file's length and must not move `_pos`. The length is known only
    // from response headers, hence the fetch of the first block when nothing has been received
    // yet.
    if (whence & AVSEEK_SIZE) {
      if (_size < 0) fetch(0);
      return _size >= 0 ? _size : AVERROR(ENOSYS);
    }
    // AVSEEK_FORCE is a flag added to the origin, so it has to go before the comparisons with
    // SEEK_CUR and SEEK_END.
    whence &= ~AVSEEK_FORCE;
    qint64 target = offset;
    if (whence == SEEK_CUR) target = _pos + offset;
    if (whence == SEEK_END) {
      if (_size < 0) fetch(0);
      if (_size < 0) return AVERROR(ENOSYS);
      target = _size + offset;
    }
    if (target < 0) return AVERROR(EINVAL);
    // Seeking makes no request by itself. A target past the end is accepted here, and read() then
    // reports the end of the file.
    _pos = target;
    return _pos;
  }

  bool cancelled() const { return _cancel && _cancel->load(); }
  qint64 bytes() const { return _bytes; }
  int requests() const { return _requests; }
  const QString& error() const { return _error; }

 private:
  // The fetched block holding `at` (its start in `_blockStart`), or null.
  const QByteArray* blockAt(qint64 at) {
    // upper_bound finds the first block that starts after `at`, so the one before it is the sole
    // candidate. With blocks of 64 KiB at 0 and 128 KiB at 65536, `at` = 70000 steps back to the
    // block at 65536.
    auto it = _blocks.upper_bound(at);
    if (it == _blocks.begin()) return nullptr;
    --it;
    if (at >= it->first + it->second.size()) return nullptr;
    _blockStart = it->first;
    return &it->second;
  }

  // Fetches a block from `from`: 64 KiB after a jump, twice the last while reads run on (up to
  // 1 MiB), never past the end nor into a block already here.
  bool fetch(qint64 from) {
    // Reads in sequence get 64, 128, 256, 512 and then 1024 KiB; any start other than the end of
    // the last block goes back to 64 KiB. A jump to the index therefore costs little, while a long
    // run needs few requests.
    _block = from == _lastEnd ? std::min(_block * 2, kLargestBlock) : kFirstBlock;
    qint64 end = from + _block;  // exclusive
    if (_size >= 0) end = std::min(end, _size);
    auto next = _blocks.upper_bound(from);
    if (next != _blocks.end()) end = std::min(end, next->first);
    // Reached when `from` is at or past the known end; without this the range below would run
    // backwards.
    if (end <= from) return false;
    // Known from an earlier 200 answer. The blocks are dropped because the new body, which starts
    // at 0, covers them again.
    if (!_ranges && from != 0) {
      // The server sends whole files: everything up to `end` comes again from the start.
      from = 0;
      _blocks.clear();
    }
    // Counts what was received so far plus this request, so bytes that a server without ranges
    // sends again weigh on the limit each time.
    if (_bytes + (end - from) > kMostBytes) {
      _error = QStringLiteral("the video's frames are too far into the file");
      return false;
    }
    // Set before the transfer, since onHeader may move its start and onBody measures the remaining
    // room by it.
    _want = {from, end};
    _status = 0;
    _body.clear();
    _body.reserve(int(end - from));
    // HTTP ranges include their last byte while `end` is exclusive: 0 to 65536 becomes "0-65535".
    const QByteArray range = QByteArray::number(from) + '-' + QByteArray::number(end - 1);
    curl_easy_setopt(_curl, CURLOPT_URL, _url.constData());
    curl_easy_setopt(_curl, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe with transfers on
    // several worker threads.
    curl_easy_setopt(_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // The asterisk matches every host, so proxy settings from the environment do not apply.
    curl_easy_setopt(_curl, CURLOPT_NOPROXY, "*");
    // A redirect is not followed; its 3xx status ends in the status error below.
    curl_easy_setopt(_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(_curl, CURLOPT_CONNECTTIMEOUT_MS,
                     long(Timings::current().httpConnectTimeout.count()));
    curl_easy_setopt(_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a stalled telescope ends it
    curl_easy_setopt(_curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(_curl, CURLOPT_RANGE, range.constData());
    curl_easy_setopt(_curl, CURLOPT_HEADERFUNCTION, &RangeSource::onHeader);
    curl_easy_setopt(_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(_curl, CURLOPT_WRITEFUNCTION, &RangeSource::onBody);
    curl_easy_setopt(_curl, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress function only with this switched off. It lets a cancel end the
    // transfer even while no data arrives.
    curl_easy_setopt(_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(_curl, CURLOPT_XFERINFOFUNCTION, &RangeSource::onTick);
    curl_easy_setopt(_curl, CURLOPT_XFERINFODATA, this);
    ++_requests;
    const CURLcode rc = curl_easy_perform(_curl);
    // onBody refuses data once the block is full, which libcurl reports as a write error. With a
    // full body that error is the expected way to end an oversized answer, not a failure.
    const bool enough = _body.size() >= _want.second - _want.first;
    // Tested before the result code, because a cancel also surfaces as a libcurl error and would
    // otherwise be reported with that text.
    if (cancelled()) {
      _error = QStringLiteral("cancelled");
      return false;
    }
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && enough)) {
      _error = QString::fromUtf8(curl_easy_strerror(rc));
      return false;
    }
    if (_status != 200 && _status != 206) {
      _error = QStringLiteral("HTTP status %1").arg(_status);
      return false;
    }
    if (_body.isEmpty()) return false;
    // Stored under `_want.first` and not `from`, since a 200 answer moves the start to 0.
    _blocks[_want.first] = _body;
    _lastEnd = _want.first + _body.size();
    _body.clear();
    return true;
  }

  // Called once per header line, including the blank line that ends the headers. The status line
  // comes first, so the later branches can rely on `_status`.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<RangeSource*>(self);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
      s->_status = line.split(' ').value(1).toInt();
    } else if (line.toLower().startsWith("content-range:")) {
      // "bytes FROM-TO/TOTAL"
      const qsizetype slash = line.lastIndexOf('/');
      // A total given as "*" does not parse and leaves `_size` as it was.
      bool ok = false;
      const qint64 total = line.mid(slash + 1).trimmed().toLongLong(&ok);
      // Content-Length is the file's size only in a 200 answer; in a 206 it is the length of the
      // part, so the total has to come from Content-Range.
      if (ok) s->_size = total;
    } else if (line.toLower().startsWith("content-length:") && s->_status == 200) {
      bool ok = false;
      const qint64 total = line.mid(15).trimmed().toLongLong(&ok);
      if (ok) s->_size = total;
    }
    if (line.isEmpty() && s->_status == 200 && s->_want.first != 0) {
      // Ranges ignored: the body starts at 0, so the block wanted is this body's start.
      s->_want = {0, s->_want.second};
    }
    // A 200 to a ranged request means the range was ignored, and fetch() then starts later
    // requests from 0.
    if (line.isEmpty() && s->_status == 200) s->_ranges = false;
    return size * count;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<RangeSource*>(self);
    const qint64 n = qint64(size * count);
    // Counts the bytes that arrived, including those cut off below, so the limit reflects real
    // traffic.
    s->_bytes += n;
    if (s->cancelled()) return 0;
    const qint64 room = (s->_want.second - s->_want.first) - s->_body.size();
    s->_body.append(data, qsizetype(std::min(n, std::max<qint64>(room, 0))));
    // A whole file sent where a block was asked for: stop once the block is here.
    return n > room ? 0 : size * count;
  }

  static int onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<RangeSource*>(self)->cancelled() ? 1 : 0;
  }

  QByteArray _url;
  const std::atomic_bool* _cancel;
  CURL* _curl;
  std::map<qint64, QByteArray> _blocks;
  qint64 _blockStart = 0;
  qint64 _pos = 0;
  qint64 _size = -1;
  qint64 _lastEnd = -1;
  qint64 _block = kFirstBlock;
  bool _ranges = true;
  std::pair<qint64, qint64> _want{0, 0};
  long _status = 0;
  QByteArray _body;
  qint64 _bytes = 0;
  int _requests = 0;
  QString _error;
};

int readPacket(void* opaque, uint8_t* buf, int size) {
  return static_cast<RangeSource*>(opaque)->read(buf, size);
}

int64_t seekIn(void* opaque, int64_t offset, int whence) {
  return static_cast<RangeSource*>(opaque)->seek(offset, whence);
}

int interrupted(void* opaque) {
  return static_cast<RangeSource*>(opaque)->cancelled() ? 1 : 0;
}

// Everything FFmpeg allocates for one frame, freed in the right order whatever path returns.
struct Decoding {
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;

  ~Decoding() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    // With custom I/O this leaves `io` alone, which is why it is freed separately afterwards.
    avformat_close_input(&format);
    // Frees the buffer through `io`, because FFmpeg may have replaced the one given to
    // avio_alloc_context.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

QString codecOf(const AVCodecParameters* p) {
  if (p->codec_id != AV_CODEC_ID_NONE) return QString::fromLatin1(avcodec_get_name(p->codec_id));
  if (p->codec_tag == 0) return {};
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(tag, p->codec_tag);
  return QString::fromLatin1(tag);
}

QImage scaled(Decoding& d, QSize box) {
  const AVFrame* f = d.frame;
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return {};
  QSize to(f->width, f->height);
  // Shrinks but does not enlarge: 1920x1080 in a 160x160 box becomes 160x90, while 120x90 stays as
  // it is.
  if (to.width() > box.width() || to.height() > box.height())
    to = to.scaled(box, Qt::KeepAspectRatio);
  // A very flat or narrow frame can round to a side of 0, which neither the scaler nor QImage can
  // use.
  to = to.expandedTo(QSize(1, 1));
  d.scaler = sws_getContext(f->width, f->height, AVPixelFormat(f->format), to.width(), to.height(),
                            AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
  if (!d.scaler) return {};
  QImage image(to, QImage::Format_RGB32);
  uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  // QImage pads its rows, so the stride comes from the image and not from width times four.
  int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
  sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, strides);
  return image;
}

QString ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

void quietFfmpeg() {
  // The log level is global to the process, and two pool threads can get here at once.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}
}  // namespace

PosterFrame readPosterFrame(const QUrl& url, QSize size, qint64 atMs,
                            const std::atomic_bool* cancel) {
  quietFfmpeg();
  PosterFrame out;
  RangeSource source(url.toEncoded(), cancel);
  // Picks the most telling reason: a cancel first, then the transfer's own error, and FFmpeg's
  // message last, since FFmpeg sees a failed transfer merely as an I/O error.
  const auto finish = [&](QString error) {
    out.error = source.cancelled()         ? QStringLiteral("cancelled")
                : source.error().isEmpty() ? std::move(error)
                                           : source.error();
    out.bytesFetched = source.bytes();
    out.requests = source.requests();
    return out;
  };
  // Declared after `source` so that it is destroyed first; FFmpeg's contexts hold a pointer to
  // `source`.
  Decoding d;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  d.io = avio_alloc_context(buffer, kIoBuffer, 0, &source, &readPacket, nullptr, &seekIn);
  d.format = avformat_alloc_context();
  if (!d.io || !d.format || !d.packet || !d.frame) return finish(QStringLiteral("out of memory"));
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  d.format->format_probesize = 256 * 1024;
  d.format->interrupt_callback = {&interrupted, &source};
  if (int rc = avformat_open_input(&d.format, nullptr, nullptr, nullptr); rc < 0) {
    d.format = nullptr;  // freed by the failed open
    return finish(QStringLiteral("not a video file: ") + ffmpegError(rc));
  }
  int stream = -1;
  // Containers with an index, such as MP4, name their streams on opening. Looking here first
  // avoids avformat_find_stream_info, which would read more of the file.
  for (unsigned i = 0; i < d.format->nb_streams; ++i)
    if (d.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      stream = int(i);
      break;
    }
  if (stream < 0 || d.format->streams[stream]->codecpar->width <= 0) {
    // Containers without an index say what they hold only once packets are read.
    if (int rc = avformat_find_stream_info(d.format, nullptr); rc < 0)
      return finish(QStringLiteral("unreadable video: ") + ffmpegError(rc));
    stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  }
  if (stream < 0) return finish(QStringLiteral("no video stream"));
  const AVCodecParameters* params = d.format->streams[stream]->codecpar;
  // Filled in before the decoder is looked up, so a file that cannot be decoded still reports its
  // codec.
  out.codec = codecOf(params);
  const AVCodec* decoder = avcodec_find_decoder(params->codec_id);
  out.decodable = decoder != nullptr;
  if (!decoder) return finish(QStringLiteral("no decoder for ") + out.codec);
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec || avcodec_parameters_to_context(d.codec, params) < 0)
    return finish(QStringLiteral("out of memory"));
  d.codec->thread_count = 1;  // one frame: threads would only add start-up
  if (int rc = avcodec_open2(d.codec, decoder, nullptr); rc < 0)
    return finish(QStringLiteral("cannot open the decoder: ") + ffmpegError(rc));
  if (atMs > 0) {
    // The seek wants the stream's own time units: with a time base of 1/90000, 2000 ms becomes
    // 180000.
    const AVRational tb = d.format->streams[stream]->time_base;
    av_seek_frame(d.format, stream, av_rescale_q(atMs, AVRational{1, 1000}, tb),
                  AVSEEK_FLAG_BACKWARD);
  }
  // The first keyframe alone, then a drain: its picture comes out without reading further.
  for (int n = 0; n < kMostPackets; ++n) {
    if (int rc = av_read_frame(d.format, d.packet); rc < 0)
      return finish(QStringLiteral("no keyframe: ") + ffmpegError(rc));
    const bool key = d.packet->stream_index == stream && (d.packet->flags & AV_PKT_FLAG_KEY);
    // A keyframe that the decoder refuses is skipped, and the search goes on with the next packet.
    if (key && avcodec_send_packet(d.codec, d.packet) >= 0) {
      av_packet_unref(d.packet);
      // A null packet starts the drain. Decoders that reorder frames would otherwise hold this one
      // back until more packets came.
      avcodec_send_packet(d.codec, nullptr);
      if (avcodec_receive_frame(d.codec, d.frame) < 0)
        return finish(QStringLiteral("undecodable keyframe"));
      out.image = scaled(d, size);
      if (out.image.isNull()) return finish(QStringLiteral("unscalable frame"));
      out.bytesFetched = source.bytes();
      out.requests = source.requests();
      return out;
    }
    av_packet_unref(d.packet);
  }
  return finish(QStringLiteral("no keyframe near the start"));
}

namespace {
QThreadPool& posterPool() {
  // The pool is not deleted at exit, so shutdown does not wait in its destructor for a running
  // read.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(2);
    return p;
  }();
  return *pool;
}
}  // namespace

PosterFrameJob::PosterFrameJob(const QUrl& url, QSize size, qint64 atMs)
    : _cancel(std::make_shared<std::atomic_bool>(false)) {
  // The worker holds its own reference to the cancel flag and copies of the arguments, so it may
  // outlive the job object.
  _future = QtConcurrent::run(&posterPool(), [url, size, atMs, cancel = _cancel] {
    // A job dropped while still queued ends here without opening a connection.
    if (cancel->load()) return PosterFrame{.error = QStringLiteral("cancelled")};
    return readPosterFrame(url, size, atMs, cancel.get());
  });
}

// Sets the flag and returns without waiting; the worker notices it at its next read or libcurl
// callback.
PosterFrameJob::~PosterFrameJob() {
  cancel();
}

QString unplayableVideoSentence(const QString& codec) {
  if (codec.isEmpty())
    return QStringLiteral(
        "This video cannot be played: no video that this computer can read was found in the "
        "file.");
  return QStringLiteral(
             "This video cannot be played: it is encoded as %1, which this computer cannot "
             "decode.")
      .arg(codec);
}

VideoPosterThumbnailJob::VideoPosterThumbnailJob(QUrl url, int edge, QObject* parent)
    : thumbnail::ThumbnailJob(parent), _url(std::move(url)), _edge(edge) {}

VideoPosterThumbnailJob::~VideoPosterThumbnailJob() = default;

void VideoPosterThumbnailJob::start() {
  _job = std::make_unique<PosterFrameJob>(_url, QSize(_edge, _edge));
  auto* watcher = new QFutureWatcher<PosterFrame>(this);
  // Connected before setFuture, so a read that ends at once is still reported.
  connect(watcher, &QFutureWatcher<PosterFrame>::finished, this, [this, watcher] {
    // Deferred, because the watcher is still emitting its signal at this point.
    watcher->deleteLater();
    const PosterFrame frame = watcher->result();
    _received = frame.bytesFetched;
    if (!frame.image.isNull())
      Q_EMIT finished(Outcome::made, frame.image);
    else if (frame.transportFailed)
      Q_EMIT finished(Outcome::failed, {});
    else
      Q_EMIT finished(Outcome::cannotMake, {});
  });
  watcher->setFuture(_job->future());
}

thumbnail::ThumbnailScheduler::JobFactory VideoPosterThumbnailJob::factory() {
  // The network manager goes unused, as the transfer runs through libcurl on the worker.
  return [](const thumbnail::ThumbnailRequest& request, QNetworkAccessManager*,
            QObject* parent) -> thumbnail::ThumbnailJob* {
    return new VideoPosterThumbnailJob(request.url, request.edge, parent);
  };
}

#include "thumbnail/jpeg_head.h"

#include <QBuffer>
#include <QImageReader>

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>

namespace thumbnail {
namespace {
int byteAt(const QByteArray& b, qsizetype i) {
  return quint8(b[i]);
}
// The EXIF block of a JPEG is one APP1 segment, at most 64 KiB; the segments before it are
// small. A head that holds no EXIF block within this many bytes has none worth fetching.
constexpr qsizetype kMaxHead = 256 * 1024;
}  // namespace

HeadProbe probeHead(const QByteArray& head) {
  if (head.size() < 4 || byteAt(head, 0) != 0xFF || byteAt(head, 1) != 0xD8) return {};
  qsizetype at = 2;
  qsizetype exifEnd = -1;
  while (exifEnd < 0) {
    if (at + 4 > head.size())
      return at + 4 > kMaxHead ? HeadProbe{}
                               : HeadProbe{HeadProbe::Result::needMore, {}, at + 4 + 1024};
    if (byteAt(head, at) != 0xFF) return {};
    const int marker = byteAt(head, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // picture data: no EXIF block before it
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const qsizetype length = (byteAt(head, at + 2) << 8) | byteAt(head, at + 3);
    const bool exif = marker == 0xE1 && at + 10 <= head.size() &&
                      std::memcmp(head.constData() + at + 4, "Exif\0\0", 6) == 0;
    if (exif) exifEnd = at + 2 + length;
    at += 2 + length;
    if (at > kMaxHead) return {};
  }
  if (exifEnd > head.size()) return {HeadProbe::Result::needMore, {}, exifEnd};
  const std::unique_ptr<ExifData, void (*)(ExifData*)> data(
      exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.constData()),
                              static_cast<unsigned int>(exifEnd)),
      exif_data_unref);
  if (!data || !data->data || data->size == 0) return {};
  QImage image = QImage::fromData(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data->data), qsizetype(data->size)));
  if (image.isNull()) return {};
  image.detach();  // the bytes go with the EXIF block
  return {HeadProbe::Result::thumbnail, image, 0};
}

qsizetype JpegEndFinder::feed(const QByteArray& b) {
  while (!_inData) {
    if (_at + 4 > b.size()) return -1;
    if (byteAt(b, _at) != 0xFF) {
      _inData = true;  // not a marker where one belongs: scan from here
      break;
    }
    const int marker = byteAt(b, _at + 1);
    if (marker == 0xFF) {
      ++_at;
      continue;
    }
    if (marker == 0xD9) return _at + 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      _at += 2;
      continue;
    }
    const qsizetype length = (byteAt(b, _at + 2) << 8) | byteAt(b, _at + 3);
    _at += 2 + length;
    if (marker == 0xDA) _inData = true;  // the scan's data follows its header
  }
  // In the picture data a marker byte is followed by 00 (a stuffed FF) or a restart marker; the
  // end marker is FF D9.
  for (; _at + 1 < b.size(); ++_at) {
    if (byteAt(b, _at) == 0xFF && byteAt(b, _at + 1) == 0xD9) return _at + 2;
  }
  return -1;
}

QImage decodeScaled(const QByteArray& bytes, int edge) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && (full.width() > edge || full.height() > edge))
    reader.setScaledSize(full.scaled(edge, edge, Qt::KeepAspectRatio));
  return reader.read();
}

}  // namespace thumbnail

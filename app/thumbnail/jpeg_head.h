#pragma once

#include <QByteArray>
#include <QImage>

// What the first bytes of a JPEG file tell about its thumbnail, and where a streamed JPEG ends.
namespace thumbnail {

struct HeadProbe {
  enum class Result { thumbnail, needMore, none };
  Result result = Result::none;
  QImage image;          // the EXIF thumbnail (result thumbnail)
  qsizetype needed = 0;  // bytes of the file the EXIF block needs (result needMore)
};

// The JPEG head `head` (the first bytes of the file): its EXIF thumbnail (libexif), or how many
// bytes hold the whole EXIF block when `head` stops inside it, or none (not a JPEG, no EXIF block
// before the picture data, no thumbnail in it, or a thumbnail that does not decode).
HeadProbe probeHead(const QByteArray& head);

// Finds the end marker of a JPEG as its bytes arrive: the marker segments are skipped by their
// lengths (the EXIF thumbnail inside APP1 has an end marker of its own), then the picture data is
// scanned for FF D9. Call `feed` with the whole buffer so far; it scans only what is new.
class JpegEndFinder {
 public:
  // The length of the JPEG up to and with its end marker, or -1 while it has not arrived.
  qsizetype feed(const QByteArray& bytes);

 private:
  qsizetype _at = 2;  // next byte to look at
  bool _inData = false;
};

// Decodes a JPEG (or any picture Qt reads) scaled down so its longer side is at most `edge`,
// letting libjpeg scale while it decodes (QImageReader::setScaledSize).
QImage decodeScaled(const QByteArray& bytes, int edge);

}  // namespace thumbnail

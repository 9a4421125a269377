// The portable build's own DNG reader and writers against the LibRaw build: DNG layouts it
// reads decode to the same picture as LibRaw's, what it does not read is refused cleanly, damaged
// and hostile files are refused, and its DNG output carries the same tags.
#include "image_utils.h"
#include "sim/media_generator.h"
#include "tiff_writer.h"

#include <tiffio.h>

#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <array>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using DemosaicStart = int (*)(const char*, const char*, int);

DemosaicStart load(const char* path) {
  QLibrary lib(QString::fromUtf8(path));
  return reinterpret_cast<DemosaicStart>(lib.resolve("demosaic_start"));
}

int run(DemosaicStart f, const QString& in, const QString& out, int flag) {
  return f(in.toUtf8().constData(), out.toUtf8().constData(), flag);
}

// How a fixture DNG stores its mosaic.
struct Layout {
  int bits = 16;
  bool big = false;
  bool subIfd = false;  // the CFA image in a SubIFD, a small RGB preview in the main IFD
  bool tiles = false;
  bool activeArea = false;   // a masked border around the picture, odd at the top and left
  bool blackGrid = false;    // 2 x 2 black levels
  bool linearize = false;    // stored values go through a LinearizationTable
  bool blackDeltas = false;  // BlackLevelDeltaH and BlackLevelDeltaV
  QByteArray pattern = "RGGB";
  int compression = 1;
  int width = 100;
  int height = 70;
};

}  // namespace
Q_DECLARE_METATYPE(Layout)
namespace {

// A scene with smooth shading, colour edges and a few bright points.
std::array<double, 3> scene(int x, int y) {
  const double g = 0.1 + 0.6 * x / 100.0;
  std::array<double, 3> c{g, 0.3 + 0.4 * y / 70.0, 0.5 - 0.3 * x / 100.0};
  if ((x / 17 + y / 13) % 2) c = {c[2], c[0], c[1]};
  if ((x * 7 + y * 3) % 53 == 0) c = {0.95, 0.95, 0.9};
  return c;
}

std::vector<tiff_out::Entry> cfaEntries(const Layout& l, int w, int h) {
  std::vector<std::int64_t> cfa;
  for (char c : l.pattern) cfa.push_back(c == 'R' ? 0 : c == 'G' ? 1 : 2);
  std::vector<tiff_out::Entry> e{
      tiff_out::longs(254, {0}),
      tiff_out::longs(256, {w}),
      tiff_out::longs(257, {h}),
      tiff_out::shorts(258, {l.bits}),
      tiff_out::shorts(259, {l.compression}),
      tiff_out::shorts(262, {32803}),
      tiff_out::shorts(277, {1}),
      tiff_out::shorts(33421, {2, 2}),
      tiff_out::bytes(33422, cfa),
  };
  const int maxStored = (1 << l.bits) - 1;
  if (l.linearize) {
    // Stored values are a quarter of the sensor's.
    std::vector<std::int64_t> table;
    for (int i = 0; i <= maxStored; ++i) table.push_back(std::min(65535, i * 4));
    e.push_back(tiff_out::shorts(50712, table));
  }
  if (l.blackGrid) {
    e.push_back(tiff_out::shorts(50713, {2, 2}));
    e.push_back(tiff_out::rationals(50714, {20, 24, 28, 32}));
  } else {
    e.push_back(tiff_out::longs(50714, {16}));
  }
  if (l.blackDeltas) {
    // Per column and per row: means 3 and 1.5.
    std::vector<double> columns(static_cast<std::size_t>(w)), rows(static_cast<std::size_t>(h));
    for (int x = 0; x < w; ++x) columns[std::size_t(x)] = x % 2 ? 4 : 2;
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = y % 2 ? 2 : 1;
    e.push_back(tiff_out::rationals(50715, columns, true));
    e.push_back(tiff_out::rationals(50716, rows, true));
  }
  e.push_back(tiff_out::longs(50717, {l.linearize ? std::min(65535, maxStored * 4) : maxStored}));
  if (l.activeArea) e.push_back(tiff_out::longs(50829, {3, 5, h - 3, w - 2}));
  return e;
}

// Writes the scene as a DNG with `l`'s layout; the sensor's neutral is (0.6, 1, 0.8).
bool writeFixture(const QString& path, const Layout& l) {
  const int w = l.width, h = l.height;
  const int maxStored = (1 << l.bits) - 1;
  const double white = l.linearize ? std::min(65535, maxStored * 4) : maxStored;
  const double neutral[3] = {0.6, 1.0, 0.8};
  std::vector<std::uint16_t> stored(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char c = l.pattern[(y & 1) * 2 + (x & 1)];
      const int ch = c == 'R' ? 0 : c == 'G' ? 1 : 2;
      const double black = l.blackGrid ? 20 + 4 * ((y & 1) * 2 + (x & 1)) : 16;
      double v = black + scene(x, y)[ch] * neutral[ch] * (white - black);
      if (l.linearize) v /= 4;
      stored[std::size_t(y) * w + x] =
          std::uint16_t(std::clamp(std::lround(v), 0L, long(maxStored)));
    }
  }
  // One stored row of `count` sites from (x, y): bytes, words or bits packed from the top.
  const auto pack = [&](int x, int y, int count, std::uint8_t* out) {
    std::uint64_t acc = 0;
    int have = 0;
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint16_t v = x + i < w && y < h ? stored[std::size_t(y) * w + x + i] : 0;
      if (l.bits == 8) {
        out[at++] = std::uint8_t(v);
      } else if (l.bits == 16) {
        tiff_out::put16(out + at, v, l.big);
        at += 2;
      } else {
        acc = (acc << l.bits) | v;
        have += l.bits;
        while (have >= 8) {
          out[at++] = std::uint8_t(acc >> (have - 8));
          have -= 8;
        }
      }
    }
    if (have > 0) out[at++] = std::uint8_t(acc << (8 - have));
  };
  const auto rowBytes = [&](int count) { return (std::size_t(count) * l.bits + 7) / 8; };

  tiff_out::Image raw;
  raw.entries = cfaEntries(l, w, h);
  if (l.tiles) {
    constexpr int kTile = 32;
    const int across = (w + kTile - 1) / kTile, down = (h + kTile - 1) / kTile;
    raw.tileWidth = raw.tileLength = kTile;
    raw.height = across * down;
    raw.rowBytes = rowBytes(kTile) * kTile;
    raw.rowAt = [=](int k, std::uint8_t* out) {
      const int tx = (k % across) * kTile, ty = (k / across) * kTile;
      for (int r = 0; r < kTile; ++r) pack(tx, ty + r, kTile, out + r * rowBytes(kTile));
      return true;
    };
  } else {
    raw.height = h;
    raw.rowBytes = rowBytes(w);
    raw.rowsPerStrip = 16;
    raw.rowAt = [=](int y, std::uint8_t* out) {
      pack(0, y, w, out);
      return true;
    };
  }
  std::vector<tiff_out::Entry> global{
      tiff_out::ascii(271, "Telvane"), tiff_out::ascii(272, "Fixture"),
      tiff_out::bytes(50706, {1, 4, 0, 0}), tiff_out::ascii(50708, "Telvane Fixture"),
      tiff_out::rationals(50728, {0.6, 1.0, 0.8})};
  std::vector<tiff_out::Image> images;
  if (l.subIfd) {
    tiff_out::Image preview;
    preview.entries = {tiff_out::longs(254, {1}),  tiff_out::longs(256, {8}),
                       tiff_out::longs(257, {8}),  tiff_out::shorts(258, {8, 8, 8}),
                       tiff_out::shorts(259, {1}), tiff_out::shorts(262, {2}),
                       tiff_out::shorts(277, {3})};
    preview.height = 8;
    preview.rowBytes = 24;
    preview.rowAt = [](int, std::uint8_t* out) {
      std::fill(out, out + 24, std::uint8_t(128));
      return true;
    };
    preview.entries.insert(preview.entries.end(), global.begin(), global.end());
    images.push_back(preview);
    raw.subIfd = true;
  } else {
    raw.entries.insert(raw.entries.end(), global.begin(), global.end());
  }
  images.push_back(raw);
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!f) return false;
  const bool ok = tiff_out::write(f, l.big, images);
  return std::fclose(f) == 0 && ok;
}

struct Rgb16 {
  int width = 0, height = 0;
  std::vector<std::uint16_t> samples;
};

Rgb16 readTiff(const QString& path) {
  Rgb16 p;
  TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "r");
  if (!t) return p;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  p.width = int(w);
  p.height = int(h);
  p.samples.resize(std::size_t(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    TIFFReadScanline(t, p.samples.data() + std::size_t(y) * w * 3, y, 0);
  TIFFClose(t);
  return p;
}

// The largest difference between two pictures, in 16-bit steps; -1 when their sizes differ.
int largestDifference(const Rgb16& a, const Rgb16& b) {
  if (a.width != b.width || a.height != b.height || a.samples.empty()) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.samples.size(); ++i)
    worst = std::max(worst, std::abs(int(a.samples[i]) - int(b.samples[i])));
  return worst;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

}  // namespace

class PortableDngTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  DemosaicStart _libraw = nullptr;
  DemosaicStart _portable = nullptr;

  QString path(const QString& name) const { return _dir.filePath(name); }

  // Both builds convert `in` both ways; their pictures agree within `tolerance` 16-bit steps.
  // With `reference`, the LibRaw build converts that file instead (the same picture stored
  // another way).
  void compareBuilds(const QString& in, int tolerance, QSize size, const QString& reference = {}) {
    for (int flag : {0, 1}) {
      const QString a = path(u"libraw.tiff"_s), b = path(u"portable.tiff"_s);
      QCOMPARE(run(_libraw, reference.isEmpty() ? in : reference, a, flag), 0);
      QCOMPARE(run(_portable, in, b, flag), 0);
      const Rgb16 ra = readTiff(a), rb = readTiff(b);
      QCOMPARE(QSize(rb.width, rb.height), size);
      const int diff = largestDifference(ra, rb);
      QVERIFY2(
          diff >= 0 && diff <= tolerance,
          qPrintable(
              u"flag %1: difference %2 (LibRaw %3 x %4)"_s.arg(flag).arg(diff).arg(ra.width).arg(
                  ra.height)));
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(_dir.isValid());
    _libraw = load(IMAGE_UTILS_LIBRAW);
    _portable = load(IMAGE_UTILS_PORTABLE);
    QVERIFY(_libraw && _portable);
  }

  void decodesLikeLibRaw_data() {
    QTest::addColumn<Layout>("layout");
    QTest::newRow("16-bit little-endian") << Layout{};
    QTest::newRow("16-bit big-endian") << Layout{.big = true};
    QTest::newRow("8-bit") << Layout{.bits = 8};
    QTest::newRow("10-bit packed") << Layout{.bits = 10};
    QTest::newRow("12-bit packed big-endian") << Layout{.bits = 12, .big = true};
    QTest::newRow("14-bit packed, odd width") << Layout{.bits = 14, .width = 101};
    QTest::newRow("SubIFD behind a preview") << Layout{.subIfd = true};
    // (Against the same picture in strips: LibRaw 0.21 reports these tiled files cut short.)
    QTest::newRow("tiles, 12-bit") << Layout{.bits = 12, .tiles = true};
    QTest::newRow("tiles, 16-bit big-endian") << Layout{.big = true, .tiles = true};
    QTest::newRow("active area") << Layout{.activeArea = true};
    QTest::newRow("active area, 2 x 2 black levels, BGGR")
        << Layout{.activeArea = true, .blackGrid = true, .pattern = "BGGR"};
    QTest::newRow("2 x 2 black levels") << Layout{.blackGrid = true};
    QTest::newRow("black level deltas") << Layout{.blackDeltas = true};
    QTest::newRow("linearization table") << Layout{.bits = 12, .linearize = true};
    for (const char* p : {"BGGR", "GRBG", "GBRG"}) QTest::newRow(p) << Layout{.pattern = p};
  }
  void decodesLikeLibRaw() {
    QFETCH(Layout, layout);
    const QString in = path(u"fixture.dng"_s);
    QVERIFY(writeFixture(in, layout));
    const QSize size = layout.activeArea ? QSize(layout.width - 8, layout.height - 7)
                                         : QSize(layout.width, layout.height);
    QString reference;
    if (layout.tiles) {
      reference = path(u"strips.dng"_s);
      Layout strips = layout;
      strips.tiles = false;
      QVERIFY(writeFixture(reference, strips));
    }
    compareBuilds(in, 2, size, reference);
  }

  // The simulator's RAW companions (written with libtiff) decode to LibRaw's picture.
  void simulatorPicturesDecodeLikeLibRaw() {
    const QImage scene = MediaGenerator::starField(320, 240, 11);
    const QString in = path(u"IMG_0001.raw"_s);
    MediaGenerator::writeRawPicture(in, scene, 320 * 240 * 2 + 4096, 11);
    compareBuilds(in, 2, QSize(320, 240));
  }

  // The DNG output ("raw") carries the same tags and samples as the LibRaw build's.
  void dngOutputMatchesTheLibRawBuild() {
    const QString in = path(u"tags.dng"_s);
    QVERIFY(writeFixture(in, Layout{}));
    const QString a = path(u"libraw.raw"_s), b = path(u"portable.raw"_s);
    QCOMPARE(run(_libraw, in, a, 0), 0);
    QCOMPARE(run(_portable, in, b, 0), 0);
    TIFF* ta = TIFFOpen(a.toLocal8Bit().constData(), "r");
    TIFF* tb = TIFFOpen(b.toLocal8Bit().constData(), "r");
    QVERIFY(ta && tb);
    const auto u32 = [](TIFF* t, ttag_t tag) {
      std::uint32_t v = 0;
      TIFFGetField(t, tag, &v);
      return v;
    };
    const auto u16 = [](TIFF* t, ttag_t tag) {
      std::uint16_t v = 0;
      TIFFGetField(t, tag, &v);
      return v;
    };
    const auto text = [](TIFF* t, ttag_t tag) {
      char* v = nullptr;
      return TIFFGetField(t, tag, &v) ? QByteArray(v) : QByteArray();
    };
    const auto floats = [](TIFF* t, ttag_t tag) {
      std::uint16_t n = 0;
      float* v = nullptr;
      QList<float> out;
      if (TIFFGetField(t, tag, &n, &v))
        for (int i = 0; i < n; ++i) out << v[i];
      return out;
    };
    const auto version = [](TIFF* t, ttag_t tag) {
      std::uint8_t* v = nullptr;
      return TIFFGetField(t, tag, &v) ? QByteArray(reinterpret_cast<char*>(v), 4) : QByteArray();
    };
    for (ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_SUBFILETYPE})
      QCOMPARE(u32(tb, tag), u32(ta, tag));
    for (ttag_t tag :
         {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_PHOTOMETRIC, TIFFTAG_COMPRESSION,
          TIFFTAG_PLANARCONFIG, TIFFTAG_ORIENTATION, TIFFTAG_CALIBRATIONILLUMINANT1})
      QCOMPARE(u16(tb, tag), u16(ta, tag));
    for (ttag_t tag : {TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE, TIFFTAG_UNIQUECAMERAMODEL}) {
      QVERIFY(!text(ta, tag).isEmpty());
      QCOMPARE(text(tb, tag), text(ta, tag));
    }
    for (ttag_t tag : {TIFFTAG_DNGVERSION, TIFFTAG_DNGBACKWARDVERSION})
      QCOMPARE(version(tb, tag), version(ta, tag));
    for (ttag_t tag : {TIFFTAG_COLORMATRIX1, TIFFTAG_ASSHOTNEUTRAL}) {
      const QList<float> fa = floats(ta, tag), fb = floats(tb, tag);
      QVERIFY(!fa.isEmpty());
      QCOMPARE(fb.size(), fa.size());
      for (int i = 0; i < fa.size(); ++i) QVERIFY(std::abs(fa[i] - fb[i]) < 1e-5);
    }
    // The same samples, row by row.
    const std::uint32_t w = u32(ta, TIFFTAG_IMAGEWIDTH), h = u32(ta, TIFFTAG_IMAGELENGTH);
    std::vector<std::uint16_t> ra(w * 3), rb(w * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
      QCOMPARE(TIFFReadScanline(ta, ra.data(), y, 0), 1);
      QCOMPARE(TIFFReadScanline(tb, rb.data(), y, 0), 1);
      QVERIFY(ra == rb);
    }
    TIFFClose(ta);
    TIFFClose(tb);
  }

  // Files the portable build does not read, and damaged or hostile ones: a non-zero result,
  // no output.
  void refusesCleanly_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected");
    const QString good = path(u"good.dng"_s);
    QVERIFY(writeFixture(good, Layout{}));
    const QByteArray dng = bytesOf(good);
    QVERIFY(!dng.isEmpty());
    // The little-endian fixture: header, strips from byte 8, the IFD last.
    const quint32 ifd = qFromLittleEndian<quint32>(dng.constData() + 4);
    const int entries = qFromLittleEndian<quint16>(dng.constData() + ifd);
    // Finds an entry of the fixture's IFD and returns where its value field is.
    const auto field = [&](quint16 tag) {
      for (int i = 0; i < entries; ++i) {
        const int at = int(ifd) + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(dng.constData() + at) == tag) return at + 8;
      }
      return -1;
    };
    const auto patched = [&](quint16 tag, quint32 value, int offsetInField = 0) {
      QByteArray d = dng;
      const int at = field(tag);
      if (at >= 0) qToLittleEndian<quint32>(value, d.data() + at + offsetInField);
      return d;
    };
    const auto withCompression = [&](quint16 c) {
      QByteArray d = dng;
      qToLittleEndian<quint16>(c, d.data() + field(259));
      return d;
    };
    const auto withEntries = [&](quint16 n) {
      QByteArray d = dng;
      qToLittleEndian<quint16>(n, d.data() + ifd);
      return d;
    };
    QByteArray noDng = dng;  // DNGVersion becomes an unknown tag
    qToLittleEndian<quint16>(50000, noDng.data() + field(50706) - 8);
    QByteArray loop = dng;  // the next IFD is the IFD itself
    qToLittleEndian<quint32>(ifd, loop.data() + ifd + 2 + 12 * entries);

    QTest::newRow("lossless JPEG") << withCompression(7) << 3;
    QTest::newRow("deflate") << withCompression(8) << 3;
    QTest::newRow("a TIFF that is not a DNG") << noDng << 2;
    QTest::newRow("truncated samples") << dng.left(dng.size() / 2) << 2;
    QTest::newRow("strip offset past the end") << patched(273, 0x7ffffff0) << 2;
    QTest::newRow("width beyond any sensor") << patched(256, 0x00fffff0) << 2;
    QTest::newRow("huge rows per strip") << patched(278, 0xffffffff) << 2;
    QTest::newRow("IFD offset past the end") << [&] {
      QByteArray d = dng;
      qToLittleEndian<quint32>(0x7ffffff0, d.data() + 4);
      return d;
    }() << 2;
    QTest::newRow("IFD loop") << loop << 2;
    QTest::newRow("no entries") << withEntries(0) << 2;
    QTest::newRow("too many entries") << withEntries(60000) << 2;
    QTest::newRow("CFA pattern of two reds") << patched(33422, 0x02010000) << 3;
    QTest::newRow("3 x 3 CFA") << patched(33421, 0x00030003) << 3;
    QTest::newRow("big-endian header only") << QByteArray("MM\0*\0\0\0\x08", 8) << 2;
  }
  void refusesCleanly() {
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    const QString in = path(u"hostile.dng"_s), out = path(u"hostile.tiff"_s);
    put(in, content);
    QFile::remove(out);
    QCOMPARE(run(_portable, in, out, 1), expected);
    QVERIFY(!QFile::exists(out));
  }

  // A linear DNG (the library's own "raw" output) is no mosaic.
  void linearDngIsUnsupported() {
    const QString in = path(u"mosaic.dng"_s), linear = path(u"linear.raw"_s);
    QVERIFY(writeFixture(in, Layout{}));
    QCOMPARE(run(_portable, in, linear, 0), 0);
    QCOMPARE(run(_portable, linear, path(u"again.tiff"_s), 0), IMAGE_UTILS_UNSUPPORTED);
  }
};

QTEST_GUILESS_MAIN(PortableDngTest)
#include "portable_dng_test.moc"

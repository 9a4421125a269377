// The portable build's own DNG reader and writers against the LibRaw build: DNG layouts it
// reads (uncompressed, lossless JPEG, Deflate) decode to the same picture as LibRaw's, a
// compressed file to exactly the picture of its uncompressed twin, what it does not read is
// refused cleanly, damaged and hostile files are refused, and its DNG output carries the same
// tags.
#include "dng_fixture.h"
#include "image_utils.h"
#include "sim/media_generator.h"
#include "support/test_main.h"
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
using dng_fixture::Layout;

Q_DECLARE_METATYPE(Layout)

namespace {

using DemosaicStart = int (*)(const char*, const char*, int);

DemosaicStart load(const char* path) {
  QLibrary lib(QString::fromUtf8(path));
  return reinterpret_cast<DemosaicStart>(lib.resolve("demosaic_start"));
}

int run(DemosaicStart f, const QString& in, const QString& out, int flag) {
  return f(in.toUtf8().constData(), out.toUtf8().constData(), flag);
}

bool writeFixture(const QString& path, const Layout& layout) {
  return dng_fixture::write(path.toStdString(), layout);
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

  // The layout stored uncompressed in strips: the same samples.
  static Layout plainTwin(Layout l) {
    l.compression = 1;
    l.tiles = false;
    l.predictor = 1;
    return l;
  }

  // Compressed layouts: lossless JPEG in tiles or strips, 1 to 4 components per line, every
  // predictor, a point transform, restart markers; Deflate with and without differencing.
  static void addCompressedRows() {
    const auto lj = [](Layout l) {
      l.compression = 7;
      return l;
    };
    QTest::newRow("LJ tiles, 16-bit") << lj({.tiles = true});
    QTest::newRow("LJ tiles, 12-bit big-endian") << lj({.bits = 12, .big = true, .tiles = true});
    QTest::newRow("LJ tiles, 14-bit, 2 components")
        << lj({.bits = 14, .tiles = true, .jpegComponents = 2});
    QTest::newRow("LJ tiles, 8-bit, 4 components")
        << lj({.bits = 8, .tiles = true, .jpegComponents = 4});
    QTest::newRow("LJ tiles, two rows a line") << lj({.tiles = true, .jpegRowsPerLine = 2});
    for (int p = 2; p <= 7; ++p)
      QTest::addRow("LJ tiles, predictor %d", p) << lj({.tiles = true, .predictor = p});
    QTest::newRow("LJ tiles, restarts every 4 lines") << lj({.tiles = true, .restartLines = 4});
    QTest::newRow("LJ tiles, restarts every 4 lines, predictor 6")
        << lj({.tiles = true, .predictor = 6, .restartLines = 4});
    QTest::newRow("LJ tiles, point transform 2") << lj({.tiles = true, .pointTransform = 2});
    QTest::newRow("LJ tiles, active area, BGGR")
        << lj({.tiles = true, .activeArea = true, .pattern = "BGGR"});
    QTest::newRow("LJ tiles in a SubIFD, linearized 12-bit")
        << lj({.bits = 12, .subIfd = true, .tiles = true, .linearize = true});
    QTest::newRow("LJ strips, 2 components of 51 samples a line")
        << lj({.width = 102, .jpegComponents = 2});
    QTest::newRow("LJ strips, two rows a line, predictor 4, restarts")
        << lj({.jpegRowsPerLine = 2, .predictor = 4, .restartLines = 3});
    QTest::newRow("Deflate strips, 16-bit") << Layout{.compression = 8};
    QTest::newRow("Deflate tiles, 12-bit, differencing")
        << Layout{.bits = 12, .tiles = true, .compression = 8, .predictor = 2};
    QTest::newRow("Deflate strips, big-endian, differencing by 2")
        << Layout{.big = true, .compression = 8, .predictor = 34892};
    QTest::newRow("Deflate tiles, 10-bit, differencing by 4")
        << Layout{.bits = 10, .tiles = true, .compression = 8, .predictor = 34893};
  }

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
    addCompressedRows();
  }
  void decodesLikeLibRaw() {
    QFETCH(Layout, layout);
    const QString in = path(u"fixture.dng"_s);
    QVERIFY(writeFixture(in, layout));
    const QSize size = layout.activeArea ? QSize(layout.width - 8, layout.height - 7)
                                         : QSize(layout.width, layout.height);
    // LibRaw 0.21 reads lossless JPEG tiles itself; uncompressed tiles it reports cut short,
    // lossless JPEG strips it reads as one piece, a point transform it leaves unscaled (T.81
    // scales the decoded values back up), the first line after a restart it predicts with the
    // scan's predictor (T.81 takes the sample on the left) and Deflate it does not read at all
    // (built without zlib): for those it converts the same picture stored uncompressed in strips.
    QString reference;
    const bool libRawReads = layout.compression == 1
                                 ? !layout.tiles
                                 : layout.compression == 7 && layout.tiles &&
                                       layout.pointTransform == 0 &&
                                       (layout.restartLines == 0 || layout.predictor == 1);
    if (!libRawReads) {
      reference = path(u"strips.dng"_s);
      QVERIFY(writeFixture(reference, plainTwin(layout)));
    }
    compareBuilds(in, 2, size, reference);
  }

  // Lossless means lossless: a compressed file converts to exactly the bytes of its
  // uncompressed twin.
  void compressedEqualsUncompressed_data() {
    QTest::addColumn<Layout>("layout");
    addCompressedRows();
  }
  void compressedEqualsUncompressed() {
    QFETCH(Layout, layout);
    const QString in = path(u"compressed.dng"_s), twin = path(u"plain.dng"_s);
    QVERIFY(writeFixture(in, layout));
    QVERIFY(writeFixture(twin, plainTwin(layout)));
    for (const QString& format : {u"tiff"_s, u"raw"_s}) {
      const QString a = path(u"compressed."_s + format), b = path(u"plain."_s + format);
      QCOMPARE(run(_portable, in, a, 1), 0);
      QCOMPARE(run(_portable, twin, b, 1), 0);
      QVERIFY(bytesOf(a) == bytesOf(b));
    }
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

    QTest::newRow("lossless JPEG claimed over plain samples") << withCompression(7) << 2;
    QTest::newRow("Deflate claimed over plain samples") << withCompression(8) << 2;
    QTest::newRow("lossy JPEG") << withCompression(34892) << 3;
    QTest::newRow("JPEG XL") << withCompression(52546) << 3;
    // A lossless JPEG tile file, cut or patched inside its JPEG streams.
    const QString tiles = path(u"tiles.dng"_s);
    QVERIFY(writeFixture(tiles, Layout{.tiles = true, .compression = 7}));
    const QByteArray lj = bytesOf(tiles);
    const auto ljPatched = [&](const QByteArray& marker, const QByteArray& replacement) {
      QByteArray d = lj;
      for (qsizetype at = d.indexOf(marker); at >= 0; at = d.indexOf(marker, at + 1))
        d.replace(at, replacement.size(), replacement);
      return d;
    };
    QTest::newRow("LJ cut inside the first tile") << lj.left(200) << 2;
    QTest::newRow("LJ as lossy JPEG frames")
        << ljPatched(QByteArray::fromHex("ffc3"), QByteArray::fromHex("ffc0")) << 3;
    QTest::newRow("LJ Huffman tables of too many codes")
        << ljPatched(QByteArray::fromHex("ffc4002400"), QByteArray::fromHex("ffc4002400ffff")) << 2;
    QTest::newRow("LJ without scans")
        << ljPatched(QByteArray::fromHex("ffda"), QByteArray::fromHex("ffd9")) << 2;
    QTest::newRow("LJ predictor 0") << [&] {
      QByteArray d = lj;
      // SOS: length 8, one component (id 1, table 0), then the predictor.
      const QByteArray sos = QByteArray::fromHex("ffda0008010100");
      for (qsizetype at = d.indexOf(sos); at >= 0; at = d.indexOf(sos, at + 1)) d[at + 7] = 0;
      return d;
    }() << 2;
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

  // A picture wider than JPEG holds is refused before it is developed, and says so.
  void tooLargeForJpeg() {
    const QString in = path(u"wide.dng"_s), out = path(u"wide.jpg"_s);
    QVERIFY(writeFixture(in, Layout{.width = 65504, .height = 4}));
    const auto lastError = reinterpret_cast<const char* (*)()>(
        QLibrary(QString::fromUtf8(IMAGE_UTILS_PORTABLE)).resolve("demosaic_last_error"));
    QVERIFY(lastError);
    QCOMPARE(run(_portable, in, out, 1), IMAGE_UTILS_CANNOT_WRITE);
    QCOMPARE(
        QString::fromUtf8(lastError()),
        u"the picture (65504 x 4) is too large for a JPEG file (at most 65500 pixels a side)"_s);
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

TELVANE_GUILESS_TEST_MAIN(PortableDngTest)
#include "portable_dng_test.moc"

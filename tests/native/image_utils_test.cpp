// The RAW library through its one entry, demosaic_start: the formats it writes (read back with
// the public readers), the failures it reports, what the ISP flag changes, and the simulator's
// RAW pictures. Every case runs against both builds: the LibRaw one (libtelvane_image_utils.so)
// and the portable one of the Windows DLL (its Linux twin, libtelvane_image_utils_portable.so).
#include "image_utils.h"
#include "dng_writer.h"
#include "sim/media_generator.h"
#include "support/test_main.h"

#include <jpeglib.h>
#include <libraw/libraw.h>
#include <png.h>
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What the three readers below give back; all zero when the file could not be opened. Only
// readTiffImageUtils fills samples, and only for 16-bit files with three channels. The at method
// counts on that and on a position inside the picture, as it checks neither.
struct Picture {
  int width = 0;
  int height = 0;
  int bits = 0;
  int channels = 0;
  std::vector<std::uint16_t> samples;  // interleaved
  std::array<double, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {double(samples[i]), double(samples[i + 1]), double(samples[i + 2])};
  }
};

Picture readTiffImageUtils(const QString& path, std::uint16_t* photometric = nullptr) {
  Picture p;
  TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "r");
  if (!t) return p;
  std::uint32_t w = 0, h = 0;
  std::uint16_t bps = 0, spp = 0, photo = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo);
  if (photometric) *photometric = photo;
  p.width = int(w);
  p.height = int(h);
  p.bits = bps;
  p.channels = spp;
  if (bps == 16 && spp == 3) {
    p.samples.resize(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
      TIFFReadScanline(t, p.samples.data() + std::size_t(y) * w * 3, y, 0);
  }
  TIFFClose(t);
  return p;
}

Picture readPngHeader(const QString& path) {
  Picture p;
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
  if (!f) return p;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back here, where setjmp then answers non-zero; the
  // block is skipped and the cleanup below still runs.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_read_info(png, info);
    p.width = int(png_get_image_width(png, info));
    p.height = int(png_get_image_height(png, info));
    p.bits = png_get_bit_depth(png, info);
    p.channels = png_get_channels(png, info);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return p;
}

Picture readJpegHeader(const QString& path) {
  Picture p;
  std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "rb");
  if (!f) return p;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    p.width = int(cinfo.image_width);
    p.height = int(cinfo.image_height);
    // The precision also carries the subsampling check: it turns to -1 as soon as one component is
    // not 1 x 1, so the caller's comparison with 8 fails.
    p.bits = cinfo.data_precision;
    p.channels = cinfo.num_components;
    // Full-resolution colour: every component sampled 1 x 1.
    for (int c = 0; c < cinfo.num_components; ++c)
      if (cinfo.comp_info[c].h_samp_factor != 1 || cinfo.comp_info[c].v_samp_factor != 1)
        p.bits = -1;
  }
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  return p;
}

// A scene in linear camera-neutral RGB (0..1) and what a sensor behind `pattern` records of
// it, as a DNG with the camera's neutral colour `neutral`.
using Scene = std::function<std::array<double, 3>(int x, int y)>;

// Records at each site the one channel its pattern letter names; the four letters are the 2 x 2
// cell row by row, so GRBG puts red at (1, 0). Nothing is clamped, so scene times neutral must
// stay within 0 and 1: 0.5 becomes 64 + 8160 = 8224, and 1 becomes 16383.
bool writeMosaic(const QString& path, int w, int h, const Scene& scene, const char pattern[4],
                 std::array<float, 3> neutral = {1, 1, 1}, bool withAsShot = true) {
  constexpr int kBlack = 64, kWhite = 16383;
  std::vector<std::uint16_t> s(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char c = pattern[(y & 1) * 2 + (x & 1)];
      const int ch = c == 'R' ? 0 : c == 'G' ? 1 : 2;
      const double v = scene(x, y)[ch] * neutral[ch];
      s[std::size_t(y) * w + x] = std::uint16_t(kBlack + std::lround(v * (kWhite - kBlack)));
    }
  }
  dng::Metadata meta;
  meta.asShotNeutral = neutral;
  // Without the flag the samples are still tinted by neutral; only the hint is withheld, which is
  // what the gray world case needs.
  meta.hasAsShotNeutral = withAsShot;
  return dng::writeBayer(path.toStdString(), w, h, s.data(), pattern, kBlack, kWhite, meta);
}

using ImageUtilsDemosaicStart = int (*)(const char*, const char*, int);
// The build under test (set per row of the global data table).
ImageUtilsDemosaicStart demosaic = nullptr;
const char* (*lastError)() = nullptr;

// Hands back the library's own code. The cases below expect 0 for success, 1 for arguments or an
// output format it refuses, 2 for an input it cannot read, 3 for a mosaic that is not Bayer and 4
// for an output folder it cannot use.
int convert(const QString& in, const QString& out, int flag) {
  return demosaic(in.toUtf8().constData(), out.toUtf8().constData(), flag);
}

// The sRGB curve from linear light to the encoded value, both 0 to 1: a straight line near black,
// then a power. 0.454 becomes about 0.704.
double srgb(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

}  // namespace

// Qt Test calls initTestCase once to write the shared input, then init points demosaic and
// lastError at one build before every run of a case. All runs share one temporary folder and reuse
// file names, so a case that looks for a fresh output must first remove what an earlier row or
// build left.
class ImageUtilsTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  QString _input;

  QString path(const QString& name) const { return _dir.filePath(name); }
  QStringList leftovers() const {
    return QDir(_dir.path()).entryList(QStringList{u"*.part"_s}, QDir::Files | QDir::Hidden);
  }

 private Q_SLOTS:
  void initTestCase_data() {
    QTest::addColumn<QString>("library");
    QTest::newRow("libraw") << QStringLiteral(IMAGE_UTILS_LIBRAW);
    QTest::newRow("portable") << QStringLiteral(IMAGE_UTILS_PORTABLE);
  }
  void init() {
    QFETCH_GLOBAL(QString, library);
    // Leaving scope does not unload a QLibrary, so the resolved pointers stay valid after init
    // returns. Both builds export the same two names; looking them up through this object picks
    // the right one.
    QLibrary lib(library);
    demosaic = reinterpret_cast<ImageUtilsDemosaicStart>(lib.resolve("demosaic_start"));
    lastError = reinterpret_cast<const char* (*)()>(lib.resolve("demosaic_last_error"));
    QVERIFY2(demosaic && lastError, qPrintable(lib.errorString()));
  }

  void initTestCase() {
    QVERIFY(_dir.isValid());
    _input = path(u"scene.raw"_s);
    // A grey ramp left to right with a coloured band, 96 x 64.
    QVERIFY(writeMosaic(
        _input, 96, 64,
        [](int x, int y) {
          const double g = 0.05 + 0.8 * x / 95.0;
          return y < 32 ? std::array<double, 3>{g, g, g} : std::array<double, 3>{g, g * 0.5, 0.1};
        },
        "RGGB", {0.5f, 1.0f, 0.7f}));
  }

  void eachFormatOpensWithItsReader_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("bits");
    for (int flag : {0, 1}) {
      const QByteArray f = QByteArray::number(flag);
      QTest::newRow(("tiff " + f).constData()) << u"out.tiff"_s << flag << 16;
      // The upper-case ending holds the library to ignoring case in extensions.
      QTest::newRow(("tif " + f).constData()) << u"out.TIF"_s << flag << 16;
      QTest::newRow(("png " + f).constData()) << u"out.png"_s << flag << 16;
      QTest::newRow(("jpeg " + f).constData()) << u"out.jpeg"_s << flag << 8;
      QTest::newRow(("jpg " + f).constData()) << u"out.jpg"_s << flag << 8;
      QTest::newRow(("raw " + f).constData()) << u"out.raw"_s << flag << 16;
    }
  }
  void eachFormatOpensWithItsReader() {
    QFETCH(QString, name);
    QFETCH(int, flag);
    QFETCH(int, bits);
    const QString out = path(name);
    // The other build writes the same names, and its output must not pass for this one's.
    QFile::remove(out);
    QCOMPARE(convert(_input, out, flag), 0);
    const QString ext = QFileInfo(name).suffix().toLower();
    Picture p;
    if (ext == u"png") {
      p = readPngHeader(out);
    } else if (ext.startsWith(u"jp")) {
      p = readJpegHeader(out);
    } else {
      std::uint16_t photometric = 0;
      p = readTiffImageUtils(out, &photometric);
      // A .raw output is a DNG, whose three-channel linear data is marked LinearRaw (34892)
      // instead of plain RGB.
      QCOMPARE(photometric, ext == u"raw" ? std::uint16_t(34892) : std::uint16_t(PHOTOMETRIC_RGB));
    }
    QCOMPARE(p.width, 96);
    QCOMPARE(p.height, 64);
    QCOMPARE(p.bits, bits);
    QCOMPARE(p.channels, 3);
    if (ext == u"raw") {
      // The DNG is a linear RGB picture that a RAW reader opens.
      LibRaw raw;
      QCOMPARE(raw.open_file(out.toLocal8Bit().constData()), 0);
      QCOMPARE(int(raw.imgdata.idata.dng_version), 0x01040000);
      QCOMPARE(raw.imgdata.idata.colors, 3);
      QCOMPARE(int(raw.imgdata.sizes.width), 96);
      // Opening reads only the tags; unpack also has to decode the pixel data.
      QCOMPARE(raw.unpack(), 0);
    }
    QVERIFY(leftovers().isEmpty());
  }

  // With the flag: white balance (as shot) and the sRGB curve; without: the camera's own
  // linear RGB, where grey is the camera's neutral colour.
  void ispChangesTheOutputOnlyWithTheFlag() {
    QCOMPARE(convert(_input, path(u"linear.tiff"_s), 0), 0);
    QCOMPARE(convert(_input, path(u"isp.tiff"_s), 1), 0);
    const Picture linear = readTiffImageUtils(path(u"linear.tiff"_s));
    const Picture isp = readTiffImageUtils(path(u"isp.tiff"_s));
    // A pixel in the grey upper band, where g is 0.05 + 0.8 * 48 / 95, about 0.454. Linear output
    // should hold 0.5 g, g and 0.7 g, with green about 29767 of 65535; the ISP output should hold
    // srgb(g), about 46160, in all three channels.
    const int x = 48, y = 16;
    const double g = 0.05 + 0.8 * x / 95.0;
    const auto l = linear.at(x, y);
    QVERIFY2(std::abs(l[1] / 65535 - g) < 0.01, qPrintable(QString::number(l[1] / 65535)));
    QVERIFY(std::abs(l[0] / l[1] - 0.5) < 0.02);
    QVERIFY(std::abs(l[2] / l[1] - 0.7) < 0.02);
    const auto e = isp.at(x, y);
    for (int c = 0; c < 3; ++c)
      QVERIFY2(std::abs(e[c] / 65535 - srgb(g)) < 0.01, qPrintable(QString::number(e[c] / 65535)));
  }

  // A file without as-shot values is balanced on its own grey (gray world).
  void grayWorldWithoutAsShotValues() {
    const QString in = path(u"noshot.raw"_s);
    // The scene is pure grey, so the channel means stand in the ratio 0.6 : 1 : 0.8 of the
    // neutral, and gains taken from those means cancel the tint.
    QVERIFY(writeMosaic(
        in, 64, 64,
        [](int x, int) {
          return std::array<double, 3>{0.1 + x / 100.0, 0.1 + x / 100.0, 0.1 + x / 100.0};
        },
        "RGGB", {0.6f, 1.0f, 0.8f}, false));
    QCOMPARE(convert(in, path(u"noshot.tiff"_s), 1), 0);
    const auto e = readTiffImageUtils(path(u"noshot.tiff"_s)).at(32, 32);
    // Balance is checked here, not brightness, so the channels are compared only with each other.
    // 700 is about 1 % of full scale.
    QVERIFY2(std::abs(e[0] - e[1]) < 700 && std::abs(e[2] - e[1]) < 700,
             qPrintable(u"%1 %2 %3"_s.arg(e[0]).arg(e[1]).arg(e[2])));
  }

  // Every Bayer phase gives the scene's colours back (a wrong phase swaps or mixes them).
  void everyBayerPatternKeepsColours_data() {
    QTest::addColumn<QByteArray>("pattern");
    for (const char* p : {"RGGB", "BGGR", "GRBG", "GBRG"}) QTest::newRow(p) << QByteArray(p);
  }
  void everyBayerPatternKeepsColours() {
    QFETCH(QByteArray, pattern);
    const QString in = path(u"pattern.raw"_s);
    // Four colour quadrants with a diagonal edge through them.
    const Scene scene = [](int x, int y) {
      const bool right = x >= 40, bottom = y >= 32;
      std::array<double, 3> c =
          right ? std::array<double, 3>{0.7, 0.2, 0.1} : std::array<double, 3>{0.1, 0.6, 0.3};
      if (bottom) c = {c[2], c[0], c[1]};
      if (x + y > 90) c = {0.2, 0.3, 0.8};
      return c;
    };
    // Neutral stays at 1, 1, 1 and the flag below at 0, so the linear output can be compared with
    // the scene without any correction.
    QVERIFY(writeMosaic(in, 80, 64, scene, pattern.constData()));
    const QString out = path(u"pattern.tiff"_s);
    QCOMPARE(convert(in, out, 0), 0);
    const Picture p = readTiffImageUtils(out);
    // The largest error of any channel at the pixels kept. The margin of 7 in x + y is 7 /
    // sqrt(2), about 5 px measured across the diagonal.
    double worst = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 80; ++x) {
        // Away from the edges, where interpolation rightly blends (red and blue within 5 px of
        // an edge: the fit of red and blue to green reads 5 x 5 windows).
        if (std::abs(x - 40) < 4 || std::abs(y - 32) < 4 || std::abs(x + y - 90) < 7) continue;
        const auto got = p.at(x, y);
        const auto want = scene(x, y);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] / 65535 - want[c]));
      }
    }
    QVERIFY2(worst < 0.01, qPrintable(QString::number(worst)));
  }

  // Red, green, green and blue, but the greens side by side: not a Bayer mosaic (some windows
  // then hold no blue or no red at all), refused by name rather than developed into noise.
  void greensNotOnADiagonalAreRefused_data() {
    QTest::addColumn<QByteArray>("pattern");
    // In GGRB and RBGG the greens share a row, in GRGB and RGBG a column. Each still has one red,
    // two greens and one blue, so counting the letters would not tell them from a Bayer cell.
    for (const char* p : {"GGRB", "RBGG", "GRGB", "RGBG"}) QTest::newRow(p) << QByteArray(p);
  }
  void greensNotOnADiagonalAreRefused() {
    QFETCH(QByteArray, pattern);
    const QString in = path(u"sidebyside.raw"_s), out = path(u"sidebyside.tiff"_s);
    QVERIFY(writeMosaic(
        in, 64, 48,
        [](int x, int y) {
          return std::array<double, 3>{0.3, 0.1 + y / 100.0, x / 80.0};
        },
        pattern.constData()));
    QCOMPARE(convert(in, out, 1), 3);
    const QString why = QString::fromUtf8(lastError());
    QVERIFY2(why.contains(u"not a Bayer mosaic"_s), qPrintable(why));
    QVERIFY(!QFile::exists(out));
    QVERIFY(leftovers().isEmpty());
  }

  void failuresWriteNothing_data() {
    QTest::addColumn<QByteArray>("content");  // the input file; "-" for none
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("reason");  // a pattern the library's reason matches
    // initTestCase has run by now, so the broken inputs can be cut from the intact scene. Rows
    // that test the output path use it whole, which leaves the output as the only reason to fail.
    QFile f(_input);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray dng = f.readAll();
    const QString notRaw = u"^it is not a (RAW|DNG) picture"_s;
    QTest::newRow("missing input")
        << QByteArray("-") << u"a.tiff"_s << 2 << u"^it cannot be opened \\(No such file"_s;
    QTest::newRow("empty file") << QByteArray() << u"a.tiff"_s << 2 << u"^the file is empty$"_s;
    QTest::newRow("garbage") << QByteArray(5000, '\x5a') << u"a.tiff"_s << 2 << notRaw;
    QTest::newRow("truncated") << dng.left(dng.size() / 3) << u"a.tiff"_s << 2 << u"cut short$"_s;
    QTest::newRow("header only") << dng.left(200) << u"a.png"_s << 2 << u"cut short$"_s;
    QTest::newRow("unknown extension") << dng << u"a.bmp"_s << 1 << u"no known format"_s;
    QTest::newRow("no extension") << dng << u"a"_s << 1 << u"no known format"_s;
    QTest::newRow("missing folder")
        << dng << u"nowhere/a.tiff"_s << 4 << u"^the folder .*/nowhere does not exist$"_s;
    QTest::newRow("a file for a folder")
        << dng << u"scene.raw/a.tiff"_s << 4 << u"/scene.raw is not a folder$"_s;
  }
  void failuresWriteNothing() {
    QFETCH(QByteArray, content);
    QFETCH(QString, output);
    QFETCH(int, expected);
    QFETCH(QString, reason);
    const QString in = path(u"broken.raw"_s);
    QFile::remove(in);
    // An empty content still creates a file, which sets the empty-file row apart from the missing
    // one. The end of the block closes f, so the bytes are written out before the conversion.
    if (content != "-") {
      QFile f(in);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(content);
    }
    // An older file at the output path stays as it was.
    const QString out = path(output);
    QFile::remove(out);
    // Outputs with a slash name a folder that is missing or is really a file, so an older file can
    // be placed only for the others.
    if (!output.contains(u'/')) {
      QFile old(out);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("older");
    }
    QCOMPARE(convert(in, out, 1), expected);
    const QString why = QString::fromUtf8(lastError());
    QVERIFY2(QRegularExpression(reason).match(why).hasMatch(), qPrintable(why));
    if (!output.contains(u'/')) {
      QFile old(out);
      QVERIFY(old.open(QIODevice::ReadOnly));
      QCOMPARE(old.readAll(), QByteArray("older"));
    }
    QVERIFY(leftovers().isEmpty());
  }

  void nullArgumentsAndTheInputItselfAreRefused() {
    QCOMPARE(demosaic(nullptr, "x.tiff", 0), 1);
    QCOMPARE(demosaic(_input.toUtf8().constData(), nullptr, 0), 1);
    const QByteArray before = [this] {
      QFile f(_input);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The .raw ending is a format the library writes, so the refusal has to come from input and
    // output being the same file.
    QCOMPARE(convert(_input, _input, 0), 1);
    QFile f(_input);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  void replacesAnExistingOutput() {
    const QString out = path(u"again.png"_s);
    QFile old(out);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older");
    // Flushes the old bytes, so the conversion really meets an existing file with content. They
    // are no PNG, so reading a width of 96 shows the replacement.
    old.close();
    QCOMPARE(convert(_input, out, 1), 0);
    QCOMPARE(readPngHeader(out).width, 96);
  }

  // The simulator's RAW companion holds the same star field as its JPEG.
  void simulatorRawMatchesItsJpeg() {
    const QByteArray jpeg = MediaGenerator::starFieldJpeg(320, 240, 7);
    const QImage picture = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB888);
    const QString raw = path(u"IMG_0001.raw"_s);
    MediaGenerator::writeRawPicture(raw, picture, 320 * 240 * 2 + 4096, 7);
    QCOMPARE(MediaGenerator::rawPictureSize(picture.size(), 320 * 240 * 2 + 4096), QSize(320, 240));
    const QString out = path(u"IMG_0001.tiff"_s);
    // With the flag, since the JPEG's values are already sRGB encoded.
    QCOMPARE(convert(raw, out, 1), 0);
    const Picture p = readTiffImageUtils(out);
    QCOMPARE(p.width, 320);
    QCOMPARE(p.height, 240);
    double err = 0;
    for (int y = 0; y < 240; ++y) {
      const uchar* line = picture.constScanLine(y);
      for (int x = 0; x < 320; ++x) {
        const auto got = p.at(x, y);
        // Dividing by 257 brings 16 bits to the JPEG's scale, as 65535 / 257 = 255.
        for (int c = 0; c < 3; ++c) err += std::pow(got[c] / 257.0 - line[x * 3 + c], 2);
      }
    }
    // Peak signal over the mean squared error of 230400 samples. 30 dB allows a mean square of
    // about 65, or some 8 steps of 255 RMS; identical pictures divide by zero and give infinity,
    // which passes.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (err / (320.0 * 240 * 3)));
    QVERIFY2(psnr > 30, qPrintable(QString::number(psnr)));
    // A smaller size budget gives a smaller mosaic of the same picture.
    QCOMPARE(MediaGenerator::rawPictureSize(QSize(320, 240), 64 * 1024).width() < 320, true);
  }
};

// The class with Q_OBJECT is declared in a .cpp, so moc's output for it has to be included here as
// well.
TELVANE_GUILESS_TEST_MAIN(ImageUtilsTest)
#include "image_utils_test.moc"

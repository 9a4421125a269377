// Reading frames and writing stacks: FITS written and read back with its keywords and row order,
// the 16-bit TIFF beside it, the DNG path through the RAW library's reader and demosaic, and the
// reasons a file is refused.
#include "star_field.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fitsio.h>

#include <random>

namespace {

// The sides differ (7 by 5), so swapped axes cannot pass. The fixed seed gives the same samples on
// every call, all between 0 and 1, with the channels of a pixel next to each other.
stack::StackResult sampleResult(int channels) {
  stack::StackResult r;
  r.outcome = stack::Outcome::stacked;
  r.width = 7;
  r.height = 5;
  r.channels = channels;
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(0, 1);
  r.pixels.resize(static_cast<std::size_t>(r.width) * r.height * channels);
  for (float& v : r.pixels) v = u(rng);
  r.framesUsed = 12;
  r.totalExposureSeconds = 360;
  // Three entries against framesUsed of 12: the NCOMBINE of 12 expected below can only come from
  // framesUsed. referenceIndex must stay within this list, and entry 1 is the one given a file
  // name, which STACKREF is checked against.
  r.frames.resize(3);
  r.frames[1].file = "/night/IMG_0002.dng";
  r.referenceIndex = 1;
  r.rejection = stack::Rejection::esd;
  return r;
}

// Uses a status of its own, so a missing key gives "<missing>" and does not block the caller's
// later CFITSIO calls, which do nothing once their status is an error.
std::string keyString(fitsfile* f, const char* key) {
  char value[FLEN_VALUE] = {};
  int status = 0;
  fits_read_key(f, TSTRING, key, value, nullptr, &status);
  return status ? std::string("<missing>") : std::string(value);
}

}  // namespace

// Qt Test runs every slot on one object, so all tests and data rows share _dir. Each test writes
// the files it reads and relies on none left by another.
class FrameIoTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  std::string path(const char* name) const {
    return _dir.filePath(QString::fromUtf8(name)).toStdString();
  }

 private Q_SLOTS:
  void fitsRoundTrip_data() {
    QTest::addColumn<int>("channels");
    QTest::newRow("grey") << 1;
    QTest::newRow("colour") << 3;
  }
  // Checks the file twice: through CFITSIO directly, then through readImage. An error that writer
  // and reader share, such as a wrong row order, would cancel out in the second check alone.
  void fitsRoundTrip() {
    QFETCH(int, channels);
    const stack::StackResult r = sampleResult(channels);
    std::string error;
    const std::string file = path("stack.fits");
    QVERIFY2(stack::writeFits(file, r, error), error.c_str());
    // No ".part" file may remain beside the stack once the write has succeeded.
    QVERIFY(!QFile::exists(QString::fromStdString(file + ".part")));

    fitsfile* f = nullptr;
    int status = 0;
    // The diskfile variant takes the path literally, without CFITSIO's extended syntax for
    // brackets and the like in file names.
    QCOMPARE(fits_open_diskfile(&f, file.c_str(), READONLY, &status), 0);
    int bitpix = 0, naxis = 0;
    long axes[3] = {0, 0, 0};
    fits_get_img_param(f, 3, &bitpix, &naxis, axes, &status);
    QCOMPARE(bitpix, FLOAT_IMG);
    // A grey stack is a plain 7 x 5 image; colour adds a third axis of length 3.
    QCOMPARE(naxis, channels == 3 ? 3 : 2);
    QCOMPARE(axes[0], 7L);
    QCOMPARE(axes[1], 5L);
    if (channels == 3) QCOMPARE(axes[2], 3L);
    int ncombine = 0;
    double exptime = 0;
    fits_read_key(f, TINT, "NCOMBINE", &ncombine, nullptr, &status);
    fits_read_key(f, TDOUBLE, "EXPTIME", &exptime, nullptr, &status);
    // CFITSIO's status is sticky, so this one check covers the image parameters and both key reads
    // above.
    QCOMPARE(status, 0);
    QCOMPARE(ncombine, 12);
    QCOMPARE(exptime, 360.0);
    QVERIFY(keyString(f, "SOFTWARE").starts_with("Telvane "));
    QVERIFY(keyString(f, "CREATOR").starts_with("Telvane "));
    QVERIFY(keyString(f, "DATE").size() >= 10);
    QCOMPARE(keyString(f, "ROWORDER"), std::string("BOTTOM-UP"));
    QCOMPARE(keyString(f, "STACKREF"), std::string("IMG_0002.dng"));
    QCOMPARE(keyString(f, "REJECT"), std::string("esd"));
    // The first row of the file is the bottom of the picture.
    float first = 0;
    // FITS counts pixels from 1, so this is the first sample stored in the file.
    long at[3] = {1, 1, 1};
    int anyNull = 0;
    fits_read_pix(f, TFLOAT, at, 1, nullptr, &first, &anyNull, &status);
    // Row 4 is the last of the five: index 4 * 7 * 1 = 28 for grey and 4 * 7 * 3 = 84 for colour,
    // the first channel of the bottom left pixel.
    QCOMPARE(first, r.pixels[static_cast<std::size_t>(4 * 7 * channels)]);
    fits_close_file(f, &status);

    stack::FrameIssue issue{};
    std::string why;
    const auto back = stack::readImage(file, 1, issue, why);
    QVERIFY2(back, why.c_str());
    QCOMPARE(back->channels, channels);
    // Exact equality holds because the samples are stored as 32-bit floats. It also shows that the
    // reader turns the bottom-up rows back.
    QVERIFY(back->pixels == r.pixels);
    QCOMPARE(back->exposureSeconds, 360.0);
  }

  // Sixteen bits cannot hold the floats exactly, so each sample may be off by half a step, 0.5 /
  // 65535 or about 0.0000076, plus a little for float rounding.
  void tiffRoundTrip() {
    const stack::StackResult r = sampleResult(3);
    std::string error;
    const std::string file = path("stack.tif");
    QVERIFY2(stack::writeTiff16(file, r, error), error.c_str());
    stack::FrameIssue issue{};
    std::string why;
    const auto back = stack::readImage(file, 1, issue, why);
    QVERIFY2(back, why.c_str());
    QCOMPARE(back->width, 7);
    for (std::size_t i = 0; i < r.pixels.size(); ++i)
      QVERIFY(std::abs(back->pixels[i] - r.pixels[i]) <= 0.5f / 65535 + 1e-7f);
  }

  // A FITS suffix is replaced in either case and the folder is kept; an unknown suffix stays and
  // gets ".tif" after it, so "M42.stack" becomes "M42.stack.tif".
  void tiffBeside_data() {
    QTest::addColumn<QString>("fits");
    QTest::addColumn<QString>("tiff");
    QTest::newRow("fits") << "night/M42.fits"
                          << "night/M42.tif";
    QTest::newRow("fit") << "M42.fit"
                         << "M42.tif";
    QTest::newRow("capitals") << "M42.FTS"
                              << "M42.tif";
    QTest::newRow("other") << "M42.stack"
                           << "M42.stack.tif";
  }
  void tiffBeside() {
    QFETCH(QString, fits);
    QFETCH(QString, tiff);
    QCOMPARE(QString::fromStdString(stack::tiffBeside(fits.toStdString()).string()), tiff);
  }

  // A Bayer DNG reaches the engine demosaiced: the colours where they were painted.
  void readsBayerDng() {
    // No stars and no noise: the demosaic has only flat colour to interpolate, so the first pixel
    // of img can stand for the one compared at column 30, row 20.
    starfield::Frame f;
    f.channels = 3;
    f.noise = 0;
    f.background = 0.2;
    const stack::Image img = starfield::render({}, 64, 48, f);
    const std::string file = path("frame.dng");
    QVERIFY(starfield::writeDng(file, img));
    stack::FrameIssue issue{};
    std::string why;
    const auto back = stack::readImage(file, 1, issue, why);
    QVERIFY2(back, why.c_str());
    QCOMPARE(back->channels, 3);
    QCOMPARE(back->width, 64);
    // Flat colour: linear camera RGB within a 16-bit step or two.
    for (int c = 0; c < 3; ++c)
      QVERIFY(std::abs(back->pixels[(20 * 64 + 30) * 3 + c] - img.pixels[c]) < 1e-3f);
    // Without an exposure in the file the reader gives 0 and still accepts the frame.
    QCOMPARE(back->exposureSeconds, 0.0);
    // The exposure a camera writes in the EXIF directory.
    QVERIFY(starfield::addExposure(file, 30));
    const auto timed = stack::readImage(file, 1, issue, why);
    QVERIFY2(timed, why.c_str());
    QCOMPARE(timed->exposureSeconds, 30.0);
    // Adding the exposure changes the file in place; the picture read from it must stay the same.
    QCOMPARE(timed->pixels, back->pixels);
  }

  // The reasons are compared word for word, so rewording one in the reader means changing its row
  // here. The issue travels as an int, which QFETCH handles without registering the enum.
  void refusesFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("issue");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing.fits" << int(stack::FrameIssue::unreadable)
                             << "the file cannot be opened";
    QTest::newRow("empty") << "empty.dng" << int(stack::FrameIssue::unreadable)
                           << "the file is empty";
    QTest::newRow("not a picture")
        << "notes.txt" << int(stack::FrameIssue::unreadable)
        << "it is not a picture this program stacks (DNG, TIFF, PNG or FITS)";
    QTest::newRow("cut DNG") << "cut.dng" << int(stack::FrameIssue::unreadable)
                             << "the file is cut short";
    QTest::newRow("cut FITS") << "cut.fits" << int(stack::FrameIssue::unreadable)
                              << "the file is cut short or damaged";
    // Unsupported, not unreadable: this file is whole, and only its colour pattern is refused.
    QTest::newRow("mosaic we do not develop")
        << "rgbg.dng" << int(stack::FrameIssue::unsupported)
        << "its RAW data is not a Bayer mosaic of red, green and blue";
  }
  // Makes all the files anew for each row, then reads just the one the row names. missing.fits is
  // never made.
  void refusesFiles() {
    QFETCH(QString, file);
    QFETCH(int, issue);
    QFETCH(QString, reason);
    // Opening for writing is enough to create a file of zero bytes.
    QFile(_dir.filePath(u"empty.dng"_qs)).open(QIODevice::WriteOnly);
    {
      // The inner scope closes the file, so its text is on disk before readImage looks at it;
      // unflushed, it could pass for an empty file.
      QFile t(_dir.filePath(u"notes.txt"_qs));
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.write("clear skies\n");
    }
    starfield::Frame f;
    f.channels = 3;
    const stack::Image img = starfield::render({}, 64, 48, f);
    QVERIFY(starfield::writeDng(path("whole.dng"), img));
    QVERIFY(starfield::writeDng(path("rgbg.dng"), img, "RGBG"));
    QVERIFY(starfield::writeFits(path("whole.fits"), img));
    for (const char* name : {"whole.dng", "whole.fits"}) {
      QFile whole(QString::fromStdString(path(name)));
      QVERIFY(whole.open(QIODevice::ReadOnly));
      // Keeps the suffix of the source, giving the cut.dng and cut.fits that the rows name.
      QFile cut(_dir.filePath(QStringLiteral("cut.") + QFileInfo(whole).suffix()));
      QVERIFY(cut.open(QIODevice::WriteOnly));
      // Only the first half is copied. Both files close at the end of each pass, before the read
      // below.
      cut.write(whole.read(whole.size() / 2));
    }
    stack::FrameIssue got{};
    std::string why;
    QVERIFY(!stack::readImage(_dir.filePath(file).toStdString(), 1, got, why));
    QCOMPARE(int(got), issue);
    QCOMPARE(QString::fromStdString(why), reason);
  }
};

TELVANE_GUILESS_TEST_MAIN(FrameIoTest)
#include "frame_io_test.moc"

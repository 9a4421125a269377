// The shared demosaic's threading: the picture is made band by band by worker threads while the
// caller reads the rows, so the result must not depend on the number of threads or on where the
// bands and tiles end, and a reader that stops early must not leave workers waiting. Also the
// mapping of a plain DNG's samples.
#include "develop.h"
#include "file_io.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace image_utils;

namespace {

// A mosaic with texture, edges and clipped sites, the same for every run.
std::vector<std::uint16_t> samples(int width, int height) {
  std::vector<std::uint16_t> s(static_cast<std::size_t>(width) * height);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int edge = (x / 7 + y / 5) % 2 ? 9000 : 2000;
      const int value = edge + static_cast<int>(state >> 22) + ((x * 131 + y * 71) % 977);
      s[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint16_t>(std::min(value, x % 97 == 0 ? 16383 : 15000));
    }
  return s;
}

Mosaic mosaicOf(const std::vector<std::uint16_t>& s, int width, int height) {
  Mosaic m;
  m.width = width;
  m.height = height;
  m.data = s.data();
  m.stride = width;
  m.white = 16383;
  m.black[0][0] = m.black[0][1] = m.black[1][0] = m.black[1][1] = 64;
  return m;
}

std::vector<std::uint16_t> streamed(const Mosaic& m, DevelopOptions options) {
  DevelopedRows rows(m, options);
  const RgbImage image = rows.image();
  std::vector<std::uint16_t> all;
  for (int y = 0; y < m.height; ++y) {
    const std::uint16_t* row = image.row(y);
    all.insert(all.end(), row, row + static_cast<std::size_t>(m.width) * 3);
  }
  return all;
}

// How many of a file's pages are in the page cache, asked of the system directly.
int pagesCached(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return -1;
  const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return -1;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages((size + page - 1) / page);
  const int rc = ::mincore(p, size, pages.data());
  ::munmap(p, size);
  return rc != 0 ? -1 : int(std::count_if(pages.begin(), pages.end(), [](unsigned char v) {
    return (v & 1) != 0;
  }));
}

}  // namespace

class DevelopTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Sizes below, at and across the bands and tiles (at most 384 sites a side, a side split
  // evenly), odd ones included.
  void sameResultWithAnyThreadsAndBands_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("isp");
    QTest::newRow("smallest") << 4 << 4 << true;
    QTest::newRow("one short band") << 203 << 7 << false;
    QTest::newRow("band edge") << 64 << 384 << true;
    QTest::newRow("one past a band") << 66 << 385 << true;
    QTest::newRow("across bands and tiles") << 389 << 577 << true;
    QTest::newRow("many bands, linear") << 40 << 1200 << false;
  }
  void sameResultWithAnyThreadsAndBands() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, isp);
    const auto s = samples(width, height);
    const Mosaic m = mosaicOf(s, width, height);
    const auto reference = streamed(m, DevelopOptions{.applyIsp = isp, .threads = 1});
    QCOMPARE(reference.size(), static_cast<std::size_t>(width) * height * 3);
    for (unsigned threads : {2u, 3u, 5u})
      QVERIFY2(streamed(m, DevelopOptions{.applyIsp = isp, .threads = threads}) == reference,
               qPrintable(QString::number(threads)));
    RgbImage whole;
    develop(m, DevelopOptions{.applyIsp = isp, .threads = 2}, whole);
    QVERIFY(whole.pixels == reference);
  }

  // The baseline, AVX2 and AVX-512 builds of the demosaic give the same bits (where the
  // processor has them; a missing one falls back to the next narrower). A fused multiply-add
  // or a vector store step that rounds or clamps differently shows here. Also with red and blue
  // in the other column parity (BGGR).
  void sameResultWithEveryVectorBuild_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("isp");
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("across tiles, sRGB") << 789 << 433 << true << QByteArray("RGGB");
    QTest::newRow("across tiles, linear") << 789 << 433 << false << QByteArray("RGGB");
    QTest::newRow("narrow, sRGB") << 13 << 41 << true << QByteArray("RGGB");
    QTest::newRow("BGGR, sRGB") << 401 << 397 << true << QByteArray("BGGR");
  }
  void sameResultWithEveryVectorBuild() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, isp);
    QFETCH(QByteArray, pattern);
    auto s = samples(width, height);
    // Dark and clipped sites too: the curve's ends.
    for (std::size_t i = 0; i < s.size(); i += 11) s[i] = i % 2 ? 0 : 16383;
    Mosaic m = mosaicOf(s, width, height);
    for (int i = 0; i < 4; ++i)
      m.cfa[i / 2][i % 2] = pattern[i] == 'R' ? kRed : pattern[i] == 'G' ? kGreen : kBlue;
    using V = DevelopOptions::Vectors;
    const auto baseline = streamed(m, DevelopOptions{.applyIsp = isp, .vectors = V::baseline});
    QVERIFY(streamed(m, DevelopOptions{.applyIsp = isp, .vectors = V::avx2}) == baseline);
    QVERIFY(streamed(m, DevelopOptions{.applyIsp = isp, .vectors = V::widest}) == baseline);
  }

  // A site's result depends only on the mosaic around it, not on where the tiles end: the same
  // mosaic without its first two rows and columns (the Bayer phase kept) puts the tile edges
  // elsewhere in the scene, and every pixel away from the picture's edges must stay the same.
  void sameResultWhereverTheTilesEnd() {
    constexpr int size = 420, cut = 2, margin = 32;
    const auto s = samples(size, size);
    Mosaic whole = mosaicOf(s, size, size);
    // Fixed white balance: the gray world's would differ between the two.
    whole.hasAsShot = true;
    whole.asShot = {0.5f, 1.0f, 0.7f};
    Mosaic cropped = whole;
    cropped.data = s.data() + cut * size + cut;
    cropped.width = cropped.height = size - cut;
    const auto a = streamed(whole, DevelopOptions{.threads = 2});
    const auto b = streamed(cropped, DevelopOptions{.threads = 2});
    int differing = 0;
    for (int y = margin; y < size - margin; ++y)
      for (int x = margin; x < size - margin; ++x)
        for (int c = 0; c < 3; ++c)
          differing += a[(static_cast<std::size_t>(y) * size + x) * 3 + c] !=
                       b[(static_cast<std::size_t>(y - cut) * (size - cut) + x - cut) * 3 + c];
    QCOMPARE(differing, 0);
  }

  // The writer gave up after a row (a failed write): the workers, some waiting for the reader to
  // move on, must end (a hang here fails the test by its time limit).
  void readerStoppingEarlyEndsTheWorkers() {
    const auto s = samples(96, 3000);
    const Mosaic m = mosaicOf(s, 96, 3000);
    for (int rowsRead : {0, 1, 200}) {
      DevelopedRows rows(m, DevelopOptions{.threads = 2});
      const RgbImage image = rows.image();
      for (int y = 0; y < rowsRead; ++y) QVERIFY(image.row(y) != nullptr);
    }
  }

  // Flat grey stays exactly grey: no colour is invented where there is none.
  void flatGreyStaysGrey() {
    const int width = 300, height = 250;
    const std::vector<std::uint16_t> s(static_cast<std::size_t>(width) * height, 6000);
    Mosaic m = mosaicOf(s, width, height);
    m.hasAsShot = true;
    const auto out = streamed(m, DevelopOptions{.applyIsp = false});
    for (std::size_t i = 0; i < out.size(); i += 3) {
      QCOMPARE(out[i], out[i + 1]);
      QCOMPARE(out[i + 2], out[i + 1]);
    }
    const int expected = int((6000.0 - 64) / (16383 - 64) * 65535 + 0.5);
    QVERIFY2(std::abs(int(out[0]) - expected) <= 1, qPrintable(QString::number(out[0])));
  }

  // A plain DNG's samples are mapped only when the whole file is in the page cache: a mapped
  // page that had to come from a failing disk would stop the process instead of failing the
  // read. An uncached file is read (no mapping); once read, it is mapped, with its bytes.
  void onlyCachedFilesAreMapped() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("samples.bin"));
    QByteArray bytes(1 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + (i >> 12));
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QCOMPARE(f.write(bytes), qint64(bytes.size()));
      QVERIFY(f.flush());
      // Written to the disk, then dropped from the page cache.
      QCOMPARE(::fsync(f.handle()), 0);
      QCOMPARE(::posix_fadvise(f.handle(), 0, 0, POSIX_FADV_DONTNEED), 0);
    }
    if (pagesCached(path) != 0) QSKIP("this file system kept the file's pages in the page cache");
    QVERIFY(!MappedFile(path.toStdString()).data());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    const MappedFile cached(path.toStdString());
    QVERIFY(cached.data());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(cached.data()), qsizetype(cached.size())),
             bytes);
  }
};

TELVANE_GUILESS_TEST_MAIN(DevelopTest)
#include "develop_test.moc"

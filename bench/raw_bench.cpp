// RAW conversion benchmark: quality and speed of our library against LibRaw.
//
//   telvane-raw-bench [--image FILE]... [--width 5472] [--height 3648] [--rounds 2] [--dir /tmp]
//
// Quality: a full-colour picture (the FILEs, each scaled to cover its cell of a grid; without
// any a drawn test picture) is sampled through an RGGB filter into a 16-bit linear mosaic, written
// as a DNG, and demosaiced by our library (demosaic_start, linear output) and by LibRaw (linear
// interpolation, AHD, DHT; linear 16-bit output, no colour conversion). PSNR of each
// against the original, in sRGB, 16 pixels of border left out.
// Speed: the same DNG to a 16-bit TIFF with white balance and gamma, our library (this program
// with --convert, a process like the other) against `dcraw_emu -q 0` and `-q 3`; each contender
// runs --rounds times in the order tool, ours, ours, tool, and its best time counts. Then the
// portable build (the Windows DLL's own DNG reader and writers, --convert-portable) on the same
// file, best of 2 x --rounds.
#include "backend.h"
#include "bench/bench_support.h"
#include "dng_writer.h"
#include "image_utils.h"

#include <libraw/libraw.h>
#include <tiffio.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Original picture as 8-bit sRGB, row after row.
struct Rgb8 {
  int width = 0, height = 0;
  std::vector<std::uint8_t> p;
};

QImage drawnPicture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB888);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, w, h);
  sky.setColorAt(0, QColor(30, 60, 140));
  sky.setColorAt(0.5, QColor(200, 120, 60));
  sky.setColorAt(1, QColor(20, 120, 40));
  p.fillRect(img.rect(), sky);
  QRandomGenerator r(7);
  for (int i = 0; i < 4000; ++i) {
    p.setPen(QPen(QColor::fromHsv(r.bounded(360), 100 + r.bounded(155), 60 + r.bounded(195)),
                  0.5 + r.bounded(6.0)));
    const QPointF a(r.bounded(double(w)), r.bounded(double(h)));
    p.drawLine(a, a + QPointF(r.bounded(800.0) - 400, r.bounded(800.0) - 400));
  }
  QFont f = p.font();
  for (int i = 0; i < 600; ++i) {
    f.setPixelSize(8 + r.bounded(120));
    p.setFont(f);
    p.setPen(QColor::fromHsv(r.bounded(360), r.bounded(256), r.bounded(256)));
    p.drawText(QPointF(r.bounded(double(w)), r.bounded(double(h))),
               QStringLiteral("Telvane RAW 0123456789"));
  }
  return img;
}

// Covers a w x h area with `src`, scaled and cropped to the middle.
QImage cover(const QImage& src, int w, int h) {
  const QImage scaled = src.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return scaled.copy((scaled.width() - w) / 2, (scaled.height() - h) / 2, w, h);
}

// One picture covering the whole size, several in a grid (each covering its cell), or a drawn
// test picture.
Rgb8 original(const QStringList& files, int w, int h) {
  QImage canvas(w, h, QImage::Format_RGB888);
  if (files.isEmpty()) {
    canvas = drawnPicture(w, h);
  } else {
    const int cols = static_cast<int>(std::ceil(std::sqrt(double(files.size()))));
    const int rows = (static_cast<int>(files.size()) + cols - 1) / cols;
    const int cw = w / cols, ch = h / rows;
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    for (int i = 0; i < files.size(); ++i) {
      const QImage src(files.at(i));
      if (src.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(files.at(i)));
        std::exit(2);
      }
      const int cellW = (i % cols == cols - 1) ? w - (cols - 1) * cw : cw;
      const int cellH = (i / cols == rows - 1) ? h - (rows - 1) * ch : ch;
      p.drawImage(QPoint((i % cols) * cw, (i / cols) * ch), cover(src, cellW, cellH));
    }
  }
  canvas = canvas.convertToFormat(QImage::Format_RGB888);
  Rgb8 o{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    std::memcpy(o.p.data() + std::size_t(y) * w * 3, canvas.constScanLine(y), std::size_t(w) * 3);
  return o;
}

double toLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double toSrgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

bool writeMosaic(const Rgb8& o, const QString& path) {
  std::vector<double> lin(256);
  for (int i = 0; i < 256; ++i) lin[std::size_t(i)] = toLinear(i / 255.0);
  std::vector<std::uint16_t> s(std::size_t(o.width) * o.height);
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) {
      const int ch = (y & 1) + (x & 1);  // R G / G B
      const std::size_t i = std::size_t(y) * o.width + x;
      s[i] = std::uint16_t(std::lround(lin[o.p[i * 3 + std::size_t(ch)]] * 65535));
    }
  dng::Metadata meta;
  meta.model = "Benchmark";
  return dng::writeBayer(path.toStdString(), o.width, o.height, s.data(), "RGGB", 0, 65535, meta);
}

// PSNR in sRGB of a linear 16-bit RGB result against the original.
double psnr(const Rgb8& o, const std::uint16_t* linear) {
  std::vector<double> curve(65536);
  for (int i = 0; i < 65536; ++i) curve[std::size_t(i)] = toSrgb(i / 65535.0) * 255;
  constexpr int kBorder = 16;
  double sum = 0;
  std::size_t n = 0;
  for (int y = kBorder; y < o.height - kBorder; ++y)
    for (int x = kBorder; x < o.width - kBorder; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t(y) * o.width + x) * 3 + std::size_t(c);
        const double d = curve[linear[i]] - o.p[i];
        sum += d * d;
        ++n;
      }
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

std::vector<std::uint16_t> readTiff(const QString& path, int w, int h) {
  std::vector<std::uint16_t> v;
  TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "r");
  if (!t) return v;
  v.resize(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    TIFFReadScanline(t, v.data() + std::size_t(y) * w * 3, std::uint32_t(y), 0);
  TIFFClose(t);
  return v;
}

// LibRaw's own demosaic of the DNG, linear 16-bit camera RGB.
std::vector<std::uint16_t> libraw(const QString& dng, int quality, double* seconds) {
  LibRaw raw;
  std::vector<std::uint16_t> v;
  QElapsedTimer clock;
  clock.start();
  if (raw.open_file(dng.toLocal8Bit().constData()) || raw.unpack()) return v;
  auto& p = raw.imgdata.params;
  p.user_qual = quality;
  p.output_bps = 16;
  p.gamm[0] = p.gamm[1] = 1;
  p.no_auto_bright = 1;
  p.output_color = 0;
  p.use_camera_wb = 1;
  if (raw.dcraw_process()) return v;
  int err = 0;
  libraw_processed_image_t* img = raw.dcraw_make_mem_image(&err);
  *seconds = double(clock.nsecsElapsed()) / 1e9;
  if (!img) return v;
  const auto* d = reinterpret_cast<const std::uint16_t*>(img->data);
  v.assign(d, d + std::size_t(img->width) * img->height * 3);
  LibRaw::dcraw_clear_mem(img);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && QByteArray(argv[1]) == "--convert")
    return demosaic_start(argv[2], argv[3], std::atoi(argv[4])) == 0 ? 0 : 1;
  if (argc == 5 && QByteArray(argv[1]) == "--convert-portable")
    return image_utils::convert(image_utils::portableBackend(), argv[2], argv[3],
                                std::atoi(argv[4])) == 0
               ? 0
               : 1;

  // Pictures are drawn and decoded off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption image(QStringLiteral("image"), QStringLiteral("Full-colour picture."),
                                 QStringLiteral("FILE"));
  const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Mosaic width."),
                                 QStringLiteral("N"), QStringLiteral("5472"));
  const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Mosaic height."),
                                  QStringLiteral("N"), QStringLiteral("3648"));
  const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                  QStringLiteral("N"), QStringLiteral("2"));
  const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Work folder."),
                                     QStringLiteral("DIR"), QStringLiteral("/tmp"));
  parser.addHelpOption();
  parser.addOptions({image, width, height, rounds, dirOption});
  parser.process(app);
  const int w = parser.value(width).toInt() & ~1, h = parser.value(height).toInt() & ~1;
  const int n = std::max(1, parser.value(rounds).toInt());
  const QString dir = parser.value(dirOption) + QStringLiteral("/telvane-raw-bench");
  QDir().mkpath(dir);
  const QString dng = dir + QStringLiteral("/mosaic.dng");

  const QStringList images = parser.values(image);
  const Rgb8 o = original(images, w, h);
  if (!writeMosaic(o, dng)) return 2;
  std::printf("picture: %s, %d x %d (%.1f MP)\n",
              images.isEmpty() ? "drawn test picture"
                               : qPrintable(QString::number(images.size()) +
                                            QStringLiteral(" photographs in a grid")),
              w, h, w * h / 1e6);

  std::printf("\nquality (PSNR against the original, sRGB, dB; higher is better)\n");
  {
    const QString out = dir + QStringLiteral("/ours-linear.tiff");
    QElapsedTimer clock;
    clock.start();
    if (demosaic_start(dng.toUtf8().constData(), out.toUtf8().constData(), 0) != 0) return 2;
    const double t = double(clock.nsecsElapsed()) / 1e9;
    std::printf("  ours (edge-directed)   %6.2f   (in process %.2f s, with the TIFF)\n",
                psnr(o, readTiff(out, w, h).data()), t);
    QFile::remove(out);
  }
  for (const auto& [q, name] : {std::pair{0, "LibRaw linear (-q 0)"},
                                {3, "LibRaw AHD (-q 3)   "},
                                {11, "LibRaw DHT (-q 11)  "}}) {
    double t = 0;
    const auto v = libraw(dng, q, &t);
    if (v.empty()) {
      std::printf("  %s   failed\n", name);
      continue;
    }
    std::printf("  %s %6.2f   (in process %.2f s, no file)\n", name, psnr(o, v.data()), t);
  }

  std::printf("\nspeed: %d MP DNG to 16-bit TIFF with white balance and gamma (best of %d)\n",
              w * h / 1000000, n);
  bench::warmCache(dng);
  const QString self = QCoreApplication::applicationFilePath();
  const QString ours = dir + QStringLiteral("/ours.tiff");
  auto runOurs = [&] {
    const double t =
        bench::runProgram(self, {QStringLiteral("--convert"), dng, ours, QStringLiteral("1")});
    QFile::remove(ours);
    return t;
  };
  auto runTool = [&](int q) {
    const double t =
        bench::runProgram(QStringLiteral("dcraw_emu"),
                          {QStringLiteral("-q"), QString::number(q), QStringLiteral("-6"),
                           QStringLiteral("-T"), QStringLiteral("-w"), dng});
    QFile::remove(dng + QStringLiteral(".tiff"));
    return t;
  };
  double bestOurs = 1e9;
  for (int q : {0, 3}) {
    double bestTool = 1e9;
    for (int r = 0; r < n; ++r) {
      bestTool = std::min(bestTool, runTool(q));
      bestOurs = std::min(bestOurs, runOurs());
      bestOurs = std::min(bestOurs, runOurs());
      bestTool = std::min(bestTool, runTool(q));
    }
    std::printf(
        "  dcraw_emu -q %d -6 -T -w  %6.2f s   ours %6.2f s   ratio (tool time / ours) %.2f\n", q,
        bestTool, bestOurs, bestTool / bestOurs);
  }
  double bestPortable = 1e9;
  for (int r = 0; r < 2 * n && bestPortable >= 0; ++r) {
    const double t = bench::runProgram(
        self, {QStringLiteral("--convert-portable"), dng, ours, QStringLiteral("1")});
    bestPortable = t < 0 ? t : std::min(bestPortable, t);
    QFile::remove(ours);
  }
  if (bestPortable < 0)
    std::printf("  portable build (image_utils_w_x64.dll's code)   failed\n");
  else
    std::printf("  portable build (image_utils_w_x64.dll's code)   %6.2f s\n", bestPortable);
  QFile::remove(dng);
  QDir().rmdir(dir);
  return 0;
}

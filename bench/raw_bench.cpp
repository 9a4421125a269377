// RAW conversion benchmark: quality and speed of our library against LibRaw and RawTherapee.
//
//   telvane-raw-bench [--photo FILE]... [--scale 2] [--width 5472] [--height 3648] [--rounds 3]
//                     [--dir /tmp] [--skip-quality] [--skip-speed] [--ours-only]
//
// Quality: each photograph (a lossless file: PNG, TIFF, PPM) is made linear, downscaled by
// --scale in linear light with a Lanczos-3 filter (so its own camera's demosaic leaves no
// trace), sampled through an RGGB filter into a 14-bit DNG and demosaiced by every contender:
// our library (demosaic_start, linear output), LibRaw's modes (linear, VNG, PPG, AHD, DCB, DHT,
// AAHD: what `dcraw_emu -q N` runs, here in process with linear 16-bit camera RGB out) and
// RawTherapee's AMaZE, RCD and DCB (`rawtherapee-cli` with a neutral profile naming the method;
// skipped when it is not installed). A drawn chart (colour bars, a zone plate, fine lines) goes
// through the same. Each result gets the per-channel gain that best fits the original (so a
// tool's own scaling does not count) and is compared with the original in sRGB: PSNR (8 px
// border left out), and on the chart's colour bars the zipper and false-colour figures.
// Speed: a drawn 20 MP picture as a 14-bit DNG to a 16-bit TIFF with white balance and gamma, our
// library (telvane-raw-convert, a process of our library alone, as dcraw_emu is of LibRaw) against
// `dcraw_emu -q 0` and `-q 3`; each contender runs --rounds times interleaved, its best time
// counts; the load average before and after. The same conversion through this program (which
// loads Qt first) is timed too. Our process's peak memory is printed against the output's size,
// and the time of each stage in process.
// A batch of four such files converted two at a time (as the app's batch does) against one
// after another. Then the portable build (the Windows DLL's own DNG reader and writers) on the
// same file.
// RAW_BENCH_KEEP=1 in the environment keeps the DNGs and RawTherapee profiles it writes.
#include "backend.h"
#include "bench/bench_support.h"
#include "develop.h"
#include "dng_writer.h"
#include "image_utils.h"
#include "raw_source.h"

#include <libraw/libraw.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// A linear RGB picture, 0..1, interleaved.
struct Linear {
  int width = 0, height = 0;
  std::vector<float> p;
  float* at(int x, int y) { return p.data() + (std::size_t(y) * width + x) * 3; }
  const float* at(int x, int y) const { return p.data() + (std::size_t(y) * width + x) * 3; }
};

double toLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double toSrgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// A 16-bit-per-sample sRGB picture made linear.
Linear linearOf(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_RGBX64);
  Linear out{img.width(), img.height(), {}};
  out.p.resize(std::size_t(out.width) * out.height * 3);
  std::vector<float> curve(65536);
  for (int i = 0; i < 65536; ++i) curve[std::size_t(i)] = float(toLinear(i / 65535.0));
  for (int y = 0; y < out.height; ++y) {
    const auto* row = reinterpret_cast<const QRgba64*>(img.constScanLine(y));
    for (int x = 0; x < out.width; ++x) {
      float* d = out.at(x, y);
      d[0] = curve[row[x].red()];
      d[1] = curve[row[x].green()];
      d[2] = curve[row[x].blue()];
    }
  }
  return out;
}

// Downscales by an integer factor with a Lanczos-3 filter (stretched by the factor), rows then
// columns; edges are mirrored.
Linear downscale(const Linear& in, int factor) {
  if (factor <= 1) return in;
  const int taps = 3 * factor;
  std::vector<float> kernel(std::size_t(2 * taps));
  double total = 0;
  for (int k = 0; k < 2 * taps; ++k) {
    // Output pixel i covers input [i*f, (i+1)*f); its centre is at i*f + (f-1)/2.
    const double x = (k - taps + 0.5) / factor;
    const auto sinc = [](double t) {
      return t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    };
    const double v = std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
    kernel[std::size_t(k)] = float(v);
    total += v;
  }
  for (float& k : kernel) k = float(k / total);
  const auto mirror = [](int i, int n) { return i < 0 ? -i - 1 : i >= n ? 2 * n - i - 1 : i; };
  const int ow = in.width / factor, oh = in.height / factor;
  Linear mid{ow, in.height, std::vector<float>(std::size_t(ow) * in.height * 3)};
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < ow; ++x) {
      float acc[3] = {0, 0, 0};
      const int first = x * factor + factor / 2 - taps;
      for (int k = 0; k < 2 * taps; ++k) {
        const float* s = in.at(mirror(first + k, in.width), y);
        for (int c = 0; c < 3; ++c) acc[c] += kernel[std::size_t(k)] * s[c];
      }
      std::copy(acc, acc + 3, mid.at(x, y));
    }
  Linear out{ow, oh, std::vector<float>(std::size_t(ow) * oh * 3)};
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      float acc[3] = {0, 0, 0};
      const int first = y * factor + factor / 2 - taps;
      for (int k = 0; k < 2 * taps; ++k) {
        const float* s = mid.at(x, mirror(first + k, in.height));
        for (int c = 0; c < 3; ++c) acc[c] += kernel[std::size_t(k)] * s[c];
      }
      float* d = out.at(x, y);
      for (int c = 0; c < 3; ++c) d[c] = std::clamp(acc[c], 0.0f, 1.0f);
    }
  return out;
}

// The chart's parts, in its own coordinates.
struct Chart {
  Linear picture;
  QRect bars;  // the colour bars, where the artefact figures are taken
};

// A drawn chart, rendered with 4 x 4 samples per pixel: colour bars (saturated colours side by
// side, vertical and horizontal edges), a zone plate (every frequency and direction up to the
// sampling limit) and fine lines (one and two pixels wide, at several angles, in colour).
Chart drawnChart(int w, int h) {
  Chart chart;
  chart.picture = Linear{w, h, std::vector<float>(std::size_t(w) * h * 3)};
  static const float barColours[][3] = {
      {1, 1, 1}, {1, 1, 0}, {0, 1, 1},    {0, 1, 0},       {1, 0, 1},       {1, 0, 0},
      {0, 0, 1}, {0, 0, 0}, {1, 0.5f, 0}, {0.2f, 0.6f, 1}, {0.6f, 0, 0.8f}, {0.5f, 0.5f, 0.5f}};
  constexpr int kBars = 12;
  const int barsW = w / 2, barsH = h / 2;
  chart.bars = QRect(0, 0, barsW, barsH);
  const double zoneCx = w * 0.75, zoneCy = h * 0.25, zoneR = std::min(w / 4.0, h / 4.0) - 2;
  const auto sample = [&](double x, double y, float rgb[3]) {
    if (x < barsW && y < barsH) {
      // Vertical bars in the top half, the same colours as horizontal bars in the bottom half.
      const int i =
          y < barsH / 2.0 ? int(x * kBars / barsW) : int((y - barsH / 2.0) * kBars / (barsH / 2.0));
      const float* c = barColours[std::clamp(i, 0, kBars - 1)];
      for (int k = 0; k < 3; ++k) rgb[k] = 0.05f + 0.9f * c[k];
      return;
    }
    if (x >= barsW && y < barsH) {
      const double dx = x - zoneCx, dy = y - zoneCy, r2 = dx * dx + dy * dy;
      // Phase r^2 * pi / (2 * R): the frequency reaches half the sampling rate at the rim.
      const double v =
          r2 < zoneR * zoneR ? 0.5 + 0.45 * std::cos(std::numbers::pi * r2 / (2 * zoneR)) : 0.5;
      for (int k = 0; k < 3; ++k) rgb[k] = float(v);
      return;
    }
    // Fine lines on grey, in the bottom half: a fan of black, white and coloured lines.
    float base = 0.35f;
    rgb[0] = rgb[1] = rgb[2] = base;
    const double oy = y - barsH, cx = w / 2.0;
    static const float lineColours[][3] = {{0, 0, 0},    {1, 1, 1}, {1, 0, 0},
                                           {0, 0.8f, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int i = 0; i < 36; ++i) {
      const double angle = std::numbers::pi * (i + 0.5) / 36;
      const double width = i % 2 ? 2.0 : 1.0;
      // Distance from the line through (cx, -h/4) at `angle`.
      const double nx = -std::sin(angle), ny = std::cos(angle);
      const double d = std::fabs((x - cx) * nx + (oy + h / 4.0) * ny);
      if (d < width / 2) {
        const float* c = lineColours[i % 6];
        std::copy(c, c + 3, rgb);
        return;
      }
    }
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float acc[3] = {0, 0, 0};
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          float rgb[3];
          sample(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, rgb);
          for (int k = 0; k < 3; ++k) acc[k] += rgb[k] / 16;
        }
      // The chart is drawn in sRGB values; linear light like the photographs.
      float* d = chart.picture.at(x, y);
      for (int k = 0; k < 3; ++k) d[k] = float(toLinear(acc[k]));
    }
  return chart;
}

// The old speed picture: a gradient with lines and text, drawn with QPainter.
Linear drawnPicture(int w, int h) {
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
  p.end();
  return linearOf(img);
}

// A 14-bit RGGB mosaic of `o` as a DNG (black 0, white 16383, neutral as-shot balance).
bool writeMosaic(const Linear& o, const QString& path) {
  std::vector<std::uint16_t> s(std::size_t(o.width) * o.height);
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) {
      const int ch = (y & 1) + (x & 1);  // R G / G B
      s[std::size_t(y) * o.width + x] = std::uint16_t(std::lround(o.at(x, y)[ch] * 16383));
    }
  dng::Metadata meta;
  meta.model = "Benchmark";
  return dng::writeBayer(path.toStdString(), o.width, o.height, s.data(), "RGGB", 0, 16383, meta);
}

// A 16-bit RGB TIFF as linear values; `srgb`: its samples are sRGB-encoded.
Linear readTiff(const QString& path, bool srgb) {
  Linear v;
  TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "r");
  if (!t) return v;
  std::uint32_t w = 0, h = 0;
  std::uint16_t bps = 0, spp = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  if (bps != 16 || spp < 3) {
    TIFFClose(t);
    return v;
  }
  std::vector<float> curve(65536);
  for (int i = 0; i < 65536; ++i)
    curve[std::size_t(i)] = float(srgb ? toLinear(i / 65535.0) : i / 65535.0);
  v = Linear{int(w), int(h), std::vector<float>(std::size_t(w) * h * 3)};
  std::vector<std::uint16_t> row(std::size_t(TIFFScanlineSize(t)) / 2 + 1);
  for (std::uint32_t y = 0; y < h; ++y) {
    TIFFReadScanline(t, row.data(), y, 0);
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) v.at(int(x), int(y))[c] = curve[row[x * spp + std::uint32_t(c)]];
  }
  TIFFClose(t);
  return v;
}

// LibRaw's own demosaic of the DNG (what `dcraw_emu -q quality -4` computes), linear camera RGB.
Linear libraw(const QString& dng, int quality) {
  LibRaw raw;
  Linear v;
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
  if (!img) return v;
  const auto* d = reinterpret_cast<const std::uint16_t*>(img->data);
  v = Linear{img->width, img->height,
             std::vector<float>(std::size_t(img->width) * img->height * 3)};
  for (std::size_t i = 0; i < v.p.size(); ++i) v.p[i] = d[i] / 65535.0f;
  LibRaw::dcraw_clear_mem(img);
  return v;
}

// RawTherapee's demosaic `method` ("amaze", "rcd", "dcb") with every other step neutral: camera
// white balance (neutral here), the DNG's matrix (sRGB primaries), sRGB output.
Linear rawTherapee(const QString& dng, const QString& method, const QString& dir) {
  const QString profile = dir + QStringLiteral("/rt-") + method + QStringLiteral(".pp3");
  {
    QFile f(profile);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QStringLiteral(
                "[Version]\nAppVersion=5.9\nVersion=346\n\n"
                "[Exposure]\nAuto=false\nClip=0.02\nCompensation=0\nBrightness=0\nContrast=0\n"
                "Saturation=0\nBlack=0\nHighlightCompr=0\nHighlightComprThreshold=0\n"
                "ShadowCompr=50\nHistogramMatching=false\nCurveFromHistogramMatching=false\n"
                "ClampOOG=false\nCurveMode=Linear\nCurveMode2=Linear\nCurve=0;\nCurve2=0;\n\n"
                "[HLRecovery]\nEnabled=false\nMethod=Blend\n\n"
                "[White Balance]\nEnabled=true\nSetting=Camera\n\n"
                "[Color Management]\nInputProfile=(camera)\nToneCurve=false\nApplyLookTable=false\n"
                "ApplyBaselineExposureOffset=false\nApplyHueSatMap=false\nDCPIlluminant=0\n"
                "WorkingProfile=sRGB\nWorkingTRC=none\nOutputProfile=RTv4_sRGB\n"
                "OutputProfileIntent=Relative\nOutputBPC=true\n\n"
                "[RAW]\nCA=false\nHotPixelFilter=false\nDeadPixelFilter=false\n\n"
                "[RAW Bayer]\nMethod=%1\nBorder=4\nImageNum=1\nCcSteps=0\nLineDenoise=0\n"
                "GreenEqThreshold=0\nDCBIterations=2\nDCBEnhance=true\n")
                .arg(method)
                .toUtf8());
  }
  const QString out = dir + QStringLiteral("/rt-") + method + QStringLiteral(".tif");
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("rawtherapee-cli"),
          {QStringLiteral("-o"), out, QStringLiteral("-p"), profile, QStringLiteral("-b16"),
           QStringLiteral("-t"), QStringLiteral("-Y"), QStringLiteral("-c"), dng});
  p.waitForFinished(-1);
  Linear v = readTiff(out, true);
  if (v.p.empty()) std::fprintf(stderr, "rawtherapee-cli: %s\n", p.readAll().constData());
  QFile::remove(out);
  if (qEnvironmentVariableIsEmpty("RAW_BENCH_KEEP")) QFile::remove(profile);
  return v;
}

// Scales each channel of `r` by the gain that best fits `o` (least squares, border left out).
void fitGains(const Linear& o, Linear& r, int border) {
  double num[3] = {0, 0, 0}, den[3] = {0, 0, 0};
  for (int y = border; y < o.height - border; ++y)
    for (int x = border; x < o.width - border; ++x)
      for (int c = 0; c < 3; ++c) {
        num[c] += double(o.at(x, y)[c]) * r.at(x, y)[c];
        den[c] += double(r.at(x, y)[c]) * r.at(x, y)[c];
      }
  for (int c = 0; c < 3; ++c) {
    const float g = den[c] > 0 ? float(num[c] / den[c]) : 1;
    for (std::size_t i = std::size_t(c); i < r.p.size(); i += 3) r.p[i] *= g;
  }
}

constexpr int kBorder = 8;
// rawtherapee-cli 5.9 cannot load DNGs much smaller than this ("Error loading file").
constexpr int kSmallest = 192;

// PSNR in sRGB (8-bit scale, fractional values kept) of `r` against `o` inside `area`.
double psnr(const Linear& o, const Linear& r, QRect area) {
  double sum = 0;
  std::size_t n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = (toSrgb(r.at(x, y)[c]) - toSrgb(o.at(x, y)[c])) * 255;
        sum += d * d;
        ++n;
      }
  return 10 * std::log10(255.0 * 255.0 / std::max(1e-12, sum / double(n)));
}

struct Lab {
  float l, a, b;
};

Lab labOf(const float* rgb) {
  // Linear sRGB (D65) to XYZ to CIELAB.
  const double r = std::clamp(rgb[0], 0.0f, 1.0f), g = std::clamp(rgb[1], 0.0f, 1.0f),
               b = std::clamp(rgb[2], 0.0f, 1.0f);
  const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  return {float(116 * f(Y) - 16), float(500 * (f(X) - f(Y))), float(200 * (f(Y) - f(Z)))};
}

float deltaE(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

struct Artefacts {
  double zipper = 0;       // % of pixels
  double falseColour = 0;  // % of pixels
};

// Zipper (after Lu and Tan, 2003): a pixel counts when, against the neighbour most like it in the
// original, the result's colour difference grows by more than 2.3 (one just-noticeable
// difference). False colour: a pixel counts when its chroma (a*, b*) is more than 2.3 from the
// original's. Both as a share of the pixels of `area`.
Artefacts artefacts(const Linear& o, const Linear& r, QRect area) {
  std::vector<Lab> lo(std::size_t(o.width) * o.height), lr(lo.size());
  for (int y = area.top() - 1; y <= area.bottom() + 1; ++y)
    for (int x = area.left() - 1; x <= area.right() + 1; ++x) {
      lo[std::size_t(y) * o.width + x] = labOf(o.at(x, y));
      lr[std::size_t(y) * o.width + x] = labOf(r.at(x, y));
    }
  std::size_t zipper = 0, falseColour = 0, n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const std::size_t i = std::size_t(y) * o.width + x;
      std::size_t best = i;
      float bestDe = 1e30f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          const std::size_t j = std::size_t(y + dy) * o.width + std::size_t(x + dx);
          const float de = deltaE(lo[i], lo[j]);
          if (de < bestDe) bestDe = de, best = j;
        }
      if (deltaE(lr[i], lr[best]) - bestDe > 2.3f) ++zipper;
      if (std::hypot(lr[i].a - lo[i].a, lr[i].b - lo[i].b) > 2.3f) ++falseColour;
      ++n;
    }
  return {100.0 * double(zipper) / double(n), 100.0 * double(falseColour) / double(n)};
}

struct Picture {
  QString name;
  Linear original;
  QRect bars;  // empty for photographs
};

struct Contender {
  QString name;
  std::function<Linear(const QString& dng)> run;
};

// The photographs Debian ships losslessly (scikit-image's sample data, package python3-skimage).
QStringList defaultPhotos() {
  QStringList found;
  const QString dir = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/");
  for (const char* name :
       {"astronaut.png", "coffee.png", "motorcycle_left.png", "motorcycle_right.png", "ihc.png"})
    if (QFileInfo::exists(dir + QLatin1String(name))) found << dir + QLatin1String(name);
  return found;
}

void quality(const QStringList& photos, int scale, const QString& dir, bool oursOnly) {
  std::vector<Picture> pictures;
  for (const QString& file : photos) {
    const QImage img(file);
    if (img.isNull()) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
      continue;
    }
    // Even sides: a Bayer mosaic of whole 2 x 2 cells.
    const QImage even =
        img.copy(0, 0, img.width() & ~(4 * scale - 1), img.height() & ~(4 * scale - 1));
    if (even.width() / scale < kSmallest || even.height() / scale < kSmallest) {
      std::printf("%s: smaller than %d px once downscaled (RawTherapee refuses it), left out\n",
                  qPrintable(file), kSmallest);
      continue;
    }
    pictures.push_back({QFileInfo(file).completeBaseName(), downscale(linearOf(even), scale), {}});
  }
  {
    Chart chart = drawnChart(1200, 800);
    pictures.push_back({QStringLiteral("chart"), std::move(chart.picture), chart.bars});
  }

  std::vector<Contender> contenders;
  contenders.push_back(
      {QStringLiteral("ours"), [&dir](const QString& dng) {
         const QString out = dir + QStringLiteral("/ours-linear.tiff");
         if (demosaic_start(dng.toUtf8().constData(), out.toUtf8().constData(), 0) != 0)
           return Linear{};
         Linear v = readTiff(out, false);
         QFile::remove(out);
         return v;
       }});
  if (!oursOnly) {
    for (const auto& [q, name] : {std::pair{0, "LibRaw linear"},
                                  {1, "LibRaw VNG"},
                                  {2, "LibRaw PPG"},
                                  {3, "LibRaw AHD"},
                                  {4, "LibRaw DCB"},
                                  {11, "LibRaw DHT"},
                                  {12, "LibRaw AAHD"}})
      contenders.push_back(
          {QString::fromLatin1(name), [q = q](const QString& dng) { return libraw(dng, q); }});
    if (!QStandardPaths::findExecutable(QStringLiteral("rawtherapee-cli")).isEmpty()) {
      for (const auto& [method, name] :
           {std::pair{"amaze", "RT AMaZE"}, {"rcd", "RT RCD"}, {"dcb", "RT DCB"}})
        contenders.push_back({QString::fromLatin1(name),
                              [m = QString::fromLatin1(method), &dir](const QString& dng) {
                                return rawTherapee(dng, m, dir);
                              }});
    } else {
      std::printf("rawtherapee-cli not found (apt-get install rawtherapee): RawTherapee skipped\n");
    }
  }

  std::printf(
      "\nquality: PSNR against the original in sRGB, dB (higher is better); 14-bit RGGB "
      "DNGs, photographs downscaled %dx\n",
      scale);
  std::printf("%-26s", "picture");
  for (const Contender& c : contenders) std::printf(" %13s", qPrintable(c.name));
  std::printf("  best other\n");
  std::vector<double> sums(contenders.size(), 0);
  std::vector<Artefacts> chartArtefacts(contenders.size());
  // The chart's parts: colour bars, zone plate, fine lines.
  std::vector<std::array<double, 3>> chartParts(contenders.size());
  double worstMargin = 1e9, marginSum = 0;
  for (const Picture& pic : pictures) {
    const QString dng = dir + QStringLiteral("/") + pic.name + QStringLiteral(".dng");
    if (!writeMosaic(pic.original, dng)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(dng));
      continue;
    }
    char label[64];
    std::snprintf(label, sizeof label, "%s %dx%d", qPrintable(pic.name), pic.original.width,
                  pic.original.height);
    std::printf("%-26s", label);
    std::fflush(stdout);
    const QRect inner(kBorder, kBorder, pic.original.width - 2 * kBorder,
                      pic.original.height - 2 * kBorder);
    double bestOther = -1;
    double ours = 0;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      Linear r = contenders[i].run(dng);
      const int cropX = (pic.original.width - r.width) / 2,
                cropY = (pic.original.height - r.height) / 2;
      if (!r.p.empty() && (cropX || cropY) && cropX >= 0 && cropX <= kBorder && cropY >= 0 &&
          cropY <= kBorder) {
        // RawTherapee leaves out a few pixels at every edge: the rest is in place.
        Linear full = pic.original;
        for (int y = 0; y < r.height; ++y)
          std::copy(r.at(0, y), r.at(0, y) + std::size_t(r.width) * 3, full.at(cropX, cropY + y));
        r = std::move(full);
      }
      if (r.width != pic.original.width || r.height != pic.original.height) {
        std::printf(" %13s", "failed");
        continue;
      }
      fitGains(pic.original, r, kBorder);
      const double v = psnr(pic.original, r, inner);
      sums[i] += v;
      if (i == 0)
        ours = v;
      else
        bestOther = std::max(bestOther, v);
      if (!pic.bars.isEmpty()) {
        const int w = pic.original.width, h = pic.original.height;
        chartParts[i] = {
            psnr(pic.original, r, pic.bars.adjusted(kBorder, kBorder, -kBorder, -kBorder)),
            psnr(pic.original, r, QRect(w / 2, kBorder, w / 2 - kBorder, h / 2 - kBorder)),
            psnr(pic.original, r, QRect(kBorder, h / 2, w - 2 * kBorder, h / 2 - kBorder))};
      }
      if (!pic.bars.isEmpty())
        chartArtefacts[i] =
            artefacts(pic.original, r, pic.bars.adjusted(kBorder, kBorder, -kBorder, -kBorder));
      std::printf(" %13.2f", v);
      std::fflush(stdout);
    }
    if (bestOther >= 0) {
      std::printf("  %+.2f", ours - bestOther);
      worstMargin = std::min(worstMargin, ours - bestOther);
      marginSum += ours - bestOther;
    }
    std::printf("\n");
    if (qEnvironmentVariableIsEmpty("RAW_BENCH_KEEP")) QFile::remove(dng);
  }
  std::printf("%-26s", "mean");
  for (double s : sums) std::printf(" %13.2f", s / double(pictures.size()));
  std::printf("\n");
  if (contenders.size() > 1)
    std::printf("ours against the best other on each picture: mean %+.2f dB, worst %+.2f dB\n",
                marginSum / double(pictures.size()), worstMargin);
  std::printf("\nthe chart's parts, PSNR in dB\n");
  const char* partNames[] = {"colour bars", "zone plate", "fine lines"};
  for (int k = 0; k < 3; ++k) {
    std::printf("%-26s", partNames[k]);
    for (const auto& parts : chartParts) std::printf(" %13.2f", parts[std::size_t(k)]);
    std::printf("\n");
  }
  std::printf("\nartefacts on the chart's colour bars, %% of pixels (lower is better)\n");
  std::printf("%-26s", "zipper");
  for (const Artefacts& a : chartArtefacts) std::printf(" %13.2f", a.zipper);
  std::printf("\n%-26s", "false colour");
  for (const Artefacts& a : chartArtefacts) std::printf(" %13.2f", a.falseColour);
  std::printf("\n");
}

// In process, the stages of one conversion with the LibRaw build: open and unpack, develop
// (white balance, demosaic, gamma), encode and write.
void stages(const QString& dng, const QString& out) {
  using namespace image_utils;
  QElapsedTimer clock;
  clock.start();
  RawSource source;
  if (source.open(std::filesystem::path(dng.toStdString())) != RawReader::Status::ok) return;
  const double read = double(clock.nsecsElapsed()) / 1e9;
  RgbImage image;
  develop(source.mosaic(), DevelopOptions{.applyIsp = true}, image);
  const double dev = double(clock.nsecsElapsed()) / 1e9 - read;
  libRawBackend().write(std::filesystem::path(out.toStdString()), OutputFormat::tiff, image, {});
  const double write = double(clock.nsecsElapsed()) / 1e9 - read - dev;
  QFile::remove(out);
  std::printf("  in process: read and unpack %.3f s, develop %.3f s, encode and write %.3f s\n",
              read, dev, write);
}

// The load average (1, 5 and 15 minutes) as printed.
QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

// CPU seconds (user and system) of the finished child processes so far.
double childCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a program; its wall time, and the least CPU time seen so far in `cpu`.
double timed(const QString& program, const QStringList& arguments, double* cpu) {
  const double before = childCpu();
  const double t = bench::runProgram(program, arguments);
  *cpu = std::min(*cpu, childCpu() - before);
  return t;
}

void speed(int w, int h, int rounds, const QString& dir) {
  const QString dng = dir + QStringLiteral("/mosaic.dng");
  if (!writeMosaic(drawnPicture(w, h), dng)) return;
  std::printf(
      "\nspeed: %.1f MP 14-bit DNG (drawn picture, %d x %d) to 16-bit TIFF with white "
      "balance and gamma, best of %d\n",
      w * h / 1e6, w, h, rounds);
  bench::warmCache(dng);
  std::printf("  load average before: %s\n", qPrintable(loadAverage()));
  const QString self = QCoreApplication::applicationFilePath();
  const QString converter =
      QCoreApplication::applicationDirPath() + QStringLiteral("/telvane-raw-convert");
  const QString ours = dir + QStringLiteral("/ours.tiff");
  const QString peakFile = dir + QStringLiteral("/peak");
  qint64 peak = 0;
  double oursCpu = 1e9;
  auto runOurs = [&] {
    const double t = timed(converter, {dng, ours, QStringLiteral("1"), peakFile}, &oursCpu);
    QFile f(peakFile);
    if (f.open(QIODevice::ReadOnly)) peak = std::max(peak, f.readAll().trimmed().toLongLong());
    QFile::remove(peakFile);
    QFile::remove(ours);
    return t;
  };
  double toolCpu = 1e9;
  auto runTool = [&](int q) {
    const double t = timed(QStringLiteral("dcraw_emu"),
                           {QStringLiteral("-q"), QString::number(q), QStringLiteral("-6"),
                            QStringLiteral("-T"), QStringLiteral("-w"), dng},
                           &toolCpu);
    QFile::remove(dng + QStringLiteral(".tiff"));
    return t;
  };
  double bestOurs = 1e9;
  for (int q : {0, 3}) {
    double bestTool = 1e9;
    toolCpu = 1e9;
    for (int r = 0; r < rounds; ++r) {
      bestTool = std::min(bestTool, runTool(q));
      bestOurs = std::min(bestOurs, runOurs());
    }
    std::printf(
        "  dcraw_emu -q %d -6 -T -w  %6.2f s   ours %6.2f s   ratio (tool time / ours) %.2f   "
        "(CPU: tool %.2f s, ours %.2f s)\n",
        q, bestTool, bestOurs, bestTool / bestOurs, toolCpu, oursCpu);
  }
  {
    double selfCpu = 1e9, best = 1e9;
    for (int r = 0; r < rounds; ++r) {
      best = std::min(
          best,
          timed(self, {QStringLiteral("--convert"), dng, ours, QStringLiteral("1")}, &selfCpu));
      QFile::remove(ours);
    }
    std::printf(
        "  ours through this program (Qt and the app's core loaded first) %6.2f s (CPU %.2f s)\n",
        best, selfCpu);
  }
  std::printf("  load average after: %s\n", qPrintable(loadAverage()));
  const double output = double(w) * h * 6;
  std::printf("  our peak memory %.1f MiB = %.2f x the output's %.1f MiB\n", double(peak) / 1048576,
              double(peak) / output, output / 1048576);
  stages(dng, ours);
  {
    // A batch of four files, as the app converts them: two at a time against one after another.
    QStringList batch{QStringLiteral("--convert-batch"), QStringLiteral("1"),
                      dir + QStringLiteral("/batch-")};
    for (int i = 0; i < 4; ++i) batch << dng;
    double cpuOne = 1e9, cpuTwo = 1e9, one = 1e9, two = 1e9;
    for (int r = 0; r < rounds; ++r) {
      batch[1] = QStringLiteral("1");
      one = std::min(one, timed(self, batch, &cpuOne));
      batch[1] = QStringLiteral("2");
      two = std::min(two, timed(self, batch, &cpuTwo));
    }
    std::printf(
        "  a batch of 4 such files: one after another %6.2f s (CPU %.2f s), two at a time (the "
        "app's batch) %6.2f s (CPU %.2f s): %.2f x\n",
        one, cpuOne, two, cpuTwo, one / two);
  }
  double bestPortable = 1e9;
  for (int r = 0; r < rounds && bestPortable >= 0; ++r) {
    const double t = bench::runProgram(
        self, {QStringLiteral("--convert-portable"), dng, ours, QStringLiteral("1")});
    bestPortable = t < 0 ? t : std::min(bestPortable, t);
    QFile::remove(ours);
  }
  if (bestPortable < 0)
    std::printf("  portable build (image_utils_w_x64.dll's code)   failed\n");
  else
    std::printf("  portable build (image_utils_w_x64.dll's code)   %6.2f s\n", bestPortable);
  if (qEnvironmentVariableIsEmpty("RAW_BENCH_KEEP")) QFile::remove(dng);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && QByteArray(argv[1]) == "--convert") {
    const int rc = demosaic_start(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 6) {
      // Peak resident memory of this process, for the parent.
      if (std::FILE* f = std::fopen(argv[5], "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(bench::peakResidentBytes()));
        std::fclose(f);
      }
    }
    return rc == 0 ? 0 : 1;
  }
  if (argc >= 6 && QByteArray(argv[1]) == "--convert-batch") {
    // --convert-batch AT_ONCE OUT IN...: the files one after another (AT_ONCE 1) or two at a time
    // (2, what the app's batch does), each through demosaic_start on its own thread.
    const int atOnce = std::max(1, std::atoi(argv[2]));
    const QString out = QString::fromLocal8Bit(argv[3]);
    std::atomic<int> next{4}, failed{0};
    const auto work = [&] {
      for (int i = next++; i < argc; i = next++) {
        const QByteArray target =
            (out + QString::number(i) + QStringLiteral(".tiff")).toLocal8Bit();
        if (demosaic_start(argv[i], target.constData(), 1) != 0) ++failed;
        std::remove(target.constData());
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < atOnce; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    return failed ? 1 : 0;
  }
  if (argc == 5 && QByteArray(argv[1]) == "--convert-portable")
    return image_utils::convert(image_utils::portableBackend(), argv[2], argv[3],
                                std::atoi(argv[4])) == 0
               ? 0
               : 1;

  // Pictures are drawn and decoded off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption photo(QStringLiteral("photo"),
                                 QStringLiteral("A lossless photograph (PNG, TIFF, PPM)."),
                                 QStringLiteral("FILE"));
  const QCommandLineOption scale(QStringLiteral("scale"),
                                 QStringLiteral("Downscaling of the photographs."),
                                 QStringLiteral("N"), QStringLiteral("2"));
  const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Speed mosaic width."),
                                 QStringLiteral("N"), QStringLiteral("5472"));
  const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Speed mosaic height."),
                                  QStringLiteral("N"), QStringLiteral("3648"));
  const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                  QStringLiteral("N"), QStringLiteral("3"));
  const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("Work folder."),
                                     QStringLiteral("DIR"), QStringLiteral("/tmp"));
  const QCommandLineOption skipQuality(QStringLiteral("skip-quality"),
                                       QStringLiteral("Only the speed."));
  const QCommandLineOption skipSpeed(QStringLiteral("skip-speed"),
                                     QStringLiteral("Only the quality."));
  const QCommandLineOption oursOnly(QStringLiteral("ours-only"),
                                    QStringLiteral("Quality of our library alone."));
  parser.addHelpOption();
  parser.addOptions(
      {photo, scale, width, height, rounds, dirOption, skipQuality, skipSpeed, oursOnly});
  parser.process(app);
  const QString dir = parser.value(dirOption) + QStringLiteral("/telvane-raw-bench");
  QDir().mkpath(dir);
  std::printf("load average at the start: %s\n", qPrintable(loadAverage()));
  if (!parser.isSet(skipQuality)) {
    QStringList photos = parser.values(photo);
    if (photos.isEmpty()) photos = defaultPhotos();
    if (photos.isEmpty())
      std::printf("no photographs (apt-get install python3-skimage, or --photo FILE)\n");
    quality(photos, std::max(1, parser.value(scale).toInt()), dir, parser.isSet(oursOnly));
  }
  if (!parser.isSet(skipSpeed))
    speed(parser.value(width).toInt() & ~1, parser.value(height).toInt() & ~1,
          std::max(1, parser.value(rounds).toInt()), dir);
  QDir().rmdir(dir);
  return 0;
}

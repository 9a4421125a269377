// Stacking benchmark: `telvane-cli stack` against Siril (siril-cli) on synthetic nights with a
// known truth, both run in the same run on the same DNGs.
//
//   telvane-stack-bench [--frames 32] [--width 1632] [--height 1224] [--nights 3]
//                       [--scale-frames 300] [--siril-scale] [--cores 0,1] [--work DIR]
//                       [--keep] [--cli PATH] [--siril-only]
//
// Each night (sim/night_generator.h; seeds 1, 2, … with field rotations of 20°, 180° and −75°)
// is written as 16-bit RGGB DNGs. Ours: `telvane-cli stack night_*.dng -o ours.fits --reference
// night_000.dng`. Siril 1.0.6: `convert night -debayer`, `register night`, `stack r_night rej 3
// 3 -norm=addscale -output_norm` with `setcpu` set to the cores given. Both under `taskset -c
// CORES`; wall time and the child's peak memory (getrusage) measured here.
// Both results are on the reference frame's grid (frame 0 is the truth's frame; Siril takes the
// first image of its sequence as reference), rows bottom-up as FITS has them. Over the region
// every frame sees (8 px in from each frame's edge), each channel gets the gain and offset that
// best fit it to the truth (least squares), and:
//   - SNR: 10·log10(Σ var(truth) / Σ mean squared residual), residuals in truth units;
//   - noise σ: 1.4826·MAD of the residual (ADU of one frame), per channel, averaged;
//   - trail: the mean residual on the pixels each trail crosses (stars left out), in σ;
//   - hot pixels: pixels within 1 px of a hot pixel's place in any frame (stars left out)
//     whose residual passes 5σ in any channel.
// Speed: the first night's run (32 frames of 2 MP by default) on the cores given. Scale: a night
// of --scale-frames frames, our peak memory and time per frame against the first night's
// (Siril's too with --siril-scale; it needs about 25 MB of disk a frame).
#include "bench/bench_support.h"
#include "sim/night_generator.h"

#include <fitsio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace {

// Outcome of one child process. `seconds` is the wall time from just before the fork to the end of
// the wait. `peakBytes` stays 0 if no peak could be read back. `error` is filled when the fork
// fails or the exit code is not 0, and `ok` is true for a normal exit with code 0.
struct Run {
  bool ok = false;
  double seconds = 0;
  qint64 peakBytes = 0;
  QString error;
};

// Runs `command` with stdout and stderr into `log`; wall time and its peak RSS. The peak comes
// from GNU time (a small process that forks the command): the getrusage of a child forked from
// this benchmark would count this process's own memory, which the child starts with.
Run runChild(const QStringList& command, const QString& workDir, const QString& log) {
  Run run;
  const QString rssFile = log + QStringLiteral(".rss");
  // GNU time's %M is the peak resident size in KiB. With -o it goes to its own file, so it can't
  // mix with the command's output in `log`.
  const QStringList argv = QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"),
                                       QStringLiteral("%M"), QStringLiteral("-o"), rssFile} +
                           command;
  // execvp wants a null-terminated array of writable char pointers. `bytes` owns the text and is
  // filled completely before any pointer is taken from it, since growing the vector later could
  // leave pointers in `args` dangling. It must outlive the exec.
  std::vector<QByteArray> bytes;
  for (const QString& a : argv) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> args;
  for (QByteArray& b : bytes) args.push_back(b.data());
  args.push_back(nullptr);
  const QByteArray logPath = log.toLocal8Bit();
  const QByteArray dir = workDir.toLocal8Bit();
  QElapsedTimer timer;
  timer.start();
  // The child starts with a copy of any unwritten stdout buffer. Without this flush, the freopen
  // in the child would write that text out a second time.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    run.error = QStringLiteral("fork failed");
    return run;
  }
  // In the child. It leaves through _exit, not exit, so that the destructors, exit handlers and
  // buffers copied from the benchmark don't run twice. 126 marks a failed setup and 127 a program
  // that could not be started, as shells do.
  if (pid == 0) {
    if (chdir(dir.constData()) != 0) _exit(126);
    if (std::freopen(logPath.constData(), "w", stdout) == nullptr) _exit(126);
    // stderr becomes a duplicate of stdout's descriptor, so both share one file position. Opening
    // the log twice would let the two streams overwrite each other.
    dup2(fileno(stdout), fileno(stderr));
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = timer.nsecsElapsed() / 1e9;
  QFile rss(rssFile);
  if (rss.open(QIODevice::ReadOnly)) {
    // The last line counts, because GNU time puts a message line before the figure when the
    // command exits with an error. Trimming first drops the final newline, which would otherwise
    // make the last piece empty. Example: "204800" becomes 204800 * 1024 = 209715200 bytes.
    const QList<QByteArray> lines = rss.readAll().trimmed().split('\n');
    run.peakBytes = lines.constLast().trimmed().toLongLong() * 1024;
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ok) {
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    // Commands here begin with `taskset -c CORES PROGRAM`, so item 3 is the program worth naming;
    // another command is named by its first item. An end without a normal exit is shown as -1. The
    // log's last 1500 bytes are enough to show the cause.
    run.error = QStringLiteral("%1 exited with %2; its last output:\n%3")
                    .arg(command.constFirst() == QStringLiteral("taskset") ? command.value(3)
                                                                           : command.constFirst())
                    .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                    .arg(QString::fromLocal8Bit(text.right(1500)));
  }
  return run;
}

// A FITS image as 3 top-down planes (FITS rows are bottom-up unless ROWORDER says otherwise).
struct Image {
  // Channels follow one another in `planes`, each width * height floats with the top row first.
  // Pixel (x, y) of channel c is at (c * height + y) * width + x. The order of the fields matters:
  // score() builds an Image from a braced list.
  int width = 0, height = 0, channels = 0;
  std::vector<float> planes;
  const float* plane(int c) const {
    return planes.data() + static_cast<std::size_t>(c) * width * height;
  }
};

// Reads the first image of a FITS file as floats, then copies it row by row into top-down order.
// On failure it returns nothing and puts the reason in `error`, which must not be null.
std::optional<Image> readFits(const QString& path, QString* error) {
  fitsfile* f = nullptr;
  int status = 0;
  const QByteArray name = path.toLocal8Bit();
  if (fits_open_image(&f, name.constData(), READONLY, &status)) {
    *error = QStringLiteral("cannot open %1 (cfitsio status %2)").arg(path).arg(status);
    return std::nullopt;
  }
  int naxis = 0;
  // Starts at 1 on every axis, so a two-dimensional image, which fills just the first two, still
  // has a valid third size.
  long size[3] = {1, 1, 1};
  // cfitsio calls do nothing once `status` holds an error, so this run of calls needs just one
  // check, after the file is closed.
  fits_get_img_dim(f, &naxis, &status);
  fits_get_img_size(f, 3, size, &status);
  char order[FLEN_VALUE] = "BOTTOM-UP";
  // ROWORDER is optional. Its absence gets a status of its own; in `status` it would make the
  // pixel read below fail.
  int keyStatus = 0;
  fits_read_key(f, TSTRING, "ROWORDER", order, nullptr, &keyStatus);
  Image image;
  image.width = static_cast<int>(size[0]);
  image.height = static_cast<int>(size[1]);
  image.channels = naxis >= 3 ? static_cast<int>(size[2]) : 1;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height * image.channels;
  std::vector<float> raw(count);
  // FITS counts pixels from 1, so this is the first pixel of the first plane. `count` then runs on
  // through the rows and planes in one read.
  long first[3] = {1, 1, 1};
  int anyNull = 0;
  fits_read_pix(f, TFLOAT, first, static_cast<LONGLONG>(count), nullptr, raw.data(), &anyNull,
                &status);
  fits_close_file(f, &status);
  if (status) {
    *error = QStringLiteral("cannot read %1 (cfitsio status %2)").arg(path).arg(status);
    return std::nullopt;
  }
  // Any value but TOP-DOWN counts as bottom-up, a missing keyword included.
  const bool bottomUp = QByteArray(order).trimmed() != "TOP-DOWN";
  image.planes.resize(count);
  const std::size_t w = static_cast<std::size_t>(image.width);
  for (int c = 0; c < image.channels; ++c) {
    for (int y = 0; y < image.height; ++y) {
      // With 4 rows stored bottom-up, output row 0 comes from stored row 3 and output row 3 from
      // stored row 0. Rows are mirrored within their plane; the order of channels stays.
      const int from = bottomUp ? image.height - 1 - y : y;
      std::copy_n(raw.data() + (static_cast<std::size_t>(c) * image.height + from) * w, w,
                  image.planes.data() + (static_cast<std::size_t>(c) * image.height + y) * w);
    }
  }
  return image;
}

// What the measurements need of a night, computed once for both results.
struct Reference {
  // The masks hold one byte a pixel, 0 or 1, on the reference grid, so that they can be summed
  // directly. `trails` and `besideTrails` are parallel: entry k of both belongs to the same trail.
  // Places are stored as y * width + x, without the channel.
  int width = 0, height = 0;
  std::vector<float> truth;                            // 3 planes
  std::vector<std::uint8_t> overlap;                   // pixels every frame sees
  std::vector<std::uint8_t> starless;                  // overlap pixels where the truth is faint
  std::vector<std::vector<std::size_t>> trails;        // pixels each trail crosses (starless)
  std::vector<std::vector<std::size_t>> besideTrails;  // and those beside it
  std::vector<std::size_t> hotPlaces;                  // pixels near a hot pixel of any frame
};

// Builds the masks and pixel lists by mapping between each frame and the reference grid. `overlap`
// must be complete before `starless`, and `starless` before the trail and hot-pixel lists, as each
// is filtered by the one before.
Reference prepare(const night::NightGenerator& gen) {
  Reference ref;
  const int w = gen.plan().width, h = gen.plan().height;
  ref.width = w;
  ref.height = h;
  ref.truth = gen.truth();
  const std::size_t n = static_cast<std::size_t>(w) * h;
  ref.overlap.assign(n, 1);
  constexpr double kMargin = 8;
  for (const night::FrameTruth& f : gen.frames()) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double fx = 0, fy = 0;
        // The mapping takes the pixel's centre, hence + 0.5. In a frame 1632 px wide, a pixel
        // stays in the overlap if its centre lands between 8 and 1624 in x for every frame; one
        // frame that misses it is enough to drop it.
        night::NightGenerator::toFrame(f.toFrame, w, h, x + 0.5, y + 0.5, &fx, &fy);
        if (fx < kMargin || fy < kMargin || fx > w - kMargin || fy > h - kMargin)
          ref.overlap[static_cast<std::size_t>(y) * w + x] = 0;
      }
    }
  }
  // Faint: less than 1 ADU of starlight (sky and nebula only), where residuals are noise.
  const std::vector<float> starlight = gen.truthStarlight();
  ref.starless.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) ref.starless[i] = ref.overlap[i] && starlight[i] < 1.0f;

  for (const night::FrameTruth& f : gen.frames()) {
    if (!f.trail) continue;
    const night::Trail& t = *f.trail;
    // On the trail, and beside it (5 to 7 px off, both sides) for the local level.
    std::set<std::size_t> on, beside;
    const double length = std::hypot(t.x1 - t.x0, t.y1 - t.y0);
    // (ux, uy) is the unit vector along the trail and (-uy, ux) the one across it. For a
    // horizontal trail running right, (1, 0), an `off` of 5 adds 5 to fy and leaves fx alone.
    const double ux = (t.x1 - t.x0) / length, uy = (t.y1 - t.y0) / length;
    // Steps of 0.25 px are finer than a pixel, so the walk leaves no gaps once the points are
    // turned to the reference grid.
    for (double s = 0; s <= length; s += 0.25) {
      for (double off : {0.0, -5.0, -6.0, -7.0, 5.0, 6.0, 7.0}) {
        const double fx = t.x0 + ux * s - uy * off, fy = t.y0 + uy * s + ux * off;
        double x = 0, y = 0;
        night::NightGenerator::toReference(f.toFrame, w, h, fx, fy, &x, &y);
        // floor, not a plain cast: a cast would turn -0.3 into 0 and count a point outside the
        // picture as lying in its first column.
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        const std::size_t at = static_cast<std::size_t>(py) * w + px;
        if (ref.starless[at]) (off == 0 ? on : beside).insert(at);
      }
    }
    // Added even when no pixel passed the filter, which keeps both lists in step. measure() passes
    // over a trail with an empty list.
    ref.trails.emplace_back(on.begin(), on.end());
    ref.besideTrails.emplace_back(beside.begin(), beside.end());
  }
  std::set<std::size_t> hot;
  for (const night::FrameTruth& f : gen.frames()) {
    // Hot pixels sit at the same place in each frame, so the mapping back to the reference
    // scatters one of them over many places. With 32 frames, one can mark up to 32 * 9 = 288
    // pixels; places that coincide merge in the set.
    for (const QPoint& p : gen.hotPixels()) {
      double x = 0, y = 0;
      night::NightGenerator::toReference(f.toFrame, w, h, p.x() + 0.5, p.y() + 0.5, &x, &y);
      const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
      // The 3 x 3 square takes in neighbours, since debayering and resampling spread a hot pixel
      // beyond its own place.
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int qx = px + dx, qy = py + dy;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          const std::size_t at = static_cast<std::size_t>(qy) * w + qx;
          if (ref.starless[at]) hot.insert(at);
        }
      }
    }
  }
  ref.hotPlaces.assign(hot.begin(), hot.end());
  return ref;
}

// Figures for one result, in the truth's units after the fitted gain and offset are removed, so
// tools with different output scales can be compared.
struct Quality {
  double snrDb = 0;
  double noise = 0;       // ADU of the truth, averaged over channels
  double rms = 0;         // root mean squared residual, ADU of the truth
  double trailSigma = 0;  // the worst trail's mean residual
  int hotOutliers = 0;
  double otherOutliers = 0;  // the same test on as many faint pixels away from hot pixels
};

// `image` against the truth; `flip` turns it upside down first (a check of the row order).
Quality measure(const Reference& ref, const Image& image, bool flip = false) {
  Quality q;
  const int w = ref.width, h = ref.height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::vector<std::vector<float>> residual(3, std::vector<float>(n, 0.0f));
  std::vector<double> sigma(3, 1.0);
  double signal = 0, error = 0, noiseSum = 0;
  for (int c = 0; c < 3; ++c) {
    const float* t = ref.truth.data() + c * n;
    // A result with fewer than three channels has its last one compared again, so a mono image is
    // held against each plane of the truth.
    const float* r = image.plane(std::min(c, image.channels - 1));
    const auto at = [&](std::size_t i) {
      if (!flip) return static_cast<double>(r[i]);
      // Flipping is done while reading, without a copy. With 480 rows, row 0 reads row 479.
      const std::size_t y = i / w, x = i % w;
      return static_cast<double>(r[(h - 1 - y) * w + x]);
    };
    double st = 0, sr = 0, stt = 0, str = 0, count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!ref.overlap[i]) continue;
      const double ti = t[i], ri = at(i);
      st += ti, sr += ri, stt += ti * ti, str += ti * ri, count += 1;
    }
    // Least squares for image = gain * truth + offset: the gain is covariance over variance of the
    // truth, and the offset makes the means agree. The truth must vary over the overlap, or the
    // gain would divide by zero.
    const double varT = stt / count - (st / count) * (st / count);
    const double gain = (str / count - st / count * sr / count) / varT;
    const double offset = sr / count - gain * st / count;
    double mse = 0;
    std::vector<float> faint;
    for (std::size_t i = 0; i < n; ++i) {
      if (!ref.overlap[i]) continue;
      // The fit is inverted to bring the image back to the truth's scale. With gain 1/3000 and
      // offset 0.1, an image value of 0.2 becomes (0.2 - 0.1) * 3000 = 300, and the truth is
      // subtracted from that.
      const double e = (at(i) - offset) / gain - t[i];  // in the truth's units
      residual[c][i] = static_cast<float>(e);
      mse += e * e;
      if (ref.starless[i]) faint.push_back(static_cast<float>(e));
    }
    signal += varT;
    error += mse / count;
    // nth_element puts the middle value in place without a full sort. `mid` stays valid through
    // both calls, since the vector is changed but never resized.
    auto mid = faint.begin() + static_cast<std::ptrdiff_t>(faint.size() / 2);
    std::nth_element(faint.begin(), mid, faint.end());
    // Copied out, because the next loop overwrites the element `mid` points to.
    const float median = *mid;
    for (float& v : faint) v = std::abs(v - median);
    std::nth_element(faint.begin(), mid, faint.end());
    // 1.4826 turns the median absolute deviation into the standard deviation of Gaussian noise,
    // and a few outliers barely move it. The floor keeps a noiseless image from causing a division
    // by zero in the trail figure.
    sigma[c] = std::max(1e-9, 1.4826 * *mid);
    noiseSum += sigma[c];
  }
  // Signal and error are both sums over the three channels, so the factor 3 cancels here. The rms
  // below has to divide by it.
  q.snrDb = 10 * std::log10(signal / error);
  q.rms = std::sqrt(error / 3);
  // Starts far below any real value, so that the maximum also works when every trail is darker
  // than its surroundings. A night without trails reads 0.
  q.trailSigma = ref.trails.empty() ? 0 : -1e9;
  q.noise = noiseSum / 3;
  for (std::size_t k = 0; k < ref.trails.size(); ++k) {
    const std::vector<std::size_t>& trail = ref.trails[k];
    const std::vector<std::size_t>& beside = ref.besideTrails[k];
    if (trail.empty() || beside.empty()) continue;
    double mean = 0;
    for (int c = 0; c < 3; ++c) {
      double on = 0, off = 0;
      for (std::size_t i : trail) on += residual[c][i];
      for (std::size_t i : beside) off += residual[c][i];
      // Subtracting the level beside the trail removes any local background error, which would
      // otherwise pass for a trail. With means of 10 on and 2 beside and a sigma of 4, the channel
      // gives 2 sigma; a third of that goes into the mean over channels.
      mean += (on / trail.size() - off / beside.size()) / sigma[c] / 3;
    }
    q.trailSigma = std::max(q.trailSigma, mean);
  }
  // One channel past the limit is enough, and a pixel counts once even if all three pass it. Dark
  // outliers count as well as bright ones.
  const auto outlier = [&](std::size_t i) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(residual[c][i]) > 5 * sigma[c]) return true;
    return false;
  };
  std::vector<std::uint8_t> near(n, 0);
  for (std::size_t i : ref.hotPlaces) {
    near[i] = 1;
    q.hotOutliers += outlier(i);
  }
  double others = 0, otherCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!ref.starless[i] || near[i]) continue;
    others += outlier(i);
    otherCount += 1;
  }
  // Scaled to the number of hot places so that it compares directly with hotOutliers. With 50
  // outliers among 1,000,000 other pixels and 5000 hot places, the expected background is 0.25.
  q.otherOutliers = otherCount > 0 ? others / otherCount * ref.hotPlaces.size() : 0;
  return q;
}

// The first three fields of /proc/loadavg, the averages over 1, 5 and 15 minutes, or "?" if it
// can't be read. It is printed beside the timings because other work on the machine distorts them.
QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// One tool's run and its score. `quality` stays empty when the run failed or its result could not
// be read or has the wrong size; `note` explains the last two, and run.error the first.
struct Contender {
  Run run;
  std::optional<Quality> quality;
  QString note;
};

// Stacks the night's frames with telvane-cli and leaves the result in `dir`/ours.fits, for score()
// to read. The frames are passed one by one in the generator's order, and the first is named as
// reference because the truth lies on its grid.
Contender runOurs(const QString& cli, const QString& cores, const QString& frames,
                  const night::NightGenerator& gen, const QString& dir) {
  QStringList argv{QStringLiteral("taskset"), QStringLiteral("-c"), cores, cli,
                   QStringLiteral("stack")};
  for (const night::FrameTruth& f : gen.frames()) argv << frames + QLatin1Char('/') + f.name;
  argv << QStringLiteral("-o") << dir + QStringLiteral("/ours.fits")
       << QStringLiteral("--reference") << gen.frames().front().name << QStringLiteral("--json");
  Contender c;
  c.run = runChild(argv, dir, dir + QStringLiteral("/ours.log"));
  return c;
}

// Lays out a folder for Siril under `dir`/siril, writes the script and runs it. The result is
// `dir`/siril/result.fit. A repeat needs that folder removed first, as main() does, so that links
// and sequences of the earlier run are gone.
Contender runSiril(const QString& cores, const QString& frames, const night::NightGenerator& gen,
                   const QString& dir) {
  const QString base = dir + QStringLiteral("/siril");
  QDir().mkpath(base + QStringLiteral("/in"));
  // Siril converts every picture of a folder: the frames, linked.
  for (const night::FrameTruth& f : gen.frames())
    QFile::link(frames + QLatin1Char('/') + f.name, base + QStringLiteral("/in/") + f.name);
  // One more than the commas: "0,1" gives 2. This relies on the list naming each CPU separately.
  const int count = static_cast<int>(cores.count(QLatin1Char(',')) + 1);
  QFile script(base + QStringLiteral("/stack.ssf"));
  script.open(QIODevice::WriteOnly);
  // The relative paths build on one another: -d starts Siril in `base`, `cd in` enters the linked
  // frames, the sequence goes to ../work, and ../result from there lands back in `base`. `register
  // night` writes the aligned sequence r_night, which the stack line takes.
  script.write(QStringLiteral("requires 1.0.0\n"
                              "setcpu %1\n"
                              "cd in\n"
                              "convert night -debayer -out=../work\n"
                              "cd ../work\n"
                              "register night\n"
                              "stack r_night rej 3 3 -norm=addscale -output_norm -out=../result\n"
                              "close\n")
                   .arg(count)
                   .toUtf8());
  // Closed before the start of Siril, so that the whole script is on disk when it is read.
  script.close();
  Contender c;
  c.run = runChild(
      {QStringLiteral("taskset"), QStringLiteral("-c"), cores, QStringLiteral("siril-cli"),
       QStringLiteral("-d"), base, QStringLiteral("-s"), base + QStringLiteral("/stack.ssf")},
      base, base + QStringLiteral("/siril.log"));
  return c;
}

// The result moved by (dx, dy) pixels (bilinear): where it fits the truth best says whether it
// sits on the reference's grid.
Image shifted(const Image& image, double dx, double dy) {
  Image out = image;
  const int w = image.width, h = image.height;
  for (int c = 0; c < image.channels; ++c) {
    const float* p = image.plane(c);
    float* o = out.planes.data() + static_cast<std::size_t>(c) * w * h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The limit of w - 1.001 leaves room for the right-hand neighbour. At w = 640 the largest
        // sx is 638.999, so ix is 638 and r0[1] reads column 639, the last. The same holds for
        // rows.
        const double sx = std::clamp(x + dx, 0.0, w - 1.001),
                     sy = std::clamp(y + dy, 0.0, h - 1.001);
        const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
        const double fx = sx - ix, fy = sy - iy;
        const float* r0 = p + static_cast<std::size_t>(iy) * w + ix;
        const float* r1 = r0 + w;
        // Weights by distance: with fx = 0.5 and fy = 0 this is the average of two neighbours in a
        // row; with both 0 it is the source pixel unchanged.
        o[static_cast<std::size_t>(y) * w + x] = static_cast<float>(
            (1 - fy) * ((1 - fx) * r0[0] + fx * r0[1]) + fy * ((1 - fx) * r1[0] + fx * r1[1]));
      }
    }
  }
  return out;
}

// A look at an image by eye (STACK_BENCH_PNG=1): asinh-stretched between its 1st and 99.9th
// percentiles of green.
void savePreview(const Image& image, const QString& path) {
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  std::vector<float> g(image.plane(std::min(1, image.channels - 1)),
                       image.plane(std::min(1, image.channels - 1)) + n);
  std::sort(g.begin(), g.end());
  // In 2,000,000 sorted values, lo is the one at index 20,000 and hi the one 2000 below the last.
  // Single extreme pixels thus can't set the range. Both limits serve all channels, which keeps
  // the colour balance visible.
  const float lo = g[n / 100], hi = g[n - 1 - n / 1000];
  QImage out(image.width, image.height, QImage::Format_RGB888);
  for (int y = 0; y < image.height; ++y) {
    uchar* line = out.scanLine(y);
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const float v = image.plane(
            std::min(c, image.channels - 1))[static_cast<std::size_t>(y) * image.width + x];
        // The floor under hi - lo avoids a division by zero on a flat image.
        const double t = std::clamp((v - lo) / std::max(1e-12f, hi - lo), 0.0f, 1.0f);
        // asinh lifts faint detail and compresses stars: t = 0.1 gives asinh(5) / asinh(50), about
        // 0.50, so a grey level near 128 where a linear scale would give 25.
        line[x * 3 + c] = static_cast<uchar>(255 * std::asinh(t * 50) / std::asinh(50.0));
      }
    }
  }
  out.save(path);
}

// Reads the result of a finished run and fills in `quality`, or `note` when it can't. A failed run
// is left as it is, since its own error is printed instead.
void score(Contender* c, const Reference& ref, const QString& fits) {
  if (!c->run.ok) return;
  QString error;
  const std::optional<Image> image = readFits(fits, &error);
  if (!image) {
    c->note = error;
    return;
  }
  // measure() indexes the image with the reference's size, so another size would read the wrong
  // pixels or run past the end.
  if (image->width != ref.width || image->height != ref.height) {
    c->note = QStringLiteral("its result is %1 × %2, not the reference's %3 × %4")
                  .arg(image->width)
                  .arg(image->height)
                  .arg(ref.width)
                  .arg(ref.height);
    return;
  }
  c->quality = measure(ref, *image);
  if (qEnvironmentVariableIsSet("STACK_BENCH_PNG")) {
    savePreview(*image, fits + QStringLiteral(".png"));
    // The truth gets the same stretch, to be laid beside the result. It is written to the folder
    // of the result.
    Image truth{ref.width, ref.height, 3, ref.truth};
    savePreview(truth, QFileInfo(fits).absolutePath() + QStringLiteral("/truth.png"));
  }
  // Tries 5 x 5 shifts of half a pixel. A result on the reference's grid has its best SNR at
  // offset 0, 0; a best value elsewhere shows by how much the grids differ.
  if (qEnvironmentVariableIsSet("STACK_BENCH_OFFSETS")) {
    for (double dy = -1; dy <= 1; dy += 0.5)
      for (double dx = -1; dx <= 1; dx += 0.5)
        std::printf("    offset %+.1f %+.1f: SNR %.2f dB\n", dx, dy,
                    measure(ref, shifted(*image, dx, dy)).snrDb);
  }
  // A result that fits far better upside down means a row-order mistake: say so.
  const Quality flipped = measure(ref, *image, true);
  if (flipped.snrDb > c->quality->snrDb + 3)
    c->note = QStringLiteral("fits the truth better upside down (%1 dB): row order?")
                  .arg(flipped.snrDb, 0, 'f', 2);
}

// The metrics on the truth itself with known faults: a scaled, offset truth with Gaussian noise
// of 4 ADU (then a trail left at 2 sigma, then 25 hot pixels at 10 sigma) must read back as such.
int selfCheck() {
  night::NightPlan plan;
  plan.width = 640;
  plan.height = 480;
  const night::NightGenerator gen(plan);
  const Reference ref = prepare(gen);
  // The gain and offset are far from 1 and 0 on purpose: the noise reads as 4 ADU only if the fit
  // undoes both.
  constexpr double kSigma = 4, kGain = 1.0 / 3000, kOffset = 0.1;
  Image image;
  image.width = ref.width;
  image.height = ref.height;
  image.channels = 3;
  image.planes.resize(ref.truth.size());
  // A fixed seed gives the same noise on each run, so the tolerances below don't fail by chance.
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0, kSigma);
  for (std::size_t i = 0; i < ref.truth.size(); ++i)
    image.planes[i] = static_cast<float>((ref.truth[i] + gauss(random)) * kGain + kOffset);
  const std::size_t n = static_cast<std::size_t>(ref.width) * ref.height;
  double variance = 0;
  for (int c = 0; c < 3; ++c) {
    double s = 0, ss = 0, count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!ref.overlap[i]) continue;
      const double t = ref.truth[c * n + i];
      s += t, ss += t * t, count += 1;
    }
    variance += ss / count - (s / count) * (s / count);
  }
  // The noise variance is kSigma squared in each of the three channels, so the summed error is 3 *
  // 16 = 48, matched with the truth's variance summed the same way.
  const double expected = 10 * std::log10(variance / (3 * kSigma * kSigma));
  Quality q = measure(ref, image);
  std::printf(
      "self-check: noise only: SNR %.2f dB (expected %.2f), noise %.2f ADU (expected "
      "%.2f), trail %+.2f sigma (expected 0), hot outliers %d (expected 0)\n",
      q.snrDb, expected, q.noise, kSigma, q.trailSigma, q.hotOutliers);
  bool ok = std::abs(q.snrDb - expected) < 0.1 && std::abs(q.noise - kSigma) < 0.2 &&
            std::abs(q.trailSigma) < 0.3 && q.hotOutliers < 3;
  // Faults are added in image units: 2 sigma is 8 ADU, and times the gain of 1/3000 about 0.0027.
  // It goes on all three channels, so the mean over channels reads 2.
  for (std::size_t i : ref.trails.at(0))
    for (int c = 0; c < 3; ++c) image.planes[c * n + i] += static_cast<float>(2 * kSigma * kGain);
  // 25 places spread evenly through the list; with 5000 places they are 0, 200, 400 and so on. The
  // offset of n puts them in the second channel alone, which checks that one channel suffices. At
  // 10 sigma they clear the 5 sigma limit even with noise on top.
  for (std::size_t k = 0; k < 25; ++k)
    image.planes[n + ref.hotPlaces[k * ref.hotPlaces.size() / 25]] +=
        static_cast<float>(10 * kSigma * kGain);
  q = measure(ref, image);
  std::printf(
      "self-check: with a trail at 2 sigma and 25 hot pixels: trail %+.2f sigma, hot "
      "outliers %d\n",
      q.trailSigma, q.hotOutliers);
  // All 25 must be found; the upper limit leaves room for one or two outliers from noise.
  ok = ok && std::abs(q.trailSigma - 2) < 0.3 && q.hotOutliers >= 25 && q.hotOutliers < 28;
  std::printf("self-check %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}

// Removes a folder with everything in it. Links inside are deleted themselves, and the frames they
// point to stay.
void removeTree(const QString& path) {
  QDir(path).removeRecursively();
}

// Prints one QString. `format` must hold exactly one %s and no other conversion.
void printf8(const char* format, const QString& a) {
  std::printf(format, qPrintable(a));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Stacking: telvane-cli stack against siril-cli on synthetic nights."));
  parser.addHelpOption();
  const QCommandLineOption frames{QStringLiteral("frames"), QStringLiteral("Frames a night."),
                                  QStringLiteral("N"), QStringLiteral("32")};
  const QCommandLineOption width{QStringLiteral("width"), QStringLiteral("Frame width."),
                                 QStringLiteral("PX"), QStringLiteral("1632")};
  const QCommandLineOption height{QStringLiteral("height"), QStringLiteral("Frame height."),
                                  QStringLiteral("PX"), QStringLiteral("1224")};
  const QCommandLineOption nights{QStringLiteral("nights"), QStringLiteral("Nights (1 to 3)."),
                                  QStringLiteral("N"), QStringLiteral("3")};
  const QCommandLineOption scaleFrames{QStringLiteral("scale-frames"),
                                       QStringLiteral("Frames of the scale night, 0: none."),
                                       QStringLiteral("N"), QStringLiteral("300")};
  const QCommandLineOption sirilScale{QStringLiteral("siril-scale"),
                                      QStringLiteral("Siril stacks the scale night too.")};
  const QCommandLineOption cores{QStringLiteral("cores"),
                                 QStringLiteral("CPUs both tools run on (taskset -c)."),
                                 QStringLiteral("LIST"), QStringLiteral("0,1")};
  const QCommandLineOption work{QStringLiteral("work"),
                                QStringLiteral("Folder for the nights and results."),
                                QStringLiteral("DIR")};
  const QCommandLineOption keep{QStringLiteral("keep"), QStringLiteral("Keep the work folder.")};
  const QCommandLineOption cli{QStringLiteral("cli"), QStringLiteral("telvane-cli to run."),
                               QStringLiteral("PATH")};
  const QCommandLineOption sirilOnly{QStringLiteral("siril-only"),
                                     QStringLiteral("Run Siril alone (checks the metrics).")};
  const QCommandLineOption roundsOption{
      QStringLiteral("rounds"),
      QStringLiteral("Runs of each tool on the speed night (best counts)."), QStringLiteral("N"),
      QStringLiteral("2")};
  const QCommandLineOption onlyNight{
      QStringLiteral("night"), QStringLiteral("Only this night (1 to 3)."), QStringLiteral("K")};
  const QCommandLineOption check{
      QStringLiteral("self-check"),
      QStringLiteral("Check the metrics on the truth with known noise.")};
  parser.addOptions({frames, width, height, nights, scaleFrames, sirilScale, cores, work, keep, cli,
                     sirilOnly, check, onlyNight, roundsOption});
  parser.process(app);
  // Comes before the checks for installed programs, so the metrics can be checked on a machine
  // without Siril.
  if (parser.isSet(check)) return selfCheck();

  if (QStandardPaths::findExecutable(QStringLiteral("siril-cli")).isEmpty()) {
    std::fprintf(stderr,
                 "telvane-stack-bench: siril-cli is not installed; the comparison needs it: "
                 "apt-get install siril\n");
    return 2;
  }
  if (!QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable()) {
    std::fprintf(stderr, "telvane-stack-bench: /usr/bin/time is missing (apt-get install time)\n");
    return 2;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty()) {
    std::fprintf(stderr, "telvane-stack-bench: taskset is missing (apt-get install util-linux)\n");
    return 2;
  }
  const bool withOurs = !parser.isSet(sirilOnly);
  QString cliPath = parser.value(cli);
  if (cliPath.isEmpty())
    cliPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/telvane-cli");
  // Made absolute because runChild() changes the working directory before it starts the program; a
  // relative path would then point elsewhere.
  cliPath = QFileInfo(cliPath).absoluteFilePath();
  if (withOurs && !QFileInfo(cliPath).isExecutable()) {
    printf8("telvane-stack-bench: no telvane-cli at %s (build it or pass --cli)\n", cliPath);
    return 2;
  }

  QTemporaryDir temp(parser.isSet(work) ? parser.value(work) + QStringLiteral("/stack-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/stack-bench-XXXXXX"));
  // Unless --keep is given, the folder is deleted when `temp` goes out of scope at the end of
  // main(), early returns included.
  temp.setAutoRemove(!parser.isSet(keep));
  const QString root = temp.path();
  const QString coreList = parser.value(cores);
  // At most 3, because each night takes its rotation from the three entries of `rotations`.
  const int nightCount = std::clamp(parser.value(nights).toInt(), 1, 3);
  const int frameCount = std::max(3, parser.value(frames).toInt());
  // Clears the lowest bit: 1633 becomes 1632. The RGGB pattern repeats every 2 x 2 pixels, so both
  // sizes must be even.
  const int w = parser.value(width).toInt() & ~1, h = parser.value(height).toInt() & ~1;

  std::printf("Stacking benchmark: %d night(s) of %d frames %d x %d (%.2f MP), cores %s, load %s\n",
              nightCount, frameCount, w, h, w * h / 1e6, qPrintable(coreList),
              qPrintable(loadAverage()));
  std::printf("work folder %s%s\n", qPrintable(root), parser.isSet(keep) ? " (kept)" : "");
  const double rotations[3] = {20, 180, -75};
  bool allMet = true;
  double oursFirstPerFrame = 0, sirilFirstPerFrame = 0;
  // Marks that the speed night has been run. It is the first night not skipped, so with --night 2
  // the second one is timed.
  bool speedDone = false;
  for (int i = 0; i < nightCount; ++i) {
    if (parser.isSet(onlyNight) && parser.value(onlyNight).toInt() != i + 1) continue;
    night::NightPlan plan;
    plan.width = w;
    plan.height = h;
    plan.frames = frameCount;
    plan.seed = static_cast<std::uint32_t>(i + 1);
    plan.rotationSpan = rotations[i];
    const night::NightGenerator gen(plan);
    const QString dir = root + QStringLiteral("/night%1").arg(i + 1);
    const QString framesDir = dir + QStringLiteral("/frames");
    QElapsedTimer timer;
    timer.start();
    gen.writeNight(framesDir, 4);
    std::printf("\nNight %d: seed %u, rotation %.0f deg, shifts up to %.0f%%, written in %.1f s\n",
                i + 1, plan.seed, plan.rotationSpan, plan.maxShift * 100, timer.elapsed() / 1e3);
    const Reference ref = prepare(gen);
    std::size_t overlap = 0, faint = 0;
    for (std::uint8_t v : ref.overlap) overlap += v;
    for (std::uint8_t v : ref.starless) faint += v;
    std::size_t trailPixels = 0;
    for (const auto& t : ref.trails) trailPixels += t.size();
    std::printf(
        "  overlap %.0f%% of the frame (%.0f%% of it starless), %zu trail(s) over %zu pixels, %zu "
        "hot-pixel "
        "places\n",
        100.0 * overlap / ref.overlap.size(), 100.0 * faint / std::max<std::size_t>(1, overlap),
        ref.trails.size(), trailPixels, ref.hotPlaces.size());

    Contender ours, siril;
    const QString loadBefore = loadAverage();
    if (withOurs) {
      ours = runOurs(cliPath, coreList, framesDir, gen, dir);
      score(&ours, ref, dir + QStringLiteral("/ours.fits"));
    }
    siril = runSiril(coreList, framesDir, gen, dir);
    score(&siril, ref, dir + QStringLiteral("/siril/result.fit"));
    // The speed night runs again, Siril first, and the best time of each counts (the machine
    // is shared).
    const bool speedNight = !speedDone;
    speedDone = true;
    const int rounds = speedNight ? std::max(1, parser.value(roundsOption).toInt()) : 1;
    // Repeats improve the time alone: quality and peak memory stay those of the first run, which
    // was scored before its folder is removed here. A failed repeat is ignored. If Siril's first
    // run failed there are no repeats for either tool.
    for (int r = 1; r < rounds && siril.run.ok; ++r) {
      removeTree(dir + QStringLiteral("/siril"));
      const Run again = runSiril(coreList, framesDir, gen, dir).run;
      if (again.ok) siril.run.seconds = std::min(siril.run.seconds, again.seconds);
      if (withOurs && ours.run.ok) {
        const Run more = runOurs(cliPath, coreList, framesDir, gen, dir).run;
        if (more.ok) ours.run.seconds = std::min(ours.run.seconds, more.seconds);
      }
    }
    // The temporary strings behind qPrintable live until the end of this statement, which is why
    // they are built inside the call and not kept as pointers.
    std::printf(
        "  load %s before, %s after%s\n", qPrintable(loadBefore), qPrintable(loadAverage()),
        rounds > 1 ? qPrintable(QStringLiteral(" (times: best of %1 runs)").arg(rounds)) : "");
    for (const Contender* c : {&ours, &siril}) {
      if (!withOurs && c == &ours) continue;
      const char* who = c == &ours ? "ours " : "Siril";
      if (!c->run.ok) {
        std::printf("  %s FAILED: %s\n", who, qPrintable(c->run.error));
        allMet = false;
        continue;
      }
      std::printf("  %s %7.2f s (%.3f s/frame), peak %s", who, c->run.seconds,
                  c->run.seconds / frameCount, qPrintable(bench::mib(c->run.peakBytes)));
      if (c->quality)
        std::printf(
            ", SNR %.2f dB (rms %.2f, noise %.2f ADU), trail %+.2f sigma, hot outliers %d (%.0f "
            "elsewhere)",
            c->quality->snrDb, c->quality->rms, c->quality->noise, c->quality->trailSigma,
            c->quality->hotOutliers, c->quality->otherOutliers);
      std::printf("\n");
      if (!c->note.isEmpty()) printf8("        note: %s\n", c->note);
    }
    if (withOurs && ours.quality && siril.quality) {
      const Quality& o = *ours.quality;
      const Quality& s = *siril.quality;
      // Siril's time over ours, so above 1 means ours is faster: 60 s against 20 s gives x3.00.
      const double speed = siril.run.seconds / ours.run.seconds;
      const bool snr = o.snrDb >= s.snrDb + 1.0, trail = o.trailSigma < 1.0,
                 hot = o.hotOutliers <= s.hotOutliers, fast = speed >= 2.0;
      std::printf(
          "  ratio: SNR %+.2f dB (goal >= +1.0: %s), trail %.2f sigma (goal < 1: %s), "
          "hot outliers %d vs %d (%s), speed x%.2f (goal >= 2: %s)\n",
          o.snrDb - s.snrDb, snr ? "met" : "NOT met", o.trailSigma, trail ? "met" : "NOT met",
          o.hotOutliers, s.hotOutliers, hot ? "met" : "NOT met", speed, fast ? "met" : "NOT met");
      // Speed counts on the speed night alone, as the other nights are run once and their times
      // are less steady. The other goals must hold on each night.
      allMet = allMet && snr && trail && hot && (!speedNight || fast);
    } else if (withOurs) {
      // A comparison needs both scores. If either is missing the goals can't be confirmed, so they
      // count as not met.
      allMet = false;
    }
    // Kept as the base for the scale night, where the time per frame is compared with these.
    if (speedNight) {
      oursFirstPerFrame = ours.run.seconds / frameCount;
      sirilFirstPerFrame = siril.run.seconds / frameCount;
    }
    // Cleared after each night, so the disk holds one night's frames at a time.
    if (!parser.isSet(keep)) removeTree(dir);
  }

  // 0 or less skips the scale night.
  const int scale = parser.value(scaleFrames).toInt();
  if (scale > 0) {
    night::NightPlan plan;
    plan.width = w;
    plan.height = h;
    plan.frames = scale;
    plan.seed = 11;
    plan.rotationSpan = 40;
    const night::NightGenerator gen(plan);
    const QString dir = root + QStringLiteral("/scale");
    const QString framesDir = dir + QStringLiteral("/frames");
    QElapsedTimer timer;
    timer.start();
    gen.writeNight(framesDir, 4);
    std::printf("\nScale: %d frames %d x %d written in %.1f s, load %s\n", scale, w, h,
                timer.elapsed() / 1e3, qPrintable(loadAverage()));
    // Scored too: a stack that takes in all the frames has about sqrt(300 / 32) less noise.
    const Reference ref = prepare(gen);
    Contender ours, siril;
    if (withOurs) {
      ours = runOurs(cliPath, coreList, framesDir, gen, dir);
      score(&ours, ref, dir + QStringLiteral("/ours.fits"));
    }
    if (parser.isSet(sirilScale)) {
      siril = runSiril(coreList, framesDir, gen, dir);
      score(&siril, ref, dir + QStringLiteral("/siril/result.fit"));
    }
    for (const Contender* c : {&ours, &siril}) {
      const bool isOurs = c == &ours;
      // A tool that was not run has an empty Contender whose `ok` is false. Without this it would
      // be reported as failed.
      if (isOurs ? !withOurs : !parser.isSet(sirilScale)) continue;
      const char* who = isOurs ? "ours " : "Siril";
      if (!c->run.ok) {
        std::printf("  %s FAILED: %s\n", who, qPrintable(c->run.error));
        // Siril's failure is shown but leaves the goals alone here, since those of the scale night
        // concern our run.
        allMet = allMet && !isOurs;
        continue;
      }
      const double first = isOurs ? oursFirstPerFrame : sirilFirstPerFrame;
      const double perFrame = c->run.seconds / scale;
      // With 90 s for 300 frames the time per frame is 0.300 s; against 0.250 s on the speed night
      // that prints x1.20. It prints x0.00 if there is no earlier time to compare with.
      std::printf("  %s %7.2f s, %.3f s/frame (x%.2f the %d-frame night's), peak %s", who,
                  c->run.seconds, perFrame, first > 0 ? perFrame / first : 0, frameCount,
                  qPrintable(bench::mib(c->run.peakBytes)));
      if (c->quality)
        std::printf(", SNR %.2f dB, noise %.2f ADU", c->quality->snrDb, c->quality->noise);
      std::printf("\n");
      if (!c->note.isEmpty()) printf8("        note: %s\n", c->note);
    }
    if (withOurs && ours.run.ok) {
      // 1 GiB is 2^30 bytes. The cast makes the shift 64 bits wide, to match peakBytes.
      const bool memory = ours.run.peakBytes < (qint64(1) << 30);
      // Near 1 if time grows in step with the number of frames. It is 0 without a speed night to
      // compare with, and the test growth > 0 then reports the goal as not met.
      const double growth =
          oursFirstPerFrame > 0 ? ours.run.seconds / scale / oursFirstPerFrame : 0;
      std::printf(
          "  goals: peak < 1 GiB: %s; time a frame at most 25%% above the %d-frame night's: %s",
          memory ? "met" : "NOT met", frameCount, growth > 0 && growth < 1.25 ? "met" : "NOT met");
      // Also false when Siril was not asked to stack this night, because a Run starts with `ok`
      // false.
      if (siril.run.ok)
        std::printf(
            "; speed x%.2f, memory x%.2f of Siril's", siril.run.seconds / ours.run.seconds,
            static_cast<double>(ours.run.peakBytes) / std::max<qint64>(1, siril.run.peakBytes));
      std::printf("\n");
      allMet = allMet && memory && growth > 0 && growth < 1.25;
    }
    std::printf("  load %s after\n", qPrintable(loadAverage()));
    if (!parser.isSet(keep)) removeTree(dir);
  }
  if (withOurs) std::printf("\nAll goals %s\n", allMet ? "met" : "NOT met");
  // Unmet goals don't change the exit code: they appear in the printed text alone. A missing
  // program gives 2, and a failed self-check 1.
  return 0;
}

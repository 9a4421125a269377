#include "stack_engine.h"

#include "frame_io.h"
#include "integration.h"
#include "registration.h"
#include "resample.h"
#include "stars.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace stack {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The cores this process may run on (taskset, cgroups): hardware_concurrency counts the
// machine's.
unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs body(i) for i in [0, count) on up to `threads` threads, each index once. An exception
// in a worker stops the others at their next index and is rethrown here.
template <class F>
void parallelFor(unsigned threads, int count, F body) {
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto work = [&] {
    try {
      for (int i; (i = next.fetch_add(1)) < count;) body(i);
    } catch (...) {
      std::lock_guard<std::mutex> guard(failureLock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  const unsigned n =
      std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max(count, 1))));
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
  } catch (...) {
    // No more threads: the ones started and this one do the work.
  }
  work();
  for (auto& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

float medianOf(std::vector<float> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// What the first pass keeps of a frame (its pixels are read again for resampling).
struct FrameInfo {
  bool readable = false;
  SiteFixes sites;
  StarField field;
  float channelBackground[3] = {0, 0, 0};
};

std::vector<float> luminance(const Image& img) {
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  std::vector<float> lum(n);
  if (img.channels == 1) {
    std::copy_n(img.pixels.data(), n, lum.data());
  } else {
    const float* p = img.pixels.data();
    for (std::size_t i = 0; i < n; ++i)
      lum[i] = (p[3 * i] + p[3 * i + 1] + p[3 * i + 2]) * (1.0f / 3);
  }
  return lum;
}

void channelBackgrounds(const Image& img, float out[3]) {
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  for (int c = 0; c < img.channels; ++c) {
    std::vector<float> s;
    s.reserve(n / 5 + 1);
    for (std::size_t i = 0; i < n; i += 5) s.push_back(img.pixels[i * img.channels + c]);
    out[c] = medianOf(std::move(s));
  }
}

std::string percent(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f %%", v * 100);
  return b;
}

std::string number(double v, int decimals = 1) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// A file in `folder` that disappears when closed (deleted at once).
int temporaryFile(const fs::path& folder, std::string& error) {
  std::string name = (folder / "telvane-stack-XXXXXX").string();
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    error = "the temporary file cannot be made in " + folder.string() + " (" +
            std::strerror(errno) + ")";
    return -1;
  }
  unlink(buf.data());
  return fd;
}

// Every byte of [at, at + bytes) through `io` (pread or pwrite), again after a signal.
template <class Byte, class Io>
bool allBytes(Io io, int fd, Byte* p, std::size_t bytes, off_t at) {
  while (bytes > 0) {
    const ssize_t n = io(fd, p, bytes, at);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    p += n;
    bytes -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t bytes, off_t at) {
  return allBytes(::pwrite, fd, static_cast<const char*>(data), bytes, at);
}

bool readAll(int fd, void* data, std::size_t bytes, off_t at) {
  return allBytes(::pread, fd, static_cast<char*>(data), bytes, at);
}

// Gives the memory the frames' buffers held back to the system between stages: glibc keeps
// freed blocks under its mapping threshold (which grows to 32 MB, about a frame) in each
// thread's arena, so without this the peak would grow with the stages' threads.
void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// The least number of stars registration needs.
constexpr int kMinStars = 8;

}  // namespace

Preview autoStretch(const float* pixels, int width, int height, int channels) {
  Preview p;
  p.width = width;
  p.height = height;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  p.rgb.resize(n * 3);
  if (n == 0) return p;
  // Per channel: the black point 2.8 robust sigmas below the median, the white point at the
  // brightest sample, and a midtones transfer that puts the background at a quarter.
  float black[3] = {0, 0, 0}, range[3] = {1, 1, 1}, mid[3] = {0.5f, 0.5f, 0.5f};
  const std::size_t step = std::max<std::size_t>(1, n / 200000);
  for (int c = 0; c < channels; ++c) {
    std::vector<float> s;
    float top = 0;
    for (std::size_t i = 0; i < n; i += step) {
      const float v = pixels[i * channels + c];
      if (std::isfinite(v)) s.push_back(v);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float v = pixels[i * channels + c];
      if (std::isfinite(v)) top = std::max(top, v);
    }
    const float m = medianOf(s);
    for (float& v : s) v = std::abs(v - m);
    const float sigma = 1.4826f * medianOf(s);
    black[c] = std::max(0.0f, m - 2.8f * sigma);
    range[c] = std::max(1e-6f, top - black[c]);
    const float xm = std::clamp((m - black[c]) / range[c], 1e-6f, 0.999f);
    // MTF(m, x) = (m - 1) x / ((2m - 1) x - m); the balance that maps xm to 0.25.
    const float t = 0.25f;
    mid[c] = (t - 1) * xm / ((2 * t - 1) * xm - t);
  }
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const int cc = channels == 3 ? c : 0;
      float x = pixels[i * channels + cc];
      if (!std::isfinite(x)) x = 0;
      x = std::clamp((x - black[cc]) / range[cc], 0.0f, 1.0f);
      const float m = mid[cc];
      const float y = x <= 0 ? 0 : (m - 1) * x / ((2 * m - 1) * x - m);
      p.rgb[i * 3 + c] = static_cast<std::uint8_t>(std::clamp(y, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  return p;
}

namespace {

StackResult stackAll(const std::vector<fs::path>& files, const StackOptions& options,
                     const ProgressFn& progress) {
  const auto started = Clock::now();
  StackResult result;
  result.rejection = options.rejection;
  const int n = static_cast<int>(files.size());
  result.frames.resize(files.size());
  for (int i = 0; i < n; ++i) result.frames[i].file = files[i];
  const unsigned threads = options.threads ? options.threads : usableCores();
  // Each worker holds a frame or two; more than a few at once only costs memory.
  const unsigned frameWorkers = std::min(threads, 6u);
  auto cancelled = [&] {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
  };
  std::mutex progressLock;
  auto report = [&](Stage stage, int done, int total, const fs::path& file) {
    if (!progress) return;
    std::lock_guard<std::mutex> guard(progressLock);
    progress(Progress{stage, done, total, file});
  };
  auto cancel = [&] {
    result.outcome = Outcome::cancelled;
    result.error = "the stacking was cancelled";
    result.seconds = since(started);
    return result;
  };
  auto fail = [&](std::string why) {
    result.outcome = Outcome::failed;
    result.error = std::move(why);
    result.seconds = since(started);
    return result;
  };

  if (options.reference && *options.reference >= files.size())
    return fail("the reference frame is not one of the frames");

  // 1. Reading: every frame's stars and quality.
  std::vector<FrameInfo> info(files.size());
  std::atomic<int> done{0};
  parallelFor(frameWorkers, n, [&](int i) {
    if (cancelled()) return;
    FrameReport& r = result.frames[i];
    FrameIssue issue = FrameIssue::none;
    std::string why;
    // A frame is demosaiced on its worker's thread: the workers already fill the cores.
    std::optional<Image> img = readImage(files[i], 1, issue, why, &info[i].sites);
    if (img) {
      r.width = img->width;
      r.height = img->height;
      r.channels = img->channels;
      r.exposureSeconds = img->exposureSeconds;
      r.correctedSites = img->correctedSites;
      const std::vector<float> lum = luminance(*img);
      info[i].field = detectStars(lum.data(), img->width, img->height);
      channelBackgrounds(*img, info[i].channelBackground);
      info[i].readable = true;
      r.background = info[i].field.background;
      r.noise = info[i].field.noise;
      r.stars = static_cast<int>(info[i].field.stars.size());
      r.fwhm = info[i].field.fwhm;
      r.roundness = info[i].field.roundness;
    } else {
      r.issue = issue;
      r.reason = why;
    }
    report(Stage::reading, ++done, n, files[i]);
  });
  if (cancelled()) return cancel();
  result.readSeconds = since(started);
  releaseFreedMemory();

  // The frame size: the chosen reference's, else the most common one.
  std::optional<std::size_t> refIndex;
  if (options.reference) {
    const std::size_t r = *options.reference;
    if (!info[r].readable)
      return fail(fileName(files[r]) +
                  ", the reference frame, cannot be read: " + result.frames[r].reason);
    refIndex = r;
  }
  int W = 0, H = 0, C = 0;
  if (refIndex) {
    W = result.frames[*refIndex].width;
    H = result.frames[*refIndex].height;
    C = result.frames[*refIndex].channels;
  } else {
    std::map<std::tuple<int, int, int>, int> sizes;
    for (int i = 0; i < n; ++i)
      if (info[i].readable)
        ++sizes[{result.frames[i].width, result.frames[i].height, result.frames[i].channels}];
    int most = 0;
    for (const auto& [size, count] : sizes)
      if (count > most) {
        most = count;
        std::tie(W, H, C) = size;
      }
  }
  auto describeSize = [](int w, int h, int c) {
    return std::to_string(w) + " x " + std::to_string(h) + (c == 3 ? " colour" : " grey");
  };
  std::vector<int> candidates;
  for (int i = 0; i < n; ++i) {
    FrameReport& r = result.frames[i];
    if (!info[i].readable) continue;
    if (r.width != W || r.height != H || r.channels != C) {
      r.issue = FrameIssue::sizeMismatch;
      r.reason = "it is " + describeSize(r.width, r.height, r.channels) + ", the other frames " +
                 describeSize(W, H, C);
      continue;
    }
    if (r.stars < kMinStars) {
      r.issue = FrameIssue::tooFewStars;
      r.reason = "only " + std::to_string(r.stars) +
                 " stars were found in it (registration needs " + std::to_string(kMinStars) + ")";
      continue;
    }
    candidates.push_back(i);
  }
  if (refIndex && result.frames[*refIndex].issue != FrameIssue::none)
    return fail(fileName(files[*refIndex]) +
                ", the reference frame, cannot be used: " + result.frames[*refIndex].reason);

  // Frames far worse than the rest: stars much wider (blur) or drawn out (trails). Judged first
  // on everything detected (for the choice of the reference), then again on the stars that
  // registration paired, which leaves out what is not a star (a satellite's trail).
  auto judge = [&](const std::vector<int>& frames, auto fwhmOf, auto roundOf, auto onBad) {
    std::vector<float> fwhms, rounds;
    for (int i : frames) {
      fwhms.push_back(fwhmOf(i));
      rounds.push_back(roundOf(i));
    }
    const float fwhmMedian = medianOf(fwhms), roundMedian = medianOf(rounds);
    std::vector<int> kept;
    for (int i : frames) {
      const float fw = fwhmOf(i), rn = roundOf(i);
      if (rn < 0.55f && rn < roundMedian - 0.2f) {
        onBad(i, FrameIssue::trailed,
              "its stars are drawn out into trails (roundness " + number(rn, 2) + " against " +
                  number(roundMedian, 2) + ")");
      } else if (fwhmMedian > 0 && fw > 1.8f * fwhmMedian) {
        onBad(i, FrameIssue::blurred,
              "its stars are " + number(fw / fwhmMedian) +
                  " times as wide as in the other frames (FWHM " + number(fw) + " px against " +
                  number(fwhmMedian) + ")");
      } else {
        kept.push_back(i);
      }
    }
    return kept;
  };
  std::map<int, std::pair<FrameIssue, std::string>> firstLook;
  const std::vector<int> sound = judge(
      candidates, [&](int i) { return info[i].field.fwhm; },
      [&](int i) { return info[i].field.roundness; },
      [&](int i, FrameIssue issue, std::string why) {
        firstLook[i] = {issue, std::move(why)};
      });

  // The reference: the sharpest of the sound frames with nearly the most stars.
  if (!refIndex) {
    int most = 0;
    for (int i : sound) most = std::max(most, result.frames[i].stars);
    double sharpest = 1e9;
    for (int i : sound)
      if (result.frames[i].stars >= 0.7 * most && result.frames[i].fwhm < sharpest) {
        sharpest = result.frames[i].fwhm;
        refIndex = static_cast<std::size_t>(i);
      }
  }
  if (!refIndex) {
    int readable = 0;
    for (int i = 0; i < n; ++i) readable += info[i].readable ? 1 : 0;
    return fail(readable == 0 ? "none of the " + std::to_string(n) + " files could be read"
                              : "no frame has enough stars to register on");
  }
  const std::size_t ref = *refIndex;
  result.referenceIndex = ref;
  result.frames[ref].reference = true;

  // 2. Registering onto the reference.
  const auto registerStart = Clock::now();
  const StarField& refField = info[ref].field;
  std::vector<Registration> reg(files.size());
  done = 0;
  parallelFor(threads, static_cast<int>(candidates.size()), [&](int k) {
    if (cancelled()) return;
    const int i = candidates[k];
    if (static_cast<std::size_t>(i) != ref)
      reg[i] = registerStars(info[i].field.stars, refField.stars);
    report(Stage::registering, ++done, static_cast<int>(candidates.size()), files[i]);
  });
  if (cancelled()) return cancel();
  result.registerSeconds = since(registerStart);
  // The reference's stars that some frame paired.
  std::vector<char> refPaired(refField.stars.size(), 0);
  for (int i : candidates)
    for (int j : reg[i].referenceStars) refPaired[static_cast<std::size_t>(j)] = 1;
  {
    Registration& self = reg[ref];
    self.ok = true;
    self.transform = identity();
    for (std::size_t j = 0; j < refField.stars.size(); ++j)
      if (refPaired[j]) self.frameStars.push_back(static_cast<int>(j));
    self.matched = static_cast<int>(self.frameStars.size());
  }
  // Shape from the paired stars.
  for (int i : candidates) {
    if (!reg[i].ok) continue;
    std::vector<float> fw, rn;
    for (int j : reg[i].frameStars) {
      const Star& s = info[i].field.stars[static_cast<std::size_t>(j)];
      if (s.saturated) continue;
      fw.push_back(s.fwhm);
      rn.push_back(s.roundness);
    }
    if (fw.size() < 3) continue;
    result.frames[i].fwhm = medianOf(fw);
    result.frames[i].roundness = medianOf(rn);
  }
  std::vector<int> registered;
  for (int i : candidates) {
    FrameReport& r = result.frames[i];
    if (reg[i].ok) {
      registered.push_back(i);
      continue;
    }
    if (const auto it = firstLook.find(i); it != firstLook.end()) {
      r.issue = it->second.first;
      r.reason = it->second.second;
    } else {
      r.issue = FrameIssue::noMatch;
      r.reason = "its stars match no part of the reference frame's star pattern";
    }
  }
  // Judged again on the paired stars: the frames it finds far worse are marked left out.
  judge(
      registered, [&](int i) { return static_cast<float>(result.frames[i].fwhm); },
      [&](int i) { return static_cast<float>(result.frames[i].roundness); },
      [&](int i, FrameIssue issue, std::string why) {
        if (static_cast<std::size_t>(i) == ref) return;
        result.frames[i].issue = issue;
        result.frames[i].reason = std::move(why);
      });

  std::vector<int> used;
  const double refNoise = std::max(1e-9, static_cast<double>(refField.noise));
  const double refFwhm = std::max(0.5, result.frames[ref].fwhm);
  for (int i : registered) {
    FrameReport& r = result.frames[i];
    if (static_cast<std::size_t>(i) != ref && r.issue != FrameIssue::none) continue;
    r.transform = reg[i].transform;
    r.matchedStars = reg[i].matched;
    r.residualPx = reg[i].rms;
    r.transparency = reg[i].fluxRatio;
    if (r.transparency < 0.35) {
      r.issue = FrameIssue::clouds;
      r.reason = "its stars are at " + percent(r.transparency) +
                 " of the reference frame's brightness (clouds or haze)";
      continue;
    }
    // Inverse variance after the scaling to the reference, less for softer stars.
    const double scaledNoise = std::max(1e-9, r.noise / r.transparency);
    const double sharp = std::min(1.0, std::pow(refFwhm / std::max(0.5, r.fwhm), 2));
    r.weight = std::pow(refNoise / scaledNoise, 2) * sharp;
    used.push_back(i);
  }
  result.frames[ref].weight = 1;
  if (used.size() < 2) {
    std::string why = used.size() == 1
                          ? "only one of the " + std::to_string(n) + " frames could be registered"
                          : "no frame could be registered";
    return fail(why + " (a stack needs at least two)");
  }
  result.framesUsed = static_cast<int>(used.size());
  for (int i : used) result.totalExposureSeconds += result.frames[i].exposureSeconds;

  // 3. Resampling every frame once into the temporary file, frame after frame.
  const auto resampleStart = Clock::now();
  const fs::path folder =
      options.workFolder.empty() ? fs::temp_directory_path() : options.workFolder;
  std::string error;
  const int fd = temporaryFile(folder, error);
  if (fd < 0) return fail(error);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const std::size_t rowFloats = static_cast<std::size_t>(W) * C;
  const std::size_t frameBytes = rowFloats * H * sizeof(float);
  const int U = static_cast<int>(used.size());
  std::atomic<bool> writeFailed{false};
  std::string writeError;
  done = 0;
  parallelFor(frameWorkers, U, [&](int slot) {
    if (cancelled() || writeFailed) return;
    const int i = used[slot];
    FrameIssue issue;
    std::string why;
    // The sites mended as on the first reading (found once a frame).
    std::optional<Image> img = readImage(files[i], 1, issue, why, &info[i].sites);
    if (!img || img->width != W || img->height != H || img->channels != C) {
      // Changed on the disk since the first pass (a copy still being written, a file
      // replaced): left out, its slot is not integrated.
      {
        std::lock_guard<std::mutex> guard(progressLock);
        FrameReport& r = result.frames[i];
        r.issue = img ? FrameIssue::sizeMismatch : issue;
        r.reason = "it changed while the stack was made" + (img ? std::string() : " (" + why + ")");
        r.weight = 0;
      }
      report(Stage::resampling, ++done, U, files[i]);
      return;
    }
    if (static_cast<std::size_t>(i) == ref) {
      Preview p = autoStretch(img->pixels.data(), W, H, C);
      std::lock_guard<std::mutex> guard(progressLock);
      result.referencePreview = std::move(p);
    }
    Normalisation norm;
    const FrameInfo& fi = info[i];
    for (int c = 0; c < C; ++c) {
      norm.offset[c] = fi.channelBackground[c];
      norm.target[c] = info[ref].channelBackground[c];
    }
    norm.scale = static_cast<float>(1.0 / result.frames[i].transparency);
    constexpr int kBlock = 32;
    std::vector<float> block(rowFloats * kBlock);
    for (int y = 0; y < H; y += kBlock) {
      const int y1 = std::min(H, y + kBlock);
      resampleRows(*img, result.frames[i].transform, norm, y, y1, W, block.data());
      const off_t at = static_cast<off_t>(slot) * static_cast<off_t>(frameBytes) +
                       static_cast<off_t>(y) * static_cast<off_t>(rowFloats * sizeof(float));
      if (!writeAll(fd, block.data(), rowFloats * (y1 - y) * sizeof(float), at)) {
        std::lock_guard<std::mutex> guard(progressLock);
        writeFailed = true;
        writeError = "the temporary file in " + folder.string() + " cannot be written (" +
                     std::strerror(errno) + ")";
        return;
      }
    }
    report(Stage::resampling, ++done, U, files[i]);
  });
  if (cancelled()) return cancel();
  if (writeFailed) return fail(writeError);
  result.framesUsed = 0;
  result.totalExposureSeconds = 0;
  for (int i : used) {
    if (result.frames[i].issue != FrameIssue::none) continue;
    ++result.framesUsed;
    result.totalExposureSeconds += result.frames[i].exposureSeconds;
  }
  if (result.framesUsed < 2)
    return fail("only " + std::to_string(result.framesUsed) + " of the " + std::to_string(n) +
                " frames could be read again (a stack needs at least two)");
  result.resampleSeconds = since(resampleStart);
  releaseFreedMemory();

  // 4. Integrating band after band: each thread reads its band of every frame and combines it.
  const auto integrateStart = Clock::now();
  // The slots of the frames still used, and their weights.
  std::vector<int> slots;
  std::vector<float> weights;
  for (int k = 0; k < U; ++k)
    if (result.frames[used[k]].issue == FrameIssue::none) {
      slots.push_back(k);
      weights.push_back(static_cast<float>(result.frames[used[k]].weight));
    }
  const int S = static_cast<int>(slots.size());
  const Integrator integrator(options.rejection, options.sigmaLow, options.sigmaHigh, weights);
  // About 256 MB of bands in memory at once, whatever the number of frames.
  constexpr std::size_t kBandBudget = std::size_t{256} << 20;
  const std::size_t rowBytes = rowFloats * sizeof(float);
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(
      kBandBudget / (threads * S * rowBytes), 1, std::max(1, H / static_cast<int>(2 * threads))));
  const int bands = (H + bandRows - 1) / bandRows;
  result.pixels.assign(rowFloats * H, 0.0f);
  std::atomic<std::uint64_t> rejectedTotal{0};
  std::atomic<bool> readFailed{false};
  done = 0;
  parallelFor(threads, bands, [&](int b) {
    if (cancelled() || readFailed) return;
    // A band's buffer lives as long as the band (no thread keeps hundreds of megabytes after
    // the stack; the caller's thread works too).
    Integrator::Scratch scratch;
    const int y0 = b * bandRows, y1 = std::min(H, y0 + bandRows);
    const std::size_t count = rowFloats * (y1 - y0);
    const std::unique_ptr<float[]> buffer(new float[count * S]);
    std::vector<const float*> ptr(static_cast<std::size_t>(S));
    for (int f = 0; f < S; ++f) {
      const off_t at = static_cast<off_t>(slots[f]) * static_cast<off_t>(frameBytes) +
                       static_cast<off_t>(y0) * static_cast<off_t>(rowBytes);
      if (!readAll(fd, buffer.get() + count * f, count * sizeof(float), at)) {
        readFailed = true;
        return;
      }
      ptr[f] = buffer.get() + count * f;
    }
    std::uint64_t rejected = 0;
    integrator.run(ptr.data(), count, result.pixels.data() + rowFloats * y0, scratch, rejected);
    rejectedTotal += rejected;
    report(Stage::integrating, ++done, bands, {});
  });
  if (cancelled()) return cancel();
  if (readFailed) return fail("the temporary file in " + folder.string() + " cannot be read back");
  result.integrateSeconds = since(integrateStart);
  result.rejectedFraction =
      static_cast<double>(rejectedTotal) / (static_cast<double>(rowFloats) * H * S);
  result.width = W;
  result.height = H;
  result.channels = C;
  result.preview = autoStretch(result.pixels.data(), W, H, C);
  result.outcome = Outcome::stacked;
  result.seconds = since(started);
  return result;
}

}  // namespace

StackResult stackFrames(const std::vector<fs::path>& files, const StackOptions& options,
                        const ProgressFn& progress) {
  StackResult failed;
  failed.outcome = Outcome::failed;
  failed.rejection = options.rejection;
  try {
    return stackAll(files, options, progress);
  } catch (const std::bad_alloc&) {
    failed.error = "there is not enough memory for the stack";
  } catch (const std::exception& e) {
    failed.error = std::string("the stack failed (") + e.what() + ")";
  }
  failed.frames.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) failed.frames[i].file = files[i];
  return failed;
}

}  // namespace stack

#pragma once

// The stacking engine: turns a night's sub-frames of one target into one deep picture.
// Plain C++ (no Qt), safe to run on any thread; one call of stackFrames() runs everything:
//   1. reading   each frame is read (Bayer DNG through the RAW library's reader and demosaic,
//                its lone hot and cold sites mended first; 16-bit TIFF/PNG, FITS), its stars
//                detected and measured, its quality taken;
//   2. registering  each frame's star pattern is matched to the reference's (triangles), a
//                similarity transform fitted (RANSAC, then least squares on the inliers);
//   3. resampling  each registered frame is resampled once (Lanczos-3, clamped against
//                ringing) onto the reference, normalised, and written to a temporary file;
//   4. integrating  the stack is integrated band after band with outlier rejection, weighted
//                by frame quality.
// Memory is bounded by a few frames plus one band of the stack, whatever the number of frames.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace stack {

// How outliers (satellite and plane trails, hot pixels, cosmic rays) are rejected at each pixel.
enum class Rejection {
  winsorized,  // winsorized sigma clipping (robust centre and spread, then clip at k sigma)
  esd,         // generalized extreme Studentized deviate test (Rosner), at most 30 % outliers
  none,        // weighted mean of all values
};

struct StackOptions {
  // Index into the files of the frame to register onto; none: the sharpest frame with the most
  // stars.
  std::optional<std::size_t> reference;
  Rejection rejection = Rejection::winsorized;
  // Clipping thresholds in sigmas below and above the centre (winsorized); the ESD test's
  // significance is fixed at 0.05.
  float sigmaLow = 3.0f;
  float sigmaHigh = 3.0f;
  // Worker threads; 0: every core.
  unsigned threads = 0;
  // Where the temporary file of resampled frames goes (about 12 bytes per pixel per frame for
  // colour, 4 for mono; deleted at the end); empty: the system's temporary folder.
  std::filesystem::path workFolder;
  // Set (from any thread) to stop: stackFrames() returns Outcome::cancelled soon after.
  const std::atomic<bool>* cancel = nullptr;
};

enum class Stage { reading, registering, resampling, integrating };

// Where the work is: `done` of `total` frames (reading, registering, resampling) or bands of
// rows (integrating); `file` is the frame just finished (empty while integrating).
struct Progress {
  Stage stage = Stage::reading;
  int done = 0;
  int total = 0;
  std::filesystem::path file;
};
// Called from the engine's threads, one call at a time.
using ProgressFn = std::function<void(const Progress&)>;

// Why a frame is not in the stack.
enum class FrameIssue {
  none,          // used
  unreadable,    // not an image this engine reads, a damaged or cut file, a missing file
  unsupported,   // a RAW mosaic the engine does not develop, an image with an odd layout
  sizeMismatch,  // not the reference frame's width, height or number of channels
  tooFewStars,   // fewer stars than registration needs
  noMatch,       // its star pattern matched no part of the reference's
  clouds,        // its stars far fainter than the reference's (clouds, dew, haze)
  blurred,       // its stars far wider than the rest (bad seeing, focus)
  trailed,       // its stars drawn out into trails (a bump, wind, tracking)
};

// A frame's transform onto the reference: reference = s * R(angle) * M * frame + (dx, dy),
// with M the mirror (x -> -x) when `mirrored`; pixel centres at integer coordinates.
struct Transform {
  double dx = 0, dy = 0;
  double angleDegrees = 0;
  double scale = 1;
  bool mirrored = false;
  // The affine matrix of the same map: reference x = a*x + b*y + c, y = d*x + e*y + f.
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
};

struct FrameReport {
  std::filesystem::path file;
  FrameIssue issue = FrameIssue::none;
  // Why it is left out, in English words that complete "IMG_0001.dng was left out: " (the app
  // words its own text from `issue` and the figures below); empty when used.
  std::string reason;
  bool reference = false;
  int width = 0, height = 0, channels = 0;
  // Quality, on the frame's own luminance (0..1 scale): median background, noise (robust sigma
  // of the background), stars found, median FWHM in pixels and roundness (minor / major axis,
  // 1 = round) of the stars, and their brightness relative to the reference's stars (0.3: 30 %).
  double background = 0, noise = 0;
  int stars = 0;
  double fwhm = 0, roundness = 0;
  double transparency = 1;
  // Registration: the transform, stars matched and the fit's RMS residual in pixels.
  Transform transform;
  int matchedStars = 0;
  double residualPx = 0;
  // Weight in the integration relative to the reference's (1); 0 when left out.
  double weight = 0;
  // Exposure in seconds (FITS EXPTIME or EXPOSURE, the EXIF ExposureTime of a DNG or TIFF), 0
  // when the file does not say.
  double exposureSeconds = 0;
  // Bayer inputs: hot and cold sensor sites (alone far above or below their same-colour
  // neighbours) replaced by their neighbours' median before the demosaic.
  int correctedSites = 0;
};

enum class Outcome {
  stacked,    // at least two frames registered and integrated
  cancelled,  // StackOptions::cancel was set
  failed,     // fewer than two frames registered, or the temporary file could not be written
};

// An 8-bit picture for the screen: interleaved RGB (mono repeated in all three), rows top down.
struct Preview {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

struct StackResult {
  Outcome outcome = Outcome::failed;
  // Why it failed ("only one of 12 frames could be registered"), empty otherwise.
  std::string error;
  // The stack, linear, on the reference frame's scale (0..1 for integer inputs): interleaved,
  // `channels` (1 or 3) samples per pixel, rows top down. Pixels no frame covers are 0.
  int width = 0, height = 0, channels = 0;
  std::vector<float> pixels;
  // Auto-stretched (per channel: black point below the background, midtones transfer to a
  // quarter of the range) previews of the stack and of the reference frame.
  Preview preview;
  Preview referencePreview;
  // One report per input file, in the input order.
  std::vector<FrameReport> frames;
  std::optional<std::size_t> referenceIndex;
  int framesUsed = 0;
  double totalExposureSeconds = 0;  // of the frames used; 0 when unknown
  Rejection rejection = Rejection::winsorized;
  // Fraction of all samples rejected as outliers.
  double rejectedFraction = 0;
  // Wall time of each stage and in all, in seconds.
  double readSeconds = 0, registerSeconds = 0, resampleSeconds = 0, integrateSeconds = 0;
  double seconds = 0;
};

StackResult stackFrames(const std::vector<std::filesystem::path>& files,
                        const StackOptions& options, const ProgressFn& progress = {});

// Writing the result. Each writes a new file under a temporary name in the same folder and
// renames it when complete; false with `error` set ("the folder /x cannot be written
// (Permission denied)") when it fails.
//   - FITS: 32-bit float, linear; NAXIS3 = 3 for colour; rows bottom up (ROWORDER BOTTOM-UP, as
//     astronomy viewers show them); keywords NCOMBINE, EXPTIME (sum of the frames used, when
//     known), SOFTWARE and CREATOR, DATE (UTC), STACKREF (reference file), REJECT.
//   - TIFF: 16-bit, linear (0..1 to 0..65535, clipped), RGB or grey, rows top down.
//   - PNG: the 8-bit preview.
bool writeFits(const std::filesystem::path& path, const StackResult& result, std::string& error);
bool writeTiff16(const std::filesystem::path& path, const StackResult& result, std::string& error);
bool writePreviewPng(const std::filesystem::path& path, const Preview& preview, std::string& error);

// The file name of the TIFF written beside a FITS file: its extension (.fits, .fit, .fts)
// replaced by .tif ("M42.fits" -> "M42.tif"), else ".tif" appended.
std::filesystem::path tiffBeside(const std::filesystem::path& fits);

// One frame as the engine reads it (also for showing a single frame): linear, interleaved,
// `channels` samples per pixel, rows top down, 0..1 for integer inputs.
struct Image {
  int width = 0, height = 0, channels = 0;
  std::vector<float> pixels;
  double exposureSeconds = 0;
  // Hot and cold sensor sites replaced before the demosaic (Bayer inputs only).
  int correctedSites = 0;
};
// Reads a Bayer DNG (demosaiced, linear camera RGB), a 8/16-bit TIFF or PNG, or a FITS image
// (2-D grey or 3-plane colour; 8/16/32-bit integer or float). On failure returns nullopt with
// `issue` (unreadable or unsupported) and `reason` ("the file is cut short").
std::optional<Image> readImage(const std::filesystem::path& path, unsigned threads,
                               FrameIssue& issue, std::string& reason);

// The auto-stretched preview of a linear picture (as StackResult::preview).
Preview autoStretch(const float* pixels, int width, int height, int channels);

}  // namespace stack

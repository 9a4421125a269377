#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A synthetic night of one target with a known truth: a noiseless sky (a star field with a
// two-component PSF and a faint nebula), seen through per-frame shifts and field rotation, with
// shot and read noise, hot pixels fixed on the sensor, a satellite trail in some frames, one
// cloudy and one blurred frame; written as 16-bit RGGB DNGs. The simulator's night albums, the
// stacking benchmark and the stacking tests share it, so all of them know what a perfect stack
// of the night is.
//
// Coordinates: pixel (x, y) covers [x, x + 1) × [y, y + 1), rows top-down. The sky is given in
// the coordinates of frame 0 (the reference); frame k sees the sky point p at
// R(angle_k) · (p − c) + c + (dx_k, dy_k), with c the frame's centre.
namespace night {

struct Transform {
  double angleDeg = 0;  // counter-clockwise on the screen (y down), about the frame's centre
  double dx = 0;
  double dy = 0;
};

enum class FrameKind { normal, cloudy, blurred };

struct Trail {  // a straight trail in the frame's coordinates, end to end across the frame
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double sigma = 1.0;   // Gaussian profile across the trail, pixels
  double level = 1500;  // ADU at the trail's centre line, every channel
};

struct FrameTruth {
  QString name;       // "night_000.dng"
  Transform toFrame;  // reference (sky) coordinates to this frame's
  FrameKind kind = FrameKind::normal;
  double transparency = 1;  // multiplies the sky's light
  double fwhm = 0;          // of the PSF's core, pixels
  std::optional<Trail> trail;
};

struct NightPlan {
  int width = 320;  // even: whole 2 × 2 Bayer cells
  int height = 240;
  int frames = 8;
  std::uint32_t seed = 1;
  double maxShift = 0.1;     // of the frame's width and height, each way
  double rotationSpan = 20;  // degrees from the first frame to the last (field rotation)
  double fwhm = 2.8;         // the PSF core of a normal frame, pixels
  double starsPerMegapixel = 1200;
  bool noise = true;  // shot and read noise
  bool hotPixels = true;
  bool trails = true;        // a satellite trail in two frames (one when fewer than 6)
  bool cloudyFrame = true;   // needs at least 4 frames
  bool blurredFrame = true;  // needs at least 4 frames
};

struct SensorModel {
  std::uint16_t black = 512;
  std::uint16_t white = 65535;
  double readNoise = 6;          // ADU
  double electronsPerAdu = 1.0;  // shot noise: variance = signal / electronsPerAdu (in ADU²)
  double background[3] = {420, 700, 520};  // the sky's glow per channel, ADU
};

class NightGenerator {
 public:
  explicit NightGenerator(const NightPlan& plan);

  const NightPlan& plan() const { return _plan; }
  const SensorModel& sensor() const { return _sensor; }
  const std::vector<FrameTruth>& frames() const { return _frames; }
  // Sensor sites (x, y) that read high in every frame, and how much above the light they read.
  const std::vector<QPoint>& hotPixels() const { return _hot; }
  const std::vector<float>& hotPixelLevels() const { return _hotLevel; }

  // The noiseless sky in the reference frame's coordinates: 3 planes (R, G, B) of width ×
  // height floats, ADU above the sky's glow, with a normal frame's PSF.
  std::vector<float> truth() const;
  // The truth's starlight alone (the green plane): where it is near zero, a pixel is sky or
  // nebula.
  std::vector<float> truthStarlight() const;
  // Frame k without noise, hot pixels or quantisation: 3 planes in the frame's coordinates,
  // glow and gradient included.
  std::vector<float> noiselessFrame(int k) const;
  // Frame k as the sensor reads it: an RGGB mosaic, 16-bit, black level included.
  std::vector<std::uint16_t> mosaic(int k) const;
  // Writes frame k as a DNG at `path`. Throws std::runtime_error when it cannot write.
  void writeFrame(int k, const QString& path) const;

  // Writes every frame as <dir>/<name>, the truth as <dir>/truth.f32 (the 3 planes, little-endian
  // floats) and <dir>/night.json (the plan, the sensor, each frame's transform, kind and trail,
  // the hot pixels). `threads` frames are rendered at once. Throws std::runtime_error.
  void writeNight(const QString& dir, int threads = 2) const;

  // Where reference point (x, y) falls in frame k, and back.
  static void toFrame(const Transform& t, int width, int height, double x, double y, double* fx,
                      double* fy);
  static void toReference(const Transform& t, int width, int height, double fx, double fy,
                          double* x, double* y);

 private:
  struct Star {
    double x, y;    // reference coordinates
    float flux[3];  // ADU summed over the PSF, per channel
  };
  // channel < 0: the RGGB mosaic (one plane); else that channel alone.
  std::vector<float> render(const FrameTruth& frame, int channel, bool glow,
                            bool nebula = true) const;
  double nebula(int channel, double x, double y) const;

  NightPlan _plan;
  SensorModel _sensor;
  std::vector<FrameTruth> _frames;
  std::vector<Star> _stars;
  std::vector<QPoint> _hot;
  std::vector<float> _hotLevel;
  // The nebula: per channel, a coarse grid over the sky all frames see, sampled by a cubic
  // B-spline (smooth, never below zero).
  int _gridStep = 12;
  int _gridW = 0, _gridH = 0;
  double _gridX0 = 0, _gridY0 = 0;
  std::vector<float> _grid[3];
};

}  // namespace night

/*
 * Finds the matrix that carries one star list onto another, along with the star pairs that support
 * it. Triangles from both lists are looked up by shape, each agreeing couple gives a three-point
 * fit, and the fit that lands the most bright stars near reference stars wins. Five rounds of
 * pairing and refitting then sharpen it, and a final count of pairs decides whether the match is
 * believed. The returned record is filled after that count, so an early return hands back a
 * default one with ok false. Calls share no state, so several frames can be registered at once.
 */
#include "registration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>

namespace stack {
namespace {

constexpr int kTriangleStars = 24;  // brightest stars whose triangles are compared
constexpr int kScoreStars = 60;     // stars a hypothesis is scored on
constexpr int kRefineStars = 400;   // stars the final fit pairs
// Also the cell size of the shape table, so two shapes within the tolerance lie in the same or in
// neighbouring cells.
constexpr float kInvariantTolerance = 0.01f;
constexpr double kMinScale = 0.8, kMaxScale = 1.25;

struct Pt {
  double x, y;
};

// Vertices are ranked by the side opposite them, so entry k is the same corner in two similar
// triangles and no permutations need trying. Sides 30, 40 and 60 give u = 0.5 and v = 0.667.
struct Triangle {
  float u, v;                 // shortest / longest, middle / longest side
  std::array<int, 3> vertex;  // opposite the shortest, middle, longest side
};

double dist(const Star& a, const Star& b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// Takes trios from the first `count` stars, so the list's order decides which stars take part; 24
// stars make 2024 trios before the filters. Sides of 50, 51 and 100 are dropped, as 51 - 50 is
// under 2 % of 100.
std::vector<Triangle> triangles(const std::vector<Star>& s, int count) {
  std::vector<Triangle> out;
  const int n = std::min<int>(count, static_cast<int>(s.size()));
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        // Side opposite each vertex.
        std::array<std::pair<double, int>, 3> sides{
            {{dist(s[j], s[k]), i}, {dist(s[i], s[k]), j}, {dist(s[i], s[j]), k}}};
        std::sort(sides.begin(), sides.end());
        const double longest = sides[2].first;
        if (longest < 20) continue;  // too small: centroid noise blurs its shape
        const double u = sides[0].first / longest, v = sides[1].first / longest;
        if (u < 0.15) continue;  // too thin
        // Nearly equal sides leave the vertex order to noise.
        if (sides[1].first - sides[0].first < 0.02 * longest ||
            sides[2].first - sides[1].first < 0.02 * longest)
          continue;
        out.push_back({static_cast<float>(u),
                       static_cast<float>(v),
                       {sides[0].second, sides[1].second, sides[2].second}});
      }
  return out;
}

// Least-squares similarity from pairs (frame p -> reference q); `mirror` reflects x first.
// Returns the affine matrix a b c / d e f.
std::array<double, 6> fitSimilarity(const std::vector<Pt>& p, const std::vector<Pt>& q,
                                    bool mirror) {
  const std::size_t n = p.size();
  double px = 0, py = 0, qx = 0, qy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    px += mirror ? -p[i].x : p[i].x;
    py += p[i].y;
    qx += q[i].x;
    qy += q[i].y;
  }
  px /= n;
  py /= n;
  qx /= n;
  qy /= n;
  // After the division by norm, a is scale times cosine and b scale times sine. The pairs (0,0) ->
  // (1,1) and (2,0) -> (1,3) give norm 2, sxx 0 and sxy 2, so a = 0 and b = 1: a quarter turn,
  // with shift (1, 1).
  double sxx = 0, sxy = 0, norm = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = (mirror ? -p[i].x : p[i].x) - px, y = p[i].y - py;
    const double u = q[i].x - qx, v = q[i].y - qy;
    sxx += x * u + y * v;
    sxy += x * v - y * u;
    norm += x * x + y * y;
  }
  // Points that all coincide fix neither angle nor scale, and would divide by zero below.
  if (norm <= 0) return {1, 0, 0, 0, 1, 0};
  const double a = sxx / norm, b = sxy / norm;
  // q = [a -b; b a] * (m p - pc) + qc, m = diag(-1, 1) when mirrored.
  const double m = mirror ? -1 : 1;
  // The mirror is folded into the first column, so callers pass unreflected coordinates. The shift
  // uses a and b without m because px is already the mean of the reflected x.
  std::array<double, 6> t{a * m, -b, 0, b * m, a, 0};
  t[2] = qx - (a * px - b * py);
  t[5] = qy - (b * px + a * py);
  return t;
}

Pt apply(const std::array<double, 6>& t, double x, double y) {
  return {t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5]};
}

// Reference stars in a grid of cells, for the nearest star to a point.
class StarGrid {
 public:
  // Keeps a reference to `stars`: the list must outlive the grid and stay unchanged, since the
  // cells hold indices into it.
  StarGrid(const std::vector<Star>& stars, int count, double cell) : _stars(stars), _cell(cell) {
    const int n = std::min<int>(count, static_cast<int>(stars.size()));
    for (int i = 0; i < n; ++i) _cells[key(stars[i].x, stars[i].y)].push_back(i);
  }
  // Index of the nearest star within `radius` (<= cell), or -1.
  int nearest(double x, double y, double radius) const {
    const long cx = static_cast<long>(std::floor(x / _cell)),
               cy = static_cast<long>(std::floor(y / _cell));
    int best = -1;
    // The nine cells searched are enough while the radius is no larger than a cell. The comparison
    // is strict, so a star at exactly `radius` is not found.
    double bestD = radius * radius;
    for (long dy = -1; dy <= 1; ++dy)
      for (long dx = -1; dx <= 1; ++dx) {
        const auto it = _cells.find(pack(cx + dx, cy + dy));
        if (it == _cells.end()) continue;
        for (int i : it->second) {
          const double ex = _stars[i].x - x, ey = _stars[i].y - y;
          const double d = ex * ex + ey * ey;
          if (d < bestD) {
            bestD = d;
            best = i;
          }
        }
      }
    return best;
  }

 private:
  static std::int64_t pack(long x, long y) {
    // The mask keeps the sign bits of a negative y out of the half that holds x; points mapped
    // outside the picture can give such cells.
    return (static_cast<std::int64_t>(x) << 32) ^ (y & 0xffffffff);
  }
  std::int64_t key(double x, double y) const {
    return pack(static_cast<long>(std::floor(x / _cell)), static_cast<long>(std::floor(y / _cell)));
  }
  const std::vector<Star>& _stars;
  double _cell;
  std::unordered_map<std::int64_t, std::vector<int>> _cells;
};

// For a similarity the determinant is the scale squared, negative when mirrored, hence the
// absolute value.
double scaleOf(const std::array<double, 6>& t) {
  return std::sqrt(std::abs(t[0] * t[4] - t[1] * t[3]));
}

}  // namespace

// describe reads the matrix without setting it, so the identity has to come from Transform's own
// defaults.
Transform identity() {
  Transform t;
  describe(t);
  return t;
}

// Has to run after the matrix is filled or changed. A plain mirror, a = -1 and e = 1, has
// determinant -1; with the sign taken off the first column the angle is 0 and the scale 1.
void describe(Transform& t) {
  const double det = t.a * t.e - t.b * t.d;
  t.mirrored = det < 0;
  t.scale = std::sqrt(std::abs(det));
  // Without the mirror (x -> -x applied first, so its columns' first entries change sign).
  const double a = t.mirrored ? -t.a : t.a, d = t.mirrored ? -t.d : t.d;
  t.angleDegrees = std::atan2(d, a) * 180.0 / std::numbers::pi;
  t.dx = t.c;
  t.dy = t.f;
}

Registration registerStars(const std::vector<Star>& frame, const std::vector<Star>& reference) {
  Registration out;
  if (frame.size() < 4 || reference.size() < 4) return out;
  const std::vector<Triangle> refTri = triangles(reference, kTriangleStars);
  const std::vector<Triangle> frameTri = triangles(frame, kTriangleStars);
  // Reference triangles by their shape, in cells of the tolerance.
  std::unordered_map<std::int64_t, std::vector<int>> byShape;
  auto cellOf = [](float u) {
    return static_cast<std::int64_t>(std::floor(u / kInvariantTolerance));
  };
  // The ratios are below 1, so cell numbers stay under 100 and v cannot spill into the bits of u.
  // Ratios 0.505 and 0.805 go to cells 50 and 80.
  for (std::size_t i = 0; i < refTri.size(); ++i)
    byShape[(cellOf(refTri[i].u) << 20) + cellOf(refTri[i].v)].push_back(static_cast<int>(i));

  // Twice as many stars as the frame is scored on, because a star's counterpart may rank lower in
  // the reference's brightness order.
  const StarGrid scoreGrid(reference, kScoreStars * 2, 8.0);
  const int scoreCount = std::min<int>(kScoreStars, static_cast<int>(frame.size()));
  std::array<double, 6> best{};
  int bestScore = 0;
  bool bestMirror = false;
  std::vector<Pt> p(3), q(3);
  for (const Triangle& ft : frameTri) {
    const std::int64_t cu = cellOf(ft.u), cv = cellOf(ft.v);
    // Close shapes can straddle a cell edge: 0.509 is in cell 50 and 0.511 in cell 51.
    // Neighbouring cells also hold shapes nearly two tolerances away, hence the exact test inside.
    for (std::int64_t du = -1; du <= 1; ++du)
      for (std::int64_t dv = -1; dv <= 1; ++dv) {
        const auto it = byShape.find(((cu + du) << 20) + cv + dv);
        if (it == byShape.end()) continue;
        for (int ri : it->second) {
          const Triangle& rt = refTri[static_cast<std::size_t>(ri)];
          if (std::abs(rt.u - ft.u) > kInvariantTolerance ||
              std::abs(rt.v - ft.v) > kInvariantTolerance)
            continue;
          for (int k = 0; k < 3; ++k) {
            p[k] = {frame[ft.vertex[k]].x, frame[ft.vertex[k]].y};
            q[k] = {reference[rt.vertex[k]].x, reference[rt.vertex[k]].y};
          }
          // The orientation of the two triangles says whether the frame is mirrored.
          auto cross = [](const std::vector<Pt>& t) {
            return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
          };
          const bool mirror = (cross(p) > 0) != (cross(q) > 0);
          const std::array<double, 6> t = fitSimilarity(p, q, mirror);
          const double s = scaleOf(t);
          // An implausible scale is dropped before the scoring, which is the costly step.
          if (s < kMinScale || s > kMaxScale) continue;
          int score = 0;
          // Two frame stars may score on the same reference star here; one-to-one pairing is left
          // to the refinement.
          for (int i = 0; i < scoreCount; ++i) {
            const Pt m = apply(t, frame[i].x, frame[i].y);
            if (scoreGrid.nearest(m.x, m.y, 3.0) >= 0) ++score;
          }
          if (score > bestScore) {
            bestScore = score;
            best = t;
            bestMirror = mirror;
          }
        }
      }
    // With 60 stars scored this stops at 48, with 15 at 12. With fewer than 12 the limit is out of
    // reach and every frame triangle is tried.
    if (bestScore >= std::max(12, scoreCount * 4 / 5)) break;  // plainly found
  }
  if (bestScore < 5) return out;

  // Refinement: pair every star with its nearest reference star under the transform, fit,
  // drop pairs far off, shrink the radius.
  const StarGrid refineGrid(reference, kRefineStars, 8.0);
  const int refineCount = std::min<int>(kRefineStars, static_cast<int>(frame.size()));
  std::array<double, 6> t = best;
  double radius = 3.0;
  std::vector<Pt> fp, rp;
  std::vector<int> fi, ri;
  std::vector<float> ratios;
  double rms = 0;
  for (int pass = 0; pass < 5; ++pass) {
    fp.clear();
    rp.clear();
    fi.clear();
    ri.clear();
    ratios.clear();
    // Each reference star pairs once a pass. The frame star earlier in the list claims it, even if
    // a later one lands nearer.
    std::vector<char> used(reference.size(), 0);
    for (int i = 0; i < refineCount; ++i) {
      const Pt m = apply(t, frame[i].x, frame[i].y);
      const int j = refineGrid.nearest(m.x, m.y, radius);
      if (j < 0 || used[static_cast<std::size_t>(j)]) continue;
      used[static_cast<std::size_t>(j)] = 1;
      fp.push_back({frame[i].x, frame[i].y});
      rp.push_back({reference[j].x, reference[j].y});
      fi.push_back(i);
      ri.push_back(j);
      if (reference[j].flux > 0 && !frame[i].saturated && !reference[j].saturated)
        ratios.push_back(frame[i].flux / reference[j].flux);
    }
    if (fp.size() < 4) return out;
    t = fitSimilarity(fp, rp, bestMirror);
    double sum = 0;
    for (std::size_t i = 0; i < fp.size(); ++i) {
      const Pt m = apply(t, fp[i].x, fp[i].y);
      sum += (m.x - rp[i].x) * (m.x - rp[i].x) + (m.y - rp[i].y) * (m.y - rp[i].y);
    }
    rms = std::sqrt(sum / fp.size());
    // The radius never grows and never falls below 0.75, which also keeps the bounds of clamp in
    // order. From 3.0, an rms of 0.5 gives 1.5 and an rms of 0.2 gives 0.75.
    radius = std::clamp(3.0 * rms, 0.75, radius);
  }
  // Chance pairs of two unrelated fields are few; a true match pairs most of the stars that
  // land on the reference.
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (int j = 0; j < std::min<int>(kRefineStars, static_cast<int>(reference.size())); ++j) {
    x0 = std::min<double>(x0, reference[j].x);
    y0 = std::min<double>(y0, reference[j].y);
    x1 = std::max<double>(x1, reference[j].x);
    y1 = std::max<double>(y1, reference[j].y);
  }
  // Counts the stars that could have found a partner, so a frame that overlaps the reference in
  // part is judged on the overlap.
  int inside = 0;
  for (int i = 0; i < refineCount; ++i) {
    const Pt m = apply(t, frame[i].x, frame[i].y);
    if (m.x >= x0 && m.x <= x1 && m.y >= y0 && m.y <= y1) ++inside;
  }
  const int refInside = std::min<int>(kRefineStars, static_cast<int>(reference.size()));
  // With 100 stars inside and 400 in the reference, 30 pairs are needed; when the smaller count is
  // 26 or less, the floor of 8 applies.
  const double needed = std::max(8.0, 0.3 * std::min(inside, refInside));
  if (static_cast<double>(fp.size()) < needed) return out;
  out.ok = true;
  out.frameStars = std::move(fi);
  out.referenceStars = std::move(ri);
  out.matched = static_cast<int>(fp.size());
  out.rms = rms;
  // Without a usable ratio the default of 1 stands. For an even count the median is the upper of
  // the two middle values.
  if (!ratios.empty()) {
    auto mid = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    std::nth_element(ratios.begin(), mid, ratios.end());
    out.fluxRatio = *mid;
  }
  out.transform.a = t[0];
  out.transform.b = t[1];
  out.transform.c = t[2];
  out.transform.d = t[3];
  out.transform.e = t[4];
  out.transform.f = t[5];
  describe(out.transform);
  return out;
}

}  // namespace stack

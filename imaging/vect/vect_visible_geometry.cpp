#include "imaging/vect/vect_visible_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace imaging {

namespace {

// An ellipse is walked in at most this many chords: enough for an error under a pixel and a
// half on the largest ellipse a view can place (2^30 across), and a bounded cost for any.
constexpr int32_t kMostEllipseChords = 1 << 16;
// How far a chord may stray from the curve on ellipses of a sensible size (pixels).
constexpr double kEllipseChordError = 0.2;

POINT Rounded(const TVectPoint& p) {
  return POINT{static_cast<LONG>(std::lround(p.x)), static_cast<LONG>(std::lround(p.y))};
}

// One side of the area for the polygon cut: the points on its inner side are kept.
struct TAreaEdge {
  int axis;      // 0: x, 1: y
  double limit;  // the edge's coordinate
  bool below;    // inside is below (or left of) the limit
  bool Inside(const TVectPoint& p) const {
    const double v = axis == 0 ? p.x : p.y;
    return below ? v <= limit : v >= limit;
  }
  TVectPoint Crossing(const TVectPoint& a, const TVectPoint& b) const {
    const double av = axis == 0 ? a.x : a.y, bv = axis == 0 ? b.x : b.y;
    const double t = (limit - av) / (bv - av);
    TVectPoint p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    (axis == 0 ? p.x : p.y) = limit;
    return p;
  }
};

}  // namespace

TVisibleArea::TVisibleArea(const RECT& shown, int32_t reach)
    : box_{shown.left - reach, shown.top - reach, shown.right + reach, shown.bottom + reach} {}

bool TVisibleArea::Holds(const RECT& b) const {
  return std::min(b.left, b.right) >= box_.left && std::max(b.left, b.right) <= box_.right &&
         std::min(b.top, b.bottom) >= box_.top && std::max(b.top, b.bottom) <= box_.bottom;
}

bool TVisibleArea::Holds(const TVectPoint* points, size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    const TVectPoint& p = points[i];
    if (!(p.x >= box_.left && p.x <= box_.right && p.y >= box_.top && p.y <= box_.bottom)) return false;
  }
  return true;
}

bool TVisibleArea::Misses(const RECT& b) const {
  return std::max(b.left, b.right) < box_.left || std::min(b.left, b.right) > box_.right ||
         std::max(b.top, b.bottom) < box_.top || std::min(b.top, b.bottom) > box_.bottom;
}

RECT TVisibleArea::Cut(const RECT& b) const {
  if (Misses(b)) return RECT{0, 0, 0, 0};
  return RECT{std::clamp(b.left, box_.left, box_.right), std::clamp(b.top, box_.top, box_.bottom),
              std::clamp(b.right, box_.left, box_.right), std::clamp(b.bottom, box_.top, box_.bottom)};
}

bool TVisibleArea::CutSegment(TVectPoint& a, TVectPoint& b) const {
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return false;
  // The segment as a + t (b - a), its parameter range narrowed side by side.
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  auto narrow = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!narrow(-dx, a.x - box_.left) || !narrow(dx, box_.right - a.x) || !narrow(-dy, a.y - box_.top) ||
      !narrow(dy, box_.bottom - a.y))
    return false;
  const TVectPoint start{a.x + dx * t0, a.y + dy * t0};
  b = TVectPoint{a.x + dx * t1, a.y + dy * t1};
  a = start;
  return true;
}

std::vector<POINT> TVisibleArea::CutPolygon(const std::vector<TVectPoint>& points) const {
  std::vector<TVectPoint> ring;
  for (const TVectPoint& p : points)
    if (std::isfinite(p.x) && std::isfinite(p.y)) ring.push_back(p);
  const TAreaEdge edges[4] = {{0, double(box_.left), false},
                              {0, double(box_.right), true},
                              {1, double(box_.top), false},
                              {1, double(box_.bottom), true}};
  for (const TAreaEdge& edge : edges) {
    if (ring.empty()) break;
    std::vector<TVectPoint> kept;
    kept.reserve(ring.size() + 4);
    for (size_t i = 0; i < ring.size(); ++i) {
      const TVectPoint& from = ring[(i + ring.size() - 1) % ring.size()];
      const TVectPoint& to = ring[i];
      const bool fromInside = edge.Inside(from), toInside = edge.Inside(to);
      if (fromInside != toInside) kept.push_back(edge.Crossing(from, to));
      if (toInside) kept.push_back(to);
    }
    ring = std::move(kept);
  }
  std::vector<POINT> result;
  result.reserve(ring.size());
  for (const TVectPoint& p : ring) result.push_back(Rounded(p));
  return result;
}

std::vector<std::vector<POINT>> TVisibleArea::CutPolyline(const std::vector<TVectPoint>& points) const {
  std::vector<std::vector<POINT>> runs;
  bool joined = false;  // the last segment ended inside, where this one starts
  for (size_t i = 1; i < points.size(); ++i) {
    TVectPoint a = points[i - 1], b = points[i];
    if (!CutSegment(a, b)) {
      joined = false;
      continue;
    }
    const bool startsInside = a.x == points[i - 1].x && a.y == points[i - 1].y;
    if (!joined || !startsInside) runs.push_back({Rounded(a)});
    runs.back().push_back(Rounded(b));
    joined = b.x == points[i].x && b.y == points[i].y;
  }
  return runs;
}

std::vector<TVectPoint> EllipsePoints(double left, double top, double right, double bottom, double from,
                                      double sweep) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
  std::vector<TVectPoint> points;
  if (!std::isfinite(cx + cy + rx + ry + from + sweep)) return points;
  // A chord over an angle d strays from a circle of radius R by about R d^2 / 8.
  const double radius = std::max({rx, ry, 1.0});
  const double step = std::sqrt(8 * kEllipseChordError / radius);
  const double chords = std::clamp(std::ceil(std::abs(sweep) / step), 4.0, double(kMostEllipseChords));
  const int32_t n = static_cast<int32_t>(chords);
  points.reserve(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i <= n; ++i) {
    const double angle = from + sweep * i / n;
    points.push_back(TVectPoint{cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
  }
  return points;
}

}  // namespace imaging

#include "imaging/vect/vect_visible_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/model/ie_canvas.h"

namespace imaging {

namespace {

// Shapes that stay this close to the shown area go to the platform as they are: it draws
// them quickly and exactly as the rest of the program does.
constexpr int32_t kNativeShapeReach = 1 << 14;

// A pen paints at most half its width past a line, and a mitre join a few widths past a
// corner: a cut this far out of the shown area shows nothing of itself.
int32_t CutReach(float penWidth) {
  return 6 * static_cast<int32_t>(std::clamp(penWidth, 1.0f, float(kNativeShapeReach))) + 16;
}

RECT ShownBox(TIECanvas& canvas) {
  RECT box{0, 0, 0, 0};
  GetClipBox(canvas.GetHandle(), &box);
  return box;
}

RECT BoundsOf(const POINT* points, int32_t count) {
  RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t i = 0; i < count; ++i) {
    b.left = std::min(b.left, points[i].x), b.top = std::min(b.top, points[i].y);
    b.right = std::max(b.right, points[i].x), b.bottom = std::max(b.bottom, points[i].y);
  }
  return b;
}

std::vector<TVectPoint> ToVectPoints(const POINT* points, int32_t count) {
  std::vector<TVectPoint> result;
  result.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) result.push_back(TVectPoint{double(points[i].x), double(points[i].y)});
  return result;
}

}  // namespace

TVisibleShapes::TVisibleShapes(TIECanvas& canvas)
    : canvas_(canvas),
      native_(ShownBox(canvas), kNativeShapeReach),
      cut_(ShownBox(canvas), CutReach(canvas.Pen()->Width())) {}

bool TVisibleShapes::Shows(const RECT& bounds, int64_t margin) const {
  const RECT& area = cut_.Box();
  const int64_t m = std::max<int64_t>(margin, 0);
  return std::max<int64_t>(bounds.left, bounds.right) + m >= area.left &&
         std::min<int64_t>(bounds.left, bounds.right) - m <= area.right &&
         std::max<int64_t>(bounds.top, bounds.bottom) + m >= area.top &&
         std::min<int64_t>(bounds.top, bounds.bottom) - m <= area.bottom;
}

void TVisibleShapes::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (native_.Holds(RECT{x1, y1, x2, y2})) {
    canvas_.DrawLine(x1, y1, x2, y2);
    return;
  }
  TVectPoint a{double(x1), double(y1)}, b{double(x2), double(y2)};
  if (!cut_.CutSegment(a, b)) return;
  canvas_.DrawLine(static_cast<int32_t>(std::lround(a.x)), static_cast<int32_t>(std::lround(a.y)),
                   static_cast<int32_t>(std::lround(b.x)), static_cast<int32_t>(std::lround(b.y)));
}

bool TVisibleShapes::BoxToDraw(RECT& box) const {
  if (native_.Holds(box)) return true;
  if (cut_.Misses(box)) return false;
  box = cut_.Cut(box);
  return true;
}

void TVisibleShapes::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  RECT box{x1, y1, x2, y2};
  if (BoxToDraw(box)) canvas_.Rectangle(box.left, box.top, box.right, box.bottom);
}

// Cut, its corners outside the area are square: they lie further out than a corner's curve
// reaches, while the corners that show keep their curve.
void TVisibleShapes::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cornerWidth,
                               int32_t cornerHeight) {
  RECT box{x1, y1, x2, y2};
  if (BoxToDraw(box)) canvas_.RoundRect(box.left, box.top, box.right, box.bottom, cornerWidth, cornerHeight);
}

void TVisibleShapes::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const RECT box{x1, y1, x2, y2};
  if (native_.Holds(box)) {
    canvas_.Ellipse(x1, y1, x2, y2);
    return;
  }
  if (cut_.Misses(box)) return;
  const std::vector<TVectPoint> outline = EllipsePoints(x1, y1, x2 - 1, y2 - 1, 0, 2 * std::numbers::pi);
  if (canvas_.Brush()->Style() == vcl::bsClear) {
    for (const std::vector<POINT>& run : cut_.CutPolyline(outline))
      canvas_.Polyline(run.data(), static_cast<int32_t>(run.size()) - 1);
    return;
  }
  const std::vector<POINT> shape = cut_.CutPolygon(outline);
  if (shape.size() >= 3) canvas_.Polygon(shape.data(), static_cast<int32_t>(shape.size()) - 1);
}

void TVisibleShapes::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                         int32_t y4) {
  const RECT box{x1, y1, x2, y2};
  if (native_.Holds(box) && native_.Holds(RECT{x3, y3, x4, y4})) {
    canvas_.Arc(x1, y1, x2, y2, x3, y3, x4, y4);
    return;
  }
  if (cut_.Misses(box)) return;
  // The parameter angles of the two radials on the ellipse; the platform's arcs run
  // counter-clockwise on the screen, which is a falling angle with y downwards, and equal
  // radials make a whole ellipse.
  const double left = x1, top = y1, right = x2 - 1.0, bottom = y2 - 1.0;
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = std::max(std::abs(right - left) / 2, 0.5), ry = std::max(std::abs(bottom - top) / 2, 0.5);
  const double from = std::atan2((y3 - cy) / ry, (x3 - cx) / rx), to = std::atan2((y4 - cy) / ry, (x4 - cx) / rx);
  const double turn = 2 * std::numbers::pi;
  double sweep = std::fmod(from - to, turn);
  if (sweep <= 0) sweep += turn;
  for (const std::vector<POINT>& run : cut_.CutPolyline(EllipsePoints(left, top, right, bottom, from, -sweep)))
    canvas_.Polyline(run.data(), static_cast<int32_t>(run.size()) - 1);
}

void TVisibleShapes::Polygon(const POINT* points, int32_t count) {
  if (count <= 0) return;
  if (native_.Holds(BoundsOf(points, count))) {
    canvas_.Polygon(points, count - 1);
    return;
  }
  const std::vector<POINT> shape = cut_.CutPolygon(ToVectPoints(points, count));
  if (!shape.empty()) canvas_.Polygon(shape.data(), static_cast<int32_t>(shape.size()) - 1);
}

void TVisibleShapes::Polyline(const POINT* points, int32_t count) {
  if (count <= 0) return;
  if (native_.Holds(BoundsOf(points, count))) {
    canvas_.Polyline(points, count - 1);
    return;
  }
  for (const std::vector<POINT>& run : cut_.CutPolyline(ToVectPoints(points, count)))
    canvas_.Polyline(run.data(), static_cast<int32_t>(run.size()) - 1);
}

}  // namespace imaging

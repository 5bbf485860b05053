// Shapes drawn through a TIECanvas cut to what its device context shows (its clip box): a
// shape within easy reach of it goes to the canvas as it is, one that reaches far past it is
// cut to it first (see vect_visible_geometry.h), so that no object, whatever its size, ends or
// stalls a paint.
#pragma once

#include <cstdint>

#include "imaging/vect/vect_visible_geometry.h"
#include "vcl/runtime/win.h"

namespace imaging {

class TIECanvas;

class TVisibleShapes {
 public:
  // The width of the canvas's pen decides how far past the shown area a cut edge must lie:
  // make this after setting the pen.
  explicit TVisibleShapes(TIECanvas& canvas);

  // Whether anything of a box could show (it is no further from the shown area than a pen
  // and the given margin reach).
  bool Shows(const RECT& bounds, int64_t margin = 0) const;

  // As the canvas's own calls: right and bottom of boxes exclusive, polygons closed, arcs
  // counter-clockwise from the radial through (x3, y3) to the one through (x4, y4).
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cornerWidth, int32_t cornerHeight);
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  void Polygon(const POINT* points, int32_t count);
  void Polyline(const POINT* points, int32_t count);

  const TVisibleArea& Area() const { return cut_; }

 private:
  // The box a box-shaped figure is drawn in: itself where the platform takes it as it is, else
  // cut to the area. False when none of it shows.
  bool BoxToDraw(RECT& box) const;

  TIECanvas& canvas_;
  TVisibleArea native_;  // shapes inside it are drawn as they are
  TVisibleArea cut_;     // the area shapes are cut to
};

}  // namespace imaging

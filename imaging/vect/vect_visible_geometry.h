// Geometry cut to what a destination can show. The platform's painters walk the whole outline
// of what they are given (and some recurse over it), so an object millions of pixels across,
// or a point at 2^28, would end or stall a paint; cut to the destination first, it costs what
// its visible part costs.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/runtime/win.h"

namespace imaging {

struct TVectPoint {
  double x, y;
};

// The destination's rectangle grown by a reach on every side, wider than anything a pen or a
// join paints past a line: what lies outside it shows nothing on the destination, so a shape
// may be cut along its edges.
class TVisibleArea {
 public:
  TVisibleArea(const RECT& shown, int32_t reach);

  // The box lies wholly inside: the shape can go to the platform as it is.
  bool Holds(const RECT& bounds) const;
  bool Holds(const TVectPoint* points, size_t count) const;
  // The box lies wholly outside: nothing of the shape shows.
  bool Misses(const RECT& bounds) const;
  // The box cut to the area (empty when it misses).
  RECT Cut(const RECT& bounds) const;
  // The part of the segment inside the area; false when none of it is.
  bool CutSegment(TVectPoint& a, TVectPoint& b) const;
  // A closed polygon cut to the area: where it leaves the area it runs along the edge, which
  // is outside what is shown. Empty when nothing of it is inside.
  std::vector<POINT> CutPolygon(const std::vector<TVectPoint>& points) const;
  // An open line through the points cut to the area: the runs that lie inside.
  std::vector<std::vector<POINT>> CutPolyline(const std::vector<TVectPoint>& points) const;

  const RECT& Box() const { return box_; }

 private:
  RECT box_;
};

// Points along the ellipse inscribed in the box, from the parameter angle `from` over `sweep`
// radians (positive sweeps run clockwise on the screen), close enough to the curve that no chord
// strays from it by a visible amount; their number is bounded whatever the ellipse's size.
std::vector<TVectPoint> EllipsePoints(double left, double top, double right, double bottom, double from,
                                      double sweep);

}  // namespace imaging

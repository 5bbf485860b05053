// What stepping out a curve costs the platform, in work units of about one device pixel filled:
// shared by every budget that counts the drawing of ellipses, arcs and the like.
#pragma once

namespace vcl {

// A curve is stepped out over `steps` device pixels (its width and height where it is drawn,
// plus the pen's width), and a pen wider than a pixel outlines it at the cost of its width at
// each step.
inline double CurveWork(double steps, double pen) {
  constexpr double kCurveStepWork = 256;
  constexpr double kWideCurveWork = 80;
  double work = steps * kCurveStepWork;
  if (pen > 1) work += pen * 2 * steps * kWideCurveWork;
  return work;
}

}  // namespace vcl

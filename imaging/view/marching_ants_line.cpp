#include "imaging/view/marching_ants_line.h"

#include <algorithm>

namespace imaging {

namespace {

int64_t FloorDivision(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}

// The walk's offset along the short axis at step k: LineDDA's error term steps it when
// 2 * minor * (k + 1) - major exceeds 2 * major * offset, which gives
// offset(k) = ceil((2 * minor * k - major) / (2 * major)).
struct TAntsWalk {
  int64_t major, minor;  // lengths along the long and the short axis, major > 0
  int64_t Offset(int64_t k) const {
    const __int128 numerator = __int128(2) * minor * k - major;
    return -FloorDivision(-numerator, __int128(2) * major);
  }
  // The first step in [first, end) whose offset reaches `at` (end when none does).
  int64_t FirstReaching(int64_t at, int64_t first, int64_t end) const {
    while (first < end) {
      const int64_t middle = first + (end - first) / 2;
      if (Offset(middle) >= at)
        end = middle;
      else
        first = middle + 1;
    }
    return first;
  }
};

// The steps k in [0, n) whose coordinate start + direction * k lies in [low, high).
void StepsWithin(int64_t start, int64_t direction, int64_t low, int64_t high, int64_t n, int64_t& first,
                 int64_t& end) {
  if (direction > 0) {
    first = low - start;
    end = high - start;
  } else {
    first = start - high + 1;
    end = start - low + 1;
  }
  first = std::max<int64_t>(first, 0);
  end = std::min<int64_t>(end, n);
}

}  // namespace

int32_t AdvanceMarchingAntsCounter(int32_t counter, int64_t steps) {
  if (steps <= 0) return counter;
  counter = counter >= 7 ? 0 : counter + 1;
  return static_cast<int32_t>((counter + (steps - 1)) % 8);
}

int64_t DrawMarchingAntsLine(const TMarchingAntsPen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const RECT& clip) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool horizontal = adx > ady;  // LineDDA's own choice of the long axis
  const int64_t n = horizontal ? adx : ady;
  const int32_t startCounter = *pen.counter;
  *pen.counter = AdvanceMarchingAntsCounter(startCounter, n);
  if (n == 0 || clip.right <= clip.left || clip.bottom <= clip.top) return 0;

  const TAntsWalk walk{n, horizontal ? ady : adx};
  const int64_t majorStart = horizontal ? x1 : y1, minorStart = horizontal ? y1 : x1;
  const int64_t majorDirection = (horizontal ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorDirection = (horizontal ? dy : dx) < 0 ? -1 : 1;
  const int64_t majorLow = horizontal ? clip.left : clip.top, majorHigh = horizontal ? clip.right : clip.bottom;
  const int64_t minorLow = horizontal ? clip.top : clip.left, minorHigh = horizontal ? clip.bottom : clip.right;

  int64_t first = 0, end = 0;
  StepsWithin(majorStart, majorDirection, majorLow, majorHigh, n, first, end);
  if (first >= end) return 0;
  // The short axis's offset never falls as the walk goes on: the steps it keeps inside the
  // clip are one run, found by halving.
  const int64_t offsetLow = minorDirection > 0 ? minorLow - minorStart : minorStart - minorHigh + 1;
  const int64_t offsetHigh = minorDirection > 0 ? minorHigh - minorStart : minorStart - minorLow + 1;
  first = walk.FirstReaching(offsetLow, first, end);
  end = walk.FirstReaching(offsetHigh, first, end);
  if (first >= end) return 0;

  int32_t counter = AdvanceMarchingAntsCounter(startCounter, first);
  for (int64_t k = first; k < end; ++k) {
    const int64_t major = majorStart + majorDirection * k;
    const int64_t minor = minorStart + minorDirection * walk.Offset(k);
    COLORREF colour;
    if (counter >= 7) {
      colour = pen.colour2;
      counter = 0;
    } else {
      colour = counter <= 3 ? pen.colour1 : pen.colour2;
      ++counter;
    }
    SetPixelV(pen.dc, static_cast<int>(horizontal ? major : minor), static_cast<int>(horizontal ? minor : major),
              colour);
  }
  return end - first;
}

}  // namespace imaging

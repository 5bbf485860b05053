#include "imaging/model/routines/interpolated_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/colour_routines.h"
#include "imaging/model/routines/rotation_rows_avx2.h"
#include "imaging/model/routines/rotation_tiles.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

constexpr int32_t kFrame = 3;  // background pixels around the image while it is sampled

// std::floor without the library call, for the coordinates of a rotation (which lie well
// within 2^30 of 0; any other value goes to std::floor).
inline double FloorWhole(double v) {
  if (!(std::fabs(v) < 1073741824.0)) return std::floor(v);
  const double whole = static_cast<double>(static_cast<int32_t>(v));
  return whole > v ? whole - 1 : whole;
}


// The framed image, read pixel by pixel: the bitmap's pixels at (x - 3, y - 3), the
// background everywhere else.
class TFramedSource {
 public:
  TFramedSource(TIEBitmap* bitmap, int32_t channels, const uint8_t* background, const TProgressSink* progress)
      : rows_(bitmap, progress), width_(bitmap->Width()), height_(bitmap->Height()), channels_(channels),
        background_(background) {}
  const uint8_t* Pixel(int32_t x, int32_t y) const {
    x -= kFrame;
    y -= kFrame;
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return background_;
    return rows_[y] + size_t(x) * channels_;
  }
  const uint8_t* Row(int32_t y) const { return rows_[y]; }

 private:
  TLockedRows rows_;
  int32_t width_, height_, channels_;
  const uint8_t* background_;
};

void RotateInterpolated(TIEBitmap* bitmap, int32_t channels, const uint8_t* background, TRotateQuality quality,
                        TProgressSink* progress, double angle) {
  if (!std::isfinite(angle) || bitmap->IsEmpty()) return;
  // The alpha channel is turned by the same mapping, transparent where the background shows.
  constexpr uint8_t kTransparent = 0;
  std::unique_ptr<TIEBitmap> alpha = TurnedAlphaChannel(bitmap, [&](TIEBitmap* channel) {
    RotateInterpolated(channel, 1, &kTransparent, quality, nullptr, angle);
  });
  const int32_t framedW = bitmap->Width() + 2 * kFrame, framedH = bitmap->Height() + 2 * kFrame;
  const double theta = angle * kDegree, cosA = std::cos(theta), sinA = std::sin(theta);
  const int32_t turnedW = RoundToInt32(std::fabs(sinA * (framedH - 1)) + std::fabs(cosA * (framedW - 1)));
  const int32_t turnedH = RoundToInt32(std::fabs(cosA * (framedH - 1)) + std::fabs(sinA * (framedW - 1)));
  const double csx = (framedW - 1) / 2.0, csy = (framedH - 1) / 2.0;
  const double cdx = (turnedW - 1) / 2.0, cdy = (turnedH - 1) / 2.0;

  TIEBitmap result;
  // Every pixel of the result is written below: its block needs no clearing first.
  if (!result.AllocateToOverwrite(std::max(turnedW - 2 * kFrame, 1), std::max(turnedH - 2 * kFrame, 1),
                                  bitmap->PixelFormat()))
    throw vcl::EOutOfMemory("Out of memory");
  if (bitmap->PixelFormat() == ie8p) bitmap->CopyPaletteTo(&result);
  const int32_t resultW = result.Width(), resultH = result.Height();
  {
    const TFramedSource source(bitmap, channels, background, progress);
    const TLockedRows resultRows(&result);
    TBandProgress rows(progress, [turnedH](int32_t y) { return static_cast<int32_t>(y * 100.0 / turnedH); });
    // Result pixel (column, row) of framed row y = row + 3.
    auto samplePixel = [&](uint8_t* out, int32_t column, int32_t y) {
      const int32_t x = column + kFrame;
      const double sx = (x - cdx) * cosA - (y - cdy) * sinA + csx;
      const double sy = (x - cdx) * sinA + (y - cdy) * cosA + csy;
      uint8_t* pixel = out + size_t(column) * channels;
      if (quality == rqBicubic) {
        const int32_t x0 = static_cast<int32_t>(sx) - 1, y0 = static_cast<int32_t>(sy) - 1;
        const double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
        auto weights = [](double f, double w[4]) {
          w[0] = -f * (1 - f) * (1 - f);
          w[1] = 1 - 2 * f * f + f * f * f;
          w[2] = f * (1 + f - f * f);
          w[3] = f * f * (f - 1);
        };
        double wx[4], wy[4];
        weights(fx, wx);
        weights(fy, wy);
        for (int32_t c = 0; c < channels; ++c) {
          double sum = 0;
          for (int32_t j = 0; j < 4; ++j) {
            double across = 0;
            for (int32_t i = 0; i < 4; ++i) across += wx[i] * source.Pixel(x0 + i, y0 + j)[c];
            sum += wy[j] * across;
          }
          // An undershoot at a sharp edge is dark, not light: it clamps to 0.
          const double value = std::trunc(sum);
          pixel[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        }
      } else {
        const double floorX = FloorWhole(sx), floorY = FloorWhole(sy);
        const double fx = sx - floorX, fy = sy - floorY;
        const int32_t x0 = static_cast<int32_t>(floorX), y0 = static_cast<int32_t>(floorY);
        const uint8_t *p00 = source.Pixel(x0, y0), *p10 = source.Pixel(x0 + 1, y0);
        const uint8_t *p01 = source.Pixel(x0, y0 + 1), *p11 = source.Pixel(x0 + 1, y0 + 1);
        for (int32_t c = 0; c < channels; ++c) {
          const double top = p00[c] + (p10[c] - p00[c]) * fx;
          const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
          // The mix lies within the four bytes: converting truncates as trunc would.
          pixel[c] = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(top + (bottom - top) * fy), 0, 255));
        }
      }
    };
    // The bilinear rows on AVX2 take the pixels whose samples all lie inside the source four
    // at a time, by the same arithmetic, and hand the others back to samplePixel.
    const bool wide = quality != rqBicubic && RotationRowsAvx2Available();
    std::vector<const uint8_t*> sourceRows;
    if (wide) {
      sourceRows.resize(bitmap->Height());
      for (int32_t y = 0; y < bitmap->Height(); ++y) sourceRows[y] = source.Row(y);
    }
    struct TEdgeContext {
      decltype(samplePixel)* sample;
      uint8_t* out;
      int32_t y;
    };
    // Each row of the result is computed alone from the source, so bands run on the worker
    // threads; the framed rows above and below the result only count for progress.
    RunRowBands(turnedH, RowsShareable(bitmap, &result), &rows, [&](int32_t firstY, int32_t endY) {
      ForEachRotationTile(firstY, endY, resultW, [&](int32_t y, int32_t left, int32_t right) {
        const int32_t row = y - kFrame;
        if (row < 0 || row >= resultH || rows.Stopped()) return;
        uint8_t* out = resultRows[row];
        if (!wide) {
          for (int32_t column = left; column < right; ++column) samplePixel(out, column, y);
          return;
        }
        TEdgeContext edge{&samplePixel, out, y};
        const TRotationRow span{sourceRows.data(), bitmap->Width(), bitmap->Height(), kFrame, cosA, sinA, cdx, csx, csy,
                                (y - cdy) * sinA, (y - cdy) * cosA, kFrame, out, resultW, left, right};
        BilinearRowAvx2(span, channels, background, [](void* context, int32_t column) {
          const TEdgeContext& e = *static_cast<TEdgeContext*>(context);
          (*e.sample)(e.out, column, e.y);
        }, &edge);
      }, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) rows.StepDone();
      });
    });
    // The sender has gone: the caller's picture stays as it was.
    if (rows.Stopped()) return;
  }
  if (alpha) result.AttachAlphaChannel(std::move(alpha));
  TakeOverPixels(bitmap, &result);
}

}  // namespace

void InterpolatedRotatedSize(int32_t width, int32_t height, double angle, int32_t& rotatedWidth,
                             int32_t& rotatedHeight) {
  const double theta = angle * kDegree;
  const int32_t framedW = width + 2 * kFrame, framedH = height + 2 * kFrame;
  rotatedWidth = std::max(
      RoundToInt32(std::fabs(std::sin(theta) * (framedH - 1)) + std::fabs(std::cos(theta) * (framedW - 1))) - 2 * kFrame, 1);
  rotatedHeight = std::max(
      RoundToInt32(std::fabs(std::cos(theta) * (framedH - 1)) + std::fabs(std::sin(theta) * (framedW - 1))) - 2 * kFrame, 1);
}

void RotateInterpolated24(TIEBitmap* bitmap, vcl::TColor background, TRotateQuality quality, TProgressSink* progress, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  if (bitmap->PixelFormat() != ie24RGB) return;
  TRGB colour;
  ColorToRGBTriple(background, colour);
  const uint8_t pixel[3] = {colour.b, colour.g, colour.r};
  RotateInterpolated(bitmap, 3, pixel, quality, progress, angle);
}

void RotateInterpolated8(TIEBitmap* bitmap, uint8_t background, TRotateQuality quality, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  if (bitmap->PixelFormat() != ie8g && bitmap->PixelFormat() != ie8p) return;
  RotateInterpolated(bitmap, 1, &background, quality, nullptr, angle);
}

}  // namespace imaging

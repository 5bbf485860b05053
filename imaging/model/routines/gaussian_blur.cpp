#include "imaging/model/routines/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/gaussian_blur_avx2.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/parallel_bands.h"

namespace imaging {

namespace {

// Output bytes summed at a time: their sums stay in the first-level cache while every tap adds
// to them, and the loop over them vectorizes.
constexpr int32_t kSumChunk = 512;
// The sums run in blocks of this many bytes: a line's work buffer holds this much slack after
// its last value, read but never used.
constexpr int32_t kSumBlock = 16;
// Bytes of each row one block of columns takes: its ring of rows stays in the first-level cache
// for the kernels of the usual sizes.
constexpr int32_t kColumnBlockBytes = 1024;
constexpr int32_t kMinColumnBlockBytes = 128;

// Asked once, at start-up.
const bool g_gaussianBlurAvx2 = GaussianBlurAvx2Available();

// out[i] = (32768 + sum over k of w(k) * v(i + k)) >> 16 for `bytes` outputs, where v(i + k) is
// at centre[i + k * step] (the caller pads or clamps so all of them exist); taps(k) gives the
// line of v(i + k) for k = -R .. R. The sums are exact integers (every weight is at least 0
// and they add up to about 65536), so any order of adding gives the same bytes; the kernel is
// symmetric (exp of the square of k / sigma, and -k / sigma is the exact negation), so each
// pair of taps k and -k shares one multiplication.
//
// The products are 16 x 16 bits, which the vector units multiply directly: a pair's two bytes
// add up to at most 510, and an outer weight is below 32768 (w(k) = w(-k) <= w(0), so 3 w(k) is
// at most about 65536); only a centre weight of 65536 (all others 0) needs 32 bits.
template <class Taps>
void ConvolveChunks(int32_t bytes, uint8_t* out, const TGaussianKernel& kernel, Taps taps) {
  const int32_t r = kernel.radius;
  const int32_t* w = kernel.weights + kGaussianMaxRadius;  // w[k] is w(k)
  int32_t sums[kSumChunk];
  for (int32_t start = 0; start < bytes; start += kSumChunk) {
    const int32_t m = std::min(kSumChunk, bytes - start);
    // Whole blocks of kSumBlock, past m into the lines' slack: loops of a fixed count vectorize.
    const int32_t blocks = (m + kSumBlock - 1) / kSumBlock;
    const uint8_t* centre = taps(0) + start;
    if (w[0] <= 65535) {
      const uint16_t w0 = static_cast<uint16_t>(w[0]);
      for (int32_t b = 0; b < blocks * kSumBlock; b += kSumBlock)
        for (int32_t i = b; i < b + kSumBlock; ++i)
          sums[i] = static_cast<int32_t>(32768 + uint32_t(uint16_t(centre[i])) * w0);
    } else {
      for (int32_t i = 0; i < blocks * kSumBlock; ++i) sums[i] = 32768 + w[0] * centre[i];
    }
    // Two pairs of taps at a time: the sums are read and written half as often.
    int32_t k = 1;
    for (; k + 1 <= r; k += 2) {
      const uint8_t *before = taps(-k) + start, *after = taps(k) + start;
      const uint8_t *before2 = taps(-k - 1) + start, *after2 = taps(k + 1) + start;
      const int16_t wk = static_cast<int16_t>(w[k]), wk2 = static_cast<int16_t>(w[k + 1]);
      for (int32_t b = 0; b < blocks * kSumBlock; b += kSumBlock)
        for (int32_t i = b; i < b + kSumBlock; ++i)
          sums[i] += int32_t(int16_t(before[i] + after[i])) * wk + int32_t(int16_t(before2[i] + after2[i])) * wk2;
    }
    if (k <= r) {
      const uint8_t *before = taps(-k) + start, *after = taps(k) + start;
      const int16_t wk = static_cast<int16_t>(w[k]);
      for (int32_t b = 0; b < blocks * kSumBlock; b += kSumBlock)
        for (int32_t i = b; i < b + kSumBlock; ++i) sums[i] += int32_t(int16_t(before[i] + after[i])) * wk;
    }
    // Every sum is positive: only the top needs the clamp.
    uint8_t* to = out + start;
    const int32_t whole = m / kSumBlock * kSumBlock;
    for (int32_t b = 0; b < whole; b += kSumBlock)
      for (int32_t i = b; i < b + kSumBlock; ++i) to[i] = static_cast<uint8_t>(std::min(sums[i] >> 16, 255));
    for (int32_t i = whole; i < m; ++i) to[i] = ClampByte(sums[i] >> 16);
  }
}

// The kernel, and the form the AVX2 loop takes it in when this processor and kernel allow.
struct TBlurSums {
  explicit TBlurSums(const TGaussianKernel& k)
      : kernel(k), avx2(g_gaussianBlurAvx2 && GaussianAvx2Takes(k)) {
    if (avx2) avx2Weights = MakeGaussianAvx2Weights(k);
  }
  const TGaussianKernel& kernel;
  bool avx2;
  TGaussianAvx2Weights avx2Weights;
};

// Bytes of slack after the last value of every line the sums read: the most either loop reads
// past it.
constexpr int32_t kBlurLineSlack = std::max(kSumBlock, kGaussianAvx2ReadSlack);

// `bytes` outputs into `out`, tap k of output i at centre[i + k * step], for k = -R .. R; every
// tap's line has kBlurLineSlack readable bytes after it, and `out` is none of them.
void ConvolveStepped(const uint8_t* centre, ptrdiff_t step, int32_t bytes, uint8_t* out, const TBlurSums& sums) {
  if (sums.avx2)
    ConvolveBytesAvx2(centre, step, bytes, out, sums.avx2Weights);
  else
    ConvolveChunks(bytes, out, sums.kernel, [&](int32_t k) { return centre + k * step; });
}

// The same with the line of tap k at taps[k + R].
void ConvolveTaps(const uint8_t* const* taps, int32_t bytes, uint8_t* out, const TBlurSums& sums) {
  if (sums.avx2) {
    ConvolveTapsAvx2(taps, bytes, out, sums.avx2Weights);
  } else {
    const uint8_t* const* centre = taps + sums.kernel.radius;
    ConvolveChunks(bytes, out, sums.kernel, [&](int32_t k) { return centre[k]; });
  }
}

// Column blocks of about kColumnBlockBytes across; on the worker threads at least a few for
// each thread, so that one left over does not keep the others waiting, as long as they stay
// kMinColumnBlockBytes across.
int32_t ColumnBlockCount(int32_t pixels, int32_t channels, bool parallel) {
  const int32_t bytes = pixels * channels;
  int32_t blocks = std::max(bytes / kColumnBlockBytes, 1);
  if (parallel) blocks = std::max(blocks, std::min(4 * vcl::ParallelRowThreads(), bytes / kMinColumnBlockBytes));
  return std::clamp(blocks, 1, pixels);
}

// One line of `channels`-byte pixels, padded with R copies of each end pixel in `padded` (a
// work buffer of (n + 2R) pixels), convolved into `out` (which may be `line`).
void ConvolveLine(const uint8_t* line, uint8_t* out, int32_t n, int32_t channels, const TBlurSums& sums,
                  std::vector<uint8_t>& padded) {
  if (n <= 0) return;
  const int32_t r = sums.kernel.radius;
  padded.resize(size_t(n + 2 * r) * channels + kBlurLineSlack);
  for (int32_t i = 0; i < r; ++i) {
    std::memcpy(padded.data() + size_t(i) * channels, line, channels);
    std::memcpy(padded.data() + size_t(n + r + i) * channels, line + size_t(n - 1) * channels, channels);
  }
  std::memcpy(padded.data() + size_t(r) * channels, line, size_t(n) * channels);
  ConvolveStepped(padded.data() + size_t(r) * channels, channels, n * channels, out, sums);
}

// Blurs the rectangle of `rows` from byte column x0 (bytes wide, `channels` bytes a pixel) and
// rows [y0, y0 + h), in place: the rows, then the columns. Each pass runs in bands on the
// worker threads when `parallel`; progress counts rows, then pixel columns.
void BlurRect(const TLockedRows& rows, int32_t x0, int32_t pixels, int32_t y0, int32_t h, int32_t channels,
              const TGaussianKernel& kernel, bool parallel, TBandProgress* progress) {
  const TBlurSums sums(kernel);
  RunRowBands(h, parallel, progress, [&](int32_t first, int32_t end) {
    std::vector<uint8_t> padded;
    for (int32_t y = first; y < end; ++y) {
      if (progress && progress->Stopped()) return;
      uint8_t* row = rows[y0 + y] + x0;
      ConvolveLine(row, row, pixels, channels, sums, padded);
      if (progress) progress->StepDone();
    }
  });
  // The columns in blocks of whole pixels, each walked down the rows with its bytes of the
  // last 2R + 1 rows read into a ring: the sums read rows above that are overwritten by then,
  // and read past a block's end into the ring's slack. The ends are repeated, as a line's
  // padding repeats them.
  const int32_t r = kernel.radius, span = 2 * r + 1;
  const int32_t blocks = ColumnBlockCount(pixels, channels, parallel);
  const int32_t widest = (pixels + blocks - 1) / blocks * channels;
  RunRowBands(blocks, parallel, progress, [&](int32_t first, int32_t end) {
    std::vector<uint8_t> ring(size_t(span) * widest + kBlurLineSlack);
    std::vector<const uint8_t*> taps(span);
    for (int32_t block = first; block < end; ++block) {
      const int32_t px0 = int32_t(int64_t(block) * pixels / blocks);
      const int32_t blockW = int32_t(int64_t(block + 1) * pixels / blocks) - px0;
      const int32_t blockBytes = blockW * channels, offset = x0 + px0 * channels;
      auto slot = [&](int32_t index) { return ring.data() + size_t(index) * blockBytes; };
      int32_t read = 0;  // rows read into the ring so far; row y sits in slot y % span
      for (int32_t y = 0; y < h; ++y) {
        for (; read <= std::min(y + r, h - 1); ++read) std::memcpy(slot(read % span), rows[y0 + read] + offset, blockBytes);
        // The taps' slots counted on from the first one's: one division a row, not one a tap.
        int32_t row = std::clamp(y - r, 0, h - 1), index = row % span;
        for (int32_t k = -r; k <= r; ++k) {
          const int32_t next = std::clamp(y + k, 0, h - 1);
          if (next != row) {
            row = next;
            index = index + 1 == span ? 0 : index + 1;
          }
          taps[k + r] = slot(index);
        }
        ConvolveTaps(taps.data(), blockBytes, rows[y0 + y] + offset, sums);
      }
      if (progress)
        for (int32_t x = 0; x < blockW; ++x) progress->StepDone();
    }
  }, 1);
}

bool UsableRadius(double radius) { return radius > 0; }  // false for NaN too

}  // namespace

TGaussianKernel BuildGaussianKernel(double sigma) {
  TGaussianKernel kernel;
  double sum = 0;
  for (int32_t k = -kGaussianMaxRadius; k <= kGaussianMaxRadius; ++k) {
    const double ratio = k / sigma;
    kernel.values[k + kGaussianMaxRadius] = std::exp(-ratio * ratio / 2);
    sum += kernel.values[k + kGaussianMaxRadius];
  }
  for (int32_t i = 0; i < 2 * kGaussianMaxRadius + 1; ++i)
    kernel.weights[i] = static_cast<int32_t>(std::nearbyint(kernel.values[i] * 65536 / sum));
  kernel.radius = kGaussianMaxRadius;
  while (kernel.radius > 1 && kernel.Weight(kernel.radius) == 0 && kernel.Weight(-kernel.radius) == 0) --kernel.radius;
  return kernel;
}

void ConvolveRow8(const uint8_t* line, uint8_t* out, int32_t n, const TGaussianKernel& kernel) {
  std::vector<uint8_t> padded;
  ConvolveLine(line, out, n, 1, TBlurSums(kernel), padded);
}

void ConvolveRow24(const uint8_t* line, uint8_t* out, int32_t n, const TGaussianKernel& kernel) {
  std::vector<uint8_t> padded;
  ConvolveLine(line, out, n, 3, TBlurSums(kernel), padded);
}

void GaussianBlurBitmap(TIEBitmap* bitmap, TProgressSink* progress, double radius) {
  if (!bitmap) throw vcl::EInvalidArgument("The blur needs a bitmap");
  const TIEPixelFormat format = bitmap->PixelFormat();
  if (!UsableRadius(radius) || (format != ie8g && format != ie24RGB) || bitmap->IsEmpty()) return;
  const TGaussianKernel kernel = BuildGaussianKernel(radius);
  const int32_t channels = format == ie8g ? 1 : 3;
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  const double factor = 100.0 / (h + w);
  // The blur writes the picture in place: it finishes while the picture lives.
  TBandProgress steps(progress, [factor](int32_t done) { return static_cast<int32_t>(done * factor); },
                      TBandProgress::TWrites::InPlace);
  const TLockedRows rows(bitmap, progress);
  BlurRect(rows, 0, w, 0, h, channels, kernel, RowsShareable(bitmap), &steps);
}

void GaussianBlurGray8Rect(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double radius) {
  if (!bitmap) throw vcl::EInvalidArgument("The blur needs a bitmap");
  if (!UsableRadius(radius) || bitmap->PixelFormat() != ie8g || bitmap->IsEmpty()) return;
  OrderRectCorners(x1, y1, x2, y2);
  x1 = ClampInt(x1, 0, bitmap->Width() - 1);
  x2 = ClampInt(x2, 0, bitmap->Width() - 1);
  y1 = ClampInt(y1, 0, bitmap->Height() - 1);
  y2 = ClampInt(y2, 0, bitmap->Height() - 1);
  const TGaussianKernel kernel = BuildGaussianKernel(radius);
  const TLockedRows rows(bitmap);
  BlurRect(rows, x1, x2 - x1 + 1, y1, y2 - y1 + 1, 1, kernel, RowsShareable(bitmap), nullptr);
}

}  // namespace imaging

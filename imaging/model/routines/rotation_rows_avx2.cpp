#include "imaging/model/routines/rotation_rows_avx2.h"

#include <immintrin.h>

#include <cstring>

// The unit is compiled with fused multiply-adds available; a fused product rounds once where
// the scalar loops round twice, so none may be formed here.
#pragma GCC optimize("fp-contract=off")

namespace imaging {

namespace {

inline int32_t LoadTwo(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The four columns' source positions, unrounded.
struct TFourPositions {
  __m256d sx, sy;
};

class TRowPositions {
 public:
  explicit TRowPositions(const TRotationRow& row)
      : cosA_(_mm256_set1_pd(row.cosA)), sinA_(_mm256_set1_pd(row.sinA)), cdx_(_mm256_set1_pd(row.cdx)),
        csx_(_mm256_set1_pd(row.csx)), csy_(_mm256_set1_pd(row.csy)), rowX_(_mm256_set1_pd(row.rowX)),
        rowY_(_mm256_set1_pd(row.rowY)), offset_(row.columnOffset) {}
  // Columns column .. column + 3.
  TFourPositions At(int32_t column) const {
    const __m256d x = _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(column + offset_), _mm_setr_epi32(0, 1, 2, 3)));
    const __m256d dx = _mm256_sub_pd(x, cdx_);
    return {_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(dx, cosA_), rowX_), csx_),
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, sinA_), rowY_), csy_)};
  }

 private:
  __m256d cosA_, sinA_, cdx_, csx_, csy_, rowX_, rowY_;
  int32_t offset_;
};

// Lanes whose x lies in [lowX, highX] and y in [lowY, highY], as four mask bits.
inline int Within(__m256d x, __m256d y, __m256d lowX, __m256d highX, __m256d lowY, __m256d highY) {
  const __m256d inX = _mm256_and_pd(_mm256_cmp_pd(x, lowX, _CMP_GE_OQ), _mm256_cmp_pd(x, highX, _CMP_LE_OQ));
  const __m256d inY = _mm256_and_pd(_mm256_cmp_pd(y, lowY, _CMP_GE_OQ), _mm256_cmp_pd(y, highY, _CMP_LE_OQ));
  return _mm256_movemask_pd(_mm256_and_pd(inX, inY));
}

// top + (bottom - top) * fy with top = p00 + (p10 - p00) * fx and bottom likewise, the
// differences taken on whole numbers first, as the scalar mix does.
inline __m128i Mix(__m128i p00, __m128i p10, __m128i p01, __m128i p11, __m256d fx, __m256d fy) {
  auto across = [fx](__m128i left, __m128i right) {
    return _mm256_add_pd(_mm256_cvtepi32_pd(left), _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(right, left)), fx));
  };
  const __m256d top = across(p00, p10), bottom = across(p01, p11);
  const __m128i whole = _mm256_cvttpd_epi32(_mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), fy)));
  // Saturating packs hold each lane to 0 .. 255 as the scalar clamp does.
  const __m128i words = _mm_packs_epi32(whole, whole);
  return _mm_packus_epi16(words, words);
}

}  // namespace

bool RotationRowsAvx2Available() {
  static const bool available = [] {
    __builtin_cpu_init();  // may run before the library's own start-up has
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
}

void BilinearRowAvx2(const TRotationRow& row, int32_t bytes, const uint8_t* background, TEdgePixel edge,
                     void* context) {
  const TRowPositions positions(row);
  const int32_t frame = row.frame;
  // Inside: the floors lie in [frame, frame + size - 2], so that both samples across and down
  // are source pixels; with three bytes the four-byte read of the right sample must also stay
  // within the row, one pixel less.
  const __m256d lowX = _mm256_set1_pd(frame), lowY = lowX;
  const __m256d highX = _mm256_set1_pd(frame + row.sourceWidth - (bytes == 3 ? 3 : 2));
  const __m256d highY = _mm256_set1_pd(frame + row.sourceHeight - 2);
  // Outside: all four samples are background, whose mix is the background exactly.
  const __m256d nearX = _mm256_set1_pd(frame - 1), farX = _mm256_set1_pd(frame + row.sourceWidth - 1);
  const __m256d nearY = _mm256_set1_pd(frame - 1), farY = _mm256_set1_pd(frame + row.sourceHeight - 1);
  const uint8_t* const* rows = row.sourceRows;
  auto edgeOrBackground = [&](int32_t column, int outside) {
    for (int32_t i = 0; i < 4; ++i)
      if (outside & (1 << i))
        std::memcpy(row.out + size_t(column + i) * bytes, background, bytes);
      else
        edge(context, column + i);
  };
  int32_t column = row.firstColumn;
  for (; column + 4 <= row.endColumn; column += 4) {
    const TFourPositions p = positions.At(column);
    const __m256d floorX = _mm256_floor_pd(p.sx), floorY = _mm256_floor_pd(p.sy);
    if (Within(floorX, floorY, lowX, highX, lowY, highY) != 15) {
      edgeOrBackground(column, 15 & ~Within(floorX, floorY, nearX, farX, nearY, farY));
      continue;
    }
    const __m256d fx = _mm256_sub_pd(p.sx, floorX), fy = _mm256_sub_pd(p.sy, floorY);
    alignas(16) int32_t x0[4], y0[4];
    const __m128i frames = _mm_set1_epi32(frame);
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_sub_epi32(_mm256_cvttpd_epi32(floorX), frames));
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm_sub_epi32(_mm256_cvttpd_epi32(floorY), frames));
    if (bytes == 1) {
      alignas(16) int32_t top[4], bottom[4];
      for (int32_t i = 0; i < 4; ++i) {
        top[i] = LoadTwo(rows[y0[i]] + x0[i]);
        bottom[i] = LoadTwo(rows[y0[i] + 1] + x0[i]);
      }
      // Each lane holds the left sample in its low byte and the right one above it.
      const __m128i lowByte = _mm_set1_epi32(0xFF);
      const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(top));
      const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(bottom));
      const __m128i mixed = Mix(_mm_and_si128(t, lowByte), _mm_srli_epi32(t, 8), _mm_and_si128(b, lowByte),
                                _mm_srli_epi32(b, 8), fx, fy);
      const int32_t four = _mm_cvtsi128_si32(mixed);
      std::memcpy(row.out + column, &four, 4);
      continue;
    }
    alignas(32) double fxs[4], fys[4];
    _mm256_store_pd(fxs, fx);
    _mm256_store_pd(fys, fy);
    for (int32_t i = 0; i < 4; ++i) {
      // One pixel's three channels (and a fourth byte that is not used) in the lanes.
      const uint8_t* top = rows[y0[i]] + size_t(x0[i]) * 3;
      const uint8_t* bottom = rows[y0[i] + 1] + size_t(x0[i]) * 3;
      auto channels = [](const uint8_t* pixel) { return _mm_cvtepu8_epi32(_mm_loadu_si32(pixel)); };
      const __m128i mixed = Mix(channels(top), channels(top + 3), channels(bottom), channels(bottom + 3),
                                _mm256_set1_pd(fxs[i]), _mm256_set1_pd(fys[i]));
      const int32_t pixel = _mm_cvtsi128_si32(mixed);
      // Four bytes where the next column overwrites the fourth, three at the end of the row.
      uint8_t* out = row.out + size_t(column + i) * 3;
      if (column + i + 1 < row.columns) {
        std::memcpy(out, &pixel, 4);
      } else {
        out[0] = uint8_t(pixel), out[1] = uint8_t(pixel >> 8), out[2] = uint8_t(pixel >> 16);
      }
    }
  }
  for (; column < row.endColumn; ++column) edge(context, column);
}

void NearestRowAvx2(const TRotationRow& row, int32_t bytes, uint8_t firstByte) {
  const TRowPositions positions(row);
  const int32_t width = row.sourceWidth;
  const __m256d low = _mm256_setzero_pd();
  const __m256d highX = _mm256_set1_pd(width - 1), highY = _mm256_set1_pd(row.sourceHeight - 1);
  const uint8_t* const* rows = row.sourceRows;
  for (int32_t column = row.firstColumn; column < row.endColumn; column += 4) {
    const TFourPositions p = positions.At(column);
    // Ties to even, as the scalar rounding does for every finite value.
    const __m256d x = _mm256_round_pd(p.sx, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d y = _mm256_round_pd(p.sy, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    int inside = Within(x, y, low, highX, low, highY);
    if (!inside) continue;
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), _mm256_cvttpd_epi32(x));
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), _mm256_cvttpd_epi32(y));
    const int32_t lanes = row.endColumn - column < 4 ? row.endColumn - column : 4;
    for (int32_t i = 0; i < lanes; ++i) {
      if (!(inside & (1 << i))) continue;
      const int32_t at = column + i;
      if (bytes == 1) {
        row.out[at] = rows[ys[i]][xs[i]];
        continue;
      }
      const uint8_t* in = rows[ys[i]] + size_t(xs[i]) * 3;
      uint8_t* out = row.out + size_t(at) * 3;
      if (xs[i] + 1 < width && at + 1 < row.columns) {
        // Four bytes at once, the fourth the next pixel's first byte as it stands until that
        // pixel is written.
        uint32_t pixel;
        std::memcpy(&pixel, in, 4);
        pixel = (pixel & 0xFFFFFFu) | (uint32_t(firstByte) << 24);
        std::memcpy(out, &pixel, 4);
      } else {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
      }
    }
  }
}

}  // namespace imaging

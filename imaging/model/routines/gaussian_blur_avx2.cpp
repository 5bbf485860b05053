#include "imaging/model/routines/gaussian_blur_avx2.h"

#include <immintrin.h>

#include <cstring>

namespace imaging {

namespace {

inline int32_t PackGaussianWeights(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF));
}

// 32 values as words, in the order the in-lane unpacks leave them: `low` holds bytes 0-7 and
// 16-23, `high` bytes 8-15 and 24-31; the final packs undo that order.
struct TGaussianWords {
  __m256i low, high;
};

inline __m256i LoadGaussianBytes(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

[[gnu::always_inline]] inline TGaussianWords GaussianBytesAsWords(const uint8_t* p) {
  const __m256i v = LoadGaussianBytes(p), zero = _mm256_setzero_si256();
  return {_mm256_unpacklo_epi8(v, zero), _mm256_unpackhi_epi8(v, zero)};
}

// The bytes at p and q added as words: interleaved, each byte pair multiplied by (1, 1) and
// summed; at most 510, so nothing saturates.
[[gnu::always_inline]] inline TGaussianWords GaussianPairSum(const uint8_t* p, const uint8_t* q) {
  const __m256i a = LoadGaussianBytes(p), b = LoadGaussianBytes(q), ones = _mm256_set1_epi8(1);
  return {_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), ones), _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), ones)};
}

// The 32 sums in 32-bit lanes, in the order of the word unpacks: bytes 0-3 and 16-19 in s0,
// 4-7 and 20-23 in s1, 8-11 and 24-27 in s2, 12-15 and 28-31 in s3. Four variables rather than
// an array, which the compiler kept in memory.
struct TGaussianSums {
  __m256i s0, s1, s2, s3;
};

// sums += u * (low weight) + v * (high weight), word by word into 32-bit lanes.
[[gnu::always_inline]] inline void AddGaussianProducts(TGaussianSums& sums, const TGaussianWords& u,
                                                       const TGaussianWords& v, __m256i weights) {
  sums.s0 = _mm256_add_epi32(sums.s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(u.low, v.low), weights));
  sums.s1 = _mm256_add_epi32(sums.s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(u.low, v.low), weights));
  sums.s2 = _mm256_add_epi32(sums.s2, _mm256_madd_epi16(_mm256_unpacklo_epi16(u.high, v.high), weights));
  sums.s3 = _mm256_add_epi32(sums.s3, _mm256_madd_epi16(_mm256_unpackhi_epi16(u.high, v.high), weights));
}

// The 32 sums at offset x, tap(k) giving the line of offset k; packs back into bytes 0-31 in
// order, the top clamped at 255.
template <class Tap>
[[gnu::always_inline]] inline __m256i GaussianBlock(Tap tap, ptrdiff_t x, const TGaussianAvx2Weights& w) {
  const __m256i half = _mm256_set1_epi32(32768);
  TGaussianSums sums = {half, half, half, half};
  const TGaussianWords middle = GaussianBytesAsWords(tap(0) + x);
  const __m256i first = _mm256_set1_epi32(w.firstPair);
  if (w.firstTap == 2)
    AddGaussianProducts(sums, middle, GaussianPairSum(tap(-1) + x, tap(1) + x), first);
  else
    AddGaussianProducts(sums, middle, middle, first);
  const int32_t r = w.radius;
  const int32_t* packed = w.packed;
  int32_t k = w.firstTap;
  for (; k + 1 <= r; k += 2, ++packed) {
    const TGaussianWords inner = GaussianPairSum(tap(-k) + x, tap(k) + x);
    const TGaussianWords outer = GaussianPairSum(tap(-k - 1) + x, tap(k + 1) + x);
    AddGaussianProducts(sums, inner, outer, _mm256_set1_epi32(*packed));
  }
  if (k == r) {  // the last pair alone, beside a weight of 0
    const TGaussianWords last = GaussianPairSum(tap(-k) + x, tap(k) + x);
    AddGaussianProducts(sums, last, last, _mm256_set1_epi32(*packed));
  }
  const __m256i low = _mm256_packs_epi32(_mm256_srli_epi32(sums.s0, 16), _mm256_srli_epi32(sums.s1, 16));
  const __m256i high = _mm256_packs_epi32(_mm256_srli_epi32(sums.s2, 16), _mm256_srli_epi32(sums.s3, 16));
  return _mm256_packus_epi16(low, high);
}

// Whole blocks straight into `out`, the rest through a block of its own.
template <class Tap>
void ConvolveGaussianBlocks(Tap tap, int32_t bytes, uint8_t* out, const TGaussianAvx2Weights& weights) {
  int32_t x = 0;
  for (; x + 32 <= bytes; x += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), GaussianBlock(tap, x, weights));
  if (x < bytes) {
    alignas(32) uint8_t tail[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail), GaussianBlock(tap, x, weights));
    std::memcpy(out + x, tail, size_t(bytes - x));
  }
}

}  // namespace

bool GaussianBlurAvx2Available() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("avx2");
}

bool GaussianAvx2Takes(const TGaussianKernel& kernel) { return kernel.Weight(0) <= 65534; }

TGaussianAvx2Weights MakeGaussianAvx2Weights(const TGaussianKernel& kernel) {
  TGaussianAvx2Weights w;
  w.radius = kernel.radius;
  const int32_t centre = kernel.Weight(0);
  if (centre <= 32767) {
    w.firstPair = PackGaussianWeights(centre, kernel.Weight(1));
    w.firstTap = 2;
  } else {
    w.firstPair = PackGaussianWeights(centre - centre / 2, centre / 2);
    w.firstTap = 1;
  }
  // The weight past the radius is 0 (or lies beyond the table, where 0 stands for it).
  int32_t i = 0;
  for (int32_t k = w.firstTap; k <= w.radius; k += 2, ++i)
    w.packed[i] = PackGaussianWeights(kernel.Weight(k), k + 1 <= w.radius ? kernel.Weight(k + 1) : 0);
  return w;
}

void ConvolveBytesAvx2(const uint8_t* centre, ptrdiff_t step, int32_t bytes, uint8_t* out,
                       const TGaussianAvx2Weights& weights) {
  ConvolveGaussianBlocks([=](int32_t k) { return centre + k * step; }, bytes, out, weights);
}

void ConvolveTapsAvx2(const uint8_t* const* taps, int32_t bytes, uint8_t* out, const TGaussianAvx2Weights& weights) {
  const uint8_t* const* centre = taps + weights.radius;
  ConvolveGaussianBlocks([=](int32_t k) { return centre[k]; }, bytes, out, weights);
}

}  // namespace imaging

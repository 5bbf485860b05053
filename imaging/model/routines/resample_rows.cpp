#include "imaging/model/routines/resample_rows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "imaging/base/number_helpers.h"

namespace imaging {

namespace {

// The exact quotient s div w, truncated toward zero, clamped to a byte; a zero sum of weights
// follows the rule.
inline uint8_t DivideExact(int32_t sum, int32_t weightSum, TZeroWeightRule rule) {
  if (weightSum == 0) {
    if (rule == TZeroWeightRule::AsWeight256) return ClampByte(sum / 256);
    const uint32_t shifted = static_cast<uint32_t>(sum) >> 8;
    return static_cast<uint8_t>(shifted > 255 ? 255 : shifted);
  }
  return ClampByte(sum / weightSum);
}

// 1 / w in single precision when Trunc((s + 0.5) * (1 / w)) equals s div w for every sum that
// does not clamp anyway: for 0 < w <= 4096 the product's error (below 2^-15 at quotients up to
// 256) stays under the margin 0.5 / w that the half adds. 0 means "divide exactly".
inline float FastReciprocal(int32_t weightSum) {
  return weightSum > 0 && weightSum <= 4096 ? 1.0f / static_cast<float>(weightSum) : 0.0f;
}

inline uint8_t DivideFast(int32_t sum, float reciprocal) {
  return ClampByte(static_cast<int32_t>((static_cast<float>(sum) + 0.5f) * reciprocal));
}

// Four sums divided by the reciprocal, truncated; the caller packs them with saturation.
inline __m128i DivideFour(__m128i sums, __m128 reciprocal) {
  const __m128 value = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sums), _mm_set1_ps(0.5f)), reciprocal);
  return _mm_cvttps_epi32(value);
}

// Asked once, at start-up.
const bool g_resampleRowsAvx2 = ResampleRowsAvx2Available();

inline int32_t PackWeights(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF));
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

THorizontalResampler::THorizontalResampler(const TContributorTable& table, int32_t channels, TZeroWeightRule rule)
    : channels_(channels), rule_(rule) {
  const int32_t n = table.Size();
  columns_.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    const ResampleContributor* list = table.List(i);
    const int32_t count = table.Count(i);
    Column column{static_cast<int32_t>(pairs_.size()), (count + 1) / 2, table.WeightSum(i),
                  FastReciprocal(table.WeightSum(i))};
    for (int32_t k = 0; k < count; k += 2) {
      const ResampleContributor& a = list[k];
      const ResampleContributor& b = k + 1 < count ? list[k + 1] : ResampleContributor{a.index, 0};
      pairs_.push_back({a.index * channels, b.index * channels, PackWeights(a.weight, b.weight)});
    }
    columns_.push_back(column);
  }
  bool picking = n > 0;
  for (int32_t i = 0; i < n && picking; ++i) picking = table.Count(i) == 1 && table.List(i)[0].weight != 0;
  if (picking) {
    pickedOffsets_.reserve(n);
    for (int32_t i = 0; i < n; ++i) pickedOffsets_.push_back(table.List(i)[0].index * channels);
    return;
  }
  PrepareColumnPairs();
}

void THorizontalResampler::RunPicking(const uint8_t* source, uint8_t* dest) const {
  const int32_t n = static_cast<int32_t>(pickedOffsets_.size());
  if (channels_ == 1) {
    for (int32_t i = 0; i < n; ++i) dest[i] = source[pickedOffsets_[i]];
    return;
  }
  // Four bytes a pixel (the source rows are readable past their end), the last pixel three: the
  // destination has no room past its width.
  int32_t i = 0;
  for (; i + 1 < n; ++i) {
    const uint32_t v = Load32(source + pickedOffsets_[i]);
    std::memcpy(dest + 3 * i, &v, 4);
  }
  for (; i < n; ++i) std::memcpy(dest + 3 * i, source + pickedOffsets_[i], 3);
}

void THorizontalResampler::PrepareColumnPairs() {
  const int32_t n = static_cast<int32_t>(columns_.size());
  if (!g_resampleRowsAvx2 || channels_ != 3) return;
  for (const Column& column : columns_)
    if (column.reciprocal == 0) return;
  columnPairs_.reserve(size_t(n + 1) / 2);
  for (int32_t i = 0; i < n; i += 2) {
    const Column& a = columns_[i];
    const Column& b = columns_[i + 1 < n ? i + 1 : i];
    const int32_t taps = std::max(a.pairCount, b.pairCount);
    columnPairs_.push_back({static_cast<int32_t>(columnPairTaps_.size()), taps, {a.reciprocal, b.reciprocal}});
    // The shorter list goes on with weight 0 on its own first tap, which adds nothing.
    auto tap = [&](const Column& column, int32_t k) {
      const TapPair& first = pairs_[column.firstPair];
      return k < column.pairCount ? pairs_[column.firstPair + k] : TapPair{first.offsetA, first.offsetA, 0};
    };
    for (int32_t k = 0; k < taps; ++k) {
      const TapPair p = tap(a, k), q = tap(b, k);
      columnPairTaps_.push_back({{p.offsetA, p.offsetB, q.offsetA, q.offsetB}, {p.weights, q.weights}});
    }
  }
}

void THorizontalResampler::Run(const uint8_t* source, uint8_t* dest) const {
  if (!pickedOffsets_.empty())
    RunPicking(source, dest);
  else if (channels_ == 3)
    RunThreeChannels(source, dest);
  else
    RunOneChannel(source, dest);
}

void THorizontalResampler::RunThreeChannels(const uint8_t* source, uint8_t* dest) const {
  if (!columnPairs_.empty()) {
    ResampleColumnPairsAvx2(source, dest, columnPairs_.data(), columnPairTaps_.data(),
                            static_cast<int32_t>(columns_.size()));
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const TapPair* pairs = pairs_.data();
  const int32_t n = static_cast<int32_t>(columns_.size());
  for (int32_t i = 0; i < n; ++i) {
    const Column& column = columns_[i];
    // Two taps at a time: their bytes interleaved (b1 b2 g1 g2 r1 r2) meet the interleaved
    // weights in one multiply-add, which leaves the blue, green and red sums in 32-bit lanes.
    __m128i sums = zero;
    const TapPair* pair = pairs + column.firstPair;
    for (int32_t k = 0; k < column.pairCount; ++k, ++pair) {
      const __m128i a = _mm_cvtsi32_si128(static_cast<int>(Load32(source + pair->offsetA)));
      const __m128i b = _mm_cvtsi32_si128(static_cast<int>(Load32(source + pair->offsetB)));
      const __m128i taps = _mm_unpacklo_epi8(_mm_unpacklo_epi8(a, b), zero);
      sums = _mm_add_epi32(sums, _mm_madd_epi16(taps, _mm_set1_epi32(pair->weights)));
    }
    uint8_t* out = dest + 3 * i;
    if (column.reciprocal != 0) {
      const __m128i q = DivideFour(sums, _mm_set1_ps(column.reciprocal));
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, zero), zero);
      const uint32_t packed = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
      // The fourth byte is overwritten by the next column; the last column stores its three
      // alone, so that a bitmap's own row can take the pass's output.
      std::memcpy(out, &packed, i + 1 < n ? 4 : 3);
    } else {
      alignas(16) int32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
      for (int c = 0; c < 3; ++c) out[c] = DivideExact(lanes[c], column.weightSum, rule_);
    }
  }
}

void THorizontalResampler::RunOneChannel(const uint8_t* source, uint8_t* dest) const {
  const TapPair* pairs = pairs_.data();
  const int32_t n = static_cast<int32_t>(columns_.size());
  for (int32_t i = 0; i < n; ++i) {
    const Column& column = columns_[i];
    int32_t sum = 0;
    const TapPair* pair = pairs + column.firstPair;
    for (int32_t k = 0; k < column.pairCount; ++k, ++pair) {
      const int32_t weightA = static_cast<int16_t>(pair->weights & 0xFFFF);
      const int32_t weightB = pair->weights >> 16;
      sum += weightA * source[pair->offsetA] + weightB * source[pair->offsetB];
    }
    dest[i] = column.reciprocal != 0 ? DivideFast(sum, column.reciprocal)
                                     : DivideExact(sum, column.weightSum, rule_);
  }
}

void ResampleVerticalRow(const uint8_t* const* rows, const int32_t* weights, int32_t count, uint8_t* out,
                         int32_t bytes) {
  int32_t weightSum = 0;
  for (int32_t k = 0; k < count; ++k) weightSum += weights[k];
  const float reciprocal = FastReciprocal(weightSum);
  const int32_t pairCount = (count + 1) / 2;
  // Short lists (every reduction the shrinking road leaves) keep their weights on the stack:
  // this runs once per destination row.
  constexpr int32_t kStackPairs = 32;
  int32_t stackPacked[kStackPairs];
  std::vector<int32_t> heapPacked(pairCount > kStackPairs ? pairCount : 0);
  int32_t* packed = pairCount > kStackPairs ? heapPacked.data() : stackPacked;
  for (int32_t k = 0; k < pairCount; ++k)
    packed[k] = PackWeights(weights[2 * k], 2 * k + 1 < count ? weights[2 * k + 1] : 0);

  const __m128i zero = _mm_setzero_si128();
  int32_t x = 0;
  if (g_resampleRowsAvx2 && reciprocal != 0) x = ResampleVerticalRowAvx2(rows, packed, count, reciprocal, out, bytes);
  for (; x < bytes; x += 16) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int32_t k = 0; k < pairCount; ++k) {
      const uint8_t* rowA = rows[2 * k];
      const uint8_t* rowB = 2 * k + 1 < count ? rows[2 * k + 1] : rowA;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB + x));
      const __m128i w = _mm_set1_epi32(packed[k]);
      const __m128i low = _mm_unpacklo_epi8(a, b);
      const __m128i high = _mm_unpackhi_epi8(a, b);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
    }
    alignas(16) uint8_t result[16];
    if (reciprocal != 0) {
      const __m128 r = _mm_set1_ps(reciprocal);
      const __m128i q01 = _mm_packs_epi32(DivideFour(s0, r), DivideFour(s1, r));
      const __m128i q23 = _mm_packs_epi32(DivideFour(s2, r), DivideFour(s3, r));
      _mm_store_si128(reinterpret_cast<__m128i*>(result), _mm_packus_epi16(q01, q23));
    } else {
      alignas(16) int32_t lanes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), s0);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), s1);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), s2);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 12), s3);
      for (int j = 0; j < 16; ++j) result[j] = DivideExact(lanes[j], weightSum, TZeroWeightRule::UnsignedShift);
    }
    const int32_t n = bytes - x < 16 ? bytes - x : 16;
    std::memcpy(out + x, result, n);
  }
}

}  // namespace imaging

/*
 * Converts rows of pixels between colour schemes and sample depths, and builds palettes. The
 * setters pass MarkChanged whether a value differs, and ConvertLine calls SelectConversion while
 * changed_ is set; it picks a row method by source scheme and target order and clears the flag.
 * Each row method walks count pixels, skipping those whose bit in the 8-bit mask is clear, with
 * samples read interleaved behind one pointer or from one plane per sample. The gamma table and
 * the YCbCr lookup tables are state shared by the row methods and the palette builders. Failures
 * throw EColorConversionError.
 */
#include "formats/colour_manager.h"
#include "vcl/runtime/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace formats {

namespace {

constexpr const char* kBadDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
constexpr const char* kBadSampleCount = "Sample count per pixel does not correspond to the given color scheme.";
constexpr const char* kBadSubsampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
constexpr const char* kBadVerticalSubsampling = "Vertical subsampling value must be <= horizontal subsampling value.";
constexpr const char* kIndexedMismatch =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
// Also raised for a missing source pointer and for any scheme and depth pair SelectConversion has
// no method for.
constexpr const char* kNoMethod = "Color conversion failed. Could not find a proper method.";

// Round to nearest, halves to even (the default rounding mode).
long RoundEven(long double v) { return std::lrint(static_cast<double>(v)); }
// Float version used for the YCbCr tables; 2.5 rounds to 2 and 3.5 to 4.
long RoundEvenF(float v) { return std::lrint(v); }

// The mask's bit test starts at 0x80 and rotates right by one per pixel.
uint8_t NextBit(uint8_t bit) { return static_cast<uint8_t>(bit >> 1 | bit << 7); }

// Samples of one side of a row: interleaved behind one pointer, or one plane per pointer.
class TSamples {
 public:
  // More than one pointer means planar, and then the first planesNeeded pointers must all be
  // present. planes_ holds four, so planesNeeded stays at most 4. With one pointer, step samples
  // make up each pixel.
  TSamples(std::span<const void* const> sources, int step, int bytes, int planesNeeded)
      : step_(step), bytes_(bytes), planar_(sources.size() > 1) {
    if (sources.empty() || !sources[0]) TColorManager::RaiseConversionError(kNoMethod);
    if (planar_) {
      if (static_cast<int>(sources.size()) < planesNeeded) TColorManager::RaiseConversionError(kNoMethod);
      for (int i = 0; i < planesNeeded; ++i) {
        if (!sources[i]) TColorManager::RaiseConversionError(kNoMethod);
        planes_[i] = static_cast<const uint8_t*>(sources[i]);
      }
    } else {
      planes_[0] = static_cast<const uint8_t*>(sources[0]);
    }
  }
  // Sample `sample` of the current pixel, 16-bit samples read little-endian.
  uint16_t Get(int sample) const {
    // Interleaved, sample 1 of pixel 2 in 16-bit RGBA sits at (2*4+1)*2 = byte 18. Planar, pixel 2
    // sits at byte 4 of plane 1.
    const uint8_t* p = planar_ ? planes_[sample] + index_ * bytes_ : planes_[0] + (index_ * step_ + sample) * bytes_;
    return bytes_ == 1 ? p[0] : static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  void Next() { ++index_; }

 private:
  const uint8_t* planes_[4] = {};
  int step_, bytes_;
  bool planar_;
  // Counts pixels read, advanced only by Next, so callers decide which pixels consume source data.
  size_t index_ = 0;
};

// index counts samples, not bytes; a 16-bit sample goes low byte first to bytes 2*index and
// 2*index+1.
void Put(uint8_t* target, size_t index, int bytes, uint16_t value) {
  if (bytes == 1) {
    target[index] = static_cast<uint8_t>(value);
  } else {
    target[index * 2] = static_cast<uint8_t>(value);
    target[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
  }
}

// The colour row methods only handle whole-byte samples; any other depth makes them return without
// writing.
bool IsColourDepth(uint8_t bits) { return bits == 8 || bits == 16; }

bool HasAlpha(TColorSchemeKind scheme) { return scheme == scGrayAlpha || scheme == scRGBA || scheme == scBGRA; }
bool IsRGBTarget(TColorSchemeKind scheme) { return scheme == scRGB || scheme == scRGBA; }
bool IsBGRTarget(TColorSchemeKind scheme) { return scheme == scBGR || scheme == scBGRA; }

// Bit fields of indexed rows: most significant first, 8 div bits fields per byte.
struct TFieldReader {
  const uint8_t* data;
  int bits;
  size_t index = 0;
  // bits must be at most 8. For 2-bit fields, field 5 is in byte 1 with shift 8-2*2 = 4, so it is
  // taken from bits 5 and 4.
  uint16_t Next() {
    const int perByte = 8 / bits;
    const uint8_t byte = data[index / perByte];
    const int shift = 8 - bits * (static_cast<int>(index % perByte) + 1);
    ++index;
    return static_cast<uint16_t>((byte >> shift) & ((1 << bits) - 1));
  }
};

// Clears the field and writes the value masked to its width, leaving the byte's other fields as
// they were.
void PutField(uint8_t* target, int bits, size_t index, uint16_t value) {
  const int perByte = 8 / bits;
  uint8_t& byte = target[index / perByte];
  const int shift = 8 - bits * (static_cast<int>(index % perByte) + 1);
  const uint8_t fieldMask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
  byte = static_cast<uint8_t>((byte & ~fieldMask) | ((value << shift) & fieldMask));
}

}  // namespace

// Computes a*b/c in 32 bits, truncating; 65535*65535 still fits. A zero divisor gives 0xFFFF. For
// example, (7, 255, 15) gives 119 and (65535, 255, 65535) gives 255.
uint16_t MulDivWord(uint16_t a, uint16_t b, uint16_t c) {
  if (c == 0) return 0xFFFF;
  return static_cast<uint16_t>(static_cast<uint32_t>(a) * b / c);
}

uint8_t ClampByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// ---- set-up -------------------------------------------------------------------------------------

TColorManager::TColorManager() { SetGammaValues(1.0f, 2.2f); }

void TColorManager::RaiseConversionError(const std::string& message) { throw EColorConversionError(message); }

// Depths run from 1 to 16. A bad value throws before anything is stored, so the previous depth
// stays.
void TColorManager::SetSourceBitsPerSample(uint8_t bits) {
  if (bits < 1 || bits > 16) RaiseConversionError(kBadDepth);
  MarkChanged(bits != sourceBPS_);
  sourceBPS_ = bits;
}

void TColorManager::SetTargetBitsPerSample(uint8_t bits) {
  if (bits < 1 || bits > 16) RaiseConversionError(kBadDepth);
  MarkChanged(bits != targetBPS_);
  targetBPS_ = bits;
}

// One to four samples, which is as many planes as TSamples can hold.
void TColorManager::SetSourceSampleCount(uint8_t count) {
  if (count < 1 || count > 4) RaiseConversionError(kBadSampleCount);
  MarkChanged(count != sourceSPP_);
  sourceSPP_ = count;
}

void TColorManager::SetTargetSampleCount(uint8_t count) {
  if (count < 1 || count > 4) RaiseConversionError(kBadSampleCount);
  MarkChanged(count != targetSPP_);
  targetSPP_ = count;
}

// Schemes are not checked here; an unusable pair shows up when SelectConversion runs.
void TColorManager::SetSourceScheme(TColorSchemeKind scheme) {
  MarkChanged(scheme != sourceScheme_);
  sourceScheme_ = scheme;
}

void TColorManager::SetTargetScheme(TColorSchemeKind scheme) {
  MarkChanged(scheme != targetScheme_);
  targetScheme_ = scheme;
}

namespace {

// One sample of 2 to 4 bits maps to pf4bit and 8 to 16 bits to pf8bit. Three samples of 1 to 5
// bits map to pf15bit and anything else, 16 included, to pf24bit. Two samples, or four below 8
// bits, give pfCustom.
vcl::TPixelFormat PixelFormatFor(uint8_t samples, uint8_t bits) {
  switch (samples) {
    case 1:
      if (bits == 1) return vcl::pf1bit;
      if (bits >= 2 && bits <= 4) return vcl::pf4bit;
      if (bits >= 8 && bits <= 16) return vcl::pf8bit;
      return vcl::pfCustom;
    case 3: return bits >= 1 && bits <= 5 ? vcl::pf15bit : vcl::pf24bit;
    case 4: return bits >= 8 ? vcl::pf32bit : vcl::pfCustom;
    default: return vcl::pfCustom;
  }
}

}  // namespace

vcl::TPixelFormat TColorManager::PixelFormatForSource() const { return PixelFormatFor(sourceSPP_, sourceBPS_); }
vcl::TPixelFormat TColorManager::PixelFormatForTarget() const { return PixelFormatFor(targetSPP_, targetBPS_); }

void TColorManager::SetGammaValues(float mainGamma, float displayGamma) {
  // A zero or negative gamma falls back to the constructor's values, which keeps the exponent
  // 1/(main*display) finite.
  mainGamma_ = mainGamma > 0 ? mainGamma : 1.0f;
  displayGamma_ = displayGamma > 0 ? displayGamma : 2.2f;
  RebuildGammaTable();
}

void TColorManager::RebuildGammaTable() {
  // Every reader of the table looks it up with an 8-bit value and stores an 8-bit result (samples,
  // palette entries, grey ramps), whatever the depth of the file: a table built only for the
  // first 2^bits entries would leave palette colours under the previous gamma.
  const float g = 1.0f / (mainGamma_ * displayGamma_);
  for (int i = 0; i < 256; ++i)
    gammaTable_[i] = static_cast<uint8_t>(RoundEven(std::pow(static_cast<long double>(i) / 255, g) * 255));
}

void TColorManager::SetYCbCrSettings(std::span<const float> coefficients, uint8_t horizontal, uint8_t vertical) {
  // Up to three coefficients are copied, and fewer leave the rest unchanged. The copy happens
  // before the subsampling checks, so it stays even when the call throws. The tables are built
  // from these only in SelectConversion.
  for (size_t i = 0; i < coefficients.size() && i < 3; ++i) yCbCrCoefficients_[i] = coefficients[i];
  auto valid = [](uint8_t v) { return v == 1 || v == 2 || v == 4; };
  if (!valid(horizontal) || !valid(vertical)) RaiseConversionError(kBadSubsampling);
  // Vertical subsampling may not exceed horizontal, so 2 by 1 and 2 by 2 are allowed but 1 by 2 is
  // not.
  if (vertical > horizontal) RaiseConversionError(kBadVerticalSubsampling);
  hSubsampling_ = horizontal;
  vSubsampling_ = vertical;
}

// Builds the lookup tables used by YCbCrToRGB8. With coefficients 0.299, 0.587 and 0.114, fr is
// 1.402 and fb 1.772, so Cr 255 adds round(1.402*127) = 178 to red. Any scheme other than scYCbCr
// centres its chroma at 137 and 156 instead of 128. The green tables are stored negated so every
// term is added.
void TColorManager::BuildYCbCrTables() {
  const float kr = yCbCrCoefficients_[0], kg = yCbCrCoefficients_[1], kb = yCbCrCoefficients_[2];
  const float fr = 2 - 2 * kr;
  const float fb = 2 - 2 * kb;
  const float frg = kr * fr / kg;
  const float fbg = kb * fb / kg;
  const int oCr = sourceScheme_ == scYCbCr ? 128 : 137;
  const int oCb = sourceScheme_ == scYCbCr ? 128 : 156;
  crToRed_.assign(256, 0);
  cbToBlue_.assign(256, 0);
  crToGreen_.assign(256, 0);
  cbToGreen_.assign(256, 0);
  for (int i = 0; i < 256; ++i) {
    crToRed_[i] = static_cast<int32_t>(RoundEvenF(fr * static_cast<float>(i - oCr)));
    cbToBlue_[i] = static_cast<int32_t>(RoundEvenF(fb * static_cast<float>(i - oCb)));
    crToGreen_[i] = -static_cast<int32_t>(RoundEvenF(frg * static_cast<float>(i - oCr)));
    cbToGreen_[i] = -static_cast<int32_t>(RoundEvenF(fbg * static_cast<float>(i - oCb)));
  }
}

// ---- selection ----------------------------------------------------------------------------------

void TColorManager::SelectConversion() {
  // If no case below matches, converter_ stays null and ConvertLine raises kNoMethod.
  converter_ = nullptr;
  // Grey with alpha counts as indexed only as a source. A grey source therefore cannot target
  // scGrayAlpha, and a grey-alpha source can only target indexed or grey.
  const bool sourceIndexed = sourceScheme_ == scIndexed || sourceScheme_ == scGray || sourceScheme_ == scGrayAlpha;
  const bool targetIndexed = targetScheme_ == scIndexed || targetScheme_ == scGray;
  if (sourceIndexed != targetIndexed) RaiseConversionError(kIndexedMismatch);
  // The alpha options follow the schemes and overwrite whatever the caller set in them.
  if (HasAlpha(sourceScheme_)) SourceOptions.Include(cvoAlpha);
  else SourceOptions.Exclude(cvoAlpha);
  if (HasAlpha(targetScheme_)) TargetOptions.Include(cvoAlpha);
  else TargetOptions.Exclude(cvoAlpha);

  const uint8_t sb = sourceBPS_, tb = targetBPS_;
  const bool rgbTarget = IsRGBTarget(targetScheme_), bgrTarget = IsBGRTarget(targetScheme_);
  switch (sourceScheme_) {
    // A 16-bit side picks one of the wide methods; both sides at 8 bits or fewer use the bit-field
    // method.
    case scIndexed:
      if (sb == 16 && tb == 16) converter_ = &TColorManager::RowIndexed16To16;
      else if (sb == 16) converter_ = &TColorManager::RowIndexed16To8;
      else if (tb == 16) converter_ = &TColorManager::RowIndexed8To16;
      else converter_ = &TColorManager::RowIndexed8;
      break;
    case scGray:
      // Grey at 16 bits on one side and under 8 on the other finds no method.
      if (sb != 16 && tb != 16) converter_ = &TColorManager::RowIndexed8;
      else if (sb >= 8 && tb >= 8) converter_ = &TColorManager::RowGray;
      break;
    case scGrayAlpha:
      if (IsColourDepth(sb) && IsColourDepth(tb)) converter_ = &TColorManager::RowGray;
      break;
    case scRGB:
    case scRGBA:
      if (rgbTarget) converter_ = &TColorManager::RowRGBToRGB;
      else if (bgrTarget) converter_ = &TColorManager::RowRGBToBGR;
      break;
    case scBGR:
    case scBGRA:
      // Keeping or reversing the order is the same work whichever order the source starts in.
      if (rgbTarget) converter_ = &TColorManager::RowRGBToBGR;
      else if (bgrTarget) converter_ = &TColorManager::RowRGBToRGB;
      break;
    case scCMYK:
      if (rgbTarget) converter_ = &TColorManager::RowCMYKToRGB;
      else if (bgrTarget) converter_ = &TColorManager::RowCMYKToBGR;
      break;
    case scCIELab:
      if (rgbTarget) converter_ = &TColorManager::RowCIELabToRGB;
      else if (bgrTarget) converter_ = &TColorManager::RowCIELabToBGR;
      break;
    case scYCbCr:
    case scPhotoYCC:
      BuildYCbCrTables();
      if (rgbTarget) converter_ = &TColorManager::RowYCbCrToRGB;
      else if (bgrTarget) converter_ = &TColorManager::RowYCbCrToBGR;
      break;
    default: break;
  }
  // Cleared even when no method was found, so ConvertLine keeps raising until a setter changes
  // something.
  changed_ = false;
}

void TColorManager::ConvertLine(const uint8_t* source, void* target, uint32_t count, uint8_t mask) {
  const void* sources[1] = {source};
  // A single pointer is always read as interleaved samples.
  ConvertLine(std::span<const void* const>(sources), target, count, mask);
}

void TColorManager::ConvertLine(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask) {
  if (changed_) SelectConversion();
  if (!converter_) RaiseConversionError(kNoMethod);
  // Only horizontal subsampling can be converted a line at a time; the row then goes through
  // ConvertUnitRow with one target.
  if (sourceScheme_ == scYCbCr && (hSubsampling_ > 1 || vSubsampling_ > 1)) {
    // A subsampled row is a row of data units; one that covers several image rows needs
    // ConvertUnitRow, which has a target for each.
    if (vSubsampling_ > 1 || mask != 0xFF || sources.size() != 1) RaiseConversionError(kNoMethod);
    void* targets[1] = {target};
    return ConvertUnitRow(sources[0], targets, 1, count);
  }
  // An empty row returns only after selection and the method check have run, so an unusable setup
  // still raises.
  if (count == 0) return;
  (this->*converter_)(sources, target, count, mask);
}

uint32_t TColorManager::UnitRowBytes(uint32_t width) const {
  // Units round up. Width 5 with 2 by 1 subsampling gives 3 units of 4 bytes, or 12 bytes; with 2
  // by 2 it gives 3 units of 6, or 18 bytes.
  const uint32_t units = (width + hSubsampling_ - 1) / hSubsampling_;
  return units * (hSubsampling_ * vSubsampling_ + 2u);
}

// Only handles 8-bit to 8-bit YCbCr and ignores the mask. At most vSubsampling target rows are
// filled, and null targets are skipped. A four-byte target pixel keeps its fourth byte as it was.
void TColorManager::ConvertUnitRow(const void* source, void* const* targets, uint32_t rowCount, uint32_t count) {
  if (changed_) SelectConversion();
  if (sourceScheme_ != scYCbCr || !converter_ || sourceBPS_ != 8 || targetBPS_ != 8 || !source)
    RaiseConversionError(kNoMethod);
  const auto* units = static_cast<const uint8_t*>(source);
  const uint32_t h = hSubsampling_, v = vSubsampling_, unitSize = h * v + 2;
  const bool bgr = IsBGRTarget(targetScheme_);
  const uint32_t step = TargetOptions.Contains(cvoAlpha) ? 4 : 3;
  for (uint32_t r = 0; r < rowCount && r < v; ++r) {
    auto* out = static_cast<uint8_t*>(targets[r]);
    if (!out) continue;
    for (uint32_t x = 0; x < count; ++x) {
      // With 2 by 2 units, pixel 3 of row 1 is in unit 1 at byte 6. Its luma is unit byte 1*2+1 =
      // 3, and the shared Cb and Cr are bytes 4 and 5.
      const uint8_t* unit = units + static_cast<size_t>(x / h) * unitSize;
      uint8_t rgb[3];
      YCbCrToRGB8(unit[r * h + x % h], unit[h * v], unit[h * v + 1], rgb);
      uint8_t* pixel = out + static_cast<size_t>(x) * step;
      pixel[0] = rgb[bgr ? 2 : 0];
      pixel[1] = rgb[1];
      pixel[2] = rgb[bgr ? 0 : 2];
    }
  }
}

// ---- indexed and grey ---------------------------------------------------------------------------

void TColorManager::RowIndexed8(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask) {
  const int sb = sourceBPS_, tb = targetBPS_;
  // Silently writes nothing above 8 bits, as RowIndexed16To8 and RowIndexed8To16 do for the side
  // they narrow.
  if (sb > 8 || tb > 8 || !sources[0]) return;
  auto* out = static_cast<uint8_t*>(target);
  // The copy covers whole bytes: 10 pixels at 4 bits copy 5 bytes, and 3 pixels at 1 bit copy the
  // whole first byte.
  if (sb == tb && mask == 0xFF) {
    std::memcpy(out, sources[0], (static_cast<size_t>(count) * sb + 7) / 8);
    return;
  }
  TFieldReader in{static_cast<const uint8_t*>(sources[0]), sb};
  const uint16_t sourceMax = static_cast<uint16_t>((1 << sb) - 1), targetMax = static_cast<uint16_t>((1 << tb) - 1);
  uint8_t bit = 0x80;
  // The source advances only for pixels the mask selects, so a source row holds just those pixels,
  // each written at its own place in the target; with mask 0x55, source pixel 0 lands on target
  // pixel 1. Values are rescaled, so 4-bit 15 becomes 8-bit 255.
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit))
    if (mask & bit) PutField(out, tb, i, MulDivWord(in.Next(), targetMax, sourceMax));
}

void TColorManager::RowIndexed16To16(std::span<const void* const> sources, void* target, uint32_t count,
                                     uint8_t mask) {
  const auto* in = static_cast<const uint16_t*>(sources[0]);
  auto* out = static_cast<uint8_t*>(target);
  // The byte swap applies to the source only; Put writes the result low byte first.
  const bool swap = SourceOptions.Contains(cvoSwapBytes);
  if (!swap && mask == 0xFF) {
    std::memcpy(out, in, static_cast<size_t>(count) * 2);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(sources[0]);
  // k counts source values and i target positions; the two differ once the mask skips a pixel.
  size_t k = 0;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    uint16_t v = static_cast<uint16_t>(bytes[k * 2] | bytes[k * 2 + 1] << 8);
    ++k;
    Put(out, i, 2, swap ? vcl::Swap16(v) : v);
  }
}

void TColorManager::RowIndexed16To8(std::span<const void* const> sources, void* target, uint32_t count,
                                    uint8_t mask) {
  const int tb = targetBPS_;
  if (tb > 8) return;
  const auto* bytes = static_cast<const uint8_t*>(sources[0]);
  auto* out = static_cast<uint8_t*>(target);
  const bool swap = SourceOptions.Contains(cvoSwapBytes);
  const uint16_t targetMax = static_cast<uint16_t>((1 << tb) - 1);
  size_t k = 0;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    uint16_t v = static_cast<uint16_t>(bytes[k * 2] | bytes[k * 2 + 1] << 8);
    ++k;
    // Reduces by the 16-bit range: 65535 becomes 255 at 8 bits and 15 at 4 bits, while 4096
    // becomes 0 at 4 bits.
    PutField(out, tb, i, MulDivWord(swap ? vcl::Swap16(v) : v, targetMax, 65535));
  }
}

void TColorManager::RowIndexed8To16(std::span<const void* const> sources, void* target, uint32_t count,
                                    uint8_t mask) {
  const int sb = sourceBPS_;
  if (sb > 8) return;
  TFieldReader in{static_cast<const uint8_t*>(sources[0]), sb};
  auto* out = static_cast<uint8_t*>(target);
  const bool swap = SourceOptions.Contains(cvoSwapBytes);
  const uint16_t sourceMax = static_cast<uint16_t>((1 << sb) - 1);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    // Widens by the source range: at 4 bits, 15 becomes 65535 and 1 becomes 4369. The swap here
    // applies to the output.
    const uint16_t v = MulDivWord(in.Next(), 65535, sourceMax);
    Put(out, i, 2, swap ? vcl::Swap16(v) : v);
  }
}

void TColorManager::RowGray(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask) {
  const int sb = sourceBPS_, tb = targetBPS_;
  if (!IsColourDepth(static_cast<uint8_t>(sb)) || !IsColourDepth(static_cast<uint8_t>(tb))) return;
  const bool alpha = SourceOptions.Contains(cvoAlpha);
  // A grey-alpha source steps over the alpha sample. The target holds grey only, one sample per
  // pixel.
  TSamples in(sources, alpha ? 2 : 1, sb / 8, 1);
  auto* out = static_cast<uint8_t*>(target);
  const bool swap = SourceOptions.Contains(cvoSwapBytes);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    uint16_t v = in.Get(0);
    in.Next();
    if (sb == 16 && swap) v = vcl::Swap16(v);
    // Multiplying by 257 maps 255 to 65535 and 128 to 32896.
    if (sb == 8 && tb == 16) v = static_cast<uint16_t>(v * 257);
    else if (sb == 16 && tb == 8) v = MulDivWord(v, 255, 65535);
    Put(out, i, tb / 8, v);
  }
}

// ---- RGB and BGR --------------------------------------------------------------------------------

uint16_t TColorManager::ConvertComponent(uint16_t v, bool alpha) const {
  // A 16-bit source is swapped before reduction; an 8-bit source widened to 16 bits is swapped
  // after. Gamma is never applied to alpha, nor to a 16-bit to 16-bit sample.
  const bool swap = SourceOptions.Contains(cvoSwapBytes);
  const bool gamma = !alpha && TargetOptions.Contains(cvoApplyGamma);
  if (sourceBPS_ == 8 && targetBPS_ == 8) return gamma ? gammaTable_[v & 0xFF] : v;
  if (sourceBPS_ == 8) {
    const uint16_t r = static_cast<uint16_t>((gamma ? gammaTable_[v & 0xFF] : v) * 257);
    return swap ? vcl::Swap16(r) : r;
  }
  if (swap) v = vcl::Swap16(v);
  if (targetBPS_ == 8) {
    const uint16_t r = MulDivWord(v, 255, 65535);
    return gamma ? gammaTable_[r] : r;
  }
  return v;
}

void TColorManager::RowColour(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask,
                              bool reverse) {
  // Source and target must be 8 or 16 bits; otherwise the row is left as it was.
  if (!IsColourDepth(sourceBPS_) || !IsColourDepth(targetBPS_)) return;
  const bool sourceAlpha = SourceOptions.Contains(cvoAlpha), targetAlpha = TargetOptions.Contains(cvoAlpha);
  TSamples in(sources, sourceAlpha ? 4 : 3, sourceBPS_ / 8, sourceAlpha ? 4 : 3);
  auto* out = static_cast<uint8_t*>(target);
  const int tbytes = targetBPS_ / 8;
  const size_t step = targetAlpha ? 4 : 3;
  // The fast path needs one interleaved pointer, 8 bits on both sides, no gamma and every pixel.
  // The general loop handles the rest.
  if (sourceBPS_ == 8 && targetBPS_ == 8 && mask == 0xFF && sources.size() == 1 &&
      !TargetOptions.Contains(cvoApplyGamma)) {
    // The common case (interleaved bytes, every pixel, no gamma) moves the bytes as they are:
    // per sample the general loop below costs more than inflating a photograph.
    const auto* from = static_cast<const uint8_t*>(sources[0]);
    const size_t fromStep = sourceAlpha ? 4 : 3;
    const size_t red = reverse ? 2 : 0, blue = reverse ? 0 : 2;
    for (uint32_t i = 0; i < count; ++i, from += fromStep, out += step) {
      out[red] = from[0];
      out[1] = from[1];
      out[blue] = from[2];
      // When the target has alpha and the source does not, the fourth byte keeps what was there,
      // in both paths.
      if (sourceAlpha && targetAlpha) out[3] = from[3];
    }
    return;
  }
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    const size_t at = i * step;
    // reverse writes sample c to slot 2-c, so source order R,G,B lands as B,G,R.
    for (int c = 0; c < 3; ++c) Put(out, at + (reverse ? 2 - c : c), tbytes, ConvertComponent(in.Get(c), false));
    if (sourceAlpha && targetAlpha) Put(out, at + 3, tbytes, ConvertComponent(in.Get(3), true));
    in.Next();
  }
}

void TColorManager::RowRGBToRGB(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowColour(s, t, n, m, false);
}
void TColorManager::RowRGBToBGR(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowColour(s, t, n, m, true);
}

// ---- CMYK ---------------------------------------------------------------------------------------

void TColorManager::RowCMYK(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask,
                            bool bgr) {
  // For 8-bit samples the result is 255-(x+k-x*k/255). With x 100 and k 50 that is 255-(100-19+50)
  // = 124, and full ink (255, 255) gives 0. At 16 bits, sum cannot pass 65535, because the
  // truncated product is at most one below the exact one.
  if (!IsColourDepth(sourceBPS_) || !IsColourDepth(targetBPS_)) return;
  // Planar only with exactly one pointer per ink.
  const void* interleaved[1] = {sources.empty() ? nullptr : sources[0]};
  // Two or three pointers are not planar here: only the first is read, as interleaved CMYK.
  std::span<const void* const> layout = sources.size() == 4 ? sources : std::span<const void* const>(interleaved);
  TSamples in(layout, 4, sourceBPS_ / 8, 4);
  auto* out = static_cast<uint8_t*>(target);
  const int tbytes = targetBPS_ / 8;
  const size_t step = TargetOptions.Contains(cvoAlpha) ? 4 : 3;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    const uint16_t k = in.Get(3);
    for (int c = 0; c < 3; ++c) {
      const uint16_t x = in.Get(c);
      uint16_t v;
      if (sourceBPS_ == 8) {
        v = ClampByte(255 - (x - MulDivWord(x, k, 255) + k));
        if (targetBPS_ == 16) v = static_cast<uint16_t>(v * 257);
      } else {
        const uint16_t mixed = MulDivWord(x, k, 65535);
        const uint16_t sum = static_cast<uint16_t>(x + k - mixed);
        if (targetBPS_ == 8) v = ClampByte(255 - MulDivWord(sum, 255, 65535));
        else v = static_cast<uint16_t>(65535 - sum);
      }
      Put(out, i * step + (bgr ? 2 - c : c), tbytes, v);
    }
    in.Next();
  }
}

void TColorManager::RowCMYKToRGB(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowCMYK(s, t, n, m, false);
}
void TColorManager::RowCMYKToBGR(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowCMYK(s, t, n, m, true);
}

// ---- CIE L*a*b* ---------------------------------------------------------------------------------

namespace {

// The inverse of L*a*b*'s cube-root companding.
long double LabInverse(long double f) {
  // Above the cube threshold the cube is the answer; below it the linear segment of the curve is
  // inverted instead.
  const long double cube = f * f * f;
  return cube > 0.008856L ? cube : (f - 16.0L / 116.0L) / 7.787L;
}

// Linear light to sRGB's transfer curve.
long double Compand(long double c) {
  // Below 0.0031308 the sRGB curve is linear; above it a power of 1/2.4.
  return c > 0.0031308L ? 1.055L * std::pow(c, 1.0L / 2.4L) - 0.055L : 12.92L * c;
}

}  // namespace

// L*a*b* relative to the D65 white, to sRGB: XYZ scaled by the reference white, then linear
// RGB and the sRGB curve, the conversion the image library makes, so that both readers show a
// Lab picture alike (L* 50 is 119 in both).
void TColorManager::RowCIELab(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask,
                              bool bgr) {
  if (!IsColourDepth(sourceBPS_) || !IsColourDepth(targetBPS_)) return;
  TSamples in(sources, 3, sourceBPS_ / 8, 3);
  auto* out = static_cast<uint8_t*>(target);
  const int tbytes = targetBPS_ / 8;
  const size_t step = TargetOptions.Contains(cvoAlpha) ? 4 : 3;
  // Without cvoLabByteRange a sample is L* itself, so an 8-bit 50 means L* 50. With it, 255 is
  // 100.
  const bool byteRange = SourceOptions.Contains(cvoLabByteRange);
  const bool chromaOffset = SourceOptions.Contains(cvoLabChromaOffset);
  const bool wide = sourceBPS_ == 16;
  // 16-bit samples hold L* over 0..65535 and a*, b* in 1/256 steps.
  const long double lightMax = wide ? 65535.0L : 255.0L, chromaUnit = wide ? 256.0L : 1.0L;
  const long double targetMax = targetBPS_ == 16 ? 65535.0L : 255.0L;
  auto chroma = [&](uint16_t v) -> long double {
    // Offset chroma is centred at 128 or 32768; otherwise it is signed, so byte 0xF6 is -10.
    // 16-bit chroma is then divided by 256, so 0x0A00 is 10.
    if (chromaOffset) return (static_cast<long double>(v) - (wide ? 32768 : 128)) / chromaUnit;
    return (wide ? static_cast<long double>(static_cast<int16_t>(v)) : static_cast<int8_t>(v & 0xFF)) / chromaUnit;
  };
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    const long double lStar = byteRange ? in.Get(0) * 100.0L / lightMax : static_cast<long double>(in.Get(0));
    const long double fy = (lStar + 16) / 116;
    const long double fx = fy + chroma(in.Get(1)) / 500, fz = fy - chroma(in.Get(2)) / 200;
    in.Next();
    // The reference white scales X and Z; Y is used unscaled.
    const long double x = LabInverse(fx) * 0.95047L, y = LabInverse(fy), z = LabInverse(fz) * 1.08883L;
    const long double rgb[3] = {3.2406L * x - 1.5372L * y - 0.4986L * z, -0.9689L * x + 1.8758L * y + 0.0415L * z,
                                0.0557L * x - 0.2040L * y + 1.0570L * z};
    for (int c = 0; c < 3; ++c) {
      // Colours outside sRGB come out below 0 or above 1, so the rounded value is clamped to the
      // target range.
      const long double v = std::clamp(std::nearbyint(Compand(rgb[c]) * targetMax), 0.0L, targetMax);
      Put(out, i * step + (bgr ? 2 - c : c), tbytes, static_cast<uint16_t>(v));
    }
  }
}

void TColorManager::RowCIELabToRGB(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowCIELab(s, t, n, m, false);
}
void TColorManager::RowCIELabToBGR(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowCIELab(s, t, n, m, true);
}

// ---- YCbCr and Photo YCC ------------------------------------------------------------------------

void TColorManager::YCbCrToRGB8(uint8_t y, uint8_t cb, uint8_t cr, uint8_t rgb[3]) const {
  rgb[0] = ClampByte(y + crToRed_[cr]);
  rgb[1] = ClampByte(y + cbToGreen_[cb] + crToGreen_[cr]);
  rgb[2] = ClampByte(y + cbToBlue_[cb]);
}

void TColorManager::RowYCbCr(std::span<const void* const> sources, void* target, uint32_t count, uint8_t mask,
                             bool bgr) {
  if (!IsColourDepth(sourceBPS_) || !IsColourDepth(targetBPS_)) return;
  TSamples in(sources, 3, sourceBPS_ / 8, 3);
  auto* out = static_cast<uint8_t*>(target);
  const int tbytes = targetBPS_ / 8;
  const size_t step = TargetOptions.Contains(cvoAlpha) ? 4 : 3;
  // Only 16-bit to 16-bit Photo YCC takes the float formula; every other case goes through the
  // 8-bit tables.
  const bool photoWide = sourceScheme_ == scPhotoYCC && sourceBPS_ == 16 && targetBPS_ == 16;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    uint16_t y = in.Get(0), cb = in.Get(1), cr = in.Get(2);
    in.Next();
    uint16_t result[3];
    if (photoWide) {
      const float luma = 1.3584f * static_cast<float>(y);
      const float c1 = static_cast<float>(cb) - 40092.0f;
      const float c2 = static_cast<float>(cr) - 35209.0f;
      const float rgb[3] = {luma + 1.8215f * c2, luma - 0.9271435f * c2 - 0.4302726f * c1, luma + 2.2179f * c1};
      for (int c = 0; c < 3; ++c)
        result[c] = static_cast<uint16_t>(std::clamp<long>(RoundEvenF(std::clamp(rgb[c], -1.0f, 70000.0f)), 0, 65535));
    } else {
      // 16-bit YCbCr goes through the 8-bit tables (reduced first, widened after).
      if (sourceBPS_ == 16) {
        // 65535 becomes 255 and 32768 becomes 127.
        y = MulDivWord(y, 255, 65535);
        cb = MulDivWord(cb, 255, 65535);
        cr = MulDivWord(cr, 255, 65535);
      }
      uint8_t rgb[3];
      YCbCrToRGB8(static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr), rgb);
      for (int c = 0; c < 3; ++c) result[c] = targetBPS_ == 16 ? static_cast<uint16_t>(rgb[c] * 257) : rgb[c];
    }
    for (int c = 0; c < 3; ++c) Put(out, i * step + (bgr ? 2 - c : c), tbytes, result[c]);
  }
}

void TColorManager::RowYCbCrToRGB(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowYCbCr(s, t, n, m, false);
}
void TColorManager::RowYCbCrToBGR(std::span<const void* const> s, void* t, uint32_t n, uint8_t m) {
  RowYCbCr(s, t, n, m, true);
}

// ---- palettes -----------------------------------------------------------------------------------

std::vector<PALETTEENTRY> TColorManager::ColorPaletteEntries(std::span<const void* const> data,
                                                             TPaletteLayout layout, uint32_t colorCount,
                                                             bool order) {
  // Built with 256 slots so the remapping below can index any of them, then cut to count.
  std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
  uint32_t count = std::min<uint32_t>(colorCount, 256);
  const bool gamma = TargetOptions.Contains(cvoApplyGamma);
  const bool swap = SourceOptions.Contains(cvoSwapBytes);
  auto from8 = [&](uint8_t v) -> uint8_t { return gamma ? gammaTable_[v] : v; };
  auto from16 = [&](const uint8_t* p) -> uint8_t {
    uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    if (swap) v = vcl::Swap16(v);
    const uint16_t r = MulDivWord(v, 255, 65535);
    return gamma ? gammaTable_[r] : static_cast<uint8_t>(r);
  };
  // Planar x4 layouts read only three planes. Packed x4 layouts step over the fourth byte of each
  // entry.
  const bool planar = layout == plPlanar8x3 || layout == plPlanar8x4 || layout == plPlanar16x3 ||
                      layout == plPlanar16x4;
  // Every layout from plPacked16x3 on, in the enum's order, is read as 16-bit little-endian,
  // swapped on request.
  const bool wide = layout >= plPacked16x3;
  if (data.empty() || (planar && data.size() < 3)) RaiseConversionError(kNoMethod);
  for (int i = 0; i < (planar ? 3 : 1); ++i)
    if (!data[i]) RaiseConversionError(kNoMethod);
  const int stride = (layout == plPacked8x4 || layout == plPacked16x4) ? 4 : 3;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t s[3];
    for (int c = 0; c < 3; ++c) {
      const auto* base = static_cast<const uint8_t*>(data[planar ? c : 0]);
      const size_t index = planar ? i : static_cast<size_t>(i) * stride + c;
      s[c] = wide ? from16(base + index * 2) : from8(base[index]);
    }
    PALETTEENTRY& e = entries[i];
    if (planar) {
      e.peRed = s[0], e.peGreen = s[1], e.peBlue = s[2];
    } else {
      // 8-bit packed entries with the order flag are blue, green, red; 16-bit ones red, green, blue.
      const bool blueFirst = wide ? !order : order;
      e.peRed = s[blueFirst ? 2 : 0], e.peGreen = s[1], e.peBlue = s[blueFirst ? 0 : 2];
    }
  }
  // Target entry j takes source entry j*ms/mt. From 8 to 4 bits, entry j takes entry 17j; from 1
  // to 8 bits, entries 0 to 254 take entry 0 and entry 255 takes entry 1.
  if (targetBPS_ <= 8) {
    const uint32_t ms = (1u << sourceBPS_) - 1, mt = (1u << targetBPS_) - 1;
    if (ms != mt) {
      // Entries beyond the 256 a palette holds (sources above 8 bits) take the last one.
      auto fit = [&](uint32_t j) {
        entries[j] = entries[std::min<uint32_t>(MulDivWord(static_cast<uint16_t>(j), static_cast<uint16_t>(ms),
                                                           static_cast<uint16_t>(mt)),
                                                255)];
      };
      // Shrinking reads indices at or above j and so runs upward; growing reads at or below j and
      // so runs downward. Either way every read comes before that slot is overwritten.
      if (ms >= mt)
        for (uint32_t j = 0; j <= mt; ++j) fit(j);
      else
        for (uint32_t j = mt + 1; j-- > 0;) fit(j);
      // After remapping, the palette has exactly one entry per target value, whatever colorCount
      // was.
      count = mt + 1;
    }
  }
  entries.resize(count);
  return entries;
}

namespace {

HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY), 0);
  auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  palette->palVersion = 0x300;
  // The count is the entries given; the buffer has room for 256.
  palette->palNumEntries = static_cast<WORD>(entries.size());
  std::copy(entries.begin(), entries.end(), palette->palPalEntry);
  return CreatePalette(palette);
}

}  // namespace

HPALETTE TColorManager::BuildColorPalette(std::span<const void* const> data, TPaletteLayout layout,
                                          uint32_t colorCount, bool order) {
  return MakePalette(ColorPaletteEntries(data, layout, colorCount, order));
}

std::vector<PALETTEENTRY> TColorManager::GrayPaletteEntries(bool inverted) {
  // Depth is bits times samples, capped at 8. One bit gives 2 entries with step 255, 4 bits give
  // 16 with step 17, and 24 bits give 256 with step 1.
  const uint8_t depth = static_cast<uint8_t>(targetBPS_ * targetSPP_);
  const uint32_t n = 1u << std::min<uint8_t>(depth, 8);
  const uint32_t step = 255 / (n - 1);
  const bool gamma = TargetOptions.Contains(cvoApplyGamma);
  std::vector<PALETTEENTRY> entries(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t grey = gamma ? gammaTable_[i * step] : static_cast<uint8_t>(i * step);
    // Inverted fills from the end, so entry 0 is white.
    entries[inverted ? n - 1 - i : i] = PALETTEENTRY{grey, grey, grey, 0};
  }
  return entries;
}

HPALETTE TColorManager::BuildGrayPalette(bool inverted) { return MakePalette(GrayPaletteEntries(inverted)); }

}  // namespace formats

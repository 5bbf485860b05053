/*
 * Provides the per-pixel combiners of the blend modes and a table that maps each mode's index to
 * its name and combiner, with lookups in both directions. Every combiner weighs the foreground F
 * by its alpha times the low byte of the master M, then hands F, the background B and that weight
 * to the scalar BlendModeMath, which writes the result into B. The square-root table serves the
 * scalar lanes' SqrtRound. Combine events made from the table carry no data object, and only such
 * events are recognised again by BlendModeIndexOf.
 */
#include "bitmap/engine/blend_modes.h"

#include <cmath>

#include "bitmap/engine/blend_mode_math.h"
#include "bitmap/engine/lanes.h"

namespace bitmap {

// Built on the first call; a function-local static is initialised only once, even when threads
// race. Entry i is sqrt(i) rounded to nearest, e.g. entry 12 is 3 (3.46), and entry 13 is 4
// (3.61).
const std::array<uint8_t, 65536>& SqrtTable() {
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (int i = 0; i < 65536; ++i) t[i] = uint8_t(std::nearbyint(std::sqrt(double(i))));
    return t;
  }();
  return table;
}

namespace lanes {
// The index is the low 16 bits of a, so every read stays inside the table's 65536 entries.
ScalarLanes::Int ScalarLanes::SqrtRound(Int a) { return SqrtTable()[uint32_t(a) & 0xFFFF]; }
}  // namespace lanes

namespace {

using lanes::BlendModeId;
using Math = lanes::BlendModeMath<lanes::ScalarLanes>;

// Weight c = (alpha of F * low byte of M) >> 8: alpha 255 and M 255 give 65025 >> 8 = 254, alpha
// 128 gives 127, and alpha 1 gives 0, which leaves B untouched. Normal also returns early when F
// already equals B.
template <int Mode>
inline void CombineOne(TColor32 F, TColor32& B, TColor32 M) {
  const uint32_t c = ((F >> 24) * (M & 0xFF)) >> 8;
  if (c == 0) return;
  if constexpr (Mode == lanes::kNormal) {
    if (F == B) return;
  }
  B = Math::Combine<Mode>(F, B, int32_t(c));
}

}  // namespace

// Each combiner fixes its mode as a template argument. Its address is what the table stores and
// what BlendModeIndexOf compares, so the address identifies the mode.
void BlendNormal(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kNormal>(F, B, M); }
void BlendMultiply(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kMultiply>(F, B, M); }
void BlendScreen(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kScreen>(F, B, M); }
void BlendOverlay(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kOverlay>(F, B, M); }
void BlendReflect(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kReflect>(F, B, M); }
void BlendSoftLight(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kSoftLight>(F, B, M); }
void BlendBrightLight(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kBrightLight>(F, B, M); }
void BlendHardLight(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kHardLight>(F, B, M); }
void BlendColorDodge(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kColorDodge>(F, B, M); }
void BlendColorBurn(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kColorBurn>(F, B, M); }
void BlendLighten(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kLighten>(F, B, M); }
void BlendDarken(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kDarken>(F, B, M); }
void BlendAdditive(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kAdditive>(F, B, M); }
void BlendSubtractive(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kSubtractive>(F, B, M); }
void BlendAverage(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kAverage>(F, B, M); }
void BlendDifference(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kDifference>(F, B, M); }
void BlendExclusion(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kExclusion>(F, B, M); }
void BlendNegation(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kNegation>(F, B, M); }
void BlendGlow(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kGlow>(F, B, M); }
void BlendHeat(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kHeat>(F, B, M); }
void BlendFreeze(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kFreeze>(F, B, M); }
void BlendRed(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kRed>(F, B, M); }
void BlendGreen(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kGreen>(F, B, M); }
void BlendBlue(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kBlue>(F, B, M); }
void BlendHue(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kHue>(F, B, M); }
void BlendSaturation(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kSaturation>(F, B, M); }
void BlendLightness(TColor32 F, TColor32& B, TColor32 M) { CombineOne<lanes::kLightness>(F, B, M); }

namespace {

// The display name of a mode and the code part of its combine event.
struct ModeEntry {
  const char* name;
  TPixelCombineEvent::Code combiner;
};

// Entry i must hold the combiner of lanes mode i. CombineRowKernel passes the index found here to
// the row-kernel tables, which are built in lanes mode order, so reordering this table would run
// another mode's kernel.
constexpr ModeEntry kModes[BlendModeCount] = {
    {"Normal", TPixelCombineEvent::CodeOf<&BlendNormal>()},
    {"Multiply", TPixelCombineEvent::CodeOf<&BlendMultiply>()},
    {"Screen", TPixelCombineEvent::CodeOf<&BlendScreen>()},
    {"Overlay", TPixelCombineEvent::CodeOf<&BlendOverlay>()},
    {"Reflect", TPixelCombineEvent::CodeOf<&BlendReflect>()},
    {"Soft Light", TPixelCombineEvent::CodeOf<&BlendSoftLight>()},
    {"Bright Light", TPixelCombineEvent::CodeOf<&BlendBrightLight>()},
    {"Hard Light", TPixelCombineEvent::CodeOf<&BlendHardLight>()},
    {"Color Dodge", TPixelCombineEvent::CodeOf<&BlendColorDodge>()},
    {"Color Burn", TPixelCombineEvent::CodeOf<&BlendColorBurn>()},
    {"Lighten", TPixelCombineEvent::CodeOf<&BlendLighten>()},
    {"Darken", TPixelCombineEvent::CodeOf<&BlendDarken>()},
    {"Additive", TPixelCombineEvent::CodeOf<&BlendAdditive>()},
    {"Subtractive", TPixelCombineEvent::CodeOf<&BlendSubtractive>()},
    {"Average", TPixelCombineEvent::CodeOf<&BlendAverage>()},
    {"Difference", TPixelCombineEvent::CodeOf<&BlendDifference>()},
    {"Exclusion", TPixelCombineEvent::CodeOf<&BlendExclusion>()},
    {"Negation", TPixelCombineEvent::CodeOf<&BlendNegation>()},
    {"Glow", TPixelCombineEvent::CodeOf<&BlendGlow>()},
    {"Heat", TPixelCombineEvent::CodeOf<&BlendHeat>()},
    {"Freeze", TPixelCombineEvent::CodeOf<&BlendFreeze>()},
    {"Red", TPixelCombineEvent::CodeOf<&BlendRed>()},
    {"Green", TPixelCombineEvent::CodeOf<&BlendGreen>()},
    {"Blue", TPixelCombineEvent::CodeOf<&BlendBlue>()},
    {"Hue", TPixelCombineEvent::CodeOf<&BlendHue>()},
    {"Saturation", TPixelCombineEvent::CodeOf<&BlendSaturation>()},
    {"Lightness", TPixelCombineEvent::CodeOf<&BlendLightness>()},
};

// Builds the square-root table during start-up, before any drawing.
const bool g_sqrtTableBuilt = (SqrtTable(), true);

}  // namespace

// Any index outside 0 .. BlendModeCount - 1 gives an empty string.
std::string BlendModeName(int32_t index) {
  return index >= 0 && index < BlendModeCount ? kModes[index].name : "";
}

// Names are added in index order, so item i of the list is mode i.
std::unique_ptr<vcl::TStringList> BlendModeNameList() {
  auto list = std::make_unique<vcl::TStringList>();
  for (int32_t i = 0; i < BlendModeCount; ++i) list->Add(BlendModeName(i));
  return list;
}

// Data part nil, which BlendModeIndexOf requires; an index outside the table gives an unassigned
// event.
TPixelCombineEvent BlendModeCombineEvent(int32_t index) {
  return index >= 0 && index < BlendModeCount ? TPixelCombineEvent::FromParts(kModes[index].combiner, nullptr)
                                               : TPixelCombineEvent();
}

// A linear search over the table. An unassigned event gives -1, and so does an event that carries
// a data object even when its code matches a mode's, so such an event runs pixel by pixel instead
// of through a kernel.
int32_t BlendModeIndexOf(const TPixelCombineEvent& event) {
  if (!event.Assigned() || event.Data() != nullptr) return -1;
  for (int32_t i = 0; i < BlendModeCount; ++i)
    if (kModes[i].combiner == event.CodePart()) return i;
  return -1;
}

}  // namespace bitmap

#include "imaging/model/routines/quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/colour_routines.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

int32_t QuantizerEngine = -1;
int32_t QuantizerQuality = -1;

std::unique_ptr<TExactPalette> TExactPalette::Collect(TIEBitmap* bitmap, int32_t colours, std::span<TRGB> palette) {
  if (bitmap->GetPixelFormat() != ie24RGB) return nullptr;
  auto exact = std::make_unique<TExactPalette>();
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  for (int32_t y = 0; y < height; ++y) {
    const TRGB* row = static_cast<const TRGB*>(bitmap->GetScanline(y));
    for (int32_t x = 0; x < width; ++x) {
      const int32_t packed = PackRGB(row[x]);
      if (exact->positions_.count(packed)) continue;
      if (exact->Count() >= colours) return nullptr;
      exact->positions_.emplace(packed, exact->Count());
      exact->colours_.push_back(packed);
    }
  }
  for (int32_t i = 0; i < exact->Count() && size_t(i) < palette.size(); ++i) palette[i] = UnpackRGB(exact->colours_[i]);
  return exact;
}

int32_t TExactPalette::Find(int32_t packedRGB) const {
  auto found = positions_.find(packedRGB & 0xFFFFFF);
  return found == positions_.end() ? -1 : found->second;
}

TIEQuantizer::TIEQuantizer(TIEBitmap* bitmap, std::span<TRGB> palette, int32_t colours, TGreyIndexes greyIndexes)
    : bitmap_(bitmap), colours_(colours) {
  if (colours > 0 && palette.size() < size_t(colours))
    throw vcl::EInvalidArgument("The palette has fewer entries than the colours asked for");
  if (colours < 1) return;  // nothing to build: every colour maps to index 0
  gray_ = bitmap->IsGrayScale();
  const TIEPixelFormat format = bitmap->GetPixelFormat();
  paletted_ = format == ie8p;
  if (paletted_) {
    for (int32_t i = 0; i < colours; ++i) palette[i] = bitmap->GetPaletteColor(i);
    return;
  }
  if (gray_) {
    BuildGreyPalette(palette, greyIndexes);
    return;
  }
  if (format != ie24RGB) return;
  exact_ = TExactPalette::Collect(bitmap, colours, palette);
  if (exact_) return;
  if (QuantizerEngine == 1 || (QuantizerEngine == -1 && colours < 128)) {
    engine_ = 1;
    varianceQuant_ = VarianceQuantBuild(bitmap, palette, colours);
  } else {
    engine_ = 0;
    neuQuant_ = NeuQuantBuild(bitmap, palette, QuantizerQuality, colours);
  }
}

void TIEQuantizer::BuildGreyPalette(std::span<TRGB> palette, TGreyIndexes greyIndexes) {
  const int32_t colours = std::min(colours_, 256);
  std::vector<uint8_t> levels;
  if (greyIndexes == TGreyIndexes::PaletteEntries && colours < 256) {
    std::array<bool, 256> present{};
    const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
    const bool rgbRows = bitmap_->GetPixelFormat() == ie24RGB;
    for (int32_t y = 0; y < height; ++y) {
      const auto* row = static_cast<const TRGB*>(rgbRows ? bitmap_->GetScanline(y) : nullptr);
      for (int32_t x = 0; x < width; ++x) present[rgbRows ? row[x].r : bitmap_->GetPixelRGB(x, y).r] = true;
    }
    for (int32_t level = 0; level < 256; ++level)
      if (present[level]) levels.push_back(uint8_t(level));
  }
  if (!levels.empty() && int32_t(levels.size()) <= colours) {
    // The picture's own levels: each level maps to the nearest of them, so a colour the picture
    // does not hold still finds an entry.
    for (size_t i = 0; i < levels.size(); ++i) palette[i] = TRGB{levels[i], levels[i], levels[i]};
    size_t nearest = 0;
    for (int32_t v = 0; v < 256; ++v) {
      while (nearest + 1 < levels.size() && std::abs(levels[nearest + 1] - v) < std::abs(levels[nearest] - v)) ++nearest;
      greyIndex_[v] = uint8_t(nearest);
    }
    return;
  }
  // An even ramp from black to white, each level to its nearest entry: white stays white and no
  // level errs by more than half a step.
  const int32_t steps = std::max(colours - 1, 1);
  for (int32_t i = 0; i < colours; ++i) {
    const auto level = static_cast<uint8_t>(std::nearbyint(255.0 * i / steps));
    palette[i] = TRGB{level, level, level};
  }
  for (int32_t v = 0; v < 256; ++v)
    greyIndex_[v] = colours == 1 ? 0 : static_cast<uint8_t>(std::nearbyint(double(v) * steps / 255));
}

TIEQuantizer::~TIEQuantizer() = default;

int32_t TIEQuantizer::GetColorIndex(const TRGB& colour) { return GetColorIndex(PackRGB(colour)); }

int32_t TIEQuantizer::GetColorIndex(int32_t packedRGB) {
  if (exact_) return exact_->Find(packedRGB);
  // A paletted image keeps its own palette, which need not be a ramp even when it is grey, so
  // its colours are looked up there rather than computed from the grey level.
  if (gray_ && !paletted_) return greyIndex_[(packedRGB >> 16) & 0xFF];
  if (neuQuant_) return NeuQuantMap(*neuQuant_, packedRGB);
  if (varianceQuant_) return VarianceQuantLookup(*varianceQuant_, packedRGB);
  if (paletted_) {
    const int32_t length = bitmap_->GetPaletteLen();
    for (int32_t i = 0; i < length; ++i)
      if (SameRGB(PackRGB(bitmap_->GetPaletteColor(i)), packedRGB)) return i;
    return length;
  }
  return 0;
}

}  // namespace imaging

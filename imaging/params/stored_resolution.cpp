#include "imaging/params/stored_resolution.h"

#include <cmath>
#include <utility>

namespace imaging {

namespace {

// Pixels per `to` for each pixel per `from`, between the metric units or within one unit; none
// for the inch, which a whole value per centimetre rarely stays whole in.
// A value per `from` becomes value * first / second per `to`.
std::optional<std::pair<double, double>> UnitsPer(int32_t from, int32_t to) {
  if (from == to) return std::make_pair(1.0, 1.0);
  if (from == kResolutionUnitCentimetre && to == kResolutionUnitMetre) return std::make_pair(100.0, 1.0);
  if (from == kResolutionUnitMetre && to == kResolutionUnitCentimetre) return std::make_pair(1.0, 100.0);
  return std::nullopt;
}

std::optional<uint32_t> Whole(double value, uint32_t largest) {
  if (!(value >= 0 && value <= largest) || value != std::floor(value)) return std::nullopt;
  return uint32_t(value);
}

}  // namespace

std::optional<std::pair<uint32_t, uint32_t>> TStoredResolution::WholeIn(int32_t unit, uint32_t largest) const {
  if (!HasBoth()) return std::nullopt;
  const auto factor = UnitsPer(UnitOrInch(), unit);
  if (!factor) return std::nullopt;
  const auto [times, over] = *factor;
  const std::optional<uint32_t> x = Whole(*X * times / over, largest), y = Whole(*Y * times / over, largest);
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

TStoredResolution ResolutionInInches(double x, double y) {
  TStoredResolution inches;
  inches.X = x, inches.Y = y, inches.Unit = kResolutionUnitInch;
  return inches;
}

}  // namespace imaging

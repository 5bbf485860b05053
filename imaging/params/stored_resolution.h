// The resolution as a file stored it: its value and unit, or none. A load keeps it beside the
// whole dpi it derives, so that a save writes back what was read, as long as no one has set
// another dpi since.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace imaging {

// Units as TIFF numbers them, with one for the metre TIFF lacks. A TIFF may store a number
// outside these: it is kept as read.
constexpr int32_t kResolutionUnitNone = 1;  // an aspect ratio only
constexpr int32_t kResolutionUnitInch = 2;
constexpr int32_t kResolutionUnitCentimetre = 3;
constexpr int32_t kResolutionUnitMetre = 1000;

struct TStoredResolution {
  std::optional<double> X, Y;     // pixels per unit; none: the file stored none
  std::optional<int32_t> Unit;    // none: the file stored none (TIFF then means inches)

  bool operator==(const TStoredResolution&) const = default;
  // Both values stored, in the unit stored or, without one, the inch.
  bool HasBoth() const { return X && Y; }
  int32_t UnitOrInch() const { return Unit.value_or(kResolutionUnitInch); }
  // Both values in `unit` as whole numbers up to `largest`, when they are exactly that
  // (a metre's per-unit value is a hundredth of the centimetre's); none otherwise.
  std::optional<std::pair<uint32_t, uint32_t>> WholeIn(int32_t unit, uint32_t largest) const;
};

// A length stated in the unit of a resolution (a TIFF page's position), as stored, beside the
// whole number a load made of it.
struct TStoredLength {
  std::optional<double> Stored;  // none: the file stored none
  int32_t Whole = 0;

  bool operator==(const TStoredLength&) const = default;
  // What a save writes while `whole` is the field's value now: the stored length while the field
  // is still what the load made of it, else the field (none for 0, a place no one gave).
  std::optional<double> ToWrite(int32_t whole) const {
    if (Stored && whole == Whole) return Stored;
    if (whole != 0) return double(whole);
    return std::nullopt;
  }
};

// The resolution stated in inches.
TStoredResolution ResolutionInInches(double x, double y);

}  // namespace imaging

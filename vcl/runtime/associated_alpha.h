// Colour samples stored multiplied by their alpha (associated alpha, as TIFF's ExtraSamples 1
// declares it) divided out again, rounded to the nearest, for both picture readers. A sample
// larger than its alpha (which a sound file never holds) reads as full; under alpha 0 nothing
// can be divided out and the sample stays as stored.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vcl {

inline uint8_t UnassociatedSample8(uint32_t colour, uint32_t alpha) {
  if (alpha == 0) return static_cast<uint8_t>(colour);
  return static_cast<uint8_t>(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

inline uint16_t UnassociatedSample16(uint32_t colour, uint32_t alpha) {
  if (alpha == 0) return static_cast<uint16_t>(colour);
  return static_cast<uint16_t>(std::min<uint64_t>(65535, (uint64_t{colour} * 65535 + alpha / 2) / alpha));
}

}  // namespace vcl

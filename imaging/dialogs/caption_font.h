// The face a dialog's captions take when the font the platform maps for their character set
// lacks some of their characters (an East Asian font without Latin letters and digits shows
// those as boxes).
#pragma once

#include <cstdint>
#include <string>

namespace imaging {

// The face whose glyphs cover every character of `text` in a font of `height` and `charset`:
// empty when `face` itself has them all (or no face does). Faces that name the character set
// are tried first, then every other face, in the platform's order.
std::string FaceWithGlyphsFor(const std::string& face, int32_t height, uint8_t charset, const std::u16string& text);

}  // namespace imaging

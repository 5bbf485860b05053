// What the image view gives the I/O library, which stands below it: the layer file format
// (content test, reader of the composed picture, load into an attached view) and the exchange
// of layers with PSD files. Run by the view's part of the library's shared start-up.
#pragma once

#include <cstdint>

#include "vcl/runtime/decode_budget.h"

namespace imaging {

class TImageView;

void RegisterViewIOFormats();

// The widest and tallest picture a file's layers or objects are composed into.
constexpr int64_t kLargestComposedSide = 65535;
// The bytes of a composed picture of width x height: 24-bit rows, each rounded to 4 bytes as a
// bitmap holds them (saturating).
uint64_t ComposedPictureBytes(int64_t width, int64_t height);
// Takes the picture the view's layers compose into (the box of every layer but the cropped
// ones, as a 24-bit bitmap) from the load's budget: positions and shown sizes come from the
// file, so its pixels must be ones the layers' own pixels fill, each layer at most over the area
// it is shown at, beyond the memory any decode may leave unfilled; composing spends each layer's
// shown area, cut to the picture. Raises vcl::EDecodeBudget past either, or past the side.
void TakeComposedLayers(TImageView& view, vcl::TDecodeBudget& budget);

}  // namespace imaging

// The image of a button of the component library's tool bar, drawn into the bitmap that holds
// the skinned button's own picture.
#pragma once

#include <cstdint>

#include "vcl/graphics/bitmap.h"
#include "vcl/stdctrls/comctrls.h"

namespace skin {

// 0 normal, 1 hot, 2 pressed, from the state the bar's custom draw reports for the button.
int32_t ToolButtonGlyphState(vcl::TCustomDrawState state);

// Where the image goes in the button's picture (button coordinates, the picture being as large
// as the button), laid out as the bar lays out its buttons: list style at the left, otherwise
// centred above the caption written with the picture's font.
vcl::TRect ToolButtonGlyphRect(vcl::TToolBar* bar, vcl::TToolButton* button, int32_t glyphState,
                               vcl::TBitmap* picture);

// Draws the button's image into `target` (the button's picture, button coordinates): from
// HotImages while the button is hot or pressed and that list holds the image, else from Images.
void DrawToolButtonGlyph(vcl::TToolBar* bar, vcl::TToolButton* button, vcl::TCustomDrawState state,
                         vcl::TBitmap* target);

}  // namespace skin

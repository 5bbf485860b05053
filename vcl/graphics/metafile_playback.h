// Playing an enhanced metafile's records onto a device context within what one drawing may
// cost. A few bytes of record can make the platform fill the whole target, build a region of
// millions of rows, or rasterise a glyph of gigapixels, and a picture played in bands plays
// every record again for each band: a small file of such records cost seconds or minutes.
// Each record's work on the device (the pixels it may touch inside the area played into, the
// rows its filled edges cross, its glyphs and points) is counted against a decode budget
// before it is drawn; the record that would pass the budget, and every later one, is left out.
#pragma once

#include <cstdint>

#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/win.h"

namespace vcl {

// What one playback may cost: a base of a few tenths of a second of filling, more for each
// byte of the metafile, and a few fills of every pixel played into (one unit is about one
// device pixel touched).
TDecodeCeilings MetafilePlaybackCeilings();

// The part of the device that drawing on `dc` can reach (its clip box), in device pixels.
RECT DeviceAreaOf(HDC dc);

// The bytes of the metafile, the input of a playback's budget (whose output pixels are the
// device pixels all its playbacks cover together).
uint64_t MetafileBytes(HENHMETAFILE metafile);

// Plays `metafile` into `rect` of `dc` (logical coordinates, as PlayEnhMetaFile takes them);
// `deviceArea` is the part of the device the drawing can reach, in device pixels (a band, a
// bitmap, a window's clip box). Fonts and pens far larger than the target are shrunk as they
// draw, and text no font could draw small enough is left out. Answers false when the budget
// refused a record: the picture stops there, and the refusal names the bound passed
// (budget.Counters().Refusal).
bool PlayMetafileWithinBudget(HDC dc, HENHMETAFILE metafile, const RECT& rect, const RECT& deviceArea,
                              TDecodeBudget& budget);

}  // namespace vcl

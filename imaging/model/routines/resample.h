// The resampling engine: scales a bitmap into a destination of another size with one of the
// TResampleFilter filters. The kernel filters run as two separable passes with contributor
// lists built once per axis, in strips of destination rows (resample_strips.h) spread over
// the runtime's worker threads (one thread when a bitmap lives in a temporary file).
//
// The destination always has the wanted width and height before the call; a destination of
// the wrong pixel format for the chosen path is reallocated in the right one at its size.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/base/defs.h"
#include "imaging/model/routines/progress_sink.h"
#include "imaging/model/ie_bitmap.h"

namespace imaging {

// Scales any pixel format. rfBilinear and rfBicubic of ie8g, ie24RGB, ie16g and ieRGB48
// sources keep the source's format; ie8g sources otherwise go to ResampleGray8; everything
// else goes through 24 bits (a non-24-bit source is converted, and Dest becomes ie24RGB),
// except the projections, which make Dest 1-bit. Nothing happens for an empty or a 1 x 1
// source. rfNone (or a value outside the enumeration) raises EInvalidArgument: it has no
// kernel, its callers copy by nearest neighbour.
// Progress is reported on the calling thread only, also while the workers run.
void ResampleBitmap(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter, TProgressSink* progress);

// 8-bit single-channel bitmaps (grey images, alpha channels), on the calling thread, without
// progress. The source must have 8 bits per pixel (else EInvalidArgument).
void ResampleGray8(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter);

// 1-bit sources (else EInvalidArgument): into a 1-bit Dest for the projections, into a
// 24-bit grey Dest for every other filter.
void Resample1Bit(TIEBitmap* source, TIEBitmap* dest, TResampleFilter filter);

// The threads ResampleBitmap's kernel path runs a 24-bit source's rows on: 1 when its pixels
// are in a temporary file, else the runtime's worker threads, which follow the processors the
// process may run on.
int32_t ResampleWorkerCount(TIEBitmap* source24);

}  // namespace imaging

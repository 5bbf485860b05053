// The GIF codec: one frame of a GIF87a or GIF89a file read into a TIEBitmap, with its place,
// timing, disposal, transparency and the file's comments in the parameter block, and the number
// of frames counted; one bitmap written as a single-frame GIF with a global colour table. The
// LZW coding goes through the parameter block's GIFLZWDecompress / GIFLZWCompress, or the
// library-wide coders when those are nil.
//
// Bad data never raises: the reader sets the aborting flag of the progress record and leaves
// the bitmap and the mask as they were; the writer sets it on a short write or with no encoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vcl {
class TDecodeBudget;
class TStream;
}  // namespace vcl

namespace imaging {

class TIEBitmap;
class TIEMask;
class TIOParamsVals;
struct TCodecProgress;

// Reads frame Params.GIFImageIndex. `NumImages` receives the number of frames in the file.
// `Preview` fills the parameter block only. A transparent colour that occurs in the frame gives
// an `AlphaMask` (created when nil) unless `IgnoreAlpha`.
void ReadGIFStream(vcl::TStream* Stream, TIEBitmap* Bitmap, int32_t& NumImages, TIOParamsVals& Params,
                   TCodecProgress& Progress, bool Preview, TIEMask*& AlphaMask, bool IgnoreAlpha);

// The frames of one walk over a GIF: `First` to `Last` are decoded, every frame is counted.
// `OutputPixels` counts the pixels the walk delivers, which set the budget's work limit: every
// frame decoded adds its own, and the caller adds what it makes of them (a composition, say).
struct TGIFFrameRange {
  int32_t First = 0;
  int32_t Last = 0;
  uint64_t OutputPixels = 0;
};

// Receives frame `index` as it is decoded, the parameter block describing it; `mask` (empty when
// every pixel shows) marks its transparent pixels. The receiver may take the frame's content
// and the mask; the frame's memory is no longer on the budget then, and a receiver that keeps
// the frame takes it again.
using TGIFFrameReceiver = std::function<void(int32_t index, TIEBitmap& frame, std::unique_ptr<TIEMask>& mask)>;

// Reads the frames of `range` in one walk of the file, which also counts all of them
// (`NumImages`), handing each to `receive`; their memory and work are drawn on `budget`. A
// frame of the range that the file does not hold, bad data and a refusal of the budget set the
// aborting flag.
void ReadGIFFrameRange(vcl::TStream* Stream, TGIFFrameRange& range, int32_t& NumImages, TIOParamsVals& Params,
                       TCodecProgress& Progress, bool IgnoreAlpha, vcl::TDecodeBudget& budget,
                       const TGIFFrameReceiver& receive);

// Writes the bitmap (never changed) as a GIF of 2^BitsPerSample colours (1 to 8 bits); an alpha
// channel reserves the last palette entry for the pixels that are not opaque.
void WriteGIFStream(vcl::TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TCodecProgress& Progress);

}  // namespace imaging

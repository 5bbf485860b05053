// The frames of a GIF animation drawn one over the other as a viewer shows them: each frame at
// its place through its transparency, after the disposal the frame before it asked for
// (2: its rectangle back to the background, 3: back to what it covered).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/model/colour_helpers.h"
#include "vcl/graphics/colours.h"

namespace vcl {
class TDecodeBudget;
}

namespace imaging {

class TIEBitmap;

struct TGIFFramePlace {
  int32_t Left = 0;
  int32_t Top = 0;
  uint8_t Disposal = 0;  // of this frame, applied before the next one is drawn
};

class TGIFComposition {
 public:
  TGIFComposition();
  ~TGIFComposition();
  TGIFComposition(const TGIFComposition&) = delete;
  TGIFComposition& operator=(const TGIFComposition&) = delete;

  // The pixels of the picture once a frame of the size is drawn: the logical size (the larger
  // of the screen and the frame, each way), grown to every frame drawn before.
  uint64_t PixelsWith(int32_t frameWidth, int32_t frameHeight, int32_t screenWidth, int32_t screenHeight) const;

  // Draws `frame` (its alpha channel, when it has one, marks the transparent pixels), cut to the
  // picture. New area is the background colour and transparent. The picture, its alpha plane
  // and what a frame covers are taken from `budget`, and their filling and drawing counted as
  // its work; a picture larger than `codedBytes` (the coded data of the frames drawn so far,
  // this one included) can paint, beyond the budget's spare, is refused. A refusal raises
  // vcl::EDecodeBudget. False when a frame has no pixels or the memory cannot be had.
  bool AddFrame(TIEBitmap* frame, const TGIFFramePlace& place, int32_t screenWidth, int32_t screenHeight,
                const TRGB& background, uint64_t codedBytes, vcl::TDecodeBudget& budget);
  // The picture so far (24-bit, with its alpha channel); nil before the first frame.
  TIEBitmap* Picture() { return picture_.get(); }
  // Hands the picture to the caller.
  std::unique_ptr<TIEBitmap> TakePicture();

 private:
  void SizeWith(int32_t frameWidth, int32_t frameHeight, int32_t screenWidth, int32_t screenHeight, int32_t& width,
                int32_t& height) const;
  bool Grow(int32_t width, int32_t height, vcl::TColor background, uint64_t codedBytes, vcl::TDecodeBudget& budget);
  void DisposePrevious(vcl::TColor background, vcl::TDecodeBudget& budget);

  std::unique_ptr<TIEBitmap> picture_;
  uint64_t pictureBytes_ = 0;  // taken from the budget for the picture and its alpha plane
  // What the previous frame covered, kept for a disposal to the previous content.
  std::unique_ptr<TIEBitmap> covered_;
  uint64_t coveredBytes_ = 0;
  TGIFFramePlace previous_;
  int32_t previousWidth_ = 0;   // the part of the previous frame drawn
  int32_t previousHeight_ = 0;
};

}  // namespace imaging

#include "imaging/io/gif_composition.h"

#include <algorithm>

#include "imaging/codecs/codec_budget.h"
#include "imaging/model/bitmap_render.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/colour_routines.h"
#include "vcl/runtime/decode_budget.h"

namespace imaging {

namespace {

// A picture of 24-bit colour with its 8-bit alpha plane.
uint64_t CompositionBytes(int32_t width, int32_t height) {
  return CodecPictureBytes(width, height, 24) + CodecPictureBytes(width, height, 8);
}

// The most bytes of a composition the frames' coded data can paint: each coded byte the decoder
// takes before a frame's end code gives at most that many pixels, each held in the colour and
// the alpha plane. (Sub-blocks padded past the end code are not coded data: counted, 49 KB of
// them paid for a screen of 805 MB.)
uint64_t PaintableCompositionBytes(uint64_t codedBytes) {
  const uint64_t pixels = vcl::TDecodeBudget::MostFrom(codedBytes, vcl::kLZWMostBytesPerStoredByte);
  return vcl::TDecodeBudget::MostFrom(pixels, 4);
}

}  // namespace

TGIFComposition::TGIFComposition() = default;

TGIFComposition::~TGIFComposition() = default;

void TGIFComposition::SizeWith(int32_t frameWidth, int32_t frameHeight, int32_t screenWidth, int32_t screenHeight,
                               int32_t& width, int32_t& height) const {
  // A frame placed past the screen is cut, not a reason to grow the picture to its place.
  width = std::max({screenWidth, frameWidth, picture_ ? picture_->Width() : 0});
  height = std::max({screenHeight, frameHeight, picture_ ? picture_->Height() : 0});
}

uint64_t TGIFComposition::PixelsWith(int32_t frameWidth, int32_t frameHeight, int32_t screenWidth,
                                     int32_t screenHeight) const {
  int32_t width = 0, height = 0;
  SizeWith(frameWidth, frameHeight, screenWidth, screenHeight, width, height);
  return uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
}

bool TGIFComposition::Grow(int32_t width, int32_t height, vcl::TColor background, uint64_t codedBytes,
                           vcl::TDecodeBudget& budget) {
  const uint64_t bytes = CompositionBytes(width, height);
  // The screen is the background no byte of the file paints, but a screen (or a frame's side)
  // far larger than every frame's coded data could cover is a damaged descriptor: it is refused
  // before it is allocated and filled, which would cost seconds for a file of a few bytes. A
  // screen within the budget's spare is made as the file asks.
  budget.CheckFilled(bytes, PaintableCompositionBytes(codedBytes), "The GIF composition");
  budget.Take(bytes - std::min(bytes, pictureBytes_), "The GIF composition");
  pictureBytes_ = std::max(bytes, pictureBytes_);
  // Every pixel of both planes is filled once.
  budget.Spend(uint64_t(width) * uint64_t(height));
  if (picture_) {
    picture_->Resize(width, height, background, 0, 0, 0);
    return true;
  }
  picture_ = std::make_unique<TIEBitmap>();
  // The alpha plane is made here rather than on first use, which fills it opaque: it is filled
  // once, transparent. Both planes are filled whole next, so memory a bitmap let go of serves
  // them without being cleared first, which wrote the whole screen twice.
  auto alpha = std::make_unique<TIEBitmap>();
  if (!picture_->AllocateToOverwrite(width, height, ie24RGB) || !alpha->AllocateToOverwrite(width, height, ie8g)) {
    picture_.reset();
    return false;
  }
  picture_->Fill(background);
  alpha->Fill(0);
  picture_->AttachAlphaChannel(std::move(alpha));
  return true;
}

void TGIFComposition::DisposePrevious(vcl::TColor background, vcl::TDecodeBudget& budget) {
  const int32_t x = previous_.Left, y = previous_.Top, w = previousWidth_, h = previousHeight_;
  if (w > 0 && h > 0 && previous_.Disposal == 2) {
    picture_->FillRect(x, y, x + w - 1, y + h - 1, background);
    picture_->GetAlphaChannel()->FillRect(x, y, x + w - 1, y + h - 1, 0);
    budget.Spend(uint64_t(w) * uint64_t(h));
  } else if (w > 0 && h > 0 && previous_.Disposal == 3 && covered_) {
    covered_->CopyRectTo(picture_.get(), 0, 0, x, y, w, h);
    covered_->GetAlphaChannel()->CopyRectTo(picture_->GetAlphaChannel(), 0, 0, x, y, w, h);
    budget.Spend(uint64_t(w) * uint64_t(h));
  }
  covered_.reset();
  budget.Release(coveredBytes_);
  coveredBytes_ = 0;
}

bool TGIFComposition::AddFrame(TIEBitmap* frame, const TGIFFramePlace& place, int32_t screenWidth,
                               int32_t screenHeight, const TRGB& background, uint64_t codedBytes,
                               vcl::TDecodeBudget& budget) {
  const int32_t frameWidth = frame->Width(), frameHeight = frame->Height();
  if (frameWidth <= 0 || frameHeight <= 0) return false;
  int32_t width = 0, height = 0;
  SizeWith(frameWidth, frameHeight, screenWidth, screenHeight, width, height);
  const vcl::TColor backgroundColour = RGBTripleToColor(background);
  if (picture_) DisposePrevious(backgroundColour, budget);
  if ((!picture_ || width > picture_->Width() || height > picture_->Height()) &&
      !Grow(width, height, backgroundColour, codedBytes, budget))
    return false;

  // The part of the frame that falls on the picture.
  const int32_t shownWidth = int32_t(std::clamp<int64_t>(int64_t(width) - place.Left, 0, frameWidth));
  const int32_t shownHeight = int32_t(std::clamp<int64_t>(int64_t(height) - place.Top, 0, frameHeight));
  previous_ = place;
  previousWidth_ = shownWidth;
  previousHeight_ = shownHeight;
  budget.Spend(1 + uint64_t(shownWidth) * uint64_t(shownHeight));
  if (shownWidth == 0 || shownHeight == 0) return true;
  if (place.Disposal == 3) {
    coveredBytes_ = CompositionBytes(shownWidth, shownHeight);
    budget.Take(coveredBytes_, "The GIF composition's covered area");
    covered_ = std::make_unique<TIEBitmap>();
    if (!covered_->Allocate(shownWidth, shownHeight, ie24RGB)) return false;
    picture_->CopyRectTo(covered_.get(), place.Left, place.Top, 0, 0, shownWidth, shownHeight);
    picture_->GetAlphaChannel()->CopyRectTo(covered_->GetAlphaChannel(), place.Left, place.Top, 0, 0, shownWidth,
                                            shownHeight);
  }
  RenderToTIEBitmapFull(frame, picture_.get(), nullptr, nullptr, nullptr, nullptr, place.Left, place.Top, shownWidth,
                        shownHeight, 0, 0, shownWidth, shownHeight, true, false, 255, rfNone, true, ieopCopy);
  frame->MergeAlphaRect(picture_.get(), 0, 0, place.Left, place.Top, shownWidth, shownHeight);
  return true;
}

std::unique_ptr<TIEBitmap> TGIFComposition::TakePicture() {
  if (picture_) picture_->GetAlphaChannel()->UpdateFullFlag();
  covered_.reset();
  return std::move(picture_);
}

}  // namespace imaging

// The GIF members of TImageIO: the frame asked for, composed over the frames before it as the
// animation shows it, and the single-frame save.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/codecs/codec_budget.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/io/codec_call.h"
#include "imaging/io/gif_composition.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/decode_budget.h"

namespace imaging {

int32_t TImageIO::ReadGIFFrames(vcl::TStream* stream, TIEBitmap* bitmap, TCodecProgress& progress) {
  TIOParamsVals& p = *params_;
  const int32_t last = std::max(p.GIFImageIndex, 0);
  // The reader reports its own progress only when it reads the one frame asked for; the
  // frames of a composition are counted here instead.
  TCodecProgress frameProgress = progress;
  if (last > 0) frameProgress.OnProgressCode = nullptr;

  // Frames 0 to the one asked for are composed in one walk of the file, which also counts the
  // frames: reading each frame from the start again made frame N cost N + 1 walks. The walk,
  // its frames and the composition draw on one budget.
  vcl::TDecodeBudget budget(uint64_t(std::max<int64_t>(0, stream->Size() - stream->Position())));
  TGIFFrameRange range{0, last, 0};
  TIEPixelFormat frameFormat = ie24RGB;
  TGIFComposition composition;
  // Frames decoded and not yet drawn. The composition's picture (the screen, mostly background
  // no byte of the file paints) is made only once the frames waiting have at least the pixels it
  // gains, or the walk has ended well: a load that fails on a later frame, or misses the frame
  // asked for, has not filled a screen its decoded pixels never paid for. A file of one frame
  // is taken as it is, without a composition.
  struct TWaitingFrame {
    std::unique_ptr<TIEBitmap> bitmap;
    TGIFFramePlace place;
    uint64_t bytes = 0;  // taken from the budget while it waits
    // The coded bytes of the frames up to this one, which bound the picture they are drawn on:
    // bytes of frames read later paint nothing of it.
    uint64_t codedBytes = 0;
  };
  std::vector<TWaitingFrame> waiting;
  uint64_t waitingPixels = 0;
  int32_t waitingWidth = 0, waitingHeight = 0;  // the largest sides waiting
  auto pictureSize = [&] {
    TIEBitmap* picture = composition.Picture();
    return picture ? uint64_t(picture->Width()) * uint64_t(picture->Height()) : 0;
  };
  auto drawWaiting = [&] {
    for (TWaitingFrame& frame : waiting) {
      // The composition's pixels join the frames' in the work the walk may do.
      const uint64_t before = pictureSize();
      const uint64_t after = composition.PixelsWith(frame.bitmap->Width(), frame.bitmap->Height(), p.GIFScreenWidth,
                                                    p.GIFScreenHeight);
      range.OutputPixels += after - std::min(after, before);
      budget.SetOutputPixels(range.OutputPixels);
      if (!composition.AddFrame(frame.bitmap.get(), frame.place, p.GIFScreenWidth, p.GIFScreenHeight,
                                p.GIFBackground, frame.codedBytes, budget))
        return false;
      frame.bitmap.reset();
      budget.Release(frame.bytes);
    }
    waiting.clear();
    waitingPixels = 0;
    waitingWidth = waitingHeight = 0;
    return true;
  };
  const TGIFFrameReceiver receive = [&](int32_t index, TIEBitmap& frame, std::unique_ptr<TIEMask>& mask) {
    TWaitingFrame next;
    next.bitmap = std::make_unique<TIEBitmap>();
    frame.MoveContentTo(next.bitmap.get());
    TIEBitmap& bitmap = *next.bitmap;
    if (mask && mask->Width() > 0) bitmap.GetAlphaChannel()->CopyFromMask(mask.get());
    next.place = TGIFFramePlace{p.GIFLeft, p.GIFTop, p.GIFDisposal};
    next.bytes = CodecPictureBytes(bitmap.Width(), bitmap.Height(), bitmap.BitCount()) +
                 (bitmap.HasAlphaChannel() ? CodecPictureBytes(bitmap.Width(), bitmap.Height(), 8) : 0);
    next.codedBytes = budget.Counters().StoredBytes;
    budget.Take(next.bytes, "A GIF frame waiting to be drawn");
    FixMissingDPI();
    frameFormat = bitmap.PixelFormat();
    waitingPixels += uint64_t(bitmap.Width()) * uint64_t(bitmap.Height());
    waitingWidth = std::max(waitingWidth, bitmap.Width());
    waitingHeight = std::max(waitingHeight, bitmap.Height());
    waiting.push_back(std::move(next));
    // The frames after the one asked for are only counted: the share done is that of the
    // frames up to it.
    progress.Report(static_cast<int32_t>(index * (100.0 / (last + 1))));
    // A second frame makes the file an animation; the picture then waits for the pixels that pay
    // for it. Once it is made, every frame is drawn as it comes.
    if (waiting.size() < 2 && !composition.Picture()) return;
    const uint64_t now = pictureSize();
    const uint64_t gained =
        composition.PixelsWith(waitingWidth, waitingHeight, p.GIFScreenWidth, p.GIFScreenHeight) - now;
    if (waitingPixels >= gained && !drawWaiting()) progress.Abort();
  };
  int32_t count = 0;
  CallCodec(progress, [&] {
    ReadGIFFrameRange(stream, range, count, p, frameProgress, false, budget, receive);
    // The frames still waiting are drawn once the walk has ended well, when the file has more
    // than one.
    if (progress.IsAborting() || count <= 1) return;
    DecodeWithinBudget(progress, [&] {
      if (!drawWaiting()) progress.Abort();
    });
  });
  if (progress.IsAborting()) return count;

  std::unique_ptr<TIEBitmap> picture = count == 1 ? std::move(waiting.front().bitmap) : composition.TakePicture();
  if (count > 1) {
    // The block describes the composed picture, which covers the whole screen.
    p.GIFDisposal = 2;
    p.GIFLeft = 0;
    p.GIFTop = 0;
    p.Width = picture->Width();
    p.Height = picture->Height();
    if (picture->PixelFormat() != frameFormat) picture->ConvertTo(frameFormat);
  }
  picture->MoveContentTo(bitmap);
  return count;
}

int32_t TImageIO::LoadGIFFromStream(vcl::TStream* stream) {
  if (HandToWorker([this, stream] { LoadGIFFromStream(stream); })) return -1;
  int32_t frames = 0;
  RunLoad(stream, 2, nullptr, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    frames = ReadGIFFrames(source, bitmap, progress);
    if (!progress.IsAborting()) TakeBackgroundOf(2);
  });
  return frames;
}

int32_t TImageIO::LoadGIFFromFile(const std::u16string& name) {
  if (HandToWorker([this, name] { LoadGIFFromFile(name); })) return -1;
  int32_t frames = 0;
  RunLoadByName(name, 2, true, [&](vcl::TStream* source, TIEBitmap* bitmap, TCodecProgress& progress) {
    frames = ReadGIFFrames(source, bitmap, progress);
    if (!progress.IsAborting()) TakeBackgroundOf(2);
  });
  return frames;
}

void TImageIO::SaveGIFToStream(vcl::TStream* stream) {
  if (HandToWorker([this, stream] { SaveGIFToStream(stream); })) return;
  RunSave(stream, 2, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    CallCodec(progress, [&] { WriteGIFStream(target, bitmap, *params_, progress); });
  });
}

void TImageIO::SaveGIFToFile(const std::u16string& name) {
  if (HandToWorker([this, name] { SaveGIFToFile(name); })) return;
  RunSaveByName(name, 2, [&](vcl::TStream* target, TIEBitmap* bitmap, TCodecProgress& progress) {
    CallCodec(progress, [&] { WriteGIFStream(target, bitmap, *params_, progress); });
  });
}

}  // namespace imaging

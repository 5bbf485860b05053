#include "bitmap/engine/transfer_rows.h"

#include "bitmap/engine/blend.h"

namespace bitmap {

bool ResolveDrawMode(TDrawMode& mode, const TPixelCombineEvent& combiner, uint32_t master) {
  if (mode == dmCustom && !combiner.Assigned()) mode = dmOpaque;
  return !(mode == dmBlend && master == 0);
}

TTransferRowWriter::TTransferRowWriter(TDrawMode mode, const TPixelCombineEvent& combiner,
                                       uint32_t master, TBlendBy blendBy,
                                       std::initializer_list<TBitmap32*> drawn)
    : mode_(mode), combiner_(combiner), master_(master), blendBy_(blendBy) {
  if (mode_ != dmCustom) return;
  // A blend mode's combiner is recognised once and run a row at a time by its kernel.
  kernel_ = CombineRowKernel(combiner_);
  if (kernel_) return;
  for (TBitmap32* bitmap : drawn)
    if (bitmap) drawn_.push_back(TDrawnBitmap{bitmap->AliveFlag(), bitmap, bitmap->Width(), bitmap->Height()});
}

bool TTransferRowWriter::Intact() const {
  if (!combinerLives_) return false;
  for (const TDrawnBitmap& d : drawn_)
    if (!*d.alive || d.bitmap->Width() != d.width || d.bitmap->Height() != d.height) return false;
  return true;
}

bool TTransferRowWriter::DrawnLive(const TPixelCombineEvent::TParts* parts) const {
  if (parts && !parts->OwnerLives()) return false;
  for (const TDrawnBitmap& d : drawn_)
    if (!*d.alive) return false;
  return true;
}

void TTransferRowWriter::Write(const TColor32* row, TColor32* dst, int32_t count) const {
  switch (mode_) {
    case dmOpaque:
      MoveRun(row, dst, count);
      break;
    case dmBlend:
      if (blendBy_ == TBlendBy::Pixels)
        for (int32_t i = 0; i < count; ++i) BlendPixelMaster(row[i], dst[i], master_);
      else if (master_ >= 255)
        BlendRow(row, dst, count);
      else
        BlendRowMaster(row, dst, count, master_);
      break;
    case dmCustom:
      if (kernel_) {
        kernel_(row, dst, count, master_);
      } else {
        // The application's combiner, one copy a row fired through the events' helpers. It may
        // free or resize either bitmap, or free its own object, while the row runs: it combines
        // copies of the two rows; once a call freed its object or a bitmap it is not called
        // again and the drawing ends, and the result goes back only while every bitmap is as
        // it was.
        combinedFrom_.assign(row, row + count);
        combinedInto_.assign(dst, dst + count);
        const TPixelCombineEvent::TParts* parts = nullptr;
        const bool lived = vcl::FireEventBatch(combiner_, count,
            [&](const auto& combine) {
              parts = combine.template target<TPixelCombineEvent::TParts>();
              return [code = parts ? parts->code : nullptr, self = parts ? parts->self : nullptr, call = &combine,
                      from = combinedFrom_.data(), into = combinedInto_.data(), master = master_](std::ptrdiff_t i) {
                if (code)
                  code(self, from[i], into[i], master);
                else
                  (*call)(from[i], into[i], master);
              };
            },
            [&] { return DrawnLive(parts); });
        combinerLives_ = lived;
        if (lived && Intact()) MoveRun(combinedInto_.data(), dst, count);
      }
      break;
  }
}

}  // namespace bitmap

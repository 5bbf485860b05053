// How the transfer paths hand a finished row of pixels to the destination in each draw mode,
// and the draw-mode fallbacks they share with TransferRect.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/blend_rows.h"

namespace bitmap {

// dmCustom without a combiner draws opaque; returns false when nothing is to be drawn
// (dmBlend at master alpha 0).
bool ResolveDrawMode(TDrawMode& mode, const TPixelCombineEvent& combiner, uint32_t master);

// How dmBlend blends: whole rows (the row blend, or the row blend with the master alpha below
// 255) where source pixels are copied, pixel by pixel with the master alpha where they are
// resampled.
enum class TBlendBy { Rows, Pixels };

class TTransferRowWriter {
 public:
  // `drawn` are the bitmaps the drawing reads and writes (source and destination): an
  // application's combiner may free or resize them while a row runs.
  TTransferRowWriter(TDrawMode mode, const TPixelCombineEvent& combiner, uint32_t master,
                     TBlendBy blendBy, std::initializer_list<TBitmap32*> drawn = {});

  // False once an application's combiner freed or resized a bitmap the drawing holds, or freed
  // its own object: the drawing ends before its next row and touches none of them. Always true
  // where no code of the application runs (every mode but dmCustom, and a blend mode's combiner).
  bool Intact() const;

  // dmOpaque: the row is the result, so it can be computed straight into the destination.
  bool WritesDirectly() const { return mode_ == dmOpaque; }
  // No caller code runs per pixel, so rows may be written from several threads at once.
  bool ThreadSafe() const { return mode_ != dmCustom || kernel_ != nullptr; }

  // Puts `count` pixels over dst: stored (dmOpaque), blended (dmBlend), or combined by the
  // combiner left to right (dmCustom; a blend mode's combiner through its row kernel).
  void Write(const TColor32* row, TColor32* dst, int32_t count) const;

 private:
  struct TDrawnBitmap {
    std::shared_ptr<const bool> alive;
    const TBitmap32* bitmap;
    int32_t width, height;
  };

  // Checked after each call of an application's combiner (its copy's `parts`, when it has
  // them): its object and every bitmap the drawing holds still live.
  bool DrawnLive(const TPixelCombineEvent::TParts* parts) const;

  TDrawMode mode_;
  TPixelCombineEvent combiner_;
  mutable bool combinerLives_ = true;  // false once a call freed the combiner's object or a bitmap
  std::vector<TDrawnBitmap> drawn_;  // watched while an application's combiner runs
  // The rows an application's combiner works on (it runs on one thread only).
  mutable std::vector<TColor32> combinedFrom_, combinedInto_;
  TBlendRowKernel kernel_ = nullptr;
  uint32_t master_;
  TBlendBy blendBy_;
};

}  // namespace bitmap

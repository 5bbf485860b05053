// An application's combiner (dmCustom) that frees or resizes a bitmap it draws, or frees its
// own object: a combiner that freed something is not called again, and the drawing ends before
// its next row on every path (a block, the nearest, bilinear and kernel stretches, a block laid
// over another), touches nothing that went, and a destination still there is not told of a
// drawing it did not get.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/transfer.h"
#include "vcl/runtime/life_flag.h"

using namespace bitmap;

namespace {

enum class TCombinerEdit { None, FreeSource, FreeDestination, FreeItself, ResizeSource, ResizeDestination, ClearCombiner };

// What the drawing and the test share with the combiner, which may free itself.
struct TCombinerState {
  TCombinerEdit edit = TCombinerEdit::None;
  TBitmap32* source = nullptr;
  TBitmap32* destination = nullptr;
  int calls = 0;
};

// The application's object whose method combines: at its first call it makes the edit. It has
// a life flag, as the program's objects (its forms) do.
struct TEditingCombiner {
  explicit TEditingCombiner(TCombinerState& state) : state(state) {}
  std::shared_ptr<const bool> AliveFlag() { return life.Get(); }
  void Combine(TColor32 f, TColor32& b, TColor32) {
    if (state.calls++ == 0) {
      switch (state.edit) {
        case TCombinerEdit::None: break;
        case TCombinerEdit::FreeSource: delete state.source; state.source = nullptr; break;
        case TCombinerEdit::FreeDestination: delete state.destination; state.destination = nullptr; break;
        case TCombinerEdit::FreeItself: delete this; break;
        case TCombinerEdit::ResizeSource: state.source->SetSize(2, 2); break;
        case TCombinerEdit::ResizeDestination: state.destination->SetSize(3, 1); break;
        case TCombinerEdit::ClearCombiner: state.source->OnPixelCombine = TPixelCombineEvent(); break;
      }
    }
    b = f ^ 0x00FFFFFFu;  // the row's copy, not the combiner's
  }
  TCombinerState& state;
  vcl::TLifeFlag life;
};

}  // namespace

TEST(PixelCombineEdits, ACombinerThatFreesABitmapOrItselfOrResizesABitmapEndsTheDrawing) {
  enum class TPath { Block, Nearest, BilinearUp, Kernel, BlockOver };
  const struct {
    const char* name;
    TPath path;
    int dstW, dstH;  // the destination and the rectangle drawn into (from (0, 0))
  } paths[] = {
      {"a block", TPath::Block, 16, 12},         {"nearest", TPath::Nearest, 40, 30},
      {"bilinear up", TPath::BilinearUp, 40, 30}, {"kernel down", TPath::Kernel, 9, 7},
      {"a block over another", TPath::BlockOver, 16, 12},
  };
  const struct {
    const char* name;
    TCombinerEdit edit;
    bool ends;   // after the first row
    bool frees;  // the combiner is not called again after the call that made the edit
  } edits[] = {
      {"none", TCombinerEdit::None, false, false},
      {"frees the source", TCombinerEdit::FreeSource, true, true},
      {"frees the destination", TCombinerEdit::FreeDestination, true, true},
      {"frees its own object", TCombinerEdit::FreeItself, true, true},
      {"resizes the source", TCombinerEdit::ResizeSource, true, false},
      {"resizes the destination", TCombinerEdit::ResizeDestination, true, false},
      {"clears the combiner", TCombinerEdit::ClearCombiner, false, false},
  };
  for (const auto& path : paths) {
    for (const auto& edit : edits) {
      SCOPED_TRACE(std::string(path.name) + ", " + edit.name);
      TCombinerState combiner;
      combiner.edit = edit.edit;
      auto* object = new TEditingCombiner(combiner);
      combiner.source = new TBitmap32;
      combiner.source->SetSize(16, 12);
      combiner.source->FillColor(0xFF204060u);
      combiner.source->SetDrawMode(dmCustom);
      combiner.source->SetStretchFilter(path.path == TPath::Nearest ? sfNearest
                                        : path.path == TPath::Kernel ? sfMitchell
                                                                     : sfLinear);
      combiner.source->OnPixelCombine = TPixelCombineEvent::Of<&TEditingCombiner::Combine>(object);
      combiner.destination = new TBitmap32;
      combiner.destination->SetSize(path.dstW, path.dstH);
      combiner.destination->FillColor(0xFF000000u);
      int changes = 0;
      combiner.destination->OnChange = [&](vcl::TObject*) { ++changes; };
      std::unique_ptr<TBitmap32> under;
      if (path.path == TPath::BlockOver) {
        under = std::make_unique<TBitmap32>();
        under->SetSize(16, 12);
        under->FillColor(0xFF000000u);
        TransferBlockOver(combiner.destination, under.get(), combiner.source, dmCustom,
                          combiner.source->OnPixelCombine);
      } else {
        combiner.source->DrawToRect(combiner.destination, TRect{0, 0, path.dstW, path.dstH});
      }
      const int rowWidth = path.dstW;
      if (edit.frees) {
        EXPECT_EQ(combiner.calls, 1);  // the call that freed it
      } else if (edit.ends) {
        EXPECT_EQ(combiner.calls, rowWidth);  // the first row, on copies of the two rows
      } else {
        EXPECT_EQ(combiner.calls, rowWidth * path.dstH);
      }
      if (TBitmap32* dst = combiner.destination) {
        // Told once of the drawing (a resize tells of itself besides).
        if (path.path != TPath::BlockOver && edit.edit != TCombinerEdit::ResizeDestination) {
          EXPECT_EQ(changes, 1);
        }
        // The row the combiner edited in is not written back over a bitmap that changed.
        if (edit.ends && dst->Width() == path.dstW) {
          EXPECT_EQ(*dst->PixelPtr(0, 0), 0xFF000000u);
        }
        if (!edit.ends) {
          EXPECT_EQ(*dst->PixelPtr(1, path.dstH - 1), 0xFFDFBF9Fu);
        }
      } else {
        EXPECT_EQ(changes, 0);
      }
      delete combiner.source;
      delete combiner.destination;
      if (edit.edit != TCombinerEdit::FreeItself) delete object;
    }
  }
}

// A change of blend mode or opacity merges the rows the view shows first, the rest when the
// whole result is read. Every reader of the whole result (the save, the copy, the transfer into
// the base) gets the bytes the merge in one pass over every row gives, after any chain of such
// changes, with a mask laid on by the merge and without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/engine/blend_modes.h"
#include "bitmap/engine/transfer.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "vcl/classes/stringlist.h"

using namespace app_test;

namespace {

class MergedRows : public MainFormTest {
 protected:
  // The result as the merge in one pass over every row makes it from what the slots hold: the
  // base, the overlay drawn over it by the blend mode at the opacity, the mask's intensity as
  // the overlay's alpha.
  TPicture32 WholeMerge(int mode, uint32_t opacity, bool masked) {
    bitmap::TBitmap32* base = form->BaseImg->Bitmap();
    bitmap::TBitmap32 overlay;
    overlay.Assign(form->OverlayImg->Bitmap());
    overlay.SetMasterAlpha(opacity);
    auto merged = std::make_unique<bitmap::TBitmap32>();
    merged->SetSize(base->Width(), base->Height());
    bitmap::TransferBlockOver(merged.get(), base, &overlay, bitmap::dmCustom, bitmap::BlendModeCombineEvent(mode), {},
                              masked ? form->MaskImg->Bitmap() : nullptr);
    return merged;
  }

  // The first row where two pictures of one size differ in any byte; -1 where none does.
  static int32_t FirstDifferingRow(const bitmap::TBitmap32& a, const bitmap::TBitmap32& b, uint32_t bytesMask) {
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x)
        if (((*a.ReadPixel(x, y) ^ *b.ReadPixel(x, y)) & bytesMask) != 0) return y;
    return -1;
  }

  // The result's rows as they stand, without making them whole.
  TPicture32 ResultAsItStands() {
    auto copy = std::make_unique<bitmap::TBitmap32>();
    const bitmap::TBitmap32* result = form->FlattenImg->Bitmap();
    copy->SetSize(result->Width(), result->Height());
    std::memcpy(copy->Bits(), result->ReadBits(), sizeof(bitmap::TColor32) * size_t(copy->Width()) * copy->Height());
    return copy;
  }

  TPicture32 Saved(const std::string& name) {
    const std::string target = folder.File(name);
    {
      DialogAnswerer answerer(AnswerSave(target, "Yes"));
      Click(form->SaveBtn);
    }
    auto saved = std::make_unique<bitmap::TBitmap32>();
    saved->LoadFromFile(target);
    return saved;
  }

  TPicture32 Copied() {
    Click(form->CopyBtn);
    auto copied = std::make_unique<bitmap::TBitmap32>();
    EXPECT_TRUE(OpenClipboard(nullptr));
    if (HANDLE data = GetClipboardData(CF_DIB)) {
      const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
      const int32_t w = info->biWidth, h = std::abs(info->biHeight);
      EXPECT_EQ(info->biBitCount, 32);
      const auto* bits = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(info) + info->biSize +
                                                           (info->biCompression == BI_BITFIELDS ? 12 : 0));
      copied->SetSize(w, h);
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(copied->ScanLine(y), bits + size_t(w) * size_t(info->biHeight > 0 ? h - 1 - y : y), size_t(w) * 4);
      GlobalUnlock(data);
    }
    CloseClipboard();
    return copied;
  }
};

}  // namespace

TEST_F(MergedRows, EveryReaderGetsTheWholeMergeAfterAChainOfChanges) {
  // Tall enough that the view, fitting it, shows a quarter of its rows at most.
  const int32_t width = 48, height = 4 * form->ImageView1->Height();
  const auto base = MakePicture(width, height, [](int x, int y) { return uint32_t(x * 5) << 16 | uint32_t(y % 256) << 8 | uint32_t((x ^ y) % 256); });
  const auto overlay = MakePicture(width, height, [](int x, int y) { return uint32_t((x + 3 * y) % 256) << 16 | uint32_t(y * 7 % 256) << 8 | 90; });
  const auto mask = MakePicture(width, height, [](int x, int y) { const uint32_t g = (x * 4 + y) % 256; return g << 16 | g << 8 | g; });
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *base));
  LoadWithoutDialog(&app::TForm1::LoadOverlay, PictureFile("overlay.bmp", *overlay));
  ASSERT_TRUE(errors.empty()) << errors.front();

  // Each reader, reading the result while the rows the view does not show wait: what it got,
  // and which of its bytes carry the picture (a save and a copy carry no alpha).
  struct TReader {
    const char* name;
    std::function<TPicture32(int step)> read;
    uint32_t bytes;
  };
  const TReader readers[] = {
      {"save", [&](int step) { return Saved("merged-" + std::to_string(step) + ".bmp"); }, 0x00FFFFFFu},
      {"copy", [&](int) { return Copied(); }, 0x00FFFFFFu},
      {"transfer into the base",
       [&](int) {
         Click(form->TransferBtn);
         auto taken = std::make_unique<bitmap::TBitmap32>();
         taken->Assign(form->BaseImg->Bitmap());
         return taken;
       },
       0xFFFFFFFFu},
      {"the whole result", [&](int) { auto whole = std::make_unique<bitmap::TBitmap32>(); whole->Assign(form->WholeResult()); return whole; },
       0xFFFFFFFFu},
  };
  // Every blend mode the program offers, each after another, an opacity step after some.
  const int modes = bitmap::BlendModeNameList()->Count();
  const uint32_t opacities[] = {255, 200, 77, 16, 128};
  int step = 0;
  for (const bool masked : {false, true}) {
    if (masked) {
      LoadWithoutDialog(&app::TForm1::LoadMask, PictureFile("mask.bmp", *mask));
      ASSERT_TRUE(errors.empty()) << errors.front();
    }
    // From the mode after the one the form starts with, so that each differs from the last.
    for (int i = 1; i <= modes; ++i, ++step) {
      const int mode = i % modes;
      const TReader& reader = readers[step % std::size(readers)];
      const uint32_t opacity = opacities[step % std::size(opacities)];
      SCOPED_TRACE(std::string(masked ? "masked, " : "no mask, ") + "mode " + std::to_string(mode) + ", opacity " +
                   std::to_string(opacity) + ", read by " + reader.name);
      // The merged picture differs from the last one in every row: the rows the view does not
      // show still hold the last one until the result is read.
      SelectComboItem(form->BlendComboBox, mode);
      if (step % 2) MoveTrackBar(form->OpacityBar, int(opacity));
      const uint32_t shownOpacity = uint32_t(form->OpacityBar->Position());
      const TPicture32 expected = WholeMerge(mode, shownOpacity, masked);
      const TPicture32 before = ResultAsItStands();
      EXPECT_NE(FirstDifferingRow(*before, *expected, 0xFFFFFFFFu), -1) << "every row was merged at the change";
      const TPicture32 read = reader.read(step);
      ASSERT_EQ(read->Width(), width);
      ASSERT_EQ(read->Height(), height);
      EXPECT_EQ(FirstDifferingRow(*read, *expected, reader.bytes), -1);
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
  }
}

/*
 * Builds the test pictures and compares them. FillPattern writes a position-dependent 24-bit
 * pattern through ScanLine, keeping every source byte below 0x80 and every target byte at 0x80 or
 * above, so no source pixel equals a target pixel. MakePatterns and PreparePictures apply it to
 * plain bitmaps or to a TTransitionFrames. MatchingPixels and FirstDifference walk two bitmaps
 * three bytes a pixel, and DrawAtProgress resets the frames to step 0 before drawing one effect
 * frame.
 */
#include "tests/imaging/transitions/transition_pictures.h"

#include <cstring>
#include <utility>

#include "imaging/transitions/transition_effect_table.h"
#include "vcl/runtime/win.h"

namespace transition_test {

void FillPattern(vcl::TBitmap* bitmap, bool target) {
  // Flushing first makes sure pending drawing on the bitmap has landed before its bytes are
  // written directly.
  GdiFlush();
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      const uint8_t base = target ? 0x80 : 0x00;
      // For example, at x = 1, y = 2 the first byte is (7 + 6) & 0x7F = 13, or 0x8D in the target.
      row[3 * x] = base | ((x * 7 + y * 3) & 0x7F);
      row[3 * x + 1] = base | ((x * 5 + y * 11) & 0x7F);
      row[3 * x + 2] = base | ((x * 13 + y * 17 + (target ? 40 : 0)) & 0x7F);
    }
  }
}

void MakePatterns(vcl::TBitmap& source, vcl::TBitmap& target, int32_t w, int32_t h) {
  for (auto [bitmap, isTarget] : {std::pair{&source, false}, std::pair{&target, true}}) {
    bitmap->SetPixelFormat(vcl::pf24bit);
    bitmap->SetSize(w, h);
    FillPattern(bitmap, isTarget);
  }
}

void PreparePictures(imaging::TTransitionFrames& frames, int32_t w, int32_t h) {
  frames.Prepare(w, h);
  FillPattern(frames.Source(), false);
  FillPattern(frames.Target(), true);
}

// Rows and columns are read by `frame`'s size, so `picture` must be at least as large.
int32_t MatchingPixels(vcl::TBitmap* frame, vcl::TBitmap* picture) {
  GdiFlush();
  int32_t count = 0;
  for (int32_t y = 0; y < frame->Height(); ++y) {
    auto* a = static_cast<uint8_t*>(frame->ScanLine(y));
    auto* b = static_cast<uint8_t*>(picture->ScanLine(y));
    for (int32_t x = 0; x < frame->Width(); ++x)
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) ++count;
  }
  return count;
}

std::string FirstDifference(vcl::TBitmap* frame, vcl::TBitmap* picture) {
  // A size mismatch returns non-empty text, so a check against "" fails.
  if (frame->Width() != picture->Width() || frame->Height() != picture->Height()) return "sizes differ";
  GdiFlush();
  int32_t count = 0;
  std::string first;
  for (int32_t y = 0; y < frame->Height(); ++y) {
    auto* a = static_cast<uint8_t*>(frame->ScanLine(y));
    auto* b = static_cast<uint8_t*>(picture->ScanLine(y));
    for (int32_t x = 0; x < frame->Width(); ++x)
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) != 0) {
        // Every difference is counted, but only the first one's position is kept.
        if (count++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
  }
  return count ? std::to_string(count) + " pixels differ, first at " + first : "";
}

void DrawAtProgress(imaging::TTransitionFrames& frames, int32_t type, int32_t progress) {
  // `type` must have a table entry with a Proc, since the result of FindTransitionEffect is used
  // unchecked.
  frames.DrawFrame(type, 0);
  imaging::FindTransitionEffect(type)->Proc(frames.Frame()->Canvas(), frames.Source(), frames.Target(),
                                            vcl::Rect(0, 0, frames.Width(), frames.Height()), 1, progress);
}

}  // namespace transition_test

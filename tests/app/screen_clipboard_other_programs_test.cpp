// The clipboard as other programs on the display see it: "Copy To Clipboard" read by another
// program pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/engine/bitmap32.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/other_clipboard_program.h"
#include "vcl/controls/application.h"

using namespace app_test;
using bitmap::TBitmap32;

namespace {

// A bound against a hang only: a copy beside a program that does not answer stays or is reported
// once the platform has given up on that program, up to twice (it may wait once more after the
// copy is made again), each time some seconds on a quiet machine and several times that on a
// loaded one; the case goes on as soon as either is seen.
constexpr DWORD kSilentOwnerBoundMs = 90000;

// A picture file decoded by ImageMagick into 8-bit RGBA rows, top row first: w * h * 4 bytes,
// empty when it could not be read.
test_files::Bytes DecodedByAnotherProgram(const std::string& file, int32_t& w, int32_t& h) {
  std::string size;
  if (test_files::RunShell("identify -format '%w %h' '" + file + "'", &size) != 0 ||
      std::sscanf(size.c_str(), "%d %d", &w, &h) != 2)
    return {};
  const std::string raw = file + ".rgba";
  if (test_files::RunShell("convert '" + file + "' -depth 8 'RGBA:" + raw + "'") != 0) return {};
  return test_files::ReadFileBytes(raw);
}

// Where a picture differs from the decoded rows, alpha included: "" when every pixel matches.
std::string DifferenceFromDecoded(const TBitmap32& picture, const test_files::Bytes& rgba, int32_t w, int32_t h) {
  if (picture.Width() != w || picture.Height() != h)
    return "size " + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) + ", decoded " +
           std::to_string(w) + " x " + std::to_string(h);
  if (rgba.size() != size_t(w) * size_t(h) * 4) return "decoded " + std::to_string(rgba.size()) + " bytes";
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      const uint32_t decoded = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (*picture.PixelPtr(x, y) != decoded) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d): %08X, decoded %08X", x, y, *picture.PixelPtr(x, y), decoded);
        return text;
      }
    }
  return "";
}

class ScreenClipboardOtherPrograms : public ScreenMainFormTest {
 protected:
  void SetUp() override {
    ScreenMainFormTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!clipboard_peer::Available()) GTEST_SKIP() << "needs xclip (tools/install-deps)";
  }
  void NewImage(const char* width, const char* height) {
    Click(form->NewBaseBtn);
    SetWindowTextA(form->NewWidthSpin->Handle(), width);
    SetWindowTextA(form->NewHeightSpin->Handle(), height);
    Click(form->NewOKBtn);
  }
  // Another program pastes the copy as image/bmp: the result pixel for pixel, the right way up,
  // opaque as the program shows it.
  void ExpectOtherProgramPastesTheResult(const std::string& name) {
    const std::vector<std::string> targets = clipboard_peer::Targets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "image/bmp"), targets.end());
    const std::string file = folder.UnixFile(name + ".bmp");
    ASSERT_TRUE(clipboard_peer::ReadTarget("image/bmp", file));
    int32_t w = 0, h = 0;
    const test_files::Bytes rgba = DecodedByAnotherProgram(file, w, h);
    TBitmap32 opaque;
    opaque.Assign(form->FlattenImg->Bitmap());
    for (int32_t i = 0; i < opaque.Width() * opaque.Height(); ++i) opaque.Bits()[i] |= 0xFF000000u;
    EXPECT_EQ(DifferenceFromDecoded(opaque, rgba, w, h), "");
  }
};

}  // namespace

TEST_F(ScreenClipboardOtherPrograms, AnotherProgramPastesTheCopiedResult) {
  struct TCase {
    const char* name;
    int32_t w, h;
    bool overlay;  // a blended overlay over the base
    bool blank;    // a new blank image (no alpha of its own)
  };
  // Odd widths (rows padded in 24-bit files), one pixel, a blend, a blank new image.
  const TCase cases[] = {{"odd", 7, 5, false, false},
                         {"one-pixel", 1, 1, false, false},
                         {"blended", 41, 29, true, false},
                         {"blank", 5, 3, false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.blank) {
      NewImage(std::to_string(c.w).c_str(), std::to_string(c.h).c_str());
    } else {
      const auto base = MakePicture(c.w, c.h, [](int x, int y) { return (x * 37 % 256) << 16 | (y * 53 % 256) << 8 | 9; });
      ClickAndChooseFile(form->BaseBtn, PictureFile(std::string(c.name) + ".bmp", *base));
    }
    if (c.overlay) {
      const auto overlay = MakePicture(13, 7, [](int x, int y) { return 200u << 16 | (x * 19) << 8 | (y * 31); });
      ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
      OpenPalettes();
      SelectComboItem(form->BlendComboBox, 15);
    }
    ASSERT_EQ(form->FlattenImg->Bitmap()->Width(), c.w);
    Click(form->CopyBtn);
    EXPECT_TRUE(errors.empty());
    ExpectOtherProgramPastesTheResult(c.name);
  }
}

// A copy made while another program of the display has taken the clipboard and answers nothing:
// the platform, importing from that program, waits on it, and empties the clipboard when it
// gives up. Copied at each point of that import (before the platform asks the program, while it
// waits on it, after it gave up), the picture is read by other programs, or the user is told.
TEST_F(ScreenClipboardOtherPrograms, ACopyBesideASilentOwnerIsReadOrReported) {
  const auto base = MakePicture(23, 17, [](int x, int y) { return (x * 11) << 16 | (y * 13) << 8 | 77; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("silent-base.bmp", *base));
  ASSERT_TRUE(errors.empty());
  // Waits, handling messages, until `done` or the bound passes.
  const auto waitFor = [&](const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < kSilentOwnerBoundMs) {
      vcl::Application->ProcessMessages();
      Sleep(5);
    }
    return done();
  };
  enum TImportPoint { kBeforeAsked, kWhileWaiting, kAfterGivingUp };
  const struct {
    const char* name;
    TImportPoint point;
  } cases[] = {{"before-asked", kBeforeAsked}, {"while-waiting", kWhileWaiting}, {"after-giving-up", kAfterGivingUp}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    clipboard_peer::TSilentOwner silent;
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_TRUE(silent.Take());
    if (c.point == kWhileWaiting) {
      ASSERT_TRUE(silent.WaitUntilAsked());
    }
    if (c.point == kAfterGivingUp) {
      ASSERT_TRUE(silent.WaitUntilAsked());
      ASSERT_TRUE(waitFor([&] { return GetClipboardSequenceNumber() != before && !GetOpenClipboardWindow(); }));
    }
    Click(form->CopyBtn);
    // Settled once the copy is reported, or once the platform holds the display's clipboard
    // with it, the silent program no longer its owner: while the platform waits on that
    // program, the copy is lost when it gives up, and made again.
    EXPECT_TRUE(waitFor([&] {
      if (!errors.empty()) return true;
      return silent.LostTheClipboard() && !GetOpenClipboardWindow() && IsClipboardFormatAvailable(CF_DIB);
    })) << "no report, and the silent program " << (silent.LostTheClipboard() ? "lost" : "still owns")
        << " the display's clipboard, which is " << (GetOpenClipboardWindow() ? "open" : "closed") << " and holds "
        << (IsClipboardFormatAvailable(CF_DIB) ? "the copy" : "no picture");
    if (!errors.empty()) {
      EXPECT_EQ(errors, std::vector<std::string>{"The copied picture did not stay on the clipboard: another program "
                                                 "took the clipboard and does not answer. Copy it again once that "
                                                 "program has answered or ended."});
      continue;
    }
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    ExpectOtherProgramPastesTheResult(std::string("silent-") + c.name);
  }
}

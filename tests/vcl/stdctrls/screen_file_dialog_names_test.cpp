// The Open dialog's file list on the display shows names of other scripts with their glyphs: each
// entry holds its name drawn in the list's font (a Hebrew name, which that font lacks, in the face
// its script falls back to), and not the name with the letters of other scripts drawn as the
// empty box of a missing glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/dialog_answerer.h"
#include "tests/support/drawn_on_white.h"
#include "tests/support/screen_capture.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/stdctrls/dialogs.h"

using namespace vcl;

namespace {

// Dark or light, as a threshold sees text on the list's light background.
using TInkMask = std::vector<std::vector<bool>>;

bool IsInk(uint32_t rgb) { return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) < 3 * 128; }

bool HasRightToLeftLetters(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x0590 && c <= 0x08FF; });
}

// The face the prefix's script fallback gives Hebrew and Arabic (tools/make-wineprefix), which
// the name field draws them in; the list's font has no Hebrew.
constexpr char16_t kRightToLeftFallbackFace[] = u"DejaVu Sans";

// Whether the font has a glyph of its own for every character.
bool FontHasEveryGlyph(HFONT font, const std::u16string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(text.size());
  GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), glyphs.data(),
                   GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::find(glyphs.begin(), glyphs.end(), WORD(0xFFFF)) == glyphs.end();
}

// The text drawn in the font, black on white, cut to its ink. A text with right-to-left letters
// the font lacks is drawn in the size and style of the font in the face of its scripts'
// fallback: drawn in the list's font itself, the platform would show the boxes the list is not
// to show.
TInkMask InkOfName(HFONT font, const std::u16string& text) {
  HFONT fallback = nullptr;
  if (HasRightToLeftLetters(text) && !FontHasEveryGlyph(font, text)) {
    LOGFONTW log{};
    GetObjectW(font, sizeof log, &log);
    std::copy(std::begin(kRightToLeftFallbackFace), std::end(kRightToLeftFallbackFace),
              reinterpret_cast<char16_t*>(log.lfFaceName));
    fallback = CreateFontIndirectW(&log);
    font = fallback;
  }
  constexpr int kWidth = 400, kHeight = 40;
  const std::vector<uint32_t> pixels = test_drawing::DrawnOnWhite(kWidth, kHeight, [&](HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT r{0, 0, kWidth, kHeight};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &r, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, oldFont);
  });
  if (fallback) DeleteObject(fallback);
  TInkMask mask;
  if (pixels.empty()) return mask;
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (IsInk(pixels[size_t(y * kWidth + x)])) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  for (int y = top; y <= bottom; ++y) {
    mask.emplace_back();
    for (int x = left; x <= right; ++x) mask.back().push_back(IsInk(pixels[size_t(y * kWidth + x)]));
  }
  return mask;
}

// The share of the mask's pixels that differ from the capture where the mask fits best.
double BestMismatch(const screen_test::Capture& capture, const TInkMask& mask) {
  if (mask.empty() || capture.Empty()) return 1;
  const int h = int(mask.size()), w = int(mask[0].size());
  double best = 1;
  for (int dy = 0; dy + h <= capture.height; ++dy)
    for (int dx = 0; dx + w <= capture.width; ++dx) {
      int differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          differing += IsInk(capture.pixels[size_t((dy + y) * capture.width + dx + x)]) != mask[size_t(y)][size_t(x)];
      best = std::min(best, double(differing) / (w * h));
    }
  return best;
}

struct TShownName {
  std::u16string name, boxed;  // the name, and the name with its other scripts' letters as boxes
  double mismatch = 1, boxedMismatch = 1;
  bool found = false;
};

}  // namespace

TEST(ScreenFileDialogNames, TheListShowsNamesOfOtherScriptsWithTheirGlyphs) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  TestTempFolder folder;
  std::vector<TShownName> names = {
      {u"\u6771\u4EAC.bmp", u"\uFFFF\uFFFF.bmp"},
      {u"\u03A9\u03BC\u03AD\u03B3\u03B1.bmp", u"\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF.bmp"},
      {u"e\u0301te\u0301.bmp", u"e\uFFFFte\uFFFF.bmp"},
      {u"\u05E9\u05DC\u05D5\u05DD.png", u"\uFFFF\uFFFF\uFFFF\uFFFF.png"},
      {u"\u05D0\u05D1\u05D2\u05D3 2024.png", u"\uFFFF\uFFFF\uFFFF\uFFFF 2024.png"},
      {u"\u0645\u0631\u062D\u0628\u0627.png", u"\uFFFF\uFFFF\uFFFF\uFFFF\uFFFF.png"},
  };
  // The names in a folder of their own; the dialog opened there, or beside it and then changed to
  // it as a user does (the dialog shows each folder in a list of its own).
  const std::string kNamesFolder = "names";
  std::filesystem::create_directory(folder.UnixFile(kNamesFolder));
  for (const TShownName& n : names) std::ofstream(folder.UnixFile(kNamesFolder + "/" + Utf16ToUtf8(n.name))) << "x";
  for (const bool changeFolder : {false, true}) {
    SCOPED_TRACE(changeFolder ? "the dialog changed to the folder" : "the dialog opened in the folder");
    for (TShownName& n : names) n.found = false, n.mismatch = n.boxedMismatch = 1;
    TOpenDialog dialog(nullptr);
    dialog.SetWideInitialDir(AnsiToUtf16(changeFolder ? folder.Path() : folder.File(kNamesFolder)));
    DialogAnswerer answerer([&](HWND dlg) {
      if (changeFolder) {
        const std::u16string into = AnsiToUtf16(kNamesFolder);
        SendMessageW(FileNameEdit(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(into.c_str()));
        PressDialogButton(dlg, IDOK);
      }
      HWND list = nullptr;
      for (int round = 0; round < 100 && !list; ++round, Sleep(20)) {
        HWND candidate = FindDescendant(dlg, "SysListView32");
        if (candidate && SendMessageW(candidate, LVM_GETITEMCOUNT, 0, 0) >= LRESULT(names.size())) list = candidate;
      }
      if (list) {
        Sleep(700);  // the list painted on the display
        auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
        const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int item = 0; item < count; ++item) {
          const std::u16string shown = ListViewItemText(list, item);
          for (TShownName& n : names) {
            if (shown != n.name && shown != n.name.substr(0, n.name.rfind(u'.'))) continue;
            const std::u16string boxed = shown == n.name ? n.boxed : n.boxed.substr(0, n.boxed.rfind(u'.'));
            RECT label{};
            label.left = LVIR_LABEL;
            SendMessageW(list, LVM_GETITEMRECT, WPARAM(item), LPARAM(&label));
            MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&label), 2);
            InflateRect(&label, 3, 3);
            const screen_test::Capture capture = screen_test::CaptureDisplay(label);
            n.found = true;
            n.mismatch = BestMismatch(capture, InkOfName(font, shown));
            n.boxedMismatch = BestMismatch(capture, InkOfName(font, boxed));
            screen_test::SaveCapture(capture, "file-list-" + Utf16ToUtf8(n.name));
          }
        }
      }
      PressDialogButton(dlg, IDCANCEL);
      return true;
    });
    EXPECT_FALSE(dialog.Execute());
    for (const TShownName& n : names) {
      SCOPED_TRACE(Utf16ToUtf8(n.name));
      ASSERT_TRUE(n.found) << "not in the list";
      EXPECT_LT(n.mismatch, 0.05) << "the entry does not show the name drawn in the list's font";
      EXPECT_GT(n.boxedMismatch, n.mismatch + 0.05) << "the entry looks like the name with boxes";
    }
  }
}

// The name field shows what the list shows: Chinese, Japanese and Korean letters typed into it
// are drawn with their glyphs, not each as the one empty box of a missing glyph (then a name and
// the same letters in another order look alike).
TEST(ScreenFileDialogNames, TheNameFieldShowsLettersOfOtherScriptsWithTheirGlyphs) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  TestTempFolder folder;
  // Each name beside the same letters in another order.
  const std::pair<std::u16string, std::u16string> names[] = {
      {u"\u753B\u50CF.png", u"\u50CF\u753B.png"},
      {u"\u6771\u4EAC \u3072\u3089\u304C\u306A \uD55C\uAE00.png",
       u"\u4EAC\u6771 \u306A\u3072\u3089\u304C \uAE00\uD55C.png"},
  };
  std::vector<screen_test::Capture> shown;
  TOpenDialog dialog(nullptr);
  dialog.SetWideInitialDir(AnsiToUtf16(folder.Path()));
  DialogAnswerer answerer([&](HWND dlg) {
    HWND field = FileNameEdit(dlg);
    if (field) {
      // The focus elsewhere: no caret blinks in the field while it is read.
      SetFocus(GetDlgItem(dlg, IDCANCEL));
      for (const auto& [name, reordered] : names)
        for (const std::u16string& text : {name, reordered}) {
          SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
          UpdateWindow(field);
          Sleep(300);  // drawn on the display
          RECT area{};
          GetWindowRect(field, &area);
          shown.push_back(screen_test::CaptureDisplay(area));
          screen_test::SaveCapture(shown.back(), "file-name-field-" + std::to_string(shown.size()));
        }
    }
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(dialog.Execute());
  ASSERT_EQ(shown.size(), 2 * std::size(names)) << "no name field found";
  for (size_t i = 0; i < std::size(names); ++i)
    EXPECT_GT(screen_test::DifferingPixels(shown[2 * i], shown[2 * i + 1]), 20)
        << Utf16ToUtf8(names[i].first) << " looks like its letters in another order: boxes";
}

// The texts of a skinned system dialog on the X display: the title the skin draws in the caption
// font, the message static and the button show the characters their windows hold, in any
// script. Each is compared with its own text drawn wide in the same font, and with the text's
// bytes in the code page drawn in that font (what a narrow drawing shows: other letters or
// "?"). The ink of a text on the screen is what changes when the window's text is emptied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "skin/forms/adapters/dialogs_hook.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/runtime/win.h"

using namespace skin;
using namespace provider_test;

namespace {

// A pixel mask of text ink, row by row.
struct TInkMask {
  int width = 0, height = 0;
  std::vector<uint8_t> ink;

  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * width + x]; }
  int Count() const { return int(std::count(ink.begin(), ink.end(), uint8_t(1))); }
  // The smallest rectangle holding every ink pixel (empty when there is none).
  RECT Bounds() const {
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y)) r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                               std::max<LONG>(r.bottom, y + 1)};
    return r;
  }
};

bool ChannelsDiffer(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 40) return true;
  return false;
}

// Where two captures of one rectangle differ: the text that was there and went.
TInkMask InkBetween(const screen_test::Capture& shown, const screen_test::Capture& emptied) {
  TInkMask mask;
  if (shown.Empty() || shown.pixels.size() != emptied.pixels.size()) return mask;
  mask.width = shown.width;
  mask.height = shown.height;
  mask.ink.resize(shown.pixels.size());
  for (size_t i = 0; i < shown.pixels.size(); ++i) mask.ink[i] = ChannelsDiffer(shown.pixels[i], emptied.pixels[i]);
  return mask;
}

// The text drawn black on white in the font, on one line, as wide text or as the bytes the
// code page gives for it.
TInkMask InkOfText(HFONT font, const std::u16string& text, bool wide) {
  constexpr int kWidth = 800, kHeight = 80;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT at{4, 4, kWidth - 4, kHeight - 4};
  if (wide) {
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &at, DT_SINGLELINE | DT_NOPREFIX);
  } else {
    const LPCWSTR source = reinterpret_cast<LPCWSTR>(text.c_str());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, source, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(size_t(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, source, int(text.size()), narrow.data(), bytes, nullptr, nullptr);
    DrawTextA(dc, narrow.c_str(), int(narrow.size()), &at, DT_SINGLELINE | DT_NOPREFIX);
  }
  GdiFlush();
  TInkMask mask{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight)};
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; i < mask.ink.size(); ++i) mask.ink[i] = ChannelsDiffer(pixels[i] & 0xFFFFFF, 0xFFFFFF);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return mask;
}

// How unlike two ink masks are, 0 (the same glyphs) to 1: the pixels that differ once their
// ink is laid corner on corner (best of a pixel's shift either way), over the larger ink.
double InkUnlikeness(const TInkMask& a, const TInkMask& b) {
  const int countA = a.Count(), countB = b.Count();
  if (countA == 0 || countB == 0) return 1.0;
  const RECT ra = a.Bounds(), rb = b.Bounds();
  const int width = std::max(ra.right - ra.left, rb.right - rb.left) + 2;
  const int height = std::max(ra.bottom - ra.top, rb.bottom - rb.top) + 2;
  int best = countA + countB;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      int differ = 0;
      for (int y = -1; y < height; ++y)
        for (int x = -1; x < width; ++x)
          differ += a.At(ra.left + x, ra.top + y) != b.At(rb.left + x + dx, rb.top + y + dy);
      best = std::min(best, differ);
    }
  return double(best) / double(std::max(countA, countB));
}

// A text's element of the dialog: where it shows on the screen, its window, its font.
struct TShownText {
  const char* name = "";
  HWND wnd = nullptr;
  RECT area{};
  HFONT font = nullptr;
  std::u16string text;
  screen_test::Capture shown, emptied;
};

struct TWideTextWatch {
  std::u16string messageText, buttonText;
  int ticks = 0, seenAt = -1;
  bool busy = false;
  std::vector<TShownText> elements;
  HFONT captionFont = nullptr;
};
TWideTextWatch* wideTextWatch = nullptr;

struct TMessageStaticSearch {
  std::u16string text;
  HWND found = nullptr;
};

std::u16string WideWindowText(HWND wnd) {
  WCHAR buffer[512] = {};
  GetWindowTextW(wnd, buffer, 512);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

BOOL CALLBACK FindMessageStatic(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<TMessageStaticSearch*>(param);
  if (lstrcmpiA(ClassNameOf(child).c_str(), "Static") == 0 && WideWindowText(child) == search->text) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

HFONT WindowFont(HWND wnd) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Takes the dialog's texts in steps, a tick apart: the button is given its text, each text is
// read from the display, then emptied and read again, and the dialog is closed.
void WatchDialogTexts(HWND dialog, int at) {
  TWideTextWatch& w = *wideTextWatch;
  if (at == 3) {
    // The button that does not hold the focus: its caption alone changes with its text.
    HWND button = GetDlgItem(dialog, IDCANCEL);
    SetWindowTextW(button, reinterpret_cast<LPCWSTR>(w.buttonText.c_str()));
    TShownText title;
    title.name = "title";
    title.wnd = dialog;
    title.text = WideWindowText(dialog);
    GetWindowRect(dialog, &title.area);
    POINT client{0, 0};
    ClientToScreen(dialog, &client);
    title.area.bottom = client.y;
    title.font = w.captionFont;
    TShownText message;
    message.name = "message";
    TMessageStaticSearch search{w.messageText};
    EnumChildWindows(dialog, FindMessageStatic, reinterpret_cast<LPARAM>(&search));
    message.wnd = search.found;
    message.text = w.messageText;
    if (message.wnd) GetWindowRect(message.wnd, &message.area);
    message.font = WindowFont(message.wnd);
    w.elements.push_back(title);
    w.elements.push_back(message);
    TShownText caption;
    caption.name = "button";
    caption.wnd = button;
    caption.text = w.buttonText;
    GetWindowRect(button, &caption.area);
    caption.font = WindowFont(button);
    w.elements.push_back(caption);
  } else if (at == 8) {
    for (TShownText& e : w.elements) {
      if (!e.wnd) continue;
      screen_test::WaitUntilDisplayStill(dialog);
      e.shown = screen_test::CaptureDisplay(e.area);
      screen_test::SaveCapture(e.shown, std::string("wide-text-") + e.name + "-shown");
    }
    for (TShownText& e : w.elements)
      if (e.wnd) SetWindowTextW(e.wnd, L"");
  } else if (at == 13) {
    screen_test::WaitUntilDisplayStill(dialog);
    for (TShownText& e : w.elements)
      if (e.wnd) e.emptied = screen_test::CaptureDisplay(e.area);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
}

void CALLBACK WideTextTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!wideTextWatch || wideTextWatch->busy) return;
  TWideTextWatch& w = *wideTextWatch;
  ++w.ticks;
  const std::vector<HWND> dialogs = ThreadDialogs(GetCurrentThreadId());
  if (dialogs.empty()) return;
  if (w.seenAt < 0) w.seenAt = w.ticks;
  w.busy = true;
  WatchDialogTexts(dialogs.back(), w.ticks - w.seenAt);
  w.busy = false;
}

class ScreenDialogWideText : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
    InstallDialogsHook();
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    RemoveDialogsHook();
    ProviderTest::TearDown();
  }
};

}  // namespace

namespace {

// Texts outside every single code page (Greek with its accents beside Cyrillic), and texts a
// Western code page holds, which must draw as before.
struct TWideTextCase {
  const char* name;
  std::u16string title, message, button;
  bool outsideCodePage;
};

const TWideTextCase kWideTextCases[] = {
    {"greek-and-cyrillic", u"Ωμέγα Москва", u"Неверное имя: Άνοιγμα έξω", u"ОК Ωέ", true},
    {"western", u"Grüße", u"Größe: äöü ÄÖÜ ß é", u"Größe", false},
};

// Whether the code page holds every character of the text: converted there and back it comes
// back whole.
bool CodePageHolds(const std::u16string& text) {
  const LPCWSTR source = reinterpret_cast<LPCWSTR>(text.c_str());
  BOOL lost = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, int(text.size()), nullptr, 0, nullptr,
                                        &lost);
  return bytes > 0 && !lost;
}

}  // namespace

// A message box of the platform, skinned: its title, its message and its button show the wide
// texts their windows hold, glyph for glyph as the same text drawn wide in the same font; a
// text outside the code page is not drawn as its code-page bytes ("?" or other letters).
TEST_F(ScreenDialogWideText, SkinnedMessageBoxShowsItsWideTexts) {
  vcl::TForm* main = NewSkinnedForm(640, 480);
  main->SetCaption("Mergeon");
  ShowForm(main);
  screen_test::MovePointerAway();
  SetForegroundWindow(main->Handle());
  screen_test::WaitUntilShownInFront(main->Handle());
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
  for (const TWideTextCase& c : kWideTextCases) {
    SCOPED_TRACE(c.name);
    if (c.outsideCodePage) {
      ASSERT_FALSE(CodePageHolds(c.title) || CodePageHolds(c.message) || CodePageHolds(c.button))
          << "the code page holds the texts: choose others";
    }
    TWideTextWatch watch;
    watch.messageText = c.message;
    watch.buttonText = c.button;
    watch.captionFont = captionFont;
    wideTextWatch = &watch;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, WideTextTick);
    MessageBoxW(main->Handle(), reinterpret_cast<LPCWSTR>(c.message.c_str()), reinterpret_cast<LPCWSTR>(c.title.c_str()),
                MB_OKCANCEL);
    KillTimer(nullptr, timer);
    wideTextWatch = nullptr;
    ASSERT_EQ(watch.elements.size(), 3u);
    for (const TShownText& e : watch.elements) {
      SCOPED_TRACE(e.name);
      ASSERT_NE(e.wnd, nullptr) << "not found";
      const TInkMask shown = InkBetween(e.shown, e.emptied);
      ASSERT_GT(shown.Count(), 0) << "no text on the screen";
      const TInkMask wide = InkOfText(e.font, e.text, true), bytes = InkOfText(e.font, e.text, false);
      const double unlikeWide = InkUnlikeness(shown, wide), unlikeBytes = InkUnlikeness(shown, bytes);
      EXPECT_LT(unlikeWide, 0.1) << "unlike the wide text drawn in its font (" << unlikeBytes
                                 << " unlike its code-page bytes)";
      if (c.outsideCodePage) {
        ASSERT_GT(InkUnlikeness(wide, bytes), 0.3) << "the font draws the bytes as the text: choose others";
        EXPECT_GT(unlikeBytes, 0.3) << "drawn as its code-page bytes";
      }
    }
    screen_test::WaitUntilQueueHandled();
    FreeReleasedProviders();
  }
  DeleteObject(captionFont);
}

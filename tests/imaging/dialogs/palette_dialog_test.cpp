// The palette dialog: its form and button, the cell under the mouse, and the modal run
// answered by Escape, the cancel button or a click on a colour; on the display, at whatever dpi
// it runs, every cell and the whole cancel button show, and the pointer over a cell selects it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dialogs/palette_dialog.h"
#include "tests/support/display_input.h"
#include "tests/support/program_pump.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_fit.h"
#include "tests/support/window_reach.h"
#include "vcl/controls/screen.h"
#include "vcl/controls/timer.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

std::vector<TRGB> Colours(int32_t count) {
  std::vector<TRGB> palette;
  for (int32_t i = 0; i < count; ++i) palette.push_back(TRGB{uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)});
  return palette;
}

// Runs `steps` one per timer tick once the dialog's modal loop runs, and returns Execute's
// result. Should a step fail to close the dialog, it is ended with mrAbort after the steps
// so that the test fails instead of waiting for ever.
bool ExecuteWith(TImagePaletteDialog& dialog, std::vector<std::function<void()>> steps) {
  vcl::TTimer timer(nullptr);
  timer.SetInterval(10);
  size_t next = 0;
  int idleTicks = 0;
  timer.OnTimer = [&](vcl::TObject*) {
    if (!dialog.FormState().Contains(vcl::fsModal)) return;
    if (next < steps.size()) {
      steps[next++]();
    } else if (++idleTicks > 100) {
      dialog.SetModalResult(vcl::mrAbort);
    }
  };
  bool result = dialog.Execute();
  timer.SetEnabled(false);
  EXPECT_NE(dialog.ModalResult(), vcl::mrAbort) << "the dialog did not close";
  return result;
}

void Post(HWND window, UINT message, WPARAM w, int x, int y) {
  PostMessageA(window, message, w, MAKELPARAM(x, y));
}

}  // namespace

TEST(PaletteDialog, IsAFormWithACancelButton) {
  TImagePaletteDialog dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), "Palette");
  EXPECT_EQ(dialog.Width(), 520);
  EXPECT_EQ(dialog.Height(), 199);
  EXPECT_EQ(dialog.BorderStyle(), vcl::bsDialog);
  EXPECT_EQ(dialog.Position(), vcl::poScreenCenter);
  EXPECT_EQ(dialog.BorderIcons(), vcl::TBorderIcons{vcl::biSystemMenu});
  vcl::TButton* cancel = dialog.CancelButton();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->Parent(), &dialog);
  EXPECT_EQ(cancel->Caption(), "&Cancel");
  EXPECT_TRUE(cancel->Cancel());
  EXPECT_EQ(cancel->ModalResult(), vcl::mrCancel);
  EXPECT_EQ(cancel->Left(), 4);
  EXPECT_EQ(cancel->Top(), 136);
  EXPECT_EQ(dialog.SelectedIndex(), -1);
}

TEST(PaletteDialog, TheMouseSelectsTheCellUnderIt) {
  struct Case {
    int32_t colours;
    int x, y;
    int32_t selected;
  } cases[] = {
      {256, 17, 1, 1},  {256, 1, 17, 32},  {256, 0, 0, 0},     {256, 511, 120, 255},
      {16, 17, 1, 1},   {16, 65, 1, 4},    {16, 81, 17, -1},  // entry 36 does not exist
      {256, 514, 1, -1},                                       // right of the last column
  };
  for (const Case& c : cases) {
    auto palette = Colours(c.colours);
    TImagePaletteDialog dialog(nullptr);
    dialog.SetPalette(palette.data(), c.colours);
    dialog.MouseMoveSelect(&dialog, vcl::TShiftState{}, c.x, c.y);
    EXPECT_EQ(dialog.SelectedIndex(), c.selected) << c.colours << " at " << c.x << "," << c.y;
  }
  // With 16 colours the position of entry 20 keeps the earlier selection.
  auto palette = Colours(16);
  TImagePaletteDialog dialog(nullptr);
  dialog.SetPalette(palette.data(), 16);
  dialog.MouseMoveSelect(&dialog, vcl::TShiftState{}, 81, 1);
  dialog.MouseMoveSelect(&dialog, vcl::TShiftState{}, 17 + 16 * 20, 1);
  EXPECT_EQ(dialog.SelectedIndex(), 5);
  dialog.MouseMoveSelect(&dialog, vcl::TShiftState{}, 1 + 16 * 4, 17);
  EXPECT_EQ(dialog.SelectedIndex(), 5);
}

TEST(PaletteDialog, EscapeOrCancelCloseWithoutAColour) {
  auto palette = Colours(8);
  {
    TImagePaletteDialog dialog(nullptr);
    dialog.SetPalette(palette.data(), 8);
    bool picked = ExecuteWith(dialog, {[&] {
      HWND focus = GetFocus();
      Post(focus ? focus : dialog.Handle(), WM_KEYDOWN, VK_ESCAPE, 0, 0);
    }});
    EXPECT_FALSE(picked);
    EXPECT_EQ(dialog.ModalResult(), vcl::mrCancel);
  }
  {
    TImagePaletteDialog dialog(nullptr);
    dialog.SetPalette(palette.data(), 8);
    bool picked = ExecuteWith(dialog, {[&] { PostMessageA(dialog.CancelButton()->Handle(), BM_CLICK, 0, 0); }});
    EXPECT_FALSE(picked);
  }
}

TEST(PaletteDialog, ClickingAfterHoveringPicksThatColour) {
  auto palette = Colours(40);
  palette[5] = TRGB{0x10, 0x20, 0x30};
  TImagePaletteDialog dialog(nullptr);
  dialog.SetPalette(palette.data(), 40);
  // A click before any hovering does nothing; then hovering entry 5 and clicking picks it.
  bool picked = ExecuteWith(dialog, {
                                        [&] {
                                          Post(dialog.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 300, 150);
                                          Post(dialog.Handle(), WM_LBUTTONUP, 0, 300, 150);
                                        },
                                        [&] { Post(dialog.Handle(), WM_MOUSEMOVE, 0, 5 * 16 + 8, 8); },
                                        [&] {
                                          Post(dialog.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 5 * 16 + 8, 8);
                                          Post(dialog.Handle(), WM_LBUTTONUP, 0, 5 * 16 + 8, 8);
                                        },
                                    });
  EXPECT_TRUE(picked);
  EXPECT_EQ(dialog.SelectedIndex(), 5);
  EXPECT_EQ(dialog.ChosenColor(), vcl::TColor(0x102030));  // red (0x30) in the low byte
}

TEST(PaletteDialog, PaintingOutlinesTheSelectedCell) {
  auto palette = Colours(3);
  palette[1] = TRGB{0, 0, 255};
  TImagePaletteDialog dialog(nullptr);
  dialog.SetPalette(palette.data(), 3);
  dialog.Show();
  dialog.MouseMoveSelect(&dialog, vcl::TShiftState{}, 20, 5);
  ASSERT_EQ(dialog.SelectedIndex(), 1);
  HDC dc = dialog.Canvas()->Handle();
  EXPECT_EQ(GetPixel(dc, 17, 1), RGB(0, 0, 0));      // the black outline of entry 1
  EXPECT_EQ(GetPixel(dc, 24, 8), RGB(255, 0, 0));    // its colour inside
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));  // entry 0 has a white outline
  dialog.Hide();
}

namespace {

// The rectangle (client coordinates) of the pixels of one colour in a capture of the client
// area, whose top left is `origin` on the screen; empty when none has it.
RECT PixelsOfColour(const screen_test::Capture& capture, POINT origin, uint32_t rgb) {
  RECT box{capture.width, capture.height, 0, 0};
  for (int y = 0; y < capture.height; ++y)
    for (int x = 0; x < capture.width; ++x) {
      if (capture.pixels[size_t(y) * capture.width + x] != rgb) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  if (box.right <= box.left) return RECT{0, 0, 0, 0};
  OffsetRect(&box, capture.left - origin.x, capture.top - origin.y);
  return box;
}

}  // namespace

// The cells are drawn in 96-dpi pixels and the button's caption in the screen's font: at a raised
// dpi the button once fell below the form with its caption cut. Each cell, found on the display
// by its colour, shows beside the others and above the button, and the pointer at its middle
// selects it; the button lies inside the form and holds its caption.
TEST(ScreenPaletteDialog, EveryCellAndTheWholeCancelButtonShowAndTheCellUnderThePointerIsSelected) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  auto palette = Colours(256);
  TImagePaletteDialog dialog(nullptr);
  dialog.SetPalette(palette.data(), 256);
  dialog.Show();
  screen_test::WaitUntilDisplayStill(dialog.Handle());
  const screen_test::Capture shown = screen_test::CaptureDisplayClient(dialog.Handle());
  screen_test::SaveCapture(shown, "palette-dialog");
  ASSERT_FALSE(shown.Empty());
  POINT origin{0, 0};
  ClientToScreen(dialog.Handle(), &origin);
  RECT client{};
  GetClientRect(dialog.Handle(), &client);

  RECT button{};
  GetWindowRect(dialog.CancelButton()->Handle(), &button);
  MapWindowPoints(nullptr, dialog.Handle(), reinterpret_cast<POINT*>(&button), 2);
  RECT inside{};
  EXPECT_TRUE(IntersectRect(&inside, &button, &client) && EqualRect(&inside, &button))
      << "the button at " << button.left << "," << button.top << "-" << button.right << "," << button.bottom
      << " in a client of " << client.right << " x " << client.bottom;
  RECT caption{0, 0, 0, 0};
  HDC dc = GetDC(dialog.CancelButton()->Handle());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog.CancelButton()->Handle(), WM_GETFONT, 0, 0)));
  DrawTextA(dc, "&Cancel", -1, &caption, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(dialog.CancelButton()->Handle(), dc);
  EXPECT_LT(caption.right, button.right - button.left) << "the caption is wider than its button";
  EXPECT_LT(caption.bottom, button.bottom - button.top) << "the caption is taller than its button";
  // The whole dialog inside the work area, on a short screen too.
  for (const std::string& fault : screen_test::WindowFitFaults(dialog.Handle())) ADD_FAILURE() << fault;
  // Each enabled control reached where it is clicked, and the display as a full repaint draws it.
  for (const std::string& fault : screen_test::ReachOf(dialog.Handle()).faults) ADD_FAILURE() << fault;
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(dialog.Handle(), "palette-dialog"), 0);

  // The inside of a cell: its outline, a pixel wide, is white.
  const int fill = vcl::AtScreenDpi(TImagePaletteDialog::CellPitch) - 3;
  for (int32_t entry : {0, 1, 31, 32, 100, 224, 255}) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    const TRGB& c = palette[size_t(entry)];
    const RECT cell = PixelsOfColour(shown, origin, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    ASSERT_FALSE(IsRectEmpty(&cell)) << "the cell does not show";
    EXPECT_EQ(cell.right - cell.left, fill);
    EXPECT_EQ(cell.bottom - cell.top, fill);
    EXPECT_LE(cell.bottom, button.top) << "the cell reaches the button";
    dialog.MouseMoveSelect(&dialog, vcl::TShiftState{}, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    EXPECT_EQ(dialog.SelectedIndex(), entry);
  }
  dialog.Hide();
}

namespace {

// Runs `steps` in turn once the dialog's modal loop runs, as ExecuteWith does, where a step may
// handle messages (wait for the display) without the next one starting inside it.
bool ExecuteWithWaits(TImagePaletteDialog& dialog, std::vector<std::function<void()>> steps) {
  vcl::TTimer timer(nullptr);
  timer.SetInterval(10);
  size_t next = 0;
  bool busy = false;
  timer.OnTimer = [&](vcl::TObject*) {
    if (busy || !dialog.FormState().Contains(vcl::fsModal)) return;
    busy = true;
    if (next < steps.size())
      steps[next++]();
    else
      dialog.SetModalResult(vcl::mrAbort);
    busy = false;
  };
  bool result = dialog.Execute();
  timer.SetEnabled(false);
  EXPECT_NE(dialog.ModalResult(), vcl::mrAbort) << "the dialog did not close";
  return result;
}

}  // namespace

// The grid worked by real keys on the display: arrows step the current cell by one cell or one
// row and stay at the grid's edges, Home and End go to the first and the last colour, the current
// cell shows ringed as a full repaint shows it, Enter picks it and Escape picks nothing.
TEST(ScreenPaletteDialog, TheKeysWalkTheCellsEnterPicksAndEscapeCancels) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  auto palette = Colours(40);  // a row of 32 and one of 8
  palette[33] = TRGB{0x10, 0x20, 0x30};
  struct TKey {
    const char* name;
    int32_t current;
  };
  const TKey walk[] = {{"Right", 0}, {"Right", 1}, {"Down", 33}, {"Down", 33}, {"End", 39}, {"Right", 39},
                       {"Up", 7},    {"Home", 0},  {"Left", 0},  {"Up", 0},    {"Right", 1}, {"Down", 33}};
  struct TCase {
    const char* name;
    const char* last;
    bool picked;
  } const cases[] = {{"Enter", "Return", true}, {"Escape", "Escape", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TImagePaletteDialog dialog(nullptr);
    dialog.SetPalette(palette.data(), int32_t(palette.size()));
    const bool picked = ExecuteWithWaits(
        dialog, {[&] { ASSERT_TRUE(display_input::WaitForKeyboardFocus(dialog.Handle(), 5000)); },
                 [&] {
                   for (const TKey& key : walk) {
                     SCOPED_TRACE(std::string("key ") + key.name);
                     ASSERT_TRUE(display_input::PressKey(key.name));
                     // Each key is one step: the next waits until this one is seen.
                     ASSERT_TRUE(program_pump::PumpUntil([&] { return dialog.SelectedIndex() == key.current; }, 5000))
                         << "the current cell is " << dialog.SelectedIndex() << ", not " << key.current;
                   }
                   EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(dialog.Handle(), "palette-keys"), 0);
                   // The current cell's outline is black, with a white ring inside.
                   const int pitch = vcl::AtScreenDpi(TImagePaletteDialog::CellPitch);
                   const POINT outline{pitch * 1 + 1, pitch * 1 + 1};
                   const screen_test::Capture shown = screen_test::CaptureDisplayClient(dialog.Handle());
                   POINT at = outline;
                   ClientToScreen(dialog.Handle(), &at);
                   EXPECT_EQ(shown.At(at.x, at.y), 0x000000u);
                   EXPECT_EQ(shown.At(at.x + 1, at.y + 1), 0xFFFFFFu);
                   EXPECT_EQ(GetFocus(), dialog.CancelButton()->Handle()) << "the keys left the dialog's button";
                 },
                 [&] {
                   ASSERT_TRUE(display_input::PressKey(c.last));
                   program_pump::PumpUntil([&] { return dialog.ModalResult() != vcl::mrNone; }, 5000);
                 }});
    EXPECT_EQ(picked, c.picked);
    if (c.picked) {
      EXPECT_EQ(dialog.ChosenColor(), vcl::TColor(0x102030));  // red (0x30) in the low byte
    }
  }
}

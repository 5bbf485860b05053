// A memo's editor larger than its view draws only the part the view shows: on the display that
// part equals the same place of the whole memo drawn at once, wherever the view's edges cut it,
// and however far past the width or height a window may have the memo reaches; a click on the
// text shown there puts the caret on the character under it.
#include <gtest/gtest.h>

#include <string>

#include "imaging/base/number_helpers.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/graphics/bitmap.h"

using namespace imaging;
using namespace vect_test;

namespace {

struct TZoomedMemoCase {
  double zoom;
  POINT picture;     // the picture's size
  RECT memo;         // in picture pixels
  int32_t repeats;   // how often the memo's sentence is written
  POINT scrolledTo;  // the picture point at the view's top-left
  const char* what;
};

// The view is 200 x 150. At 400 % the 100 x 60 memo at (20, 20) becomes 401 x 241 pixels; the
// 8300 pixels wide one 33,201, past the 32,767 a window may be wide, its lines as long as the
// memo's width; at 1600 % the 2100 pixels tall one 33,601.
const TZoomedMemoCase kZoomedMemoCases[] = {
    {400, {800, 600}, {20, 20, 120, 80}, 1, {20, 20}, "the memo's top-left corner at the view's"},
    {400, {800, 600}, {20, 20, 120, 80}, 1, {45, 35}, "cut on the left and the top"},
    {400, {800, 600}, {20, 20, 120, 80}, 1, {60, 40}, "cut on every side but the right and the bottom"},
    {400, {800, 600}, {20, 20, 120, 80}, 1, {10, 10}, "the memo's corner inside the view, cut on the right and the bottom"},
    {400, {8400, 200}, {20, 20, 8320, 80}, 60, {8230, 22}, "a memo wider than a window, past that width"},
    {400, {8400, 200}, {20, 20, 8320, 80}, 60, {8290, 30}, "a memo wider than a window, its right edge in the view"},
    {1600, {200, 2200}, {20, 20, 80, 2120}, 30, {21, 2100}, "a memo taller than a window, past that height"},
};

class ScreenZoomedMemoEditor : public ScreenVectWindow {
 protected:
  // The case's memo in a new view, scrolled as the case says, open in its editor; `box` is the
  // memo's at the zoom in the view's client pixels, as wide and tall as its editor's.
  TIETextControl* OpenMemo(const TZoomedMemoCase& c) {
    MakeView(c.picture.x, c.picture.y);
    TIEVectorObject record = SolidObjectRecord(view, c.memo, vkMemo);
    record.Text = "Every word of this memo\nwraps and shows in part";
    for (int32_t k = 1; k < c.repeats; ++k) record.Text += " and every word of this memo wraps and shows in part";
    record.PenColor = 0x102030;
    record.BrushColor = 0xE0F0C0;
    record.BorderColor = 0x2040A0;
    record.Font->lfHeight = -12;
    const int32_t hobj = view->AddNewObject(record);
    view->SetZoom(c.zoom);
    view->SetViewXY(RoundCoordinate(c.scrolledTo.x * c.zoom / 100), RoundCoordinate(c.scrolledTo.y * c.zoom / 100));
    view->ActivateTextEdit(hobj);
    const RECT client = view->ObjectClientRect(*view->GetObjectRecord(hobj));
    box = RECT{client.left, client.top, client.right + 1, client.bottom + 1};
    return view->MemoEditor();
  }

  RECT box{};
};

TEST_F(ScreenZoomedMemoEditor, TheShownPartOfALargeEditorEqualsTheWholeMemoDrawnAtOnce) {
  for (const TZoomedMemoCase& c : kZoomedMemoCases) {
    SCOPED_TRACE(c.what);
    TIETextControl* editor = OpenMemo(c);
    ASSERT_TRUE(editor && editor->HandleAllocated());
    // The caret blinks where the memo's text starts: hidden once the editor's paint showed it.
    screen_test::WaitUntilDrawnOnDisplay();
    HideCaret(editor->Handle());
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture shown = screen_test::CaptureDisplayClient(view->Handle());
    ASSERT_FALSE(shown.Empty());

    // The whole memo at the zoom, where the view places it, drawn on a picture of the view's size.
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    ASSERT_GT(w, view->ClientWidth());
    const int32_t vw = view->ClientWidth(), vh = view->ClientHeight();
    vcl::TBitmap whole;
    whole.SetPixelFormat(vcl::pf24bit);
    whole.SetSize(vw, vh);
    whole.Canvas()->Brush()->Assign(editor->BoxBrush());
    whole.Canvas()->FillRect(vcl::TRect(0, 0, vw, vh));
    editor->LayoutAndDraw(whole.Canvas(), box.left, box.top, RoundCoordinate(w / editor->Zoom()),
                          RoundCoordinate(h / editor->Zoom()));

    POINT screenOrigin{0, 0};
    ClientToScreen(view->Handle(), &screenOrigin);
    int32_t compared = 0, differing = 0, text = 0;
    for (int32_t y = std::max<int32_t>(0, box.top); y < std::min<int32_t>(vh, box.top + h); ++y)
      for (int32_t x = std::max<int32_t>(0, box.left); x < std::min<int32_t>(vw, box.left + w); ++x) {
        const auto* row = static_cast<const uint8_t*>(whole.ScanLine(y)) + 3 * x;
        const uint32_t colour = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
        text += colour == 0x302010;  // the pen colour 0x102030, its red first
        ++compared;
        if (shown.At(screenOrigin.x + x, screenOrigin.y + y) != screen_test::ShownOnDisplay(colour)) ++differing;
      }
    EXPECT_GT(text, 0) << "the view shows a part of the memo with text";
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels of the memo the view shows";
    view->DeactivateTextEdit();
  }
}

TEST_F(ScreenZoomedMemoEditor, AClickOnTheShownTextPutsTheCaretOnTheCharacterUnderIt) {
  for (const TZoomedMemoCase& c : kZoomedMemoCases) {
    SCOPED_TRACE(c.what);
    TIETextControl* editor = OpenMemo(c);
    ASSERT_TRUE(editor && editor->HandleAllocated());
    ShowInFront();
    screen_test::WaitUntilDrawnOnDisplay();  // painted: every character shown has its place
    // A letter at least 5 pixels wide (at 100 %) that the view shows, clicked 2 pixels right of
    // its left edge and 2 to 9 below its line's top, inside the line of a 12 pixels font.
    const std::string& text = editor->Text();
    int32_t letter = -1;
    POINT at{0, 0};
    for (int32_t i = 0; i + 1 < int32_t(text.size()) && letter < 0; ++i) {
      const POINT p = editor->CharPoint(i), next = editor->CharPoint(i + 1);
      if (text[i] == ' ' || p.x < 0 || next.y != p.y || next.x - p.x < 5) continue;
      for (int32_t down = 2; down <= 9 && letter < 0; ++down) {
        at = POINT{box.left + RoundCoordinate((p.x + 2) * editor->Zoom()),
                   box.top + RoundCoordinate((p.y + down) * editor->Zoom())};
        if (at.x >= 0 && at.y >= 0 && at.x < view->ClientWidth() && at.y < view->ClientHeight()) letter = i;
      }
    }
    ASSERT_GE(letter, 0) << "the view shows a wide letter";
    ClientToScreen(view->Handle(), &at);
    screen_test::ClickAt(at, 100, 0);
    EXPECT_TRUE(screen_test::PumpUntil([&] { return editor->CaretPos() == letter; }, kInputLandsMs))
        << "the caret at " << editor->CaretPos() << ", the letter clicked " << letter;
    EXPECT_TRUE(view->IsTextEditing());
    view->DeactivateTextEdit();
  }
}

}  // namespace

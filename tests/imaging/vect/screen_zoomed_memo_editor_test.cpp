// A memo's editor larger than its view draws only the part the view shows: on the display that
// part equals the same place of the whole memo drawn at once, wherever the view's edges cut it.
#include <gtest/gtest.h>

#include <string>

#include "imaging/base/number_helpers.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/screen_capture.h"
#include "vcl/graphics/bitmap.h"

using namespace imaging;
using namespace vect_test;

namespace {

using ScreenZoomedMemoEditor = ScreenVectWindow;

// The picture point scrolled to the view's top-left at 400 %: the 100 x 60 memo at (20, 20)
// becomes 401 x 241 pixels, the view 200 x 150.
const POINT kScrolledTo[] = {
    {20, 20},  // the memo's top-left corner at the view's
    {45, 35},  // cut on the left and the top
    {60, 40},  // cut on every side but the right and the bottom
    {10, 10},  // the memo's corner inside the view, cut on the right and the bottom
};

TEST_F(ScreenZoomedMemoEditor, TheShownPartOfALargeEditorEqualsTheWholeMemoDrawnAtOnce) {
  for (const POINT& at : kScrolledTo) {
    SCOPED_TRACE("scrolled to " + std::to_string(at.x) + ", " + std::to_string(at.y));
    MakeView(800, 600);
    TIEVectorObject record = SolidObjectRecord(view, RECT{20, 20, 120, 80}, vkMemo);
    record.Text = "Every word of this memo\nwraps and shows in part";
    record.PenColor = 0x102030;
    record.BrushColor = 0xE0F0C0;
    record.BorderColor = 0x2040A0;
    record.Font->lfHeight = -12;
    const int32_t hobj = view->AddNewObject(record);
    view->SetZoom(400);
    view->SetViewXY(at.x * 4, at.y * 4);
    view->ActivateTextEdit(hobj);
    TIETextControl* editor = view->MemoEditor();
    ASSERT_TRUE(editor && editor->HandleAllocated());
    const int32_t w = editor->ClientWidth(), h = editor->ClientHeight();
    ASSERT_GT(w, view->ClientWidth());
    // The caret blinks where the memo's text starts: hidden once the editor's paint showed it.
    screen_test::WaitUntilDrawnOnDisplay();
    HideCaret(editor->Handle());
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture shown = screen_test::CaptureDisplayClient(view->Handle());
    ASSERT_FALSE(shown.Empty());

    vcl::TBitmap whole;
    whole.SetPixelFormat(vcl::pf24bit);
    whole.SetSize(w, h);
    whole.Canvas()->Brush()->Assign(editor->BoxBrush());
    whole.Canvas()->FillRect(vcl::TRect(0, 0, w, h));
    editor->LayoutAndDraw(whole.Canvas(), 0, 0, RoundCoordinate(w / editor->Zoom()),
                          RoundCoordinate(h / editor->Zoom()));

    POINT origin{0, 0};  // the editor's client origin in the view's client area
    MapWindowPoints(editor->Handle(), view->Handle(), &origin, 1);
    POINT screenOrigin{0, 0};
    ClientToScreen(view->Handle(), &screenOrigin);
    int32_t compared = 0, differing = 0;
    for (int32_t y = 0; y < view->ClientHeight(); ++y)
      for (int32_t x = 0; x < view->ClientWidth(); ++x) {
        const int32_t ex = x - origin.x, ey = y - origin.y;
        if (ex < 0 || ey < 0 || ex >= w || ey >= h) continue;
        const auto* row = static_cast<const uint8_t*>(whole.ScanLine(ey)) + 3 * ex;
        const uint32_t expected = screen_test::ShownOnDisplay(uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0]);
        ++compared;
        if (shown.At(screenOrigin.x + x, screenOrigin.y + y) != expected) ++differing;
      }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels the editor shows";
    view->DeactivateTextEdit();
  }
}

}  // namespace

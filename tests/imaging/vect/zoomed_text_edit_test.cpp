// The in-place editors of texts and memos at any zoom: an object that covers many times the
// window at a high zoom, or whose font does, is edited as one that fits, its typing kept,
// nothing reported and a text that sizes itself to its typing as wide as at 100 %.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"

using namespace imaging;
using namespace vect_test;

namespace {

using ZoomedTextEdit = VectWindow;

struct TZoomedEditCase {
  TIEVectorKind kind;
  double zoom;
  RECT box;                // the object, in picture pixels
  POINT shown;             // the picture point scrolled to the window's top-left
  int32_t fontHeight;     // 0: no font of its own, a text's then follows its box
  const char* what;
};

// A memo's editor paints through a picture of its own: at 6400 % the 600 x 400 box is
// 38,400 x 25,600 pixels, more than a picture of the platform may hold.
const TZoomedEditCase kZoomedEditCases[] = {
    {vkMemo, 100, {100, 100, 700, 500}, {90, 90}, -14, "a memo that fits"},
    {vkMemo, 6400, {100, 100, 700, 500}, {98, 98}, -14, "a memo's corner at 6400 %"},
    {vkMemo, 6400, {100, 100, 700, 500}, {400, 300}, -14, "a memo's middle at 6400 %"},
    {vkMemo, 6400, {0, 0, 800, 600}, {799, 599}, -14, "a memo's far corner at 6400 %"},
    {vkMemo, 3200, {100, 100, 700, 500}, {100, 100}, -200, "a memo's big font at 3200 %"},
    {vkText, 100, {100, 100, 700, 140}, {90, 90}, -14, "a text that fits"},
    {vkText, 6400, {100, 100, 700, 140}, {98, 98}, -14, "a text's corner at 6400 %"},
    {vkText, 6400, {100, 100, 700, 500}, {400, 300}, -14, "a tall text's middle at 6400 %"},
    {vkText, 6400, {100, 100, 700, 500}, {400, 300}, 0, "a tall text without a font at 6400 %"},
    {vkText, 6400, {100, 100, 700, 500}, {100, 100}, -400, "a text's big font at 6400 %"},
    {vkMemo, 6400, {100, 100, 700, 500}, {100, 100}, -400, "a memo's big font at 6400 %"},
    {vkMemo, 400, {100, 100, 200, 160}, {400, 300}, -14, "a memo scrolled out of sight"},
};

TEST_F(ZoomedTextEdit, TypingIntoAnObjectFarLargerThanTheWindowKeepsTheTyping) {
  for (const TZoomedEditCase& c : kZoomedEditCases) {
    SCOPED_TRACE(c.what);
    MakeView(800, 600);
    TIEVectorObject record = SolidObjectRecord(view, c.box, c.kind);
    record.Text = "Text";
    record.PenColor = 0;
    ASSERT_TRUE(record.Font.has_value());
    record.Font->lfHeight = c.fontHeight;
    if (c.fontHeight == 0) record.Font.reset();
    if (c.fontHeight == 0) record.Font.reset();
    const int32_t hobj = view->AddNewObject(record);
    view->SetZoom(c.zoom);
    view->SetViewXY(int32_t(c.shown.x * c.zoom / 100), int32_t(c.shown.y * c.zoom / 100));
    Pump();

    view->ActivateTextEdit(hobj);
    ASSERT_TRUE(view->IsTextEditing());
    vcl::TWinControl* editor = c.kind == vkMemo ? static_cast<vcl::TWinControl*>(view->MemoEditor())
                                                : static_cast<vcl::TWinControl*>(view->TextEditor());
    ASSERT_TRUE(editor && editor->HandleAllocated());
    HWND window = editor->Handle();
    if (c.kind == vkText) SendMessageA(window, EM_SETSEL, 0, 0);
    for (const char key : std::string("abc")) SendMessageA(window, WM_CHAR, static_cast<uint8_t>(key), 1);
    RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    view->DeactivateTextEdit();
    Pump();

    EXPECT_FALSE(view->IsTextEditing());
    EXPECT_EQ(view->GetObjectRecord(hobj)->Text, "abcText");
    EXPECT_TRUE(errors.empty()) << errors.front();
    errors.clear();
  }
}

// The width a text that sizes itself takes after typing, in picture pixels, at a zoom.
int32_t AutoSizedWidth(TImageVect* view, double zoom, int32_t fontHeight) {
  TIEVectorObject record = SolidObjectRecord(view, RECT{10, 10, 20, 20}, vkText);
  record.Text = "Text";
  record.Font->lfHeight = fontHeight;
  record.AutoSize = 1;
  const int32_t hobj = view->AddNewObject(record);
  view->SetZoom(zoom);
  view->SetViewXY(int32_t(10 * zoom / 100), int32_t(10 * zoom / 100));
  view->ActivateTextEdit(hobj);
  if (!view->TextEditor() || !view->TextEditor()->HandleAllocated()) return -1;
  HWND window = view->TextEditor()->Handle();
  SendMessageA(window, EM_SETSEL, 4, 4);
  for (const char key : std::string("abc")) SendMessageA(window, WM_CHAR, static_cast<uint8_t>(key), 1);
  Pump();
  view->DeactivateTextEdit();
  const TIEVectorObject* sized = view->GetObjectRecord(hobj);
  return sized && sized->Text == "Textabc" ? sized->X2 - sized->X1 : -1;
}

TEST_F(ZoomedTextEdit, ATextSizedToItsTypingAtAHighZoomIsAsWideAsAt100Percent) {
  for (const int32_t fontHeight : {-14, -100, -400}) {
    SCOPED_TRACE(fontHeight);
    MakeView(800, 600);
    const int32_t atFull = AutoSizedWidth(view, 100, fontHeight);
    MakeView(800, 600);
    const int32_t zoomed = AutoSizedWidth(view, 6400, fontHeight);
    ASSERT_GT(atFull, 0);
    // The platform's hinting makes a small font a pixel or two wider or narrower than scaled.
    EXPECT_LE(std::abs(zoomed - atFull), std::max(2, atFull / 50)) << atFull << " at 100 %, " << zoomed << " at 6400 %";
  }
}

}  // namespace

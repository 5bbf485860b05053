// A view's scroll bars on the screen equal a full repaint of the form when only a strip of them
// is painted again: a sibling lying over a bar moves away and uncovers a strip across a thumb,
// or a view grows under a sibling that then makes room, as a form's layout does it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/view/screen_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

class ScreenScrollBars : public screen_test::TScreenFormTest {
 protected:
  // A form with a view showing a 1600 x 1200 picture at 100 % (both bars shown, short thumbs)
  // and a sibling window beside it, both where the rectangles (form client coordinates) say.
  void Show(const RECT& viewPlace, const RECT& siblingPlace) {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(20, 20, 519, 406);
    form->SetCaption("Scroll bars of a view");
    view = new TImageView(form.get());
    view->SetParent(form.get());
    sibling = new TImageView(form.get());
    sibling->SetParent(form.get());
    Place(view, viewPlace);
    Place(sibling, siblingPlace);
    form->Show();
    TIEBitmap* picture = view->GetIEBitmap();
    picture->Allocate(1600, 1200, ie24RGB);
    for (int32_t y = 0; y < 1200; ++y)
      for (int32_t x = 0; x < 1600; ++x)
        picture->SetPixel24(x, y, ((x + y) / 16) % 2 ? TRGB{200, 40, 30} : TRGB{30, 40, 200});
    view->Update();
    screen_test::WaitUntilDrawnOnDisplay();
  }

  static void Place(vcl::TControl* control, const RECT& r) {
    control->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }

  TImageView* view = nullptr;
  TImageView* sibling = nullptr;
};

}  // namespace

TEST_F(ScreenScrollBars, AStripOfTheBarsPaintedAgainMatchesARepaint) {
  // The view is 261 x 185 at the end of each case: its horizontal thumb's bottom edge lies 181
  // pixels down, its vertical thumb's right edge 256 pixels across.
  struct Case {
    const char* name;
    RECT viewFrom, siblingFrom;
    RECT viewTo, siblingTo;  // the view's change painted first, then the sibling's
  };
  const Case cases[] = {
      {"grown-under-a-sibling-below-that-then-moves-down",
       {0, 0, 252, 177}, {0, 181, 252, 379}, {0, 0, 261, 185}, {0, 189, 261, 379}},
      {"a-sibling-over-the-bottom-rows-moves-down",
       {0, 0, 261, 185}, {0, 181, 261, 379}, {0, 0, 261, 185}, {0, 189, 261, 379}},
      {"a-sibling-over-the-thumbs-middle-moves-down",
       {0, 0, 261, 185}, {0, 176, 261, 379}, {0, 0, 261, 185}, {0, 189, 261, 379}},
      {"a-sibling-over-the-right-columns-moves-right",
       {0, 0, 261, 185}, {256, 0, 400, 185}, {0, 0, 261, 185}, {265, 0, 400, 185}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.viewFrom, c.siblingFrom);
    Place(view, c.viewTo);
    screen_test::WaitUntilDrawnOnDisplay();
    Place(sibling, c.siblingTo);
    screen_test::WaitUntilDrawnOnDisplay();
    EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("scroll-bars-") + c.name));
    form.reset();
  }
}

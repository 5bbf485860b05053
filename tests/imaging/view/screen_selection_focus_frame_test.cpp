// A view that has the keys shows its focus frame along the client edge over everything it
// draws, the selection drawn straight onto the window included: a selection along the edge
// drawn again (selected anew, moved, its outline ticked on, a navigator's frame following its view)
// leaves the screen as a full repaint of the form shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

class ScreenSelectionFocusFrame : public screen_test::TScreenFormTest {
 protected:
  // A 300 x 200 view showing a 300 x 200 picture at 100 % and, beside it, a 150 x 100 view.
  void ShowViews() {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(60, 60, 520, 300);
    form->SetCaption("A selection and the focus frame");
    view = MakeView(0, 0, 300, 200);
    other = MakeView(320, 0, 150, 100);
    form->Show();
    SetForegroundWindow(form->Handle());
    TIEBitmap* picture = view->GetIEBitmap();
    picture->Allocate(300, 200, ie24RGB);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x)
        picture->SetPixel24(x, y, TRGB{uint8_t(x * 255 / 300), uint8_t(y * 255 / 200), 120});
    view->Update();
    screen_test::WaitUntilQueueHandled();
  }

  TImageView* MakeView(int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* made = new TImageView(form.get());
    made->SetParent(form.get());
    made->SetBounds(x, y, w, h);
    made->SetBorderStyle(vcl::bsNone);
    made->SetScrollBars(vcl::ssNone);
    made->SetBackground(static_cast<vcl::TColor>(0xE0E0E0));
    // The ants held still: the repaint draws the phase the screen shows.
    made->SetSelectionOptions(made->SelectionOptions() & ~iesoAnimated);
    return made;
  }

  void Focus(TImageView* v) {
    v->SetFocus();
    screen_test::WaitUntilQueueHandled();
    ASSERT_EQ(GetFocus(), v->Handle());
  }

  TImageView* view = nullptr;
  TImageView* other = nullptr;
};

}  // namespace

TEST_F(ScreenSelectionFocusFrame, ASelectionAlongTheEdgeLeavesTheFrameOnTop) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"selected-whole", [this] {
         Focus(view);
         view->Select(0, 0, 300, 200, 0);
       }},
      {"selected-again", [this] {
         view->Select(0, 0, 300, 200, 0);
         Focus(view);
         view->Select(0, 0, 300, 200, 0);
       }},
      {"moved-along-the-top", [this] {
         view->Select(20, 0, 200, 150, 0);
         Focus(view);
         view->MoveSelectionBy(10, 0);
       }},
      {"moved-inside", [this] {
         view->Select(20, 30, 200, 150, 0);
         view->MoveSelectionBy(10, 5);
       }},
      {"outline-ticked", [this] {
         view->Select(0, 0, 300, 200, 0);
         Focus(view);
         view->AnimationTimerTick(view->SelectionTimer());
       }},
      {"navigator-follows-a-scroll", [this] {
         view->SetZoom(300);
         view->SetNavigator(other, 0);
         Focus(other);
         view->SetViewXY(0, 0);
         view->SetViewXY(120, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowViews();
    c.act();
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("focus-frame-") + c.name));
    form.reset();
  }
}

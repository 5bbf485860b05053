// Objects drawn through the compositing buffers on the vector view as a user sees it: a shadowed
// box, a transparent text, a blended ellipse and a see-through arrowed line half out of the
// picture, with antialiasing drawn at twice the size, at several zooms and scroll positions. The
// display shows what a full repaint gives, and the box's fill is where the box lies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/base/gdiplus_binding.h"
#include "imaging/vect/image_vect.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/screen_capture.h"

using namespace imaging;
using namespace vect_test;

namespace {

LOGFONTA Font(int32_t height) {
  LOGFONTA f{};
  f.lfHeight = height;
  f.lfWeight = FW_BOLD;
  std::strcpy(f.lfFaceName, "Arial");
  return f;
}

class ScreenCompositedObjects : public VectWindow {
 protected:
  void SetUp() override {
    VectWindow::SetUp();
    if (!screen_test::OnScreen()) GTEST_SKIP() << "runs on a display (tools/x11-test)";
    gdiplus_ = IsGDIPlusLoaded();
    UnloadGDIPlus();  // as the program runs: antialiasing is drawn at twice the size
  }
  void TearDown() override {
    if (gdiplus_) LoadGDIPlus();
    VectWindow::TearDown();
  }

  void AddObjects() {
    TIEVectorObject box = view->Template();
    box.Kind = vkBox, box.X1 = 20, box.Y1 = 20, box.X2 = 90, box.Y2 = 70;
    box.PenColor = 0x202080, box.PenWidth = 3, box.BrushColor = 0x30A050, box.BrushStyle = vcl::bsSolid;
    box.SoftShadow.Enabled = 1, box.SoftShadow.OffsetX = 6, box.SoftShadow.OffsetY = 6;
    box.SoftShadow.Radius = 3, box.SoftShadow.Intensity = 80;
    view->AddNewObject(box);

    TIEVectorObject ellipse = view->Template();
    ellipse.Kind = vkEllipse, ellipse.X1 = 100, ellipse.Y1 = 30, ellipse.X2 = 180, ellipse.Y2 = 110;
    ellipse.PenColor = 0x000000, ellipse.PenWidth = 2, ellipse.BrushColor = 0xC04000;
    ellipse.BrushStyle = vcl::bsSolid, ellipse.BlendOp = 3;
    view->AddNewObject(ellipse);

    TIEVectorObject text = view->Template();
    text.Kind = vkText, text.X1 = 10, text.Y1 = 90, text.X2 = 120, text.Y2 = 130;
    text.Text = "Shown", text.Font = Font(-28), text.PenColor = 0x0000C0, text.Transparency = 160;
    text.PenStyle = vcl::psClear, text.BrushStyle = vcl::bsClear;
    view->AddNewObject(text);

    TIEVectorObject line = view->Template();
    line.Kind = vkLine, line.X1 = 150, line.Y1 = 140, line.X2 = 260, line.Y2 = 60;
    line.PenColor = 0x800080, line.PenWidth = 4, line.EndShape = 1, line.ShapeWidth = 12, line.ShapeLength = 14;
    line.Transparency = 170;
    view->AddNewObject(line);
  }

  bool gdiplus_ = false;
};

TEST_F(ScreenCompositedObjects, TheViewShowsWhatAFullRepaintGivesAtEachZoom) {
  MakeView(220, 160);
  view->GetIEBitmap()->Fill(0xE8E8E8);
  view->Update();
  view->SetObjAntialias(true);
  AddObjects();
  struct ZoomCase {
    const char* name;
    double zoom;
    int32_t viewX, viewY;
  } cases[] = {
      {"composited-100", 100, 0, 0},
      {"composited-50", 50, 0, 0},
      {"composited-250", 250, 60, 40},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    view->SetZoom(c.zoom);
    view->SetViewXY(c.viewX, c.viewY);
    view->Update();
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), c.name), 0);
    // The box's fill where the box lies on the screen.
    const screen_test::Capture shown = screen_test::CaptureDisplayClient(view->Handle());
    ASSERT_FALSE(shown.Empty());
    POINT inside{view->BitmapToClientX(55), view->BitmapToClientY(45)};
    if (inside.x >= 0 && inside.y >= 0 && inside.x < 200 && inside.y < 150) {
      ClientToScreen(view->Handle(), &inside);
      EXPECT_EQ(shown.At(inside.x, inside.y), 0x50A030u) << "the box's fill";
    }
    screen_test::SaveCapture(shown, std::string(c.name) + "-client");
  }
}

}  // namespace

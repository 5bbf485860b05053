// A navigator that shades what lies outside the view's visible part, seen on the screen: linked
// to a view whose current layer is the base or another one, after the view loads, scrolls or
// zooms, and after layers are added, removed, made current, cleared or flattened or the picture
// changes, the navigator shows what a full repaint of the form shows (the shading included).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/view/screen_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr int32_t kPngFileType = 8;

// Loads a tall picture (40 x 2000, stripes of 25 rows) into the view through its I/O object,
// from a PNG stream.
void LoadTallPicture(TImageView* view, uint32_t colour) {
  TIEBitmap picture(40, 2000, ie24RGB);
  for (int32_t y = 0; y < 2000; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const uint8_t shade = uint8_t((y / 25) % 2 ? 200 : 90);
      picture.SetPixel24(x, y, TRGB{uint8_t(colour & 0xFF), shade, uint8_t(colour >> 16 & 0xFF)});
    }
  vcl::TMemoryStream encoded;
  TImageIO::CreateFromBitmap(&picture)->SaveToStream(&encoded, kPngFileType);
  encoded.SetPosition(0);
  view->GetIO()->LoadFromStreamFormat(&encoded, kPngFileType);
  ASSERT_FALSE(view->GetIO()->Aborting());
  ASSERT_EQ(view->GetIEBitmap()->Height(), 2000);
}

class ScreenNavigatorShading : public screen_test::TScreenFormTest {
 protected:
  // A 400 x 300 view showing the tall picture at 294 % and, beside it, a 200 x 150 view.
  void ShowViews() {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(60, 60, 660, 360);
    form->SetCaption("A view and its navigator");
    view = MakeView(0, 0, 400, 300);
    navigator = MakeView(420, 0, 200, 150);
    form->Show();
    SetForegroundWindow(form->Handle());
    LoadTallPicture(view, 0x3060C0);
    view->SetZoom(294);
    screen_test::WaitUntilQueueHandled();
  }

  TImageView* MakeView(int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* made = new TImageView(form.get());
    made->SetParent(form.get());
    made->SetBounds(x, y, w, h);
    made->SetBorderStyle(vcl::bsNone);
    made->SetScrollBars(vcl::ssNone);
    made->SetBackground(static_cast<vcl::TColor>(0xE0E0E0));
    return made;
  }

  // A second layer of 90 x 207, filled, made current.
  void AddFilledLayer() {
    view->AddLayer();
    view->GetIEBitmap()->Allocate(90, 207, ie24RGB);
    view->GetIEBitmap()->Fill(double(0x40A060));
    view->Update();
  }

  // The program puts a picture smaller than the view into the current bitmap.
  void SetSmallPicture() {
    view->GetIEBitmap()->Allocate(30, 20, ie24RGB);
    view->GetIEBitmap()->Fill(double(0x808080));
    view->Update();
  }

  TImageView* view = nullptr;
  TImageView* navigator = nullptr;
};

}  // namespace

TEST_F(ScreenNavigatorShading, TheNavigatorShowsWhatItsRepaintShows) {
  struct Case {
    const char* name;
    uint8_t options;
    bool secondLayer;
    std::function<void()> then;
  };
  const auto nothing = [] {};
  const Case cases[] = {
      {"layer-1-options-0", 0, true, nothing},
      {"layer-1-options-1", ienoMouseWheelZoom, true, nothing},
      {"layer-1-shading", ienoShadeOutside, true, nothing},
      {"layer-1-shading-wheel", ienoShadeOutside | ienoMouseWheelZoom, true, nothing},
      {"one-layer-shading", ienoShadeOutside, false, nothing},
      {"one-layer-shading-load", ienoShadeOutside, false, [this] { LoadTallPicture(view, 0xC03060); }},
      {"one-layer-shading-scroll", ienoShadeOutside, false, [this] { view->SetViewY(900); }},
      {"one-layer-shading-zoom", ienoShadeOutside, false, [this] { view->SetZoom(150); }},
      {"layer-1-shading-wheel-scroll", ienoShadeOutside | ienoMouseWheelZoom, true, [this] { view->SetViewY(200); }},
      {"layer-1-shading-zoom", ienoShadeOutside, true, [this] { view->SetZoom(150); }},
      // Layer and picture changes after the link: the shading follows what the navigator shows.
      {"layer-1-shading-removed", ienoShadeOutside, true, [this] { view->RemoveLayer(1); }},
      {"layer-1-plain-removed", 0, true, [this] { view->RemoveLayer(1); }},
      {"layer-1-shading-layer-0-current", ienoShadeOutside, true, [this] { view->SetLayersCurrent(0); }},
      {"layer-1-plain-layer-0-current", 0, true, [this] { view->SetLayersCurrent(0); }},
      {"one-layer-shading-layer-added", ienoShadeOutside, false, [this] { AddFilledLayer(); }},
      {"one-layer-plain-layer-added", 0, false, [this] { AddFilledLayer(); }},
      {"layer-1-shading-cleared", ienoShadeOutside, true, [this] { view->ClearLayers(); }},
      {"layer-1-shading-flattened", ienoShadeOutside, true, [this] { view->FlattenLayers(); }},
      {"layer-1-plain-flattened", 0, true, [this] { view->FlattenLayers(); }},
      {"layer-1-shading-load", ienoShadeOutside, true, [this] { LoadTallPicture(view, 0xC03060); }},
      {"layer-1-plain-load", 0, true, [this] { LoadTallPicture(view, 0xC03060); }},
      {"one-layer-shading-smaller-picture", ienoShadeOutside, false, [this] { SetSmallPicture(); }},
      {"one-layer-plain-smaller-picture", 0, false, [this] { SetSmallPicture(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowViews();
    if (c.secondLayer) AddFilledLayer();
    view->SetNavigator(navigator, c.options);
    c.then();
    EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("navigator-") + c.name));
    form.reset();
  }
}

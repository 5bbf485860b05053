// Removing the current layer while a selection shows and the program has pushed one: by the
// program, from the view's image-change event (run inside a processing step), by flattening or
// by clearing the layers, with and without a navigator following the view. The layer goes, the
// layer that takes its place is current and shown, no follower is left holding the bitmap that
// went (freed memory is poisoned in these runs), the selection shown moves to the new current
// layer and the program's pushed selections stay as the program left them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/view/view_fixture.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using view_fixture::Pump;

namespace {

enum class LayerRemoval { program, imageChangeEvent, flatten, clear };
const char* const kLayerRemovalNames[] = {"RemoveLayer", "RemoveLayer from OnImageChange", "FlattenLayers",
                                          "ClearLayers"};

class LayerRemovalWithSelection : public view_fixture::ViewWindow {
 protected:
  // `count` layers of 40 x 30, layer i filled with 20 + 40 i and placed at (3 i, 2 i); the last
  // one current, a rectangle selected on it.
  void BuildLayers(int32_t count) {
    MakeView();
    view->SetSelectionBase(iesbBitmap);
    SetImage(40, 30, 20);
    for (int32_t i = 1; i < count; ++i) {
      view->AddLayer();
      view->GetIEBitmap()->Fill(20 + 40 * i);
      view->CurrentLayer()->PosX = 3 * i;
      view->CurrentLayer()->PosY = 2 * i;
    }
    view->Update();
    view->Select(6, 5, 16, 12, 0);
  }

  void LinkNavigator() {
    navigator = new TImageView(form.get());
    navigator->SetParent(form.get());
    navigator->SetBounds(200, 0, 100, 75);
    navigator->SetBorderStyle(vcl::bsNone);
    navigator->SetScrollBars(vcl::ssNone);
    view->SetNavigator(navigator, 0);
    Pump();
  }

  TImageView* navigator = nullptr;
};

}  // namespace

TEST_F(LayerRemovalWithSelection, TheLayerGoesAndNoFollowerKeepsItsBitmap) {
  struct Case {
    LayerRemoval removal;
    int32_t layers;
    bool navigator;
    bool pushed;
  };
  std::vector<Case> cases;
  for (LayerRemoval removal :
       {LayerRemoval::program, LayerRemoval::imageChangeEvent, LayerRemoval::flatten, LayerRemoval::clear})
    for (int32_t layers : {2, 3})
      for (bool navigator : {false, true})
        for (bool pushed : {false, true}) cases.push_back({removal, layers, navigator, pushed});

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << kLayerRemovalNames[int(c.removal)] << ", " << c.layers << " layers"
                                      << (c.navigator ? ", a navigator" : "") << (c.pushed ? ", one pushed" : ""));
    BuildLayers(c.layers);
    ASSERT_TRUE(view->Selected());
    if (c.navigator) LinkNavigator();
    if (c.pushed) view->PushSelection();
    const int32_t removed = view->LayersCurrent();

    switch (c.removal) {
      case LayerRemoval::program: view->RemoveLayer(removed); break;
      case LayerRemoval::imageChangeEvent: {
        bool once = false;
        view->OnImageChange = [&](vcl::TObject*) {
          if (once) return;
          once = true;
          view->RemoveLayer(view->LayersCurrent());
        };
        view->GetProc()->ConvertToGray();
        view->OnImageChange = nullptr;
        break;
      }
      case LayerRemoval::flatten: view->FlattenLayers(); break;
      case LayerRemoval::clear: view->ClearLayers(); break;
    }
    view->Paint();
    if (navigator) navigator->Paint();
    Pump();

    const bool oneGoes = c.removal == LayerRemoval::program || c.removal == LayerRemoval::imageChangeEvent;
    const int32_t left = oneGoes ? c.layers - 1 : 1;
    EXPECT_EQ(view->LayersCount(), left);
    EXPECT_EQ(view->LayersCurrent(), left - 1);
    EXPECT_EQ(view->GetIEBitmap(), view->CurrentLayer()->Bitmap());
    if (navigator) {
      EXPECT_EQ(navigator->GetIEBitmap(), view->GetIEBitmap());
    }
    EXPECT_EQ(view->SelectionStackCount(), c.pushed ? 1 : 0);
    EXPECT_TRUE(view->Selected());
    // What the new current layer holds: its own fill, the flattened picture (the top layer
    // covers the point), or the background that clearing fills layer 0 with.
    const TRGB shown = view->GetIEBitmap()->GetPixel24(30, 25);
    switch (c.removal) {
      case LayerRemoval::program:
      case LayerRemoval::imageChangeEvent: EXPECT_EQ(shown.r, 20 + 40 * (left - 1)); break;
      case LayerRemoval::flatten: EXPECT_EQ(shown.r, 20 + 40 * (c.layers - 1)); break;
      case LayerRemoval::clear: EXPECT_EQ(shown.r, vcl::ColorToRGB(view->Background()) & 0xFF); break;
    }
    // The program's record is still its own: popping it reads back the selection it pushed.
    if (c.pushed) {
      EXPECT_TRUE(view->PopSelection(true, 0));
      EXPECT_EQ(view->SelectionStackCount(), 0);
      EXPECT_TRUE(view->SelectionMask()->IsPixelSet(6, 5));
    }
    form.reset();
    view = nullptr;
    navigator = nullptr;
  }
}

// A follower whose notice fails does not keep the others from hearing of the new current
// bitmap before the removed layer is freed; the failure reaches the program.
TEST_F(LayerRemovalWithSelection, AFollowerThatFailsLeavesTheOthersTold) {
  BuildLayers(3);
  TIEBitmap* heard = nullptr;
  view->AddBitmapChangeHandler([](bool destroying) {
    if (!destroying) throw vcl::Exception("a follower failed");
  });
  view->AddBitmapChangeHandler([&](bool destroying) {
    if (!destroying) heard = view->GetIEBitmap();
  });
  EXPECT_THROW(view->RemoveLayer(2), vcl::Exception);
  EXPECT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(heard, view->GetLayer(1)->Bitmap());
  EXPECT_EQ(heard, view->GetIEBitmap());
  view->Update();
  view->Paint();
}

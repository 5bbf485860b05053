// A view and its navigator run each other's steps: the navigator's drag and wheel move and zoom
// the view, and the view's changes select its rectangle in the navigator. A handler of either,
// run inside the other's step, frees the navigator, the view or the form holding both: the step
// ends touching nothing freed, and the one left goes on with what exists.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/view/image_view.h"
#include "imaging/view/view_params.h"
#include "tests/imaging/view/mouse_fixture.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using view_fixture::Pump;

namespace {

// What a handler frees.
enum class Freed { navigator, view, form };
const char* const kFreedNames[] = {"the navigator", "the view", "the form"};

// The handlers that free: whose and which.
enum class Site {
  viewChanging,
  viewChange,
  viewPaint,
  viewCanvas,
  viewZoomIn,
  navigatorChanging,
  navigatorChange,
  navigatorPaint
};
const char* const kSiteNames[] = {"the view's changing",      "the view's change",       "the view's paint",
                                  "the view's canvas drawing", "the view's zoom in",      "the navigator's changing",
                                  "the navigator's change",    "the navigator's paint"};

struct Action {
  const char* name;
  std::function<void()> run;
  std::function<void()> prepare = nullptr;  // run before the handler is set
};

class NavigatorEventEdit : public view_fixture::MouseView {
 protected:
  // The view shows a 400 x 300 picture at 100 % from (100, 50); the navigator beside it shows
  // the whole picture at 25 %, its rectangle at (25, 12) .. (75, 49).
  void MakeLinkedViews() {
    MakeMouseView(400, 300);
    navigator = new TImageView(form.get());
    navigator->SetParent(form.get());
    navigator->SetBounds(200, 0, 100, 75);
    navigator->SetBorderStyle(vcl::bsNone);
    navigator->SetScrollBars(vcl::ssNone);
    view->SetNavigator(navigator, ienoMouseWheelZoom);
    view->SetViewXY(100, 50);
    Pump();
    navigator->Paint();
  }

  void Free(Freed what) {
    switch (what) {
      case Freed::navigator:
        delete navigator;
        navigator = nullptr;
        break;
      case Freed::view:
        FreeTheViewOrItsForm(false);
        break;
      case Freed::form:
        FreeTheViewOrItsForm(true);
        navigator = nullptr;
        break;
    }
  }

  // Sets the handler at `site` to run `onEvent`.
  void HandleAt(Site site, const std::function<void()>& onEvent) {
    switch (site) {
      case Site::viewChanging: view->OnViewChanging = [onEvent](vcl::TObject*, int32_t, double) { onEvent(); }; break;
      case Site::viewChange: view->OnViewChange = [onEvent](vcl::TObject*, int32_t) { onEvent(); }; break;
      case Site::viewPaint: view->OnPaint = [onEvent](vcl::TObject*) { onEvent(); }; break;
      case Site::viewCanvas:
        view->OnDrawCanvas = [onEvent](vcl::TObject*, vcl::TCanvas*, vcl::TRect) { onEvent(); };
        break;
      case Site::viewZoomIn: view->OnZoomIn = [onEvent](vcl::TObject*, double&) { onEvent(); }; break;
      case Site::navigatorChanging:
        navigator->OnViewChanging = [onEvent](vcl::TObject*, int32_t, double) { onEvent(); };
        break;
      case Site::navigatorChange: navigator->OnViewChange = [onEvent](vcl::TObject*, int32_t) { onEvent(); }; break;
      case Site::navigatorPaint: navigator->OnPaint = [onEvent](vcl::TObject*) { onEvent(); }; break;
    }
  }

  // A mouse message on the navigator, the cursor put where it says; nothing once it went.
  void SendToNavigator(UINT message, int32_t x, int32_t y, WPARAM wParam = 0) {
    if (!navigator) return;
    const HWND window = navigator->Handle();
    POINT screen{x, y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    MSG pending;
    while (PeekMessageW(&pending, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    // The wheel's position is the screen's.
    const LPARAM at = message == WM_MOUSEWHEEL ? MAKELPARAM(screen.x, screen.y) : MAKELPARAM(x, y);
    SendMessageW(window, message, wParam, at);
  }

  // Two layers covering the picture, the first current, the mouse moving layers: a click picks
  // the second.
  void PrepareALayerToPick() {
    view->AddLayer();
    view->SetLayersCurrent(0);
    view->SetMouseInteract(miMoveLayers);
  }

  void ClickTheView(int32_t x, int32_t y) {
    const HWND window = view->Handle();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    if (IsWindow(window)) SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  // The layers' images go through the bitmap codec, each layer made current to give its own. A
  // view freed meanwhile ends the save as one that could not be written.
  void SaveTheLayers() {
    vcl::TMemoryStream stream;
    try {
      view->SaveLayersToStream(&stream, kBitmapFileType);
    } catch (const vcl::EWriteError&) {
      EXPECT_EQ(view, nullptr);
    }
  }

  // Two layers saved; the view then shows one. The load makes the last layer read current: it
  // is false when the view went meanwhile.
  void PrepareLayersToLoad() {
    view->AddLayer();
    view->SaveLayersToStream(&savedLayers, kBitmapFileType);
    view->RemoveLayer(1);
  }

  void LoadTheLayers() {
    savedLayers.SetPosition(0);
    const bool loaded = view->LoadLayersFromStream(&savedLayers);
    EXPECT_EQ(loaded, view != nullptr);
    if (view) {
      EXPECT_EQ(view->LayersCount(), 2);
    }
  }

  void DragTheNavigatorsRectangle() {
    SendToNavigator(WM_LBUTTONDOWN, 30, 17, MK_LBUTTON);
    SendToNavigator(WM_MOUSEMOVE, 25, 20, MK_LBUTTON);
    SendToNavigator(WM_MOUSEMOVE, 20, 24, MK_LBUTTON);
    SendToNavigator(WM_LBUTTONUP, 20, 24);
  }

  // One notch towards the user: the view zooms from 100 to 110 %, by the navigator's settings.
  // The form hands the wheel to its focused control, as it would after a click on the navigator.
  void TurnTheWheelOverTheNavigator(bool atCursor) {
    navigator->SetFocus();
    TIEMouseWheelParams* settings = navigator->MouseWheelParams();
    settings->SetStepKind(iemwAbsolute);
    settings->SetStepValue(10);
    settings->SetZoomAtCursor(atCursor);
    SendToNavigator(WM_MOUSEWHEEL, 30, 17, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)));
  }

  // Runs every action with a handler at every site freeing each of the three; each action on
  // views made afresh. Every site must have freed in one action at least.
  void RunEveryCase(const std::vector<Action>& actions, const std::vector<Site>& sites) {
    std::vector<bool> siteFreed(std::size(kSiteNames), false);
    for (const Action& action : actions) {
      for (const Site site : sites) {
        for (const Freed freed : {Freed::navigator, Freed::view, Freed::form}) {
          SCOPED_TRACE(std::string(action.name) + ", " + kSiteNames[static_cast<int>(site)] + " frees " +
                       kFreedNames[static_cast<int>(freed)]);
          MakeLinkedViews();
          if (action.prepare) action.prepare();
          int32_t calls = 0;
          // The survivor's handler may run again (a scroll fires one changing event an axis).
          HandleAt(site, [this, &calls, freed] {
            if (calls++ == 0) Free(freed);
          });
          action.run();
          Pump();
          if (calls == 0) continue;
          siteFreed[static_cast<size_t>(site)] = true;
          ExpectTheSurvivorGoesOn(freed);
        }
      }
    }
    for (const Site site : sites)
      EXPECT_TRUE(siteFreed[static_cast<size_t>(site)]) << kSiteNames[static_cast<int>(site)] << " never ran";
  }

  void ExpectTheSurvivorGoesOn(Freed freed) {
    switch (freed) {
      case Freed::navigator:
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Navigator(), nullptr);
        view->SetZoom(100);
        view->SetViewXY(20, 10);
        EXPECT_EQ(view->ViewX(), 20);
        EXPECT_EQ(view->ViewY(), 10);
        break;
      case Freed::view:
        ASSERT_NE(navigator, nullptr);
        EXPECT_FALSE(navigator->IsNavigator());
        EXPECT_FALSE(navigator->OnSelectionChanging);
        EXPECT_FALSE(navigator->OnMouseWheel);
        navigator->Update();
        navigator->Paint();
        break;
      case Freed::form:
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(form, nullptr);
        break;
    }
  }

  TImageView* navigator = nullptr;
  vcl::TMemoryStream savedLayers;
  static constexpr int32_t kBitmapFileType = 5;
};

// The navigator's user drags its rectangle or turns the wheel over it: the view scrolls or
// zooms, and its handlers (or the navigator's paint, run as its rectangle follows) free either.
TEST_F(NavigatorEventEdit, AHandlerRunByTheNavigatorsDragOrWheelThatFreesEitherEndsTheStep) {
  RunEveryCase({{"the navigator's drag", [this] { DragTheNavigatorsRectangle(); }},
                {"the wheel over the navigator", [this] { TurnTheWheelOverTheNavigator(true); }}},
               {Site::viewChanging, Site::viewChange, Site::viewPaint, Site::viewZoomIn, Site::navigatorPaint});
}

// The wheel's settings are the navigator's: a zoom handler that frees the navigator leaves the
// turn to zoom as they said (about the view's centre here, not at the cursor), as a turn whose
// handler frees nothing does.
TEST_F(NavigatorEventEdit, AZoomHandlerThatFreesTheNavigatorLeavesTheWheelItsSettings) {
  struct Outcome {
    double zoom;
    int32_t x, y;
  };
  auto turn = [this](bool freeTheNavigator) {
    MakeLinkedViews();
    if (freeTheNavigator) view->OnZoomIn = [this](vcl::TObject*, double&) { Free(Freed::navigator); };
    TurnTheWheelOverTheNavigator(false);
    Pump();
    EXPECT_EQ(navigator == nullptr, freeTheNavigator);
    return Outcome{view->ZoomX(), view->ViewX(), view->ViewY()};
  };
  const Outcome kept = turn(false), freed = turn(true);
  EXPECT_DOUBLE_EQ(kept.zoom, 110);
  EXPECT_DOUBLE_EQ(freed.zoom, 110);
  EXPECT_EQ(freed.x, kept.x);
  EXPECT_EQ(freed.y, kept.y);
}

// The view scrolls, zooms, updates, shows another layer or links the navigator anew: the
// navigator follows (a new bitmap, an update of its own, a new rectangle painted), and the
// handlers of either, run while it follows, free either.
TEST_F(NavigatorEventEdit, AHandlerRunWhileTheNavigatorFollowsTheViewThatFreesEitherEndsTheStep) {
  RunEveryCase({{"a scroll of the view", [this] { view->SetViewXY(60, 40); }},
                {"a zoom of the view", [this] { view->SetZoom(150); }},
                {"a zoom at a point", [this] { view->ZoomAt(50, 40, 150, false); }},
                {"an update of the view", [this] { view->Update(); }},
                {"a layer added to the view", [this] { view->AddLayer(); }},
                {"a layer removed from the view", [this] { view->RemoveLayer(1); }, [this] { view->AddLayer(); }},
                {"a click that picks a layer of the view", [this] { ClickTheView(60, 40); },
                 [this] { PrepareALayerToPick(); }},
                {"the layers saved", [this] { SaveTheLayers(); }, [this] { view->AddLayer(); }},
                {"the layers loaded", [this] { LoadTheLayers(); }, [this] { PrepareLayersToLoad(); }},
                {"the navigator let go of and linked again",
                 [this] {
                   view->SetNavigator(nullptr, 0);
                   if (view && navigator) view->SetNavigator(navigator, ienoMouseWheelZoom);
                 }}},
               {Site::viewChange, Site::viewPaint, Site::viewCanvas, Site::navigatorChanging, Site::navigatorChange,
                Site::navigatorPaint});
}

}  // namespace

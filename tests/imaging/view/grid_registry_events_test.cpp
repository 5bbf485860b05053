// Every published event of the thumbnail grid, taken from the type registry (its own and those of
// its published sub-objects), bound by name to a published method of the test's form as form
// data binds it, and reached as a user or a program reaches it. Three handlers each, at the
// event's first call and at a later one: one frees the form, one frees the grid, one clears the
// grid's images. The program lives on, a handler whose grid or form went is not called again,
// and a grid that lives paints its images as they are now.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/imaging/view/image_events_form.h"
#include "tests/support/file_helpers.h"
#include "tests/support/registry_events.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/win.h"

using namespace imaging;

using registry_events::Plan;
using registry_events::THandlerAction;

// A planted grid that shows the test catches what it is for: its press event's firing code
// counts the press after the call (in the grid it may have freed), and its other event has no
// recipe. Run only by the children of the test below, never among the family's classes.
REGISTRY_EVENTS_PLANTED_CONTROL(TPlantedGrid, TImageMView)

namespace {

// How the grid starts for a recipe: its images and how they are given.
enum class TGridImages { InMemory, ByID, UnreadableFiles, ReadableFiles };

// How one event is reached: the grid it needs, and one step of a user or a program that fires
// it, repeated until the handler has acted or the grid is gone (`step` is its number, from 0).
struct TRecipe {
  TGridImages images = TGridImages::InMemory;
  bool multiSelect = false;
  std::function<void(class GridRegistryEvents&, int32_t step)> reach;
};

// The events nothing reaches from this family's program, each with why; the list is checked
// against the grid's published events, so a new event needs a recipe or a line here.
const std::map<std::string, std::string>& EventsWithoutARecipe() {
  static const std::map<std::string, std::string> events = {};
  return events;
}

class GridRegistryEvents : public grid_fixture::GridWindow {
 public:
  using grid_fixture::GridWindow::form;
  using grid_fixture::GridWindow::grid;

  // The form of the test's own class, holding one grid (of class `className`) of 12 images of 16 x 16 (4 columns of
  // 40 x 40 cells in a client of 200 x 100: two rows show, the third is scrolled to).
  void MakeRegistryGrid(const std::string& className, const TRecipe& recipe) {
    SetCursorPos(0, 0);
    ShowForm(vcl::TRect{20, 20, 260, 160}, className, "Grid", 200, 100,
             "    ThumbWidth = 40\n    ThumbHeight = 40\n    GridWidth = 4\n",
             std::make_unique<TImageEventsForm>(nullptr));
    grid = dynamic_cast<TImageMView*>(form->FindComponent("Grid"));
    ASSERT_NE(grid, nullptr);
    grid->SetThreadPoolSize(0);
    grid->SetEnableMultiSelect(recipe.multiSelect);
    for (int32_t i = 0; i < 12; ++i) {
      const int32_t index = grid->AppendImage();
      switch (recipe.images) {
        case TGridImages::InMemory:
          grid->SetImageEx(index, grid_fixture::SolidBitmap(16, 16, grid_fixture::Colour(index)).get());
          break;
        case TGridImages::ByID: grid->SetImageID(index, index); break;
        case TGridImages::UnreadableFiles: grid->SetImageFileName(index, UnreadableFile()); break;
        case TGridImages::ReadableFiles: grid->SetImageFileName(index, ReadableFile()); break;
      }
    }
    if (recipe.images == TGridImages::ByID) {
      // The program's pictures by ID (the binding under test replaces this where it is the event).
      grid->OnImageIDRequestEx = [this](vcl::TObject*, int32_t id, TIEBitmap*& bitmap) {
        idPicture_ = grid_fixture::SolidBitmap(16, 16, grid_fixture::Colour(id));
        bitmap = idPicture_.get();
      };
    }
    window = grid->Handle();
  }

  // A window message to the grid, as the user's mouse or keyboard sends it; nothing once it went.
  void Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (::IsWindow(window)) ::SendMessageW(window, message, wParam, lParam);
    grid_fixture::Pump();
  }
  void ClickImage(int32_t index) {
    if (!grid) return;
    const LPARAM at = MAKELPARAM(grid->GetImageX(index) - grid->ViewX() + 20, grid->GetImageY(index) - grid->ViewY() + 20);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(WM_LBUTTONUP, 0, at);
  }
  void Resize(int32_t step) {
    if (grid) grid->SetBounds(0, 0, 210 + 10 * step, 100);
    grid_fixture::Pump();
  }
  // The form hands the wheel to its active control.
  void Wheel(int delta) {
    if (!grid) return;
    if (grid->CanFocus()) grid->SetFocus();
    POINT p{10, 10};
    ::ClientToScreen(window, &p);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(p.x, p.y));
  }
  // A paint the window asks for.
  void Repaint() {
    if (!::IsWindow(window)) return;
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    grid_fixture::Pump();
  }
  // The same, for an event the paint fires: a paint that finds the grid's lock taken comes again
  // shortly, and the event with it.
  void RepaintAndHear() {
    const int32_t before = Plan().calls;
    Repaint();
    grid_fixture::PumpUntil([&] { return !grid || Plan().calls > before; });
  }
  // A first image set by ID, read at the next paint, which then tells that all are displayed.
  void ReadNewImage(int32_t step) {
    if (!grid) return;
    grid->InsertImage(0);
    grid->SetImageID(0, 100 + step);
    RepaintAndHear();
  }

  HWND window = nullptr;

 protected:
  // `onScreen`: the window of a grid a handler edited must then show what a full repaint paints.
  void CheckEveryEvent(const std::string& className, const std::string& only, bool onScreen = false);

 private:
  std::u16string UnreadableFile() {
    if (unreadable_.empty()) {
      unreadable_ = test_files::MakeTempDir() + "/unreadable.bmp";
      const std::string text = "BM this is no picture";
      test_files::WriteFileBytes(unreadable_, test_files::Bytes(text.begin(), text.end()));
    }
    return std::u16string(unreadable_.begin(), unreadable_.end());
  }
  // A small picture file the grid's reader reads, with its progress.
  std::u16string ReadableFile() {
    if (readable_.empty()) {
      readable_ = test_files::MakeTempDir() + "/readable.bmp";
      auto bitmap = grid_fixture::SolidBitmap(16, 16, grid_fixture::Colour(3));
      TImageIO::CreateFromBitmap(bitmap.get())->SaveToFile(std::u16string(readable_.begin(), readable_.end()));
    }
    return std::u16string(readable_.begin(), readable_.end());
  }
  std::string unreadable_, readable_;
  std::unique_ptr<TIEBitmap> idPicture_;
};

// One recipe per event name.
const std::map<std::string, TRecipe>& Recipes() {
  auto paint = [](GridRegistryEvents& t, int32_t) { t.RepaintAndHear(); };
  auto readAgain = [](GridRegistryEvents& t, int32_t step) { t.ReadNewImage(step); };
  auto click = [](GridRegistryEvents& t, int32_t step) { t.ClickImage(step + 1); };
  auto key = [](UINT message, WPARAM code) {
    return [message, code](GridRegistryEvents& t, int32_t) { t.Send(message, code, 0); };
  };
  auto resize = [](GridRegistryEvents& t, int32_t step) { t.Resize(step); };
  // A program's processing of the selected image, through the grid's processor.
  auto process = [](GridRegistryEvents& t, int32_t step) {
    if (t.grid) t.grid->GetProc()->Resample(8 + step, 8 + step, rfTriangle);
    grid_fixture::Pump();
  };
  static const std::map<std::string, TRecipe> recipes = [&] {
    std::map<std::string, TRecipe> written = {
      {"OnIOProgress", {TGridImages::ReadableFiles, false, paint}},
      {"OnProgress", {TGridImages::InMemory, false, process}},
      {"OnFinishWork", {TGridImages::InMemory, false, process}},
      {"OnClick", {TGridImages::InMemory, false, click}},
      {"OnPlantedPress", {TGridImages::InMemory, false, click}},
      {"OnMouseDown", {TGridImages::InMemory, false, click}},
      {"OnMouseUp", {TGridImages::InMemory, false, click}},
      {"OnDblClick",
       {TGridImages::InMemory, false,
        [](GridRegistryEvents& t, int32_t) {
          t.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
          t.Send(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
          t.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
          t.Send(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        }}},
      {"OnMouseMove",
       {TGridImages::InMemory, false,
        [](GridRegistryEvents& t, int32_t step) { t.Send(WM_MOUSEMOVE, 0, MAKELPARAM(10 + step, 10)); }}},
      {"OnMouseWheel", {TGridImages::InMemory, false, [](GridRegistryEvents& t, int32_t) { t.Wheel(-WHEEL_DELTA); }}},
      {"OnMouseWheelDown", {TGridImages::InMemory, false, [](GridRegistryEvents& t, int32_t) { t.Wheel(-WHEEL_DELTA); }}},
      {"OnMouseWheelUp", {TGridImages::InMemory, false, [](GridRegistryEvents& t, int32_t) { t.Wheel(WHEEL_DELTA); }}},
      {"OnKeyDown", {TGridImages::InMemory, false, key(WM_KEYDOWN, VK_RIGHT)}},
      {"OnKeyUp", {TGridImages::InMemory, false, key(WM_KEYUP, VK_RIGHT)}},
      {"OnKeyPress", {TGridImages::InMemory, false, key(WM_CHAR, 'a')}},
      {"OnResize", {TGridImages::InMemory, false, resize}},
      {"OnCanResize", {TGridImages::InMemory, false, resize}},
      {"OnConstrainedResize", {TGridImages::InMemory, false, resize}},
      {"OnContextPopup",
       {TGridImages::InMemory, false,
        [](GridRegistryEvents& t, int32_t) {
          POINT p{10, 10};
          ::ClientToScreen(t.window, &p);
          t.Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(t.window), MAKELPARAM(p.x, p.y));
        }}},
      {"OnImageSelect", {TGridImages::InMemory, false, [](GridRegistryEvents& t, int32_t step) { t.ClickImage(step + 1); }}},
      {"OnImageDeselect", {TGridImages::InMemory, true, [](GridRegistryEvents& t, int32_t step) { t.ClickImage(step + 1); }}},
      {"OnViewChange", {TGridImages::InMemory, false, [](GridRegistryEvents& t, int32_t) { t.Send(WM_KEYDOWN, VK_DOWN, 0); }}},
      {"OnBeforeImageDraw", {TGridImages::InMemory, false, paint}},
      {"OnBeforeImageDrawEx", {TGridImages::InMemory, false, paint}},
      {"OnImageDraw", {TGridImages::InMemory, false, paint}},
      {"OnImageDraw2", {TGridImages::InMemory, false, paint}},
      {"OnDrawProgress", {TGridImages::InMemory, false, paint}},
      {"OnAllDisplayed", {TGridImages::ByID, false, readAgain}},
      {"OnImageIDRequest", {TGridImages::ByID, false, readAgain}},
      {"OnImageIDRequestEx", {TGridImages::ByID, false, readAgain}},
      {"OnWrongImage", {TGridImages::UnreadableFiles, false, paint}},
      {"OnPlayFrame",
       {TGridImages::InMemory, false,
        [](GridRegistryEvents& t, int32_t step) {
          if (!t.grid) return;
          if (step == 0) t.grid->SetPlaying(true);
          // The next frame comes by the grid's timer.
          const int32_t before = Plan().calls;
          grid_fixture::PumpUntil([&] { return !t.grid || Plan().calls > before; });
        }}},
    };
    // The control's own events that need more than a message to the grid.
    for (const std::string& event : registry_events::ControlEventsReachedHere())
      written[event] = {TGridImages::InMemory, false, [event](GridRegistryEvents& t, int32_t step) {
                          registry_events::ReachControlEvent(t.grid, event, step);
                        }};
    return written;
  }();
  return recipes;
}

}  // namespace

// Every published event of the grid class `className` with its recipe, or listed as reached by
// none; then each event's cases. `only` (when set) names the one event run.
void GridRegistryEvents::CheckEveryEvent(const std::string& className, const std::string& only, bool onScreen) {
  const std::vector<std::string> names = registry_events::EventNamesOfClass(className);
  std::vector<std::string> recipeNames;
  for (const auto& [name, recipe] : Recipes()) recipeNames.push_back(name);
  registry_events::ExpectEveryEventHasARecipe(names, recipeNames, EventsWithoutARecipe());
  std::vector<std::string> reached;
  for (const std::string& name : names)
    if (Recipes().count(name)) reached.push_back(name);

  registry_events::TFamilyCases cases;
  cases.make = [&](const std::string& event) { MakeRegistryGrid(className, Recipes().at(event)); };
  cases.sender = [this]() -> vcl::TObject* { return grid; };
  cases.form = [this] { return form.get(); };
  cases.reach = [this](const std::string& event, int32_t step) { Recipes().at(event).reach(*this, step); };
  cases.freeTheForm = [this] { FreeTheGridOrItsForm(true); };
  cases.freeTheSender = [this] { FreeTheGridOrItsForm(false); };
  cases.editTheSender = [this] { grid->Clear(); };
  cases.after = [this, onScreen](const std::string& event, THandlerAction action) {
    if (action == THandlerAction::EditTheSender) {
      // The grid lives on over its edited list and paints as any other.
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->ImageCount(), 0);
      Repaint();
      // On the display (each reading costs the better part of a second: the run there takes the
      // edit at the first call alone).
      if (onScreen) {
        EXPECT_EQ(screen_test::PixelsAFullRepaintChangesKeptOnDifference(form->Handle(), "grid-" + event + "-edited"), 0)
            << "the window differs from a full repaint";
      }
    } else {
      ExpectTheGridGone(window, action == THandlerAction::FreeTheForm);
      // The message loop runs on.
      grid_fixture::Pump();
    }
  };
  if (onScreen) cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
  cases.methods = TImageEventsForm::MethodNames();
  cases.freeTheSenderName = "frees the grid";
  cases.editTheSenderName = "clears the images";
  registry_events::CheckEveryEvent(cases, reached, only);
}

TEST_F(GridRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  CheckEveryEvent("TImageMView", "");
}

// The same on the display: after a handler that edited the grid, the form shows what a full
// repaint paints.
using ScreenGridRegistryEvents = GridRegistryEvents;
TEST_F(ScreenGridRegistryEvents, AfterEachHandlerTheWindowEqualsAFullRepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  CheckEveryEvent("TImageMView", "", true);
  screen_test::MovePointerAway();
}

// The planted grid, run by the test below in a child: the event named by the child's variable.
TEST_F(GridRegistryEvents, DISABLED_PlantedGrid) {
  CheckEveryEvent("TPlantedGrid", registry_events::PlantedEvent());
}

// The test fails on the planted grid: on its event with no recipe, and, on the guarded heap, on
// the press whose firing code touches the grid a handler freed.
TEST(GridRegistryEventsPlanted, TheCheckFailsOnAnEventWithNoRecipeAndOnAReadAfterTheCall) {
  registry_events::ExpectThePlantedFaultsCaught("GridRegistryEvents.DISABLED_PlantedGrid", "OnPlantedUnreached",
                                                "OnPlantedPress");
}

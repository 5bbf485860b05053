// Dragging a thumbnail of the grid onto an image view with the real mouse on the screen, pressed
// on the thumbnail, moved and released over the view (through the platform's input queue and as
// events of the X display): a view that accepts gets the drop with the grid as the source, at
// the point of release, and shows the picture; a view that refuses gets no drop and the pointer
// shows crNoDrop over it; Escape cancels. The events come in the platform's order, and after
// every drag the screen equals what a full repaint shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/threads.h"

using namespace imaging;

namespace {

constexpr uint32_t kViewBackground = 0xFFFFFF;

// How the user's mouse and keys reach the program.
enum class Input { Platform, Display };
// What the view says to the drag, and how the drag ends.
enum class Outcome { Accepted, Refused, Escaped };

void PumpFor(int milliseconds) {
  const DWORD start = GetTickCount();
  do {
    vcl::Application->ProcessMessages();
    vcl::CheckSynchronize();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount() - start < DWORD(milliseconds));
  vcl::Application->ProcessMessages();
}

class ScreenGridDrag : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    GetCursorPos(&savedCursor_);
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    vcl::CancelDrag();
    form.reset();
    SetCursorPos(savedCursor_.x, savedCursor_.y);
    PumpFor(100);
    vcl::Application->OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  // A form with a grid of four thumbnails at the left and an empty image view at the right.
  void ShowGridAndView(vcl::TDragMode mode) {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(60, 60, 660, 380);
    form->SetCaption("Drag a thumbnail onto the view");
    grid = new TImageMView(form.get());
    grid->SetName("Grid");
    grid->SetParent(form.get());
    grid->SetBounds(8, 8, 300, 320);
    grid->SetScrollBars(vcl::ssNone);
    grid->SetDragMode(mode);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t index = grid->AppendImage();
      auto bitmap = grid_fixture::SolidBitmap(80, 60, grid_fixture::Colour(index + 3));
      grid->SetImageEx(index, bitmap.get());
    }
    view = new TImageView(form.get());
    view->SetName("View");
    view->SetParent(form.get());
    view->SetBounds(330, 8, 300, 320);
    view->SetScrollBars(vcl::ssNone);
    view->SetBackground(static_cast<vcl::TColor>(0xFFFFFF));
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(400);
  }

  POINT ScreenOf(vcl::TControl* control, int x, int y) {
    vcl::TPoint p = control->ClientToScreen(vcl::Point(x, y));
    return POINT{p.x, p.y};
  }

  void MoveTo(Input input, POINT p) {
    if (input == Input::Display) {
      display_input::MovePointerTo(p);
    } else {
      INPUT in{};
      in.type = INPUT_MOUSE;
      in.mi.dx = MulDiv(p.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
      in.mi.dy = MulDiv(p.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
      in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
      SendInput(1, &in, sizeof(in));
    }
    PumpFor(120);
  }
  void Button(Input input, bool down) {
    if (input == Input::Display) {
      if (down)
        display_input::PressLeft();
      else
        display_input::ReleaseLeft();
    } else {
      screen_test::SendMouseInput(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    }
    PumpFor(120);
  }
  void Escape(Input input) {
    if (input == Input::Display) {
      display_input::PressKey("Escape");
    } else {
      INPUT keys[2]{};
      keys[0].type = keys[1].type = INPUT_KEYBOARD;
      keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
      keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
      SendInput(2, keys, sizeof(INPUT));
    }
    PumpFor(150);
  }

  static RECT PointerArea(POINT p) { return RECT{p.x - 16, p.y - 16, p.x + 40, p.y + 40}; }
  // The display around the pointer with the cursor set, the pointer kept still.
  static screen_test::Capture PointerWith(vcl::TCursor cursor, POINT p) {
    SetCursor(vcl::Screen->Cursors(cursor));
    PumpFor(150);
    return screen_test::CaptureDisplay(PointerArea(p));
  }

  static HCURSOR ShownCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    GetCursorInfo(&info);
    return info.hCursor;
  }

  // What the display shows of the form, and whether it equals a full repaint of it.
  void ExpectScreenMatchesRepaint(const std::string& name) {
    screen_test::Capture shown = screen_test::CaptureDisplayWindow(form->Handle());
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpFor(250);
    screen_test::Capture repainted = screen_test::CaptureDisplayWindow(form->Handle());
    ASSERT_FALSE(shown.Empty());
    ASSERT_EQ(shown.pixels.size(), repainted.pixels.size());
    const auto differing = std::mismatch(shown.pixels.begin(), shown.pixels.end(), repainted.pixels.begin());
    if (differing.first != shown.pixels.end()) {
      screen_test::SaveCapture(shown, name + "-shown");
      screen_test::SaveCapture(repainted, name + "-repainted");
      ADD_FAILURE() << name << ": the screen differs from a full repaint";
    }
    screen_test::SaveCapture(shown, name);
  }

  std::unique_ptr<vcl::TForm> form;
  TImageMView* grid = nullptr;
  TImageView* view = nullptr;
  std::vector<std::string> errors;

 private:
  POINT savedCursor_{};
};

std::string Name(vcl::TObject* o) { return o ? static_cast<vcl::TComponent*>(o)->Name() : std::string("nil"); }

TEST_F(ScreenGridDrag, ThumbnailDropsOnAViewThatAcceptsItOnly) {
  const bool display = display_input::Available();
  for (vcl::TDragMode mode : {vcl::dmManual, vcl::dmAutomatic})
  for (Input input : {Input::Platform, Input::Display})
  for (Outcome outcome : {Outcome::Accepted, Outcome::Refused, Outcome::Escaped}) {
    if (input == Input::Display && !display) continue;
    const std::string name = std::string(mode == vcl::dmManual ? "manual" : "automatic") +
                             (input == Input::Display ? "-display" : "-platform") +
                             (outcome == Outcome::Accepted ? "-accepted"
                              : outcome == Outcome::Refused ? "-refused"
                                                            : "-escaped");
    SCOPED_TRACE(name);
    ShowGridAndView(mode);
    std::vector<std::string> log;
    int32_t dragged = -1;
    vcl::TObject* dropSource = nullptr;
    vcl::TPoint dropAt{-1, -1};
    HCURSOR overView = nullptr;
    if (mode == vcl::dmManual)
      grid->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState, int, int) {
        if (button == vcl::mbLeft) grid->BeginDrag(false);
      };
    grid->OnStartDrag = [&](vcl::TObject*, vcl::TDragObject*&) {
      log.push_back("start");
      vcl::TPoint p = grid->ScreenToClient(vcl::Mouse->CursorPos());
      dragged = grid->ImageAtPos(p.x, p.y);
    };
    grid->OnEndDrag = [&](vcl::TObject*, vcl::TObject* target, int, int) { log.push_back("end " + Name(target)); };
    view->OnDragOver = [&](vcl::TObject*, vcl::TObject* source, int, int, vcl::TDragState state, bool& accept) {
      const char* states[] = {"enter", "leave", "move"};
      if (log.empty() || log.back() != std::string("over ") + states[state]) log.push_back(std::string("over ") + states[state]);
      accept = source == grid && outcome != Outcome::Refused;
    };
    view->OnDragDrop = [&](vcl::TObject*, vcl::TObject* source, int x, int y) {
      log.push_back("drop");
      dropSource = source;
      dropAt = vcl::Point(x, y);
      TIEBitmap* picture = grid->GetTIEBitmap(dragged);
      view->GetIEBitmap()->Assign(picture);
      grid->ReleaseBitmap(picture, false);
      view->Update();
    };

    // The middle of the second thumbnail, found as the grid finds it under the pointer.
    int left = 10000, top = 10000, right = -1, bottom = -1;
    for (int y = 0; y < grid->ClientHeight(); y += 2)
      for (int x = 0; x < grid->ClientWidth(); x += 2)
        if (grid->ImageAtPos(x, y) == 1) {
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0);
    const int tx = (left + right) / 2, ty = (top + bottom) / 2;
    // What the display shows of the pointer over the empty view with the cursor a refused and an
    // accepted drag should show.
    const POINT release = ScreenOf(view, 140, 150);
    MoveTo(input, release);
    const screen_test::Capture noDropPointer = PointerWith(vcl::crNoDrop, release);
    const screen_test::Capture dragPointer = PointerWith(vcl::crDrag, release);
    ASSERT_NE(noDropPointer.pixels, dragPointer.pixels);

    MoveTo(input, ScreenOf(grid, tx, ty));
    Button(input, true);
    MoveTo(input, ScreenOf(grid, tx + 12, ty + 6));
    EXPECT_TRUE(grid->Dragging());
    MoveTo(input, ScreenOf(view, 100, 120));
    MoveTo(input, release);
    overView = ShownCursor();
    const screen_test::Capture pointerShown = screen_test::CaptureDisplay(PointerArea(release));
    if (outcome == Outcome::Escaped) Escape(input);
    Button(input, false);
    PumpFor(200);

    EXPECT_FALSE(grid->Dragging());
    EXPECT_EQ(dragged, 1);
    EXPECT_EQ(overView, vcl::Screen->Cursors(outcome == Outcome::Refused ? vcl::crNoDrop : vcl::crDrag));
    const bool pointerAsExpected =
        pointerShown.pixels == (outcome == Outcome::Refused ? noDropPointer : dragPointer).pixels;
    EXPECT_TRUE(pointerAsExpected) << "the display shows another pointer over the view";
    if (!pointerAsExpected) screen_test::SaveCapture(pointerShown, name + "-pointer");
    std::vector<std::string> expected = {"start", "over enter", "over move", "over leave"};
    if (outcome == Outcome::Accepted) {
      expected.push_back("drop");
      expected.push_back("end View");
    } else {
      expected.push_back("end nil");
    }
    EXPECT_EQ(log, expected);
    if (outcome == Outcome::Accepted) {
      EXPECT_EQ(dropSource, grid);
      const vcl::TPoint expectedAt = view->ScreenToClient(release);
      EXPECT_LE(std::abs(dropAt.x - expectedAt.x), 1) << dropAt.x;
      EXPECT_LE(std::abs(dropAt.y - expectedAt.y), 1) << dropAt.y;
    }
    // The view shows the dropped picture, or still nothing.
    ExpectScreenMatchesRepaint(name);
    const POINT centre = ScreenOf(view, 150, 160);
    screen_test::Capture shown = screen_test::CaptureDisplay(RECT{centre.x - 2, centre.y - 2, centre.x + 3, centre.y + 3});
    EXPECT_EQ(shown.At(centre.x, centre.y),
              outcome == Outcome::Accepted ? grid_fixture::Colour(4) : kViewBackground);
    form.reset();
    PumpFor(100);
  }
}

}  // namespace

namespace {

// The grid and the view publish what a drag between them uses, for form data to bind.
TEST(GridAndViewDragMembers, ArePublished) {
  TImageMView grid(nullptr);
  TImageView view(nullptr);
  for (const char* name :
       {"DragCursor", "DragMode", "OnStartDrag", "OnDragOver", "OnDragDrop", "OnEndDrag"}) {
    EXPECT_NE(vcl::GetPropInfo(&grid, name), nullptr) << name;
    EXPECT_NE(vcl::GetPropInfo(&view, name), nullptr) << name;
  }
}

}  // namespace

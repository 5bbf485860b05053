// A form read from form data written at 96 dpi holding one control of every skinned class a form
// can hold and of every standard control the skin adapts, at the screen's dpi, with the skin on
// (a manager and the form's provider adapting its controls) and off: every control lies inside
// its parent, every text, measured in the font it is drawn in, fits its room, and a caption
// beside a mark leaves no ink in the control's last columns on the display; a check box or
// radio button clicked after a click into an edit leaves what a full repaint shows. The desktop
// runs repeat the suite at 120, 144 and 192 dpi (MERGEON_X11_DPI); the plain screen run is 96.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "skin/controls/skinned_edit.h"
#include "skin/controls/radio_button.h"
#include "skin/controls/radio_group.h"
#include "skin/controls/register_controls.h"
#include "tests/skin/controls/every_control_form.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/screen.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/grids.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;
using namespace controls_test;

namespace {

std::string WithoutAccelerator(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// The extent of a text drawn on one line in a font, as DT_CALCRECT measures it.
SIZE ExtentIn(HFONT font, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE ClientSizeOf(HWND wnd) {
  RECT r{};
  GetClientRect(wnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

class ScreenTextAtDpiTestForm : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    RegisterSkinnedControls();
    vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
      ADD_FAILURE() << "unhandled exception: " << e->Message();
    };
    if (Skinned()) {
      manager = LoadInternalSkin();
      ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
      ListTheFormsStandardClasses(manager.get());
    }
    form.reset(new vcl::TForm(nullptr));
    vcl::TStringStream stream(kEveryControlForm);
    vcl::ReadComponent(&stream, form.get());
    if (Skinned()) {
      auto* provider = vcl::New<TsSkinProvider>(form.get());
      provider->SkinData()->SetSkinManager(manager.get());
      provider->AdaptControls();
    }
    auto* tree = Find<vcl::TTreeView>("Tree");
    const int top = tree->AddNode(-1, "Tree node");
    tree->AddNode(top, "Child node");
    auto* grid = Find<vcl::TStringGrid>("Grid");
    for (int col = 1; col < grid->ColCount(); ++col) grid->SetCells(col, 0, "Col " + std::to_string(col));
    for (int row = 1; row < grid->RowCount(); ++row)
      for (int col = 0; col < grid->ColCount(); ++col) grid->SetCells(col, row, "Cell 0" + std::to_string(row));
    form->Show();
    SetForegroundWindow(form->Handle());
    screen_test::MovePointerAway();
    screen_test::WaitUntilDisplayStill(form->Handle());
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    screen_test::MovePointerAway();
    form.reset();
    manager.reset();
    vcl::Application->OnException = nullptr;
  }
  static bool Skinned() { return GetParam(); }
  std::string Name(const std::string& what) const {
    return "test-form-" + std::to_string(vcl::Screen->PixelsPerInch()) + (Skinned() ? "-skinned-" : "-plain-") + what;
  }
  template <class T>
  T* Find(const char* name) {
    auto* found = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> form;
};

// Where a control's text is, and the room it has there; an empty `room` has no text to check.
struct TTextRoom {
  std::string text;
  SIZE extent{0, 0};
  SIZE room{0, 0};
};

std::string DescribeTextCut(const std::string& control, const TTextRoom& t) {
  std::ostringstream out;
  out << " " << control << " \"" << t.text << "\" " << t.extent.cx << "x" << t.extent.cy << " in " << t.room.cx << "x"
      << t.room.cy << ";";
  return out.str();
}

// Each text of a control read from the form and the room the control gives it, by its kind.
std::vector<TTextRoom> TextRoomsOf(vcl::TControl* control) {
  std::vector<TTextRoom> rooms;
  const auto add = [&](const std::string& text, HFONT font, SIZE room) {
    rooms.push_back({text, ExtentIn(font, WithoutAccelerator(text)), room});
  };
  HFONT font = control->Font()->Handle();
  if (auto* edit = dynamic_cast<vcl::TCustomEdit*>(control)) {
    add(edit->Text(), font, ClientSizeOf(edit->Handle()));
  } else if (auto* combo = dynamic_cast<vcl::TCustomComboBox*>(control)) {
    // The box's own line: its client less the button, its height less the edges.
    const SIZE client = ClientSizeOf(combo->Handle());
    add(combo->Text(), font, SIZE{client.cx - GetSystemMetrics(SM_CXVSCROLL), client.cy - 2});
  } else if (auto* radio = dynamic_cast<TsRadioButton*>(control)) {
    add(radio->Caption(), font, SIZE{radio->Width(), radio->Height()});
  } else if (auto* grid = dynamic_cast<vcl::TStringGrid*>(control)) {
    // The grid draws a cell's text 2 px in from its left and top edges.
    for (int row = 0; row < grid->RowCount(); ++row)
      for (int col = 0; col < grid->ColCount(); ++col)
        add(grid->Cells(col, row), font, SIZE{grid->ColWidths(col) - 2, grid->RowHeights(row) - 2});
  } else if (auto* list = dynamic_cast<vcl::TListBox*>(control)) {
    const int itemHeight = int(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0));
    for (int i = 0; i < list->Items()->Count(); ++i)
      add(list->Items()->Strings(i), font, SIZE{ClientSizeOf(list->Handle()).cx, itemHeight});
  } else if (auto* tree = dynamic_cast<vcl::TTreeView*>(control)) {
    const int itemHeight = int(SendMessageA(tree->Handle(), TVM_GETITEMHEIGHT, 0, 0));
    for (int i = 0; i < tree->NodeCount(); ++i)
      add(tree->NodeText(i), font, SIZE{ClientSizeOf(tree->Handle()).cx, itemHeight});
  } else if (auto* pages = dynamic_cast<vcl::TPageControl*>(control)) {
    for (int i = 0; i < pages->PageCount(); ++i) {
      RECT tab{};
      SendMessageA(pages->Handle(), TCM_GETITEMRECT, WPARAM(i), LPARAM(&tab));
      add(pages->Pages(i)->Caption(), font, SIZE{tab.right - tab.left, tab.bottom - tab.top});
    }
  } else if (auto* bar = dynamic_cast<vcl::TToolBar*>(control)) {
    for (int i = 0; i < bar->ButtonCount(); ++i) {
      RECT button{};
      SendMessageA(bar->Handle(), TB_GETITEMRECT, WPARAM(i), LPARAM(&button));
      add(bar->Buttons(i)->Caption(), font, SIZE{button.right - button.left, button.bottom - button.top});
    }
  } else if (auto* status = dynamic_cast<vcl::TStatusBar*>(control)) {
    for (int i = 0; i < status->Panels()->Count(); ++i) {
      RECT panel{};
      SendMessageA(status->Handle(), SB_GETRECT, WPARAM(i), LPARAM(&panel));
      add(status->Panels()->Items(i)->Text(), font, SIZE{panel.right - panel.left, panel.bottom - panel.top});
    }
  } else if (!control->Caption().empty() && !dynamic_cast<vcl::TTabSheet*>(control)) {
    add(control->Caption(), font, SIZE{control->Width(), control->Height()});
  }
  return rooms;
}

}  // namespace

// Every control of the form inside its parent, and each of its texts in its room.
TEST_P(ScreenTextAtDpiTestForm, EveryControlHoldsItsText) {
  SCOPED_TRACE(std::to_string(vcl::Screen->PixelsPerInch()) + " dpi");
  screen_test::SaveCapture(screen_test::CaptureDisplayWindow(form->Handle()), Name("whole"));
  std::ostringstream outside, cut;
  std::vector<vcl::TWinControl*> parents{form.get()};
  int checked = 0;
  for (size_t next = 0; next < parents.size(); ++next) {
    vcl::TWinControl* parent = parents[next];
    for (int i = 0; i < parent->ControlCount(); ++i) {
      vcl::TControl* control = parent->Controls(i);
      if (!control->Visible()) continue;
      if (auto* inner = dynamic_cast<vcl::TWinControl*>(control)) parents.push_back(inner);
      const vcl::TRect r = control->BoundsRect();
      const std::string name = control->Name().empty() ? control->ClassName() : control->Name();
      if (r.left < 0 || r.top < 0 || r.right > parent->ClientWidth() || r.bottom > parent->ClientHeight())
        outside << " " << name << " (" << r.left << "," << r.top << "-" << r.right << "," << r.bottom << ") in "
                << parent->ClientWidth() << "x" << parent->ClientHeight() << ";";
      for (const TTextRoom& t : TextRoomsOf(control)) {
        ++checked;
        if (t.extent.cx > t.room.cx || t.extent.cy > t.room.cy) cut << DescribeTextCut(name, t);
      }
    }
  }
  EXPECT_GT(checked, 20) << "the form's texts were read";
  EXPECT_EQ(outside.str(), "") << "controls outside their parent";
  EXPECT_EQ(cut.str(), "") << "texts larger than their room";

  // The page control's tabs show their captions on the display.
  auto* pages = Find<vcl::TPageControl>("Pages");
  for (int i = 0; i < pages->PageCount(); ++i) {
    RECT tab{};
    SendMessageA(pages->Handle(), TCM_GETITEMRECT, WPARAM(i), LPARAM(&tab));
    MapWindowPoints(pages->Handle(), HWND_DESKTOP, reinterpret_cast<POINT*>(&tab), 2);
    const screen_test::Capture shown = screen_test::CaptureDisplay(tab);
    EXPECT_GT(screen_test::DarkPixelsInColumns(shown, 0, shown.width), 0) << "the tab \"" << pages->Pages(i)->Caption() << "\" shows";
  }

  // The menu line's captions in the menu font.
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT menuFont = CreateFontIndirectA(&metrics.lfMenuFont);
  HMENU line = GetMenu(form->Handle());
  ASSERT_NE(line, nullptr);
  for (int i = 0; i < GetMenuItemCount(line); ++i) {
    char caption[64] = {};
    GetMenuStringA(line, UINT(i), caption, sizeof caption, MF_BYPOSITION);
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(form->Handle(), line, UINT(i), &item));
    const SIZE extent = ExtentIn(menuFont, WithoutAccelerator(caption));
    EXPECT_LE(extent.cx, item.right - item.left) << caption;
    EXPECT_LE(extent.cy, item.bottom - item.top) << caption;
  }
  DeleteObject(menuFont);
}

// A caption beside a mark (the check box, the radio buttons and the radio group's) ends before
// the control's last two columns on the display: no letter runs into its right edge.
TEST_P(ScreenTextAtDpiTestForm, CaptionsBesideAMarkEndInsideTheirControl) {
  std::vector<vcl::TWinControl*> marked{Find<vcl::TCheckBox>("Check"), Find<TsRadioButton>("RadioOne"),
                                        Find<TsRadioButton>("RadioTwo")};
  auto* group = Find<TsRadioGroup>("RadioGroup");
  for (int i = 0; i < group->ButtonCount(); ++i) marked.push_back(group->Buttons(i));
  screen_test::WaitUntilDisplayStill(form->Handle());
  for (vcl::TWinControl* control : marked) {
    const std::string caption = control->Caption();
    SCOPED_TRACE(caption);
    const screen_test::Capture shown = screen_test::CaptureDisplayWindow(control->Handle());
    ASSERT_FALSE(shown.Empty());
    screen_test::SaveCapture(shown, Name(caption));
    EXPECT_GT(screen_test::DarkPixelsInColumns(shown, 0, shown.width), 0) << "the caption shows";
    EXPECT_EQ(screen_test::DarkPixelsInColumns(shown, shown.width - 2, shown.width), 0)
        << "the caption runs into the control's right edge (" << control->Width() << " px wide)";
  }
}

// A click into the edit, then a click on the check box (and, as the row the check box is held
// to, on a skinned radio button): once the pointer has left, the display shows what a full
// repaint shows, the focus frame included or left out alike.
TEST_P(ScreenTextAtDpiTestForm, AClickAfterAnEditShowsWhatAFullRepaintShows) {
  auto* edit = Find<TsEdit>("Edit");
  const struct {
    const char* name;
    vcl::TWinControl* control;
  } clicked[] = {{"check-box", Find<vcl::TCheckBox>("Check")}, {"skinned-radio", Find<TsRadioButton>("RadioTwo")}};
  const auto centreOf = [](vcl::TWinControl* control) {
    POINT centre{control->Width() / 2, control->Height() / 2};
    ClientToScreen(control->Handle(), &centre);
    return centre;
  };
  for (const auto& c : clicked) {
    SCOPED_TRACE(c.name);
    screen_test::ClickAt(centreOf(edit), 30, 200);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == edit->Handle(); }, 2000));
    screen_test::ClickAt(centreOf(c.control), 30, 300);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == c.control->Handle(); }, 2000));
    screen_test::MovePointerAway();
    screen_test::WaitUntilDisplayStill(form->Handle());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), Name(std::string("click-") + c.name)), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Skin, ScreenTextAtDpiTestForm, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

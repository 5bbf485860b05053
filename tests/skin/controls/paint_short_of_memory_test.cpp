// A skinned control whose paint cannot have the memory its cached image needs: the paint that
// fails tells the user that memory is short, and for what size, once for that size however
// often it is repainted; the control keeps its state, and the next paint, memory back, shows
// what a full repaint shows. A paint that raises, for memory or from the
// program's handler, still ends and gives its DC back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "clib/allocation_trial.h"
#include "skin/controls/button.h"
#include "skin/controls/group_box.h"
#include "skin/controls/panel.h"
#include "skin/engine/common_data.h"
#include "tests/skin/controls/controls_fixture.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/scope_exit.h"

using namespace skin;
using controls_test::SkinnedControls;

namespace {

// Allocations of a picture this large or larger fail while a case holds it.
size_t failingFrom = SIZE_MAX;
int RefuseLarge(size_t bytes) { return bytes < failingFrom; }

// The control painted into `target` as WM_PRINT paints it, through its cached image: the paint
// the null driver's windows are given.
void PrintControl(vcl::TWinControl* control, vcl::TBitmap& target) {
  SendMessageA(control->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(target.Canvas()->Handle()),
               PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
}

void PrintControl(vcl::TWinControl* control) {
  vcl::TBitmap target;
  target.SetPixelFormat(vcl::pf24bit);
  target.SetSize(control->Width(), control->Height());
  PrintControl(control, target);
}

// Whether two cached images have the same size and pixels.
bool SameImage(vcl::TBitmap* a, vcl::TBitmap* b) {
  if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return false;
  const size_t rowBytes = size_t(a->Width()) * 3;
  for (int y = 0; y < a->Height(); ++y)
    if (std::memcmp(a->ScanLine(y), b->ScanLine(y), rowBytes) != 0) return false;
  return true;
}

class PaintShortOfMemory : public SkinnedControls {
 public:
  // The cases make their controls from a table.
  using SkinnedControls::Add;
};

TEST_F(PaintShortOfMemory, EachFailedPaintNamesMemoryAndTheNextPaintShowsTheControlWhole) {
  struct Case {
    const char* name;
    std::function<vcl::TWinControl*(PaintShortOfMemory&)> make;
    std::function<TsCommonData*(vcl::TWinControl*)> link;
  };
  const Case cases[] = {
      {"panel",
       [](PaintShortOfMemory& t) {
         auto* panel = t.Add<TsPanel>(nullptr, 10, 10, 90, 60);
         panel->SetCaption("Panel");
         return static_cast<vcl::TWinControl*>(panel);
       },
       [](vcl::TWinControl* c) { return static_cast<TsPanel*>(c)->SkinData(); }},
      {"button",
       [](PaintShortOfMemory& t) {
         auto* button = t.Add<TsButton>(nullptr, 10, 10, 90, 60);
         button->SetCaption("Button");
         return static_cast<vcl::TWinControl*>(button);
       },
       [](vcl::TWinControl* c) { return static_cast<TsButton*>(c)->SkinData(); }},
      {"group box",
       [](PaintShortOfMemory& t) {
         auto* box = t.Add<TsGroupBox>(nullptr, 10, 10, 90, 60);
         box->SetCaption("Group");
         return static_cast<vcl::TWinControl*>(box);
       },
       [](vcl::TWinControl* c) { return static_cast<TsGroupBox*>(c)->SkinData(); }},
  };
  ActivateSkin();
  constexpr int kWidth = 180, kHeight = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TWinControl* control = c.make(*this);
    Pump();
    PrintControl(control);
    TsCommonData* link = c.link(control);
    ASSERT_TRUE(link->CacheBitmap);
    ASSERT_EQ(link->CacheBitmap->Width(), 90);
    // Grown, the control's cache needs a section no kept one can serve, and none is had.
    vcl::TBitmap target;
    target.SetPixelFormat(vcl::pf24bit);
    target.SetSize(kWidth, kHeight);
    target.Canvas()->Handle();
    vcl::DropKeptDibSections();
    failingFrom = size_t(kWidth) * kHeight * 3 / 2;
    clib_set_allocation_trial(RefuseLarge);
    {
      vcl::TScopeExit endTrial([] { clib_set_allocation_trial(nullptr); });
      control->SetBounds(10, 10, kWidth, kHeight);
      Pump();
      PrintControl(control, target);
      Pump();
    }
    ASSERT_FALSE(errors.empty());
    for (const std::string& error : errors) {
      EXPECT_NE(error.find("memory"), std::string::npos) << error;
      EXPECT_NE(error.find(std::to_string(kWidth) + " x " + std::to_string(kHeight)), std::string::npos) << error;
    }
    errors.clear();
    EXPECT_EQ(control->Width(), kWidth);
    // Memory back, the next paint is whole: what it shows is what a full repaint shows.
    PrintControl(control);
    ASSERT_EQ(link->CacheBitmap->Width(), kWidth);
    vcl::TBitmap shown;
    shown.Assign(link->CacheBitmap.get());
    link->CacheStale = true;
    PrintControl(control);
    Pump();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(SameImage(&shown, link->CacheBitmap.get()));
    delete control;
    Pump();
  }
}

// A resize that memory cannot follow is told once. The message brings repaints of its own (the
// focus leaving the control and coming back, the form uncovered) and each of them fails again
// while memory stays short; a further size is told again, and with memory back the control
// paints whole, no message more.
TEST_F(PaintShortOfMemory, OneResizeTellsOnceHoweverOftenItIsRepainted) {
  struct Case {
    const char* name;
    std::function<vcl::TWinControl*(PaintShortOfMemory&)> make;
  };
  const Case cases[] = {
      {"button", [](PaintShortOfMemory& t) { return static_cast<vcl::TWinControl*>(t.Add<TsButton>(nullptr, 10, 10, 90, 60)); }},
      {"group box",
       [](PaintShortOfMemory& t) { return static_cast<vcl::TWinControl*>(t.Add<TsGroupBox>(nullptr, 10, 10, 90, 60)); }},
  };
  ActivateSkin();
  auto* other = Add<TsButton>(nullptr, 300, 10, 60, 30);
  // Had before memory runs short, as the screen the message closes over is.
  vcl::TBitmap target;
  target.SetPixelFormat(vcl::pf24bit);
  target.SetSize(200, 160);
  target.Canvas()->Handle();
  // The repaints a message box brings: the focus goes to it and back, its window uncovers the
  // control, and the form is printed as it closes.
  auto repaintAsAMessageDoes = [&](vcl::TWinControl* control) {
    for (int i = 0; i < 3; ++i) {
      SetFocus(other->Handle());
      if (control->CanFocus()) SetFocus(control->Handle());
      InvalidateRect(control->Handle(), nullptr, TRUE);
      UpdateWindow(control->Handle());
      PrintControl(control, target);
      Pump();
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TWinControl* control = c.make(*this);
    control->SetCaption("Caption");
    Pump();
    PrintControl(control);
    errors.clear();
    vcl::DropKeptDibSections();
    failingFrom = 20000;
    clib_set_allocation_trial(RefuseLarge);
    {
      vcl::TScopeExit endTrial([] { clib_set_allocation_trial(nullptr); });
      for (const auto& [width, height] : {std::pair{180, 150}, std::pair{200, 160}}) {
        control->SetBounds(10, 10, width, height);
        Pump();
        repaintAsAMessageDoes(control);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(std::to_string(width) + " x " + std::to_string(height)), std::string::npos) << errors[0];
        errors.clear();
      }
    }
    repaintAsAMessageDoes(control);
    EXPECT_TRUE(errors.empty());
    TsCommonData* link = nullptr;
    if (auto* button = dynamic_cast<TsButton*>(control)) link = button->SkinData();
    if (auto* box = dynamic_cast<TsGroupBox*>(control)) link = box->SkinData();
    ASSERT_TRUE(link && link->CacheBitmap);
    EXPECT_EQ(link->CacheBitmap->Width(), 200);
    delete control;
    Pump();
  }
}

// The DC of the paint under way, as the erase that BeginPaint sends with it carries it.
HDC erasingDC = nullptr;
LRESULT CALLBACK NoteErasingDC(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_ERASEBKGND) erasingDC = reinterpret_cast<HDC>(sent->wParam);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A paint that raises, out of memory or out of the program's own handler, still ends: the DC it
// took goes back to the window (a DC still taken belongs to its window), and the failure
// reaches the application's handler.
TEST_F(PaintShortOfMemory, APaintThatRaisesEndsAndGivesItsDCBack) {
  struct Case {
    const char* name;
    std::function<vcl::TWinControl*(PaintShortOfMemory&)> make;
    // Makes the control's next paint raise: at its new size its cache cannot be had, or its
    // handler throws.
    bool shortOfMemory;
    const char* failure;
  };
  const Case cases[] = {
      {"panel whose handler raises",
       [](PaintShortOfMemory& t) {
         auto* panel = t.Add<TsPanel>(nullptr, 10, 10, 90, 60);
         panel->OnPaint = [](vcl::TObject*, vcl::TCanvas*) { throw vcl::Exception("The handler failed"); };
         return static_cast<vcl::TWinControl*>(panel);
       },
       false, "The handler failed"},
      {"group box",
       [](PaintShortOfMemory& t) { return static_cast<vcl::TWinControl*>(t.Add<TsGroupBox>(nullptr, 10, 10, 90, 60)); },
       true, "memory"},
      {"button",
       [](PaintShortOfMemory& t) { return static_cast<vcl::TWinControl*>(t.Add<TsButton>(nullptr, 10, 10, 90, 60)); },
       true, "memory"},
  };
  ActivateSkin();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, NoteErasingDC, nullptr, GetCurrentThreadId());
  vcl::TScopeExit unhook([hook] { UnhookWindowsHookEx(hook); });
  constexpr int kWidth = 180, kHeight = 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TWinControl* control = c.make(*this);
    Pump();
    errors.clear();
    erasingDC = nullptr;
    {
      vcl::TScopeExit endTrial([] { clib_set_allocation_trial(nullptr); });
      if (c.shortOfMemory) {
        vcl::DropKeptDibSections();
        failingFrom = size_t(kWidth) * kHeight * 3 / 2;
        clib_set_allocation_trial(RefuseLarge);
      }
      control->SetBounds(10, 10, kWidth, kHeight);
      InvalidateRect(control->Handle(), nullptr, TRUE);
      UpdateWindow(control->Handle());
    }
    ASSERT_NE(erasingDC, nullptr);
    EXPECT_EQ(WindowFromDC(erasingDC), nullptr);
    ASSERT_FALSE(errors.empty());
    for (const std::string& error : errors) EXPECT_NE(error.find(c.failure), std::string::npos) << error;
    errors.clear();
    delete control;
    Pump();
  }
}

}  // namespace

// Skinned controls freed by their own events: a colour panel by OnChange after a click, a combo
// edit by OnButtonClick (the button and the click key), a track bar by OnUserChange after the
// wheel or the thumb, a scroll box by OnBeforeScroll or OnAfterScroll, an owner-drawn combo box
// by OnDrawItem, a spin edit by OnUpClick or OnDownClick from its keys; speed buttons,
// splitters, labels, panels, scroll boxes and push buttons by OnMouseEnter or OnMouseLeave;
// buttons, panels, splitters and a track bar by their paint handlers, and a speed button by its
// OnClick; a skinned radio button by its mouse and key handlers; edits, group boxes and scroll
// boxes by OnResize.
// Skinned and not, the step ends without repainting or opening anything of the freed control,
// and the form goes on.
#include <gtest/gtest.h>

#include <string>

#include "skin/controls/bit_button.h"
#include "skin/controls/button.h"
#include "skin/controls/colour_dialog_form.h"
#include "skin/controls/colours_panel.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/combo_edit.h"
#include "skin/controls/drag_bar.h"
#include "skin/controls/group_box.h"
#include "skin/controls/labels.h"
#include "skin/controls/panel.h"
#include "skin/controls/radio_button.h"
#include "skin/controls/radio_group.h"
#include "skin/controls/scroll_box.h"
#include "skin/controls/skinned_edit.h"
#include "skin/controls/speed_button.h"
#include "skin/controls/spin_edit.h"
#include "skin/controls/splitter.h"
#include "skin/controls/track_bar.h"
#include "tests/skin/controls/controls_fixture.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/controls/window_proc_chain.h"
#include "vcl/stdctrls/mask.h"
#include "vcl/stdctrls/spin.h"

using namespace skin;
using controls_test::SkinnedControls;

namespace {

// A combo edit with a plain popup form, which a click of its button shows.
class TFreedPopupEdit : public TsCustomComboEdit {
 public:
  explicit TFreedPopupEdit(vcl::TComponent* owner) : TsCustomComboEdit(owner) {
    auto* popup = new vcl::TForm(this);
    popup->SetBorderStyle(vcl::bsNone);
    popup->SetHeight(80);
    SetPopup(popup);
    SetDefaultGlyphIndex(dgEllipsis);
  }
};

class SkinnedEventEdit : public SkinnedControls {};

TEST_F(SkinnedEventEdit, AControlFreedByItsOwnEventEndsTheStep) {
  enum class Kind {
    ColoursPanelClick,
    ColoursPanelMouseDown,
    DragBarMouseDown,
    ComboEditMouseDown,
    ComboEditButton,
    ComboEditKey,
    TrackBarWheel,
    TrackBarWheelChange,
    TrackBarScrollChange,
    TrackBarScrollUserChange,
    ScrollBoxScroll,
    ScrollBoxAfterScroll,
    ComboBoxDrawItem,
    SpinEditUpKey,
    SpinEditDownKey
  };
  const struct {
    const char* name;
    Kind kind;
  } rows[] = {
      {"a colour panel's OnChange after a click", Kind::ColoursPanelClick},
      {"a colour panel's OnMouseDown", Kind::ColoursPanelMouseDown},
      {"a drag bar's OnMouseDown", Kind::DragBarMouseDown},
      {"a combo edit's OnMouseDown", Kind::ComboEditMouseDown},
      {"a combo edit's OnButtonClick from its button", Kind::ComboEditButton},
      {"a combo edit's OnButtonClick from its click key", Kind::ComboEditKey},
      {"a track bar's OnUserChange after the wheel", Kind::TrackBarWheel},
      {"a track bar's OnChange after the wheel", Kind::TrackBarWheelChange},
      {"a track bar's OnChange after the thumb moved", Kind::TrackBarScrollChange},
      {"a track bar's OnUserChange after the thumb moved", Kind::TrackBarScrollUserChange},
      {"a scroll box's OnBeforeScroll", Kind::ScrollBoxScroll},
      {"a scroll box's OnAfterScroll", Kind::ScrollBoxAfterScroll},
      {"an owner-drawn combo box's OnDrawItem for its focused edit", Kind::ComboBoxDrawItem},
      {"a spin edit's OnUpClick from the Up key", Kind::SpinEditUpKey},
      {"a spin edit's OnDownClick from the Down key", Kind::SpinEditDownKey},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + row.name);
      vcl::TWinControl* control = nullptr;
      bool freed = false;
      auto freeIt = [&](vcl::TObject*) {
        if (freed) return;
        freed = true;
        delete control;
      };
      switch (row.kind) {
        case Kind::ColoursPanelClick:
        case Kind::ColoursPanelMouseDown: {
          auto* panel = Add<TsColorsPanel>(nullptr, 10, 10, 140, 60);
          if (row.kind == Kind::ColoursPanelClick)
            panel->OnChange = freeIt;
          else
            panel->OnMouseDown = [&](vcl::TObject* sender, vcl::TMouseButton, vcl::TShiftState, int, int) {
              freeIt(sender);
            };
          control = panel;
          break;
        }
        case Kind::DragBarMouseDown: {
          auto* bar = Add<TsDragBar>(nullptr, 10, 10, 140, 20);
          bar->OnMouseDown = [&](vcl::TObject* sender, vcl::TMouseButton, vcl::TShiftState, int, int) {
            freeIt(sender);
          };
          control = bar;
          break;
        }
        case Kind::ComboEditMouseDown:
        case Kind::ComboEditButton:
        case Kind::ComboEditKey: {
          auto* edit = vcl::New<TFreedPopupEdit>(form.get());
          edit->SetParent(form.get());
          edit->SetBounds(10, 10, 150, 21);
          if (row.kind == Kind::ComboEditMouseDown)
            edit->OnMouseDown = [&](vcl::TObject* sender, vcl::TMouseButton, vcl::TShiftState, int, int) {
              freeIt(sender);
            };
          else
            edit->OnButtonClick = freeIt;
          control = edit;
          break;
        }
        case Kind::TrackBarWheel:
        case Kind::TrackBarWheelChange:
        case Kind::TrackBarScrollChange:
        case Kind::TrackBarScrollUserChange: {
          auto* bar = Add<TsTrackBar>(nullptr, 10, 10, 182, 40);
          bar->SetMax(10);
          bar->SetPosition(5);
          if (row.kind == Kind::TrackBarWheel || row.kind == Kind::TrackBarScrollUserChange)
            bar->OnUserChange = freeIt;
          else
            bar->OnChange = freeIt;
          control = bar;
          break;
        }
        case Kind::ScrollBoxScroll:
        case Kind::ScrollBoxAfterScroll: {
          auto* box = Add<TsScrollBox>(nullptr, 10, 10, 120, 80);
          // A child below the box's bottom gives it a range to scroll.
          Add<TsScrollBox>(box, 0, 300, 40, 40);
          (row.kind == Kind::ScrollBoxScroll ? box->OnBeforeScroll : box->OnAfterScroll) = freeIt;
          control = box;
          break;
        }
        case Kind::SpinEditUpKey:
        case Kind::SpinEditDownKey: {
          auto* edit = Add<TsSpinEdit>(nullptr, 10, 10, 120, 24);
          (row.kind == Kind::SpinEditUpKey ? edit->OnUpClick : edit->OnDownClick) = freeIt;
          control = edit;
          break;
        }
        case Kind::ComboBoxDrawItem: {
          auto* box = Add<TsComboBox>(nullptr, 10, 10, 150, 24);
          box->SetStyle(vcl::csOwnerDrawFixed);
          box->Items()->Add("Linear");
          box->OnDrawItem = [&](vcl::TWinControl* sender, int, vcl::TRect, vcl::TOwnerDrawState) { freeIt(sender); };
          control = box;
          break;
        }
      }
      Pump();
      const HWND wnd = control->Handle();
      switch (row.kind) {
        case Kind::ColoursPanelClick:
        case Kind::ColoursPanelMouseDown:
        case Kind::DragBarMouseDown:
        case Kind::ComboEditMouseDown:
          SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
          if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
          break;
        case Kind::ComboEditButton: static_cast<TFreedPopupEdit*>(control)->DoButtonClick(); break;
        case Kind::ComboEditKey:
          control->SetFocus();
          SendMessageA(wnd, WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29));
          break;
        case Kind::TrackBarWheel:
        case Kind::TrackBarWheelChange:
          control->SetFocus();
          SendMessageA(wnd, WM_MOUSEWHEEL, WPARAM(WORD(-WHEEL_DELTA)) << 16, 0);
          break;
        case Kind::TrackBarScrollChange:
        case Kind::TrackBarScrollUserChange:
          // The thumb moved, as a key moves it, and the parent hears of it.
          SendMessageA(wnd, TBM_SETPOS, TRUE, 7);
          SendMessageA(form->Handle(), WM_HSCROLL, TB_LINEDOWN, LPARAM(wnd));
          break;
        case Kind::ScrollBoxScroll:
        case Kind::ScrollBoxAfterScroll: SendMessageA(wnd, WM_VSCROLL, SB_LINEDOWN, 0); break;
        case Kind::SpinEditUpKey:
        case Kind::SpinEditDownKey:
          control->SetFocus();
          SendMessageA(wnd, WM_KEYDOWN, row.kind == Kind::SpinEditUpKey ? VK_UP : VK_DOWN, 1);
          break;
        case Kind::ComboBoxDrawItem: {
          // The box's edit part, focused, as the platform asks for it.
          const HDC dc = GetDC(wnd);
          DRAWITEMSTRUCT item{};
          item.CtlType = ODT_COMBOBOX;
          item.hwndItem = wnd;
          item.hDC = dc;
          item.itemID = 0;
          item.itemState = ODS_FOCUS | ODS_SELECTED | ODS_COMBOBOXEDIT;
          item.rcItem = RECT{3, 3, 120, 20};
          control->Perform(vcl::CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
          ReleaseDC(wnd, dc);
          break;
        }
      }
      Pump();
      EXPECT_TRUE(freed);
      EXPECT_FALSE(IsWindow(wnd));
      EXPECT_EQ(form->ControlCount(), 0);
      // No popup of the freed edit is left showing.
      for (int i = 0; i < vcl::Screen->FormCount(); ++i)
        EXPECT_FALSE(vcl::Screen->Forms(i) != form.get() && vcl::Screen->Forms(i)->Visible());
      if (!freed) delete control;
    }
  }
}

// A control freed by its own mouse notice: the message ends there, so the form hears nothing
// more of the freed child (its parent's notice of the enter or leave names it no more).
TEST_F(SkinnedEventEdit, AControlFreedByItsMouseNoticeEndsTheMessage) {
  enum class Kind { SpeedButton, Splitter, Label, ScrollBox, BitButton, Button, Panel };
  const struct {
    const char* name;
    Kind kind;
    bool onLeave;
  } rows[] = {
      {"a speed button's OnMouseEnter", Kind::SpeedButton, false},
      {"a speed button's OnMouseLeave", Kind::SpeedButton, true},
      {"a splitter's OnMouseEnter", Kind::Splitter, false},
      {"a splitter's OnMouseLeave", Kind::Splitter, true},
      {"a label's OnMouseEnter", Kind::Label, false},
      {"a label's OnMouseLeave", Kind::Label, true},
      {"a panel's OnMouseEnter", Kind::Panel, false},
      {"a panel's OnMouseLeave", Kind::Panel, true},
      {"a scroll box's OnMouseEnter", Kind::ScrollBox, false},
      {"a scroll box's OnMouseLeave", Kind::ScrollBox, true},
      {"a bit button's OnMouseEnter", Kind::BitButton, false},
      {"a button's OnMouseLeave", Kind::Button, true},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + row.name);
      vcl::TControl* control = nullptr;
      bool freed = false;
      int noticesAfterFree = 0;
      auto freeIt = [&](vcl::TObject*) {
        if (freed) return;
        freed = true;
        delete control;
      };
      vcl::TNotifyEvent* enter = nullptr;
      vcl::TNotifyEvent* leave = nullptr;
      switch (row.kind) {
        case Kind::SpeedButton: {
          auto* button = Add<TsSpeedButton>(nullptr, 10, 10, 80, 25);
          enter = &button->OnMouseEnter;
          leave = &button->OnMouseLeave;
          control = button;
          break;
        }
        case Kind::Splitter: {
          auto* splitter = Add<TsSplitter>(nullptr, 10, 10, 6, 100);
          enter = &splitter->OnMouseEnter;
          leave = &splitter->OnMouseLeave;
          control = splitter;
          break;
        }
        case Kind::Label: {
          auto* label = Add<TsLabel>(nullptr, 10, 10, 80, 20);
          label->SetCaption("Label");
          enter = &label->OnMouseEnter;
          leave = &label->OnMouseLeave;
          control = label;
          break;
        }
        case Kind::ScrollBox: {
          auto* box = Add<TsScrollBox>(nullptr, 10, 10, 120, 80);
          enter = &box->OnMouseEnter;
          leave = &box->OnMouseLeave;
          control = box;
          break;
        }
        case Kind::Panel: {
          auto* panel = Add<TsPanel>(nullptr, 10, 10, 120, 80);
          enter = &panel->OnMouseEnter;
          leave = &panel->OnMouseLeave;
          control = panel;
          break;
        }
        case Kind::BitButton:
        case Kind::Button: {
          vcl::TButton* button = row.kind == Kind::BitButton ? static_cast<vcl::TButton*>(Add<TsBitBtn>(nullptr, 10, 10, 90, 28))
                                                             : Add<TsButton>(nullptr, 10, 10, 90, 28);
          enter = &button->OnMouseEnter;
          leave = &button->OnMouseLeave;
          control = button;
          break;
        }
      }
      (row.onLeave ? *leave : *enter) = freeIt;
      Pump();
      const vcl::TControl* const freedControl = control;
      vcl::TWindowProcLink listen =
          form->WindowProc.Install([&](vcl::TMessage& m, const vcl::TWindowProcNext& next) {
            if ((m.Msg == vcl::CM_MOUSEENTER || m.Msg == vcl::CM_MOUSELEAVE) &&
                m.LParam == reinterpret_cast<LPARAM>(freedControl))
              noticesAfterFree += freed;
            next(m);
          });
      control->Perform(vcl::CM_MOUSEENTER, 0, 0);
      if (row.onLeave && !freed) control->Perform(vcl::CM_MOUSELEAVE, 0, 0);
      listen.Remove();
      Pump();
      EXPECT_TRUE(freed);
      EXPECT_EQ(noticesAfterFree, 0);
      EXPECT_EQ(form->ControlCount(), 0);
      if (!freed) delete control;
    }
  }
}

// A spin pair's arrow clicked where a user clicks it, its handler freeing the pair alone, the
// spin edit that owns the pair, or the form they stand on: the click ends inside the arrow's own
// mouse message, and the pair's window procedure, which handed the message on to its graphic
// child, reads nothing of the freed pair after it.
TEST_F(SkinnedEventEdit, ASpinPairFreedByItsArrowsClickEndsTheMessage) {
  enum class Frees { ThePair, TheSpinEdit, TheForm };
  const struct {
    const char* name;
    Frees frees;
  } rows[] = {
      {"the pair freed alone", Frees::ThePair},
      {"the spin edit freed with its pair", Frees::TheSpinEdit},
      {"the pair's form freed outright", Frees::TheForm},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& row : rows) {
      for (bool up : {true, false}) {
        SCOPED_TRACE(std::string(skinned ? "skinned, " : "plain, ") + row.name + (up ? ", up" : ", down"));
        // The form row's pair stands on a form of its own, which its handler frees.
        vcl::TForm* own = nullptr;
        if (row.frees == Frees::TheForm) {
          own = vcl::New<vcl::TForm>(nullptr);
          own->SetBounds(80, 80, 200, 120);
          own->Show();
        }
        vcl::TWinControl* host = own ? static_cast<vcl::TWinControl*>(own) : form.get();
        TsSpinButton* pair = nullptr;
        vcl::TObject* freedOne = nullptr;
        if (row.frees == Frees::TheSpinEdit) {
          auto* edit = vcl::New<TsSpinEdit>(host);
          edit->SetParent(host);
          edit->SetBounds(10, 10, 120, 24);
          pair = edit->Button();
          freedOne = edit;
        } else {
          pair = vcl::New<TsSpinButton>(host);
          pair->SetParent(host);
          pair->SetBounds(10, 10, 18, 26);
          freedOne = own ? static_cast<vcl::TObject*>(own) : pair;
        }
        int clicks = 0;
        auto freeIt = [&](vcl::TObject*) {
          if (++clicks == 1) delete freedOne;
        };
        // The spin edit takes its pair's clicks as its own.
        if (row.frees == Frees::TheSpinEdit)
          (up ? static_cast<TsSpinEdit*>(freedOne)->OnUpClick : static_cast<TsSpinEdit*>(freedOne)->OnDownClick) = freeIt;
        else
          (up ? pair->OnUpClick : pair->OnDownClick) = freeIt;
        Pump();
        const HWND wnd = pair->Handle();
        const int x = pair->Width() / 2, y = up ? 1 : pair->Height() - 2;
        SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(IsWindow(wnd));
        EXPECT_EQ(form->ControlCount(), 0);
        if (clicks == 0) delete freedOne;
        Pump();
      }
    }
  }
}

// A control freed by its OnEnter as the focus comes to it, or by its OnExit as the focus goes to
// an edit beside it: the focus change ends there, nothing of the freed control is drawn or read,
// and the form goes on with the edit.
TEST_F(SkinnedEventEdit, AControlFreedByItsEnterOrExitEndsTheFocusChange) {
  enum class Kind { Button, RadioButton, TrackBar, BitButton, ComboBox, MaskEdit };
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {
      {"a button", Kind::Button},       {"a radio button", Kind::RadioButton}, {"a track bar", Kind::TrackBar},
      {"a bit button", Kind::BitButton}, {"a combo box", Kind::ComboBox},     {"a mask edit", Kind::MaskEdit},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& k : kinds) {
      for (bool onExit : {false, true}) {
        SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + k.name + (onExit ? "'s OnExit" : "'s OnEnter"));
        auto* edit = Add<vcl::TEdit>(nullptr, 200, 10, 100, 21);
        vcl::TWinControl* control = nullptr;
        switch (k.kind) {
          case Kind::Button: control = Add<TsButton>(nullptr, 10, 10, 90, 28); break;
          case Kind::RadioButton: {
            auto* radio = Add<TsRadioButton>(nullptr, 10, 10, 120, 20);
            radio->SetCaption("Choice");
            control = radio;
            break;
          }
          case Kind::TrackBar: control = Add<TsTrackBar>(nullptr, 10, 10, 150, 40); break;
          case Kind::BitButton: control = Add<TsBitBtn>(nullptr, 10, 10, 90, 28); break;
          case Kind::ComboBox: control = Add<TsComboBox>(nullptr, 10, 10, 150, 24); break;
          case Kind::MaskEdit: {
            auto* mask = Add<vcl::TMaskEdit>(nullptr, 10, 10, 100, 21);
            mask->SetEditMask("999;1;_");
            control = mask;
            break;
          }
        }
        bool freed = false;
        vcl::TNotifyEvent freeIt = [&](vcl::TObject*) {
          if (freed) return;
          freed = true;
          delete control;
        };
        Pump();
        edit->SetFocus();
        Pump();
        const HWND wnd = control->Handle();
        if (onExit) {
          control->OnExit = freeIt;
          control->SetFocus();
          Pump();
          ASSERT_FALSE(freed);
          edit->SetFocus();
        } else {
          control->OnEnter = freeIt;
          control->SetFocus();
        }
        Pump();
        EXPECT_TRUE(freed);
        EXPECT_FALSE(IsWindow(wnd));
        EXPECT_EQ(form->ControlCount(), 1);
        if (!freed) delete control;
        // The form goes on with the edit.
        edit->SetFocus();
        Pump();
        EXPECT_EQ(GetFocus(), edit->Handle());
        delete edit;
        Pump();
      }
    }
  }
}

}  // namespace

namespace {

// A control freed by its own paint handler, or a speed button by its click: the paint (or the
// click) ends there, nothing of the freed control is drawn or read, and the form paints on.
TEST_F(SkinnedEventEdit, AControlFreedByItsPaintHandlerEndsThePaint) {
  enum class Kind {
    BitButtonPaint,
    SpeedButtonPaint,
    PanelPaint,
    PanelPaintDirect,
    ColoursPanelPaint,
    TrackBarPaint,
    ScrollBoxPrint,
    ScrollBoxFrame,
    ScrollBoxPrintWithFrame,
    SplitterPaint,
    SpeedButtonClick
  };
  const struct {
    const char* name;
    Kind kind;
    bool skinnedOnly;  // the handler runs only while the control draws from the skin
  } rows[] = {
      {"a bit button's OnPaint", Kind::BitButtonPaint, true},
      {"a speed button's OnPaint", Kind::SpeedButtonPaint, true},
      {"a panel's OnPaint", Kind::PanelPaint, false},
      {"a panel's OnPaint, drawn straight to its window in a colour of its own", Kind::PanelPaintDirect, true},
      {"a colour panel's OnPaint", Kind::ColoursPanelPaint, false},
      {"a track bar's OnSkinPaint", Kind::TrackBarPaint, true},
      {"a scroll box's OnPaint as the box is printed", Kind::ScrollBoxPrint, true},
      {"a scroll box's OnPaint as its frame is painted", Kind::ScrollBoxFrame, true},
      {"a scroll box's OnPaint as the box is printed with its frame", Kind::ScrollBoxPrintWithFrame, true},
      {"a splitter's OnPaint", Kind::SplitterPaint, false},
      {"a speed button's OnClick", Kind::SpeedButtonClick, false},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& row : rows) {
      if (row.skinnedOnly && !skinned) continue;
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + row.name);
      vcl::TControl* control = nullptr;
      int calls = 0;
      auto freeIt = [&] {
        if (calls++ == 0) delete control;
      };
      switch (row.kind) {
        case Kind::BitButtonPaint: {
          auto* button = Add<TsBitBtn>(nullptr, 10, 10, 90, 28);
          button->SetCaption("Apply");
          button->OnPaint = [&](vcl::TObject*, vcl::TBitmap*) { freeIt(); };
          control = button;
          break;
        }
        case Kind::SpeedButtonPaint:
        case Kind::SpeedButtonClick: {
          auto* button = Add<TsSpeedButton>(nullptr, 10, 10, 90, 28);
          button->SetCaption("Apply");
          if (row.kind == Kind::SpeedButtonPaint)
            button->OnPaint = [&](vcl::TObject*, vcl::TBitmap*) { freeIt(); };
          else
            button->OnClick = [&](vcl::TObject*) { freeIt(); };
          control = button;
          break;
        }
        case Kind::PanelPaint:
        case Kind::PanelPaintDirect: {
          auto* panel = Add<TsPanel>(nullptr, 10, 10, 140, 60);
          panel->SetCaption("Panel");
          // A colour of its own keeps a skinned panel from painting through its cached image.
          if (row.kind == Kind::PanelPaintDirect) panel->SkinData()->SetCustomColor(true);
          panel->OnPaint = [&](vcl::TObject*, vcl::TCanvas*) { freeIt(); };
          control = panel;
          break;
        }
        case Kind::ColoursPanelPaint: {
          auto* panel = Add<TsColorsPanel>(nullptr, 10, 10, 140, 60);
          panel->OnPaint = [&](vcl::TObject*, vcl::TCanvas*) { freeIt(); };
          control = panel;
          break;
        }
        case Kind::TrackBarPaint: {
          auto* bar = Add<TsTrackBar>(nullptr, 10, 10, 182, 40);
          bar->SetMax(10);
          bar->OnSkinPaint = [&](vcl::TObject*, vcl::TCanvas*) { freeIt(); };
          control = bar;
          break;
        }
        case Kind::ScrollBoxPrint:
        case Kind::ScrollBoxFrame:
        case Kind::ScrollBoxPrintWithFrame: {
          auto* box = Add<TsScrollBox>(nullptr, 10, 10, 120, 80);
          // Its own first paints are over before the handler comes.
          box->HandleNeeded();
          Pump();
          box->OnPaint = [&](vcl::TBitmap*) { freeIt(); };
          control = box;
          break;
        }
        case Kind::SplitterPaint: {
          auto* splitter = Add<TsSplitter>(nullptr, 10, 10, 6, 60);
          splitter->OnPaint = [&](vcl::TObject*) { freeIt(); };
          control = splitter;
          break;
        }
      }
      auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
      const HWND wnd = windowed ? windowed->Handle() : nullptr;
      if (row.kind == Kind::SpeedButtonClick) {
        Pump();
        const HWND formWnd = form->Handle();
        SendMessageA(formWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
        SendMessageA(formWnd, WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
      } else if (row.kind == Kind::ScrollBoxPrint || row.kind == Kind::ScrollBoxPrintWithFrame) {
        vcl::TBitmap printed;
        printed.SetSize(120, 80);
        const LPARAM parts = row.kind == Kind::ScrollBoxPrint ? PRF_CLIENT : PRF_CLIENT | PRF_NONCLIENT;
        SendMessageA(wnd, WM_PRINT, WPARAM(printed.Canvas()->Handle()), parts);
      } else if (row.kind == Kind::ScrollBoxFrame) {
        // The frame is painted from the box's cache, made anew for a changed background.
        static_cast<TsScrollBox*>(control)->SkinData()->CacheStale = true;
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
      } else {
        // The first paint of the control, as the platform asks for it.
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      }
      Pump();
      EXPECT_EQ(calls, 1);
      if (wnd) {
        EXPECT_FALSE(IsWindow(wnd));
      }
      EXPECT_EQ(form->ControlCount(), 0);
      EXPECT_EQ(vcl::GetCaptureControl(), nullptr);
      // The form paints on, and takes the mouse.
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
      SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
      if (calls == 0) delete control;
    }
  }
}


// Colour cells (the colour dialog's palettes) on a program's own form, whose OnChange frees them
// or frees or closes their form, as a click or the program chooses a cell: the click or the
// choice ends there, nothing of the freed cells or form is read, and what remains goes on.
TEST_F(SkinnedEventEdit, ColourCellsFreedWithTheirChangeEndTheChoice) {
  enum class Edit { FreeCells, FreeForm, CloseWithCaFree, Release };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"OnChange frees the cells", Edit::FreeCells},
      {"OnChange frees their form outright", Edit::FreeForm},
      {"OnChange closes their form with caFree", Edit::CloseWithCaFree},
      {"OnChange releases their form", Edit::Release},
  };
  for (bool byClick : {true, false}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (byClick ? " after a click" : " as the program chooses a cell"));
      auto* owner = new vcl::TForm(nullptr);
      owner->SetBounds(80, 80, 260, 220);
      owner->Show();
      auto* cells = vcl::New<TsColourCells>(owner);
      cells->SetParent(owner);
      cells->SetBounds(10, 10, 223, 167);
      for (int i = 0; i < cells->CellCount(); ++i) cells->Colors()->Add(i % 2 ? "FF0000" : "00FF00");
      Pump();
      bool formGone = false;
      int calls = 0;
      owner->OnDestroy = [&](vcl::TObject*) { formGone = true; };
      owner->OnClose = [&](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
      cells->OnChange = [&](vcl::TObject*) {
        if (calls++ > 0) return;
        switch (row.edit) {
          case Edit::FreeCells: delete cells; break;
          case Edit::FreeForm: delete owner; break;
          case Edit::CloseWithCaFree: owner->Close(); break;
          case Edit::Release: owner->Release(); break;
        }
      };
      const HWND formWnd = owner->Handle();
      if (byClick) {
        const vcl::TRect cell = cells->CellRect(3);
        const LPARAM at =
            MAKELPARAM(cells->Left() + (cell.left + cell.right) / 2, cells->Top() + (cell.top + cell.bottom) / 2);
        SendMessageA(formWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (IsWindow(formWnd)) SendMessageA(formWnd, WM_LBUTTONUP, 0, at);
      } else {
        cells->SetItemIndex(3);
      }
      Pump();
      EXPECT_EQ(calls, 1);
      if (row.edit == Edit::FreeCells) {
        EXPECT_EQ(owner->ControlCount(), 0);
        // The form paints on, and takes the mouse.
        RedrawWindow(formWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        SendMessageA(formWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
        SendMessageA(formWnd, WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
        delete owner;
      } else {
        EXPECT_TRUE(PumpUntil([&] { return formGone; }));
        EXPECT_FALSE(IsWindow(formWnd));
        if (!formGone) delete owner;
      }
      EXPECT_EQ(vcl::GetCaptureControl(), nullptr);
    }
  }
}

// A skinned radio button freed by a handler of the mouse or the Space key it draws itself: the
// message ends there, nothing of the freed button is read or repainted, and the form goes on.
TEST_F(SkinnedEventEdit, ASkinnedRadioButtonFreedByItsMouseOrKeyHandlerEndsTheMessage) {
  enum class Kind { MouseDown, DoubleClick, MouseUp, KeyDown, KeyUp };
  const struct {
    const char* name;
    Kind kind;
  } rows[] = {
      {"OnMouseDown", Kind::MouseDown}, {"OnDblClick", Kind::DoubleClick}, {"OnMouseUp", Kind::MouseUp},
      {"OnKeyDown", Kind::KeyDown},     {"OnKeyUp", Kind::KeyUp},
  };
  ActivateSkin();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* radio = Add<TsRadioButton>(nullptr, 10, 10, 120, 20);
    radio->SetCaption("Choice");
    int calls = 0;
    auto freeIt = [&] {
      if (calls++ == 0) delete radio;
    };
    auto freeOnMouse = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { freeIt(); };
    auto freeOnKey = [&](vcl::TObject*, WORD&, vcl::TShiftState) { freeIt(); };
    switch (row.kind) {
      case Kind::MouseDown: radio->OnMouseDown = freeOnMouse; break;
      case Kind::DoubleClick: radio->OnDblClick = [&](vcl::TObject*) { freeIt(); }; break;
      case Kind::MouseUp: radio->OnMouseUp = freeOnMouse; break;
      case Kind::KeyDown: radio->OnKeyDown = freeOnKey; break;
      case Kind::KeyUp: radio->OnKeyUp = freeOnKey; break;
    }
    Pump();
    const HWND wnd = radio->Handle();
    const LPARAM at = MAKELPARAM(5, 5);
    switch (row.kind) {
      case Kind::MouseDown:
      case Kind::MouseUp:
        SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, at);
        break;
      case Kind::DoubleClick: SendMessageA(wnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at); break;
      case Kind::KeyDown:
      case Kind::KeyUp:
        radio->SetFocus();
        SendMessageA(wnd, WM_KEYDOWN, VK_SPACE, 1);
        if (IsWindow(wnd)) SendMessageA(wnd, WM_KEYUP, VK_SPACE, 1 | (3u << 30));
        break;
    }
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(vcl::GetCaptureControl(), nullptr);
    // The form paints on, and takes the mouse.
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
    SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
    if (calls == 0) delete radio;
    Pump();
  }
}

// A spin button, plain or skinned, sized by code whose OnResize frees its form: the sizing ends
// there, and the freed button's halves are not laid out.
TEST_F(SkinnedEventEdit, ASpinButtonWhoseResizeHandlerFreesTheFormEndsTheSizing) {
  for (const bool skinnedButton : {false, true}) {
    SCOPED_TRACE(skinnedButton ? "a skinned spin button" : "a plain spin button");
    auto* host = new vcl::TForm(nullptr);
    host->SetBounds(100, 100, 300, 200);
    vcl::TWinControl* button = nullptr;
    if (skinnedButton)
      button = new TsSpinButton(host);
    else
      button = new vcl::TSpinButton(host);
    button->SetParent(host);
    button->SetBounds(10, 10, 20, 40);
    host->Show();
    Pump();
    const HWND hostWnd = host->Handle();
    int calls = 0;
    button->OnResize = [&](vcl::TObject*) {
      if (calls++ == 0) delete host;
    };
    button->SetBounds(10, 10, 24, 60);
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(hostWnd));
  }
}

// A skinned control freed by its OnResize as its window takes a new size (as the form's layout
// or the user gives it): the size message ends there, nothing of the control (its bound label,
// its edit rectangle, its buttons) is touched afterwards, and the form goes on.
TEST_F(SkinnedEventEdit, AControlFreedByItsResizeEndsTheSizeMessage) {
  enum class Kind { Edit, SpinEdit, GroupBox, RadioGroup, ScrollBox, Panel };
  const struct {
    const char* name;
    Kind kind;
  } rows[] = {
      {"an edit", Kind::Edit},           {"a spin edit", Kind::SpinEdit},   {"a group box", Kind::GroupBox},
      {"a radio group", Kind::RadioGroup}, {"a scroll box", Kind::ScrollBox}, {"a panel", Kind::Panel},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + row.name);
      vcl::TWinControl* control = nullptr;
      switch (row.kind) {
        case Kind::Edit: control = Add<TsEdit>(nullptr, 10, 10, 120, 24); break;
        case Kind::SpinEdit: control = Add<TsSpinEdit>(nullptr, 10, 10, 120, 24); break;
        case Kind::GroupBox: control = Add<TsGroupBox>(nullptr, 10, 10, 160, 90); break;
        case Kind::RadioGroup: {
          auto* group = Add<TsRadioGroup>(nullptr, 10, 10, 160, 90);
          group->Items()->Add("One");
          group->Items()->Add("Two");
          control = group;
          break;
        }
        case Kind::ScrollBox: control = Add<TsScrollBox>(nullptr, 10, 10, 160, 90); break;
        case Kind::Panel: control = Add<TsPanel>(nullptr, 10, 10, 160, 90); break;
      }
      Pump();
      int calls = 0;
      control->OnResize = [&](vcl::TObject*) {
        if (calls++ == 0) delete control;
      };
      const HWND wnd = control->Handle();
      SetWindowPos(wnd, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      Pump();
      EXPECT_EQ(calls, 1);
      EXPECT_FALSE(IsWindow(wnd));
      EXPECT_EQ(form->ControlCount(), 0);
      // The form paints on, and takes the mouse.
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 20));
      SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(30, 20));
      if (calls == 0) delete control;
    }
  }
}

}  // namespace

// A text set on a standard control the skin's adapters draw leaves the screen as a full repaint
// draws it: emptied, made longer than the control, set again unchanged, and given back. The
// controls are every windowed class of the type registry that publishes a text, each listed for
// the adapter made for its kind of platform window, and every plain label, which the adapters
// show through in the skin's font colour; each sits on a form with the skin's provider under the
// internal skin, on the display (tools/x11-test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "skin/engine/skin_types.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/control_adapters.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace controls_test;

namespace {

// The manager's lists whose adapters draw a platform window's text, by the window's kind.
constexpr int kEditList = 0, kButtonList = 1, kBitBtnList = 2, kCheckBoxList = 3, kGroupBoxList = 6;

// The window procedure of the platform's class the control's window is made from.
struct TPlatformProcedure : vcl::TWinControl {
  static WNDPROC Of(const vcl::TWinControl* control) { return (control->*&TPlatformProcedure::DefWndProc)(); }
};

// Whether the control's window is made from the platform's class of that name.
bool MadeFrom(vcl::TWinControl* control, const char* platformClass) {
  WNDCLASSA platform{};
  return GetClassInfoA(nullptr, platformClass, &platform) && TPlatformProcedure::Of(control) == platform.lpfnWndProc;
}

// The list whose adapter is made for the control's kind of window, or -1: the platform's edit
// field and buttons by their class and style, and the library's own glyph buttons and group
// boxes.
int AdapterListForWindow(vcl::TWinControl* control) {
  if (dynamic_cast<vcl::TBitBtn*>(control)) return kBitBtnList;
  if (dynamic_cast<vcl::TCustomGroupBox*>(control)) return kGroupBoxList;
  if (MadeFrom(control, "EDIT")) return kEditList;
  if (!MadeFrom(control, "BUTTON")) return -1;
  switch (GetWindowLongA(control->Handle(), GWL_STYLE) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      return kButtonList;
    case BS_GROUPBOX:
      return kGroupBoxList;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return kCheckBoxList;
    default:
      return -1;
  }
}

// The writable text the class publishes (its Caption, else its Text), or nullptr.
const vcl::TPropInfo* PublishedText(const vcl::TMetaClass* cls) {
  for (const char* name : {"Caption", "Text"}) {
    const vcl::TPropInfo* prop = vcl::GetPropInfo(cls, name);
    if (prop && prop->Kind == vcl::tkLString && prop->SetStr) return prop;
  }
  return nullptr;
}

skin::TsSkinProvider* ProviderOf(vcl::TForm* form) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* provider = dynamic_cast<skin::TsSkinProvider*>(form->Components(i))) return provider;
  return nullptr;
}

class ScreenSkinnedTextChanges : public SkinnedFormOnScreen {};

TEST_F(ScreenSkinnedTextChanges, EveryTextSetOnAnAdaptedControlEndsAsAFullRepaintDrawsIt) {
  const std::string kText = "Caption", kLong = "A text longer than the control holds, going on past its edge";
  const struct {
    const char* what;
    std::string text;
  } changes[] = {{"emptied", ""}, {"given back", kText}, {"set again unchanged", kText},
                 {"longer than the control", kLong}, {"emptied from the long text", ""}, {"given back again", kText}};

  std::vector<std::string> checked;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    if (!cls->InheritsFrom(vcl::TControl::StaticClass()) || cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    const vcl::TPropInfo* text = PublishedText(cls);
    if (!text) continue;
    // A skinned control (one publishing its skin link) draws itself: no adapter is made for it.
    if (vcl::GetPropInfo(cls, "SkinData")) continue;
    const bool label = cls->InheritsFrom(vcl::TCustomLabel::StaticClass());
    if (!label && !cls->InheritsFrom(vcl::TWinControl::StaticClass())) continue;

    form = std::make_unique<FormFromText>("", true);
    auto* control = static_cast<vcl::TControl*>(vcl::CreateComponent(cls, form->form.get()));
    control->SetBounds(20, 20, 160, 40);
    control->SetParent(form->form.get());
    if (!label) {
      auto* windowed = static_cast<vcl::TWinControl*>(control);
      const int list = AdapterListForWindow(windowed);
      // A window no adapter is made for keeps the platform's look; a static is adapted unlisted.
      const bool adaptedUnlisted = MadeFrom(windowed, "STATIC");
      if (list < 0 && !adaptedUnlisted) continue;
      if (list >= 0 && skin::ThirdPartyListOf(control, manager.get()) < 0)
        manager->ThirdPartyLists[size_t(list)]->Add(cls->ClassName());
      ProviderOf(form->form.get())->AdaptControls();
      ASSERT_TRUE(skin::WndAnswersAlphaCmd(windowed->Handle(), skin::cmdIsSkinned))
          << cls->ClassName() << " was listed but not adapted";
    }
    SetForegroundWindow(form->form->Handle());
    ASSERT_TRUE(screen_test::WaitUntilDisplayStill(form->form->Handle()));
    checked.push_back(cls->ClassName());
    text->SetStr(control, kText);
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(cls->ClassName()) + "." + text->Name + " " + change.what);
      text->SetStr(control, change.text);
      screen_test::WaitUntilDrawnOnDisplay();
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(
                    form->form->Handle(), std::string("text-change-") + cls->ClassName() + "-" + change.what),
                0);
    }
  }
  std::string list;
  for (const std::string& name : checked) list += " " + name;
  std::printf("checked:%s\n", list.c_str());
  for (const char* expected : {"TButton", "TBitBtn", "TCheckBox", "TRadioButton", "TGroupBox", "TEdit", "TLabel", "TStaticText"})
    EXPECT_NE(std::find(checked.begin(), checked.end(), expected), checked.end()) << expected << " was not checked";
}

}  // namespace

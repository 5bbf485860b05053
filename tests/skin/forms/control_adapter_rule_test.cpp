// Which controls of a skinned form the control adapter takes: only the classes the manager's
// ThirdParty lists name, and static texts, with the section the application chooses, frames only
// when the application accepts them, and a released window attached again; an application that
// frees a control, or the form, as it is asked about one ends the adapting, and it is asked only
// once no control's window is being made.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/button_adapters.h"
#include "skin/forms/adapters/combo_box_wnd.h"
#include "skin/forms/adapters/control_adapters.h"
#include "skin/forms/adapters/edit_wnd.h"
#include "skin/forms/adapters/static_adapters.h"
#include "skin/forms/adapters/ww_combo_box_wnd.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;

namespace {

class ControlAdapterRule : public adapter_test::SkinAndFormTest {
 public:
  template <class C>
  C* Place(vcl::TWinControl* parent = nullptr) {
    auto* control = new C(form.get());
    control->SetParent(parent ? parent : form.get());
    control->SetBounds(10, 10, 120, 24);
    return control;
  }

 protected:
  void SetUp() override { LoadSkinAndMakeForm(400, 300); }
  void TearDown() override {
    adapter_test::RemoveFormProvider(form.get());
    form.reset();
    manager.reset();
  }
  // The provider follows this test's manager from the start: one that followed the default
  // would adapt the form's controls with another manager's class lists when the form shows,
  // whenever an earlier test left a manager alive as the default.
  TsSkinProvider* Provider() {
    if (!provider) {
      provider = vcl::New<TsSkinProvider>(form.get());
      provider->SkinData()->SetSkinManager(manager.get());
    }
    return provider;
  }
  // A row that freed the form starts the next one on a new form of the fixture's size.
  void RemakeFormWhenFreed() {
    if (form) return;
    form.reset(new vcl::TForm(nullptr));
    form->SetBounds(0, 0, 400, 300);
    provider = nullptr;
  }
  TacCtrlAdapter* Adapt() {
    Provider();
    form->Show();
    return adapter_test::AdaptFormControls(form.get(), manager.get());
  }
  TacAdapterItem* ItemOf(vcl::TWinControl* control) {
    TacCtrlAdapter* adapter = adapter_test::FormCtrlAdapter(form.get());
    for (int i = 0; adapter && adapter->GetItem(i); ++i)
      if (adapter->GetItem(i)->Control == control) return adapter->GetItem(i);
    return nullptr;
  }
  void RemoveFromList(int list, const char* name) {
    vcl::TStringList* names = manager->ThirdPartyLists[size_t(list)].get();
    names->Delete(names->IndexOf(name));
  }

  TsSkinProvider* provider = nullptr;
};

TEST_F(ControlAdapterRule, OnlyListedClassesAreAdaptedAndAListChangeTakesEffectAtTheNextPass) {
  RemoveFromList(0, "TEdit");
  auto* edit = Place<vcl::TEdit>();
  auto* bar = Place<vcl::TProgressBar>();
  auto* memo = Place<vcl::TMemo>();
  auto* text = Place<vcl::TStaticText>();
  TacCtrlAdapter* adapter = Adapt();
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(ItemOf(edit), nullptr) << "a class taken out of its list stays the platform's";
  EXPECT_FALSE(WndAnswersAlphaCmd(edit->Handle(), cmdIsSkinned));
  EXPECT_EQ(ItemOf(bar), nullptr) << "a class in no list is never adapted";
  EXPECT_FALSE(WndAnswersAlphaCmd(bar->Handle(), cmdIsSkinned));
  ASSERT_NE(ItemOf(memo), nullptr);
  // A static text needs no list: it is drawn as a dialog's static is.
  ASSERT_NE(ItemOf(text), nullptr);
  EXPECT_NE(dynamic_cast<TacStaticWnd*>(ItemOf(text)->WndAdapter), nullptr);
  EXPECT_EQ(ItemOf(text)->SkinData->SkinSection(), "CHECKBOX");

  manager->ThirdPartyLists[0]->Add("TEdit");
  adapter->AddAllItems();
  ASSERT_NE(ItemOf(edit), nullptr);
  EXPECT_NE(dynamic_cast<TacEditWnd*>(ItemOf(edit)->WndAdapter), nullptr);
  EXPECT_EQ(ItemOf(edit)->SkinData->ControlCode, ccAdapterItems);
}

// A page control announcing a new page makes the form adapt its controls again.
TEST_F(ControlAdapterRule, APageChangeAdaptsTheControlsAgain) {
  RemoveFromList(0, "TEdit");
  auto* edit = Place<vcl::TEdit>();
  Adapt();
  ASSERT_EQ(ItemOf(edit), nullptr);
  manager->ThirdPartyLists[0]->Add("TEdit");
  NMHDR header{nullptr, 0, UINT(TCN_SELCHANGE)};
  SendMessageA(form->Handle(), WM_NOTIFY, 0, LPARAM(&header));
  EXPECT_NE(ItemOf(edit), nullptr);
}

TEST_F(ControlAdapterRule, ClassNamesAreComparedExactly) {
  manager->ThirdPartyLists[0]->SetText("tedit");
  auto* edit = Place<vcl::TEdit>();
  Adapt();
  EXPECT_EQ(ItemOf(edit), nullptr);
}

// The section the application names for an item is the one its adapter paints with, whatever
// the list.
TEST_F(ControlAdapterRule, TheSectionChosenForAnItemIsUsedByEveryKind) {
  struct Case {
    const char* name;
    std::function<vcl::TWinControl*(ControlAdapterRule*)> make;
    const char* section;
  };
  const std::vector<Case> cases = {
      {"edit", [](ControlAdapterRule* t) { return t->Place<vcl::TEdit>(); }, "PANEL_LOW"},
      {"button", [](ControlAdapterRule* t) { return t->Place<vcl::TButton>(); }, "CHECKBOX"},
      {"check box", [](ControlAdapterRule* t) { return t->Place<vcl::TCheckBox>(); }, "BUTTON"},
      {"group box", [](ControlAdapterRule* t) { return t->Place<vcl::TGroupBox>(); }, "PANEL"},
      {"combo box", [](ControlAdapterRule* t) { return t->Place<vcl::TComboBox>(); }, "EDIT"},
      {"panel", [](ControlAdapterRule* t) { return t->Place<vcl::TPanel>(); }, "GROUPBOX"},
  };
  std::vector<vcl::TWinControl*> controls;
  for (const Case& c : cases) controls.push_back(c.make(this));
  std::vector<std::string> offered;
  Provider()->OnSkinItem = [&](vcl::TComponent* item, bool&, std::string& section) {
    for (size_t i = 0; i < controls.size(); ++i)
      if (item == controls[i]) {
        offered.push_back(section);
        section = cases[i].section;
      }
  };
  Adapt();
  for (size_t i = 0; i < cases.size(); ++i) {
    TacAdapterItem* item = ItemOf(controls[i]);
    ASSERT_NE(item, nullptr) << cases[i].name;
    ASSERT_NE(item->WndAdapter, nullptr) << cases[i].name;
    EXPECT_EQ(item->SkinData->SkinSection(), cases[i].section) << cases[i].name;
    EXPECT_EQ(item->WndAdapter->SkinLink, item->SkinData.get()) << cases[i].name;
  }
  for (const std::string& section : offered) EXPECT_EQ(section, "") << "an item is offered with no section";
}

TEST_F(ControlAdapterRule, AVetoedControlStaysThePlatforms) {
  auto* edit = Place<vcl::TEdit>();
  Provider()->OnSkinItem = [&](vcl::TComponent* item, bool& canBeAdded, std::string&) {
    if (item == edit) canBeAdded = false;
  };
  Adapt();
  EXPECT_EQ(ItemOf(edit), nullptr);
  EXPECT_FALSE(WndAnswersAlphaCmd(edit->Handle(), cmdIsSkinned));
}

// A frame is never adapted by its class: the application decides, and it gets no item (without
// the skinned controls there is no frame adapter to give it).
TEST_F(ControlAdapterRule, AFrameIsOfferedToTheApplicationAndGetsNoItem) {
  auto* frame = new vcl::TFrame(form.get());
  frame->SetParent(form.get());
  frame->SetBounds(10, 40, 200, 100);
  manager->ThirdPartyLists[8]->Add("TFrame");
  int asked = 0;
  Provider()->OnSkinItem = [&](vcl::TComponent* item, bool&, std::string&) {
    if (item == frame) ++asked;
  };
  Adapt();
  EXPECT_GT(asked, 0);
  EXPECT_EQ(ItemOf(frame), nullptr);
}

TEST_F(ControlAdapterRule, TheWwEditListGivesTheComboAdapterWithItsOwnButton) {
  manager->ThirdPartyLists[4]->Clear();
  manager->ThirdPartyLists[10]->Add("TComboBox");
  auto* dropDown = Place<vcl::TComboBox>();
  auto* simple = Place<vcl::TComboBox>();
  simple->SetStyle(vcl::csSimple);
  simple->SetBounds(10, 60, 120, 80);
  Adapt();
  for (vcl::TWinControl* control : {static_cast<vcl::TWinControl*>(dropDown), static_cast<vcl::TWinControl*>(simple)}) {
    ASSERT_NE(ItemOf(control), nullptr);
    ASSERT_NE(dynamic_cast<TacWWComboBoxWnd*>(ItemOf(control)->WndAdapter), nullptr);
  }
  RECT button{};
  dynamic_cast<TacWWComboBoxWnd*>(ItemOf(dropDown)->WndAdapter)->GetButtonRect(button);
  EXPECT_EQ(button.right - button.left, GetSystemMetrics(SM_CXVSCROLL));
  dynamic_cast<TacWWComboBoxWnd*>(ItemOf(simple)->WndAdapter)->GetButtonRect(button);
  EXPECT_EQ(button.right - button.left, 0) << "a simple combo box has no drop-down button";
}

// A control whose window was made anew lost its adapter; the next pass gives it one again.
TEST_F(ControlAdapterRule, AControlWithANewWindowIsAttachedAgain) {
  auto* memo = Place<vcl::TMemo>();
  TacCtrlAdapter* adapter = Adapt();
  ASSERT_NE(ItemOf(memo), nullptr);
  memo->RecreateWnd();
  memo->HandleNeeded();
  adapter->AddAllItems();
  ASSERT_NE(ItemOf(memo), nullptr);
  EXPECT_EQ(ItemOf(memo)->WndAdapter->Wnd, memo->Handle());
  EXPECT_TRUE(WndAnswersAlphaCmd(memo->Handle(), cmdIsSkinned));
  EXPECT_EQ(adapter->AdapterItems.size(), 1u);
}

TEST_F(ControlAdapterRule, RemovingAnItemMovesTheLastIntoItsPlace) {
  auto* first = Place<vcl::TMemo>();
  auto* second = Place<vcl::TButton>();
  auto* third = Place<vcl::TCheckBox>();
  TacCtrlAdapter* adapter = Adapt();
  ASSERT_EQ(adapter->AdapterItems.size(), 3u);
  EXPECT_EQ(adapter->GetItem(3), nullptr);
  EXPECT_EQ(adapter->GetItem(-1), nullptr);
  adapter->RemoveItem(0);
  ASSERT_EQ(adapter->AdapterItems.size(), 2u);
  EXPECT_EQ(adapter->GetItem(0)->Control, third);
  EXPECT_EQ(adapter->GetItem(1)->Control, second);
  EXPECT_FALSE(WndAnswersAlphaCmd(first->Handle(), cmdIsSkinned)) << "a removed item gives its window back";
  adapter->RemoveItem(5);
  EXPECT_EQ(adapter->AdapterItems.size(), 2u);
}


// OnSkinItem that frees the control it is asked about, another one still to be asked about, or
// the form, as the shown form's controls are adapted again (its class newly listed, the skin
// refreshed): the adapting ends with what went, nothing freed is adapted or read, and the
// controls that remain are adapted.
TEST_F(ControlAdapterRule, AControlOrFormFreedWhileOfferedEndsTheAdapting) {
  enum class Victim { Offered, Later, Form };
  const struct {
    const char* name;
    Victim victim;
  } rows[] = {
      {"the offered control freed", Victim::Offered},
      {"a control still to be offered freed", Victim::Later},
      {"the form freed", Victim::Form},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RemakeFormWhenFreed();
    auto* first = Place<vcl::TEdit>();
    auto* second = Place<vcl::TEdit>();
    second->SetTop(50);
    // Shown and adapted while the edits' class is not listed; listed, they are offered.
    RemoveFromList(0, "TEdit");
    Adapt();
    manager->ThirdPartyLists[0]->Add("TEdit");
    bool armed = false, freed = false;
    int laterOffers = 0;
    vcl::TComponent* victim = nullptr;
    Provider()->OnSkinItem = [&](vcl::TComponent* item, bool&, std::string&) {
      laterOffers += freed && item == victim;
      if (!armed) return;
      armed = false;
      freed = true;
      switch (row.victim) {
        case Victim::Offered: victim = item; delete item; break;
        case Victim::Later: victim = item == first ? second : first; delete victim; break;
        case Victim::Form: form.reset(); break;
      }
    };
    armed = true;
    SendMessageA(form->Handle(), SM_ALPHACMD, MAKEWPARAM(0, cmdSkinRefresh), LPARAM(manager.get()));
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(freed);
    EXPECT_EQ(laterOffers, 0) << "a freed control was offered";
    EXPECT_EQ(form == nullptr, row.victim == Victim::Form);
    if (form) {
      // What is left is adapted at the next pass.
      Adapt();
      for (int i = 0; i < form->ControlCount(); ++i) {
        auto* control = static_cast<vcl::TWinControl*>(form->Controls(i));
        EXPECT_NE(ItemOf(control), nullptr) << i;
      }
      adapter_test::RemoveFormProvider(form.get());
      form.reset();
    }
  }
}

// OnSkinItem asked while a control's window is being made (the control joins the shown form at
// run time, or its window is asked for) that frees that control, the panel holding it, or the
// form: nothing freed is touched, the application goes on with what is left, and what is left
// is adapted, the joining control too when it stays.
TEST_F(ControlAdapterRule, AControlOrFormFreedWhileItsWindowIsMadeIsNotTouched) {
  enum class Victim { None, Control, Parent, Form, FormReleased };
  enum class Made { Joining, Asked };
  const struct {
    const char* name;
    Victim victim;
    Made made;
  } rows[] = {
      {"nothing freed", Victim::None, Made::Joining},
      {"the joining control freed", Victim::Control, Made::Joining},
      {"the control freed as its window is asked for", Victim::Control, Made::Asked},
      {"the panel holding the control freed", Victim::Parent, Made::Joining},
      {"the form freed", Victim::Form, Made::Joining},
      {"the form freed as the window is asked for", Victim::Form, Made::Asked},
      {"the form released", Victim::FormReleased, Made::Joining},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RemakeFormWhenFreed();
    auto* first = Place<vcl::TEdit>();
    auto* panel = Place<vcl::TPanel>();
    panel->SetBounds(10, 100, 200, 100);
    Adapt();
    const std::shared_ptr<const bool> formAlive = form->AliveFlag();
    auto* joining = new vcl::TEdit(form.get());
    joining->SetBounds(10, 50, 120, 24);
    const std::shared_ptr<const bool> joiningAlive = joining->AliveFlag();
    bool armed = false, freed = false;
    int laterOffers = 0;
    Provider()->OnSkinItem = [&](vcl::TComponent* item, bool&, std::string&) {
      laterOffers += freed && item == joining;
      if (!armed || item != joining) return;
      armed = false;
      switch (row.victim) {
        case Victim::None: return;
        case Victim::Control: delete joining; break;
        case Victim::Parent: delete panel; break;
        case Victim::Form: form.reset(); break;
        case Victim::FormReleased: form.release()->Release(); break;
      }
      freed = true;
    };
    armed = true;
    if (row.made == Made::Joining) {
      joining->SetParent(row.victim == Victim::Parent ? static_cast<vcl::TWinControl*>(panel) : form.get());
    } else {
      joining->SetVisible(false);
      joining->SetParent(form.get());
      joining->HandleNeeded();
    }
    vcl::Application->ProcessMessages();
    EXPECT_FALSE(armed) << "the joining control was never offered";
    EXPECT_EQ(freed, row.victim != Victim::None);
    EXPECT_EQ(laterOffers, 0) << "a freed control was offered";
    EXPECT_EQ(*joiningAlive, row.victim == Victim::None);
    EXPECT_EQ(*formAlive, row.victim != Victim::Form && row.victim != Victim::FormReleased);
    if (!*formAlive) continue;
    EXPECT_NE(ItemOf(first), nullptr);
    if (*joiningAlive) {
      ASSERT_NE(ItemOf(joining), nullptr);
      EXPECT_EQ(ItemOf(joining)->WndAdapter->Wnd, joining->Handle());
    }
    adapter_test::RemoveFormProvider(form.get());
    form.reset();
  }
}

}  // namespace

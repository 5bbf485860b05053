// Actions: what a control takes from its action, executing it, updating it while the program
// is idle (OnUpdate, or CM_ACTIONUPDATE to the forms), action lists, freeing in any order and
// form data.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/controls/actions.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/streams.h"

using namespace vcl;
using namespace controls_test;

namespace {

class ActionsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Build();
  }
  // A form with a panel, an action list and an action of it.
  void Build() {
    form = NewTestForm();
    panel = new TTestPanel(form.get());
    panel->SetParent(form.get());
    list = new TActionList(form.get());
    action = new TAction(form.get());
    action->SetActionList(list);
    action->SetCaption("Open");
  }

  std::unique_ptr<TForm> form;
  TTestPanel* panel = nullptr;
  TActionList* list = nullptr;
  TAction* action = nullptr;
};

TEST_F(ActionsTest, AControlShowsItsActionAndFollowsItsChanges) {
  panel->SetAction(action);
  EXPECT_EQ(panel->Action(), action);
  EXPECT_TRUE(panel->ControlStyle().Contains(csActionClient));
  EXPECT_EQ(panel->Caption(), "Open");
  action->SetCaption("Open file");
  action->SetEnabled(false);
  action->SetHint("Opens a file");
  action->SetVisible(false);
  EXPECT_EQ(panel->Caption(), "Open file");
  EXPECT_FALSE(panel->Enabled());
  EXPECT_EQ(panel->Hint(), "Opens a file");
  EXPECT_FALSE(panel->Visible());

  // As on the platform, any change of the action gives every client all of its properties
  // again: a caption changed by hand lasts until then.
  panel->SetCaption("Mine");
  action->SetEnabled(true);
  EXPECT_EQ(panel->Caption(), "Open file");
  EXPECT_TRUE(panel->Enabled());

  panel->SetAction(nullptr);
  EXPECT_FALSE(panel->ControlStyle().Contains(csActionClient));
  EXPECT_EQ(action->ClientCount(), 0);
  action->SetEnabled(false);
  EXPECT_TRUE(panel->Enabled());
}

TEST_F(ActionsTest, ClickingExecutesTheActionUnlessTheControlHasItsOwnHandler) {
  std::vector<std::string> log;
  action->OnExecute = [&](TObject* sender) {
    EXPECT_EQ(sender, action);
    EXPECT_EQ(action->ActionComponent(), panel);
    log.push_back("action");
  };
  panel->SetAction(action);
  panel->Click();
  EXPECT_EQ(action->ActionComponent(), nullptr);
  panel->OnClick = [&](TObject*) { log.push_back("own"); };
  panel->Click();
  // A disabled action does not run.
  panel->OnClick = nullptr;
  action->SetEnabled(false);
  action->OnUpdate = [](TObject*) {};  // keeps it as it is
  panel->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"action", "own"}));
}

TEST_F(ActionsTest, OnUpdateRunsWhileIdleForTheControlsOfVisibleForms) {
  panel->SetAction(action);
  auto hidden = NewTestForm();
  auto* hiddenPanel = new TTestPanel(hidden.get());
  hiddenPanel->SetParent(hidden.get());
  auto* hiddenAction = new TAction(hidden.get());
  int hiddenUpdates = 0;
  hiddenAction->OnUpdate = [&](TObject*) { ++hiddenUpdates; };
  hiddenPanel->SetAction(hiddenAction);

  int updates = 0;
  action->OnUpdate = [&](TObject* sender) {
    EXPECT_EQ(sender, action);
    ++updates;
    action->SetEnabled(false);  // what an update handler does: decide the state
  };
  form->Show();
  ASSERT_TRUE(HandleMessagesUntil([&] { return updates > 0; }));
  EXPECT_FALSE(panel->Enabled());
  EXPECT_EQ(hiddenUpdates, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ActionsTest, TheListsUpdateHandlerAnswersForItsActions) {
  panel->SetAction(action);
  int own = 0, listed = 0;
  action->OnUpdate = [&](TObject*) { ++own; };
  list->OnUpdate = [&](TBasicAction* a, bool& handled) {
    EXPECT_EQ(a, action);
    ++listed;
    handled = true;
  };
  form->Show();
  ASSERT_TRUE(HandleMessagesUntil([&] { return listed > 0; }));
  EXPECT_EQ(own, 0);
}

// Without OnUpdate the action is offered to the forms as CM_ACTIONUPDATE; when none takes it,
// an action that has nothing to run is disabled, one with OnExecute stays enabled.
TEST_F(ActionsTest, AnActionNoOneUpdatesGoesToTheFormsAndIsDisabledWithoutAHandler) {
  auto* runnable = new TAction(form.get());
  runnable->SetActionList(list);
  runnable->OnExecute = [](TObject*) {};
  auto* second = new TTestPanel(form.get());
  second->SetParent(form.get());
  second->SetAction(runnable);
  panel->SetAction(action);

  std::vector<TBasicAction*> offered;
  TWndMethod previous = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_ACTIONUPDATE) offered.push_back(reinterpret_cast<TBasicAction*>(m.LParam));
    previous(m);
  };
  form->Show();
  SetForegroundWindow(form->Handle());
  ASSERT_TRUE(HandleMessagesUntil([&] { return !action->Enabled(); }));
  EXPECT_FALSE(panel->Enabled());
  EXPECT_TRUE(runnable->Enabled());
  EXPECT_TRUE(second->Enabled());
  EXPECT_NE(std::find(offered.begin(), offered.end(), action), offered.end());
  form->WindowProc = previous;
}

// A control that takes the action as its target answers CM_ACTIONUPDATE: the action is
// handled and stays as it is.
class TTargetAction : public TAction {
  VCL_CLASS(TTargetAction, TAction)
  using TAction::TAction;
  bool HandlesTarget(TObject* target) override { return dynamic_cast<TTestPanel*>(target) != nullptr; }
  void UpdateTarget(TObject* target) override { targets.push_back(target); }
  std::vector<TObject*> targets;
};

TEST_F(ActionsTest, AFormFindsATargetForAnActionAmongItsControls) {
  auto* target = new TTargetAction(form.get());
  const auto offer = reinterpret_cast<LPARAM>(target);
  EXPECT_EQ(form->Perform(CM_ACTIONUPDATE, 0, offer), 0);  // a hidden form has no targets
  form->Show();
  EXPECT_EQ(form->Perform(CM_ACTIONUPDATE, 0, offer), 1);
  EXPECT_EQ(target->targets, (std::vector<TObject*>{panel}));
  EXPECT_TRUE(target->Enabled());
}

TEST_F(ActionsTest, CheckedActionsOfAGroupExcludeEachOther) {
  auto* other = new TAction(form.get());
  other->SetActionList(list);
  action->SetGroupIndex(1);
  other->SetGroupIndex(1);
  action->SetChecked(true);
  other->SetChecked(true);
  EXPECT_FALSE(action->Checked());
  // AutoCheck toggles on execute; in a group a checked action stays checked.
  action->SetAutoCheck(true);
  action->OnExecute = [](TObject*) {};
  action->Execute();
  EXPECT_TRUE(action->Checked());
  EXPECT_FALSE(other->Checked());
  action->Execute();
  EXPECT_TRUE(action->Checked());
}

TEST_F(ActionsTest, FreeingTheActionTheControlOrTheListLeavesNothingDangling) {
  panel->SetAction(action);
  delete action;
  EXPECT_EQ(panel->Action(), nullptr);
  EXPECT_FALSE(panel->ControlStyle().Contains(csActionClient));
  EXPECT_EQ(list->ActionCount(), 0);

  auto* next = new TAction(form.get());
  next->SetName("NextAction");
  next->SetActionList(list);
  auto* other = new TTestPanel(form.get());
  other->SetParent(form.get());
  other->SetAction(next);
  EXPECT_EQ(next->ClientCount(), 1);
  delete other;
  EXPECT_EQ(next->ClientCount(), 0);

  panel->SetAction(next);
  delete list;  // a list frees the actions it holds
  EXPECT_EQ(form->FindComponent("NextAction"), nullptr);
  EXPECT_EQ(panel->Action(), nullptr);
  EXPECT_EQ(form->ComponentCount(), 1);

  // A list made after its actions goes first when the form frees its components, and takes
  // them along while the control still shows one.
  auto* early = new TAction(form.get());
  auto* lateList = new TActionList(form.get());
  early->SetActionList(lateList);
  panel->SetAction(early);
  form.reset();
}

class ActionEventEdit : public ActionsTest {};

// A handler that a click on the action's control runs frees the action, or the form that holds
// the action, its list and the control, outright. The click ends there: nothing of the action
// runs afterwards, the control lets the action go (or went with its form), and the program goes on.
TEST_F(ActionEventEdit, AHandlerThatFreesTheActionOrItsFormEndsTheClick) {
  enum class In { ActionUpdate, ActionExecute, ListUpdate, ListExecute, ApplicationUpdate, ApplicationExecute,
                  ClientChange, GroupUnchecked };
  enum class Frees { Action, Form };
  const struct {
    const char* name;
    In handler;
    Frees frees;
  } rows[] = {
      {"the action's OnUpdate frees it", In::ActionUpdate, Frees::Action},
      {"the action's OnExecute frees it", In::ActionExecute, Frees::Action},
      {"the action's OnExecute frees its form", In::ActionExecute, Frees::Form},
      {"the list's OnUpdate frees the action", In::ListUpdate, Frees::Action},
      {"the list's OnExecute frees the form", In::ListExecute, Frees::Form},
      {"the application's OnActionUpdate frees the action", In::ApplicationUpdate, Frees::Action},
      {"the application's OnActionExecute frees the action", In::ApplicationExecute, Frees::Action},
      {"a client's OnChange frees the action it checks", In::ClientChange, Frees::Action},
      {"a client of the group's other action frees the form as it unchecks", In::GroupUnchecked, Frees::Form},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    form.reset();
    Build();
    panel->SetBounds(10, 10, 80, 30);
    form->Show();
    Application->ProcessMessages();
    bool armed = false, gone = false;
    int laterEvents = 0;
    auto heard = [&](In now) {
      laterEvents += gone;
      if (!armed || now != row.handler) return;
      armed = false;
      gone = true;
      if (row.frees == Frees::Form)
        form.reset();
      else
        delete action;
    };
    action->OnUpdate = [&](TObject*) { heard(In::ActionUpdate); };
    action->OnExecute = [&](TObject*) { heard(In::ActionExecute); };
    list->OnUpdate = [&](TBasicAction*, bool&) { heard(In::ListUpdate); };
    list->OnExecute = [&](TBasicAction*, bool&) { heard(In::ListExecute); };
    Application->OnActionUpdate = [&](TBasicAction*, bool&) { heard(In::ApplicationUpdate); };
    Application->OnActionExecute = [&](TBasicAction*, bool&) { heard(In::ApplicationExecute); };
    panel->SetAction(action);
    action->SetAutoCheck(row.handler == In::ClientChange || row.handler == In::GroupUnchecked);
    auto watchChanges = [&](TControl* client, In event) {
      TNotifyEvent change = client->ActionLink()->OnChange;
      client->ActionLink()->OnChange = [&, change, event](TObject* sender) {
        vcl::FireEvent(change, sender);
        heard(event);
      };
    };
    watchChanges(panel, In::ClientChange);
    if (row.handler == In::GroupUnchecked) {
      // A checked action of the same group, whose client hears it go unchecked.
      auto* other = new TAction(form.get());
      other->SetActionList(list);
      other->SetGroupIndex(1);
      other->SetChecked(true);
      auto* otherClient = new TTestPanel(form.get());
      otherClient->SetParent(form.get());
      otherClient->SetAction(other);
      watchChanges(otherClient, In::GroupUnchecked);
      action->SetGroupIndex(1);
    }
    armed = true;
    const HWND clicked = panel->Handle();
    SendMessageA(clicked, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 5));
    if (IsWindow(clicked)) SendMessageA(clicked, WM_LBUTTONUP, 0, PointToLParam(5, 5));
    Application->ProcessMessages();
    Application->OnActionUpdate = nullptr;
    Application->OnActionExecute = nullptr;
    EXPECT_TRUE(gone) << "the handler did not run";
    EXPECT_EQ(laterEvents, 0) << "a handler ran after the action was freed";
    if (row.frees == Frees::Form) {
      EXPECT_EQ(form.get(), nullptr);
      EXPECT_FALSE(IsWindow(clicked));
    } else {
      EXPECT_EQ(panel->Action(), nullptr);
      EXPECT_EQ(list->ActionCount(), 0);
      // The control goes on taking clicks.
      SendMessageA(clicked, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(5, 5));
      SendMessageA(clicked, WM_LBUTTONUP, 0, PointToLParam(5, 5));
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(ActionsTest, FormDataKeepsTheActionsInTheirListAndTheControlsReference) {
  form->SetName("Form");
  panel->SetName("Panel1");
  list->SetName("ActionList1");
  action->SetName("OpenAction");
  action->SetEnabled(false);
  panel->SetAction(action);
  TStringStream out;
  WriteComponent(&out, form.get());
  std::string text = out.DataString();
  std::erase(text, '\r');
  EXPECT_NE(text.find("    Action = OpenAction"), std::string::npos) << text;
  EXPECT_NE(text.find("  object ActionList1: TActionList\n    object OpenAction: TAction\n      Caption = 'Open'\n"
                      "      Enabled = False\n"),
            std::string::npos)
      << text;

  RegisterClass<TTestPanel>();
  auto copy = std::make_unique<TForm>(nullptr);
  TStringStream in(text);
  ReadComponent(&in, copy.get());
  auto* readPanel = dynamic_cast<TTestPanel*>(copy->FindComponent("Panel1"));
  auto* readList = dynamic_cast<TActionList*>(copy->FindComponent("ActionList1"));
  auto* readAction = dynamic_cast<TAction*>(copy->FindComponent("OpenAction"));
  ASSERT_TRUE(readPanel && readList && readAction);
  EXPECT_EQ(readAction->ActionList(), readList);
  EXPECT_EQ(readPanel->Action(), readAction);
  EXPECT_EQ(readPanel->Caption(), "Open");
  EXPECT_FALSE(readPanel->Enabled());
}

}  // namespace

namespace {

// An action moved from one list to another, the first list's OnChange freeing the action, the
// list it moves to, the first list itself or the form holding them all: the move ends with what
// exists, and no list holds an action that went.
TEST_F(ActionsTest, AListsChangeHandlerThatFreesWhatAMoveInvolvesEndsTheMove) {
  enum class Frees { TheAction, TheTargetList, TheFirstList, TheForm };
  const struct {
    const char* name;
    Frees frees;
  } rows[] = {{"frees the action", Frees::TheAction},
              {"frees the list it moves to", Frees::TheTargetList},
              {"frees the first list", Frees::TheFirstList},
              {"frees the form", Frees::TheForm}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* form = new TForm(nullptr);
    auto* first = new TActionList(form);
    auto* target = new TActionList(form);
    auto* action = new TAction(form);
    action->SetActionList(first);
    int changes = 0;
    bool actionGone = false, targetGone = false;
    first->OnChange = [&](TObject*) {
      if (++changes > 1) return;
      switch (row.frees) {
        case Frees::TheAction:
          delete action;
          actionGone = true;
          break;
        case Frees::TheTargetList:
          delete target;
          targetGone = true;
          break;
        case Frees::TheFirstList: delete first; break;
        case Frees::TheForm:
          delete form;
          actionGone = targetGone = true;
          break;
      }
    };
    action->SetActionList(target);
    EXPECT_EQ(changes, 1);
    if (row.frees == Frees::TheForm) continue;
    if (!targetGone) {
      EXPECT_EQ(target->ActionCount(), actionGone ? 0 : 1);
    }
    if (!actionGone) {
      EXPECT_EQ(action->ActionList(), targetGone ? nullptr : target);
    }
    delete form;
  }
}

}  // namespace

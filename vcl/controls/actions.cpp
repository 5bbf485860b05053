// Actions, their links to the controls that offer them, and action lists.
#include "vcl/controls/actions.h"

#include <algorithm>

#include "vcl/controls/application.h"
#include "vcl/graphics/imagelist.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

// ---- TBasicActionLink ---------------------------------------------------------------------

TBasicActionLink::~TBasicActionLink() {
  // Removes this link from the action's client list, so the action never calls back through a link
  // that no longer exists.
  if (action_) action_->UnRegisterChanges(this);
}

// Setting the same action again does nothing. Otherwise the link leaves the old action before it
// registers with the new one, so it sits in only one action's client list at a time.
void TBasicActionLink::SetAction(TBasicAction* value) {
  if (value == action_) return;
  if (action_) action_->UnRegisterChanges(this);
  // RegisterChanges sets action_ again and UnRegisterChanges nulls it; this assignment matters
  // when value is null.
  action_ = value;
  if (action_) action_->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* component) {
  if (!action_) return false;
  // A local copy, because a handler may clear action_ by dropping this link's action.
  TBasicAction* action = action_;
  // The handlers the execution runs may free the action (and this link with its client).
  const std::shared_ptr<const bool> alive = action->AliveFlag();
  // The handlers can read the executing client through ActionComponent. If that client is freed
  // meanwhile, TBasicAction::Notification clears it.
  action->SetActionComponent(component);
  try {
    bool result = action->Execute();
    // The action is touched again only while its alive flag still holds. The shared_ptr keeps the
    // flag readable even after the action is gone.
    if (*alive) action->SetActionComponent(nullptr);
    return result;
  } catch (...) {
    // An exception gets the same reset, then propagates unchanged to the caller.
    if (*alive) action->SetActionComponent(nullptr);
    throw;
  }
}

// Without an action this is false and nothing is asked; otherwise it returns whatever the action's
// own Update reports.
bool TBasicActionLink::Update() { return action_ && action_->Update(); }

// A copy: the handler may free the action, and this link with its client.
void TBasicActionLink::Change() {
  FireEvent(OnChange, action_);
}

// Goes through SetAction, whose UnRegisterChanges shrinks the destroying action's client list.
// That is what lets its destructor loop end.
void TBasicActionLink::ActionFreed() { SetAction(nullptr); }

// ---- TControlActionLink -------------------------------------------------------------------

TCustomAction* TControlActionLink::CustomAction() const { return dynamic_cast<TCustomAction*>(Action()); }

// Called from the action's destructor loop. client_ is still valid here because the link is owned
// by the client.
void TControlActionLink::ActionFreed() {
  // Drops the control's Action, which frees this link: nothing may follow.
  client_->SetAction(nullptr);
}

// Each setter runs before the action stores the new value: the client follows only while it
// still shows the old one.
void TControlActionLink::SetCaption(const std::string& value) {
  // Example: client caption "Open", action caption "Open", new value "Open file": the client takes
  // it. If the client had been set to "Load", it keeps "Load". When the action is not a
  // TCustomAction, nothing happens.
  if (TCustomAction* action = CustomAction(); action && client_->Caption() == action->Caption())
    client_->SetCaption(value);
}

void TControlActionLink::SetEnabled(bool value) {
  if (TCustomAction* action = CustomAction(); action && client_->Enabled() == action->Enabled())
    client_->SetEnabled(value);
}

void TControlActionLink::SetHint(const std::string& value) {
  if (TCustomAction* action = CustomAction(); action && client_->Hint() == action->Hint()) client_->SetHint(value);
}

void TControlActionLink::SetVisible(bool value) {
  if (TCustomAction* action = CustomAction(); action && client_->Visible() == action->Visible())
    client_->SetVisible(value);
}

// ---- TBasicAction -------------------------------------------------------------------------

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
  // Lowered before any client hears of the destruction, so a caller holding AliveFlag() sees the
  // action as gone once a handler returns.
  life_.Fall();
  // The clients let go while the whole action still exists; each removes its link.
  while (!clients_.empty()) {
    TBasicActionLink* link = clients_.back();
    link->ActionFreed();
    // A link that did not unregister is dropped all the same.
    if (!clients_.empty() && clients_.back() == link) {
      link->action_ = nullptr;
      clients_.pop_back();
    }
  }
}

bool TBasicAction::Execute() {
  // Returning false without a handler lets TContainedAction::Execute go on to the forms.
  if (!OnExecute) return false;
  FireEvent(OnExecute, this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  FireEvent(OnUpdate, this);
  return true;
}

void TBasicAction::SetActionComponent(TComponent* value) {
  if (actionComponent_ == value) return;
  // Moves the free notification from the old client to the new one. Only the current one can then
  // clear actionComponent_.
  if (actionComponent_) actionComponent_->RemoveFreeNotification(this);
  actionComponent_ = value;
  if (actionComponent_) actionComponent_->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == actionComponent_) actionComponent_ = nullptr;
}

void TBasicAction::RegisterChanges(TBasicActionLink* link) {
  // Sets the link's pointer directly through friendship. The find keeps each link in clients_ at
  // most once, so one UnRegisterChanges undoes any number of registrations.
  link->action_ = this;
  if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link) {
  auto it = std::find(clients_.begin(), clients_.end(), link);
  // An unknown link is left as it is, and its action_ is untouched.
  if (it == clients_.end()) return;
  clients_.erase(it);
  link->action_ = nullptr;
}

void TBasicAction::Change() {
  // A copy: a client may drop its action in its handler, or free the action.
  const std::shared_ptr<const bool> alive = AliveFlag();
  std::vector<TBasicActionLink*> clients = clients_;
  for (TBasicActionLink* link : clients) {
    // A link removed by an earlier handler is skipped, since it may already be freed.
    if (std::find(clients_.begin(), clients_.end(), link) != clients_.end()) link->Change();
    // Once the action is gone, clients_ must not be read again.
    if (!*alive) return;
  }
}

// ---- TContainedAction ---------------------------------------------------------------------

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() {
  // Keeps the list from holding a pointer to this action once it is destroyed.
  if (actionList_) actionList_->RemoveAction(this);
}

void TContainedAction::SetActionList(TCustomActionList* value) {
  if (value == actionList_) return;
  // The list left tells of the change, whose handler may free this action or the list it moves
  // to: the move ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The target's flag is taken before RemoveAction runs any handler.
  const std::shared_ptr<const bool> target = value ? value->AliveFlag() : nullptr;
  if (actionList_) actionList_->RemoveAction(this);
  if (!*alive || (target && !*target)) return;
  if (value) value->AddAction(this);
}

int TContainedAction::Index() const {
  // While actionList_ is set, AddAction and RemoveAction keep this action in actions_, so the
  // search finds it.
  if (!actionList_) return -1;
  const auto& list = actionList_->actions_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TContainedAction::SetIndex(int value) {
  if (!actionList_) return;
  auto& list = actionList_->actions_;
  int count = static_cast<int>(list.size());
  // Example: list [A,B,C]; B.SetIndex(7) clamps to 2. Erasing index 1 gives [A,C], and inserting
  // at 2 gives [A,C,B]. A negative value goes to 0. No OnChange fires for a move.
  value = std::clamp(value, 0, count - 1);
  int current = Index();
  if (current == value) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + value, this);
}

void TContainedAction::SetCategory(const std::string& value) {
  if (value == category_) return;
  category_ = value;
  // Only the list's OnChange hears of a new category; the action's clients are not told.
  if (actionList_) actionList_->Change();
}

TComponent* TContainedAction::GetParentComponent() const { return actionList_; }

void TContainedAction::SetParentComponent(TComponent* value) {
  // Parents that are not action lists are ignored, and the action keeps its list.
  if (auto* list = dynamic_cast<TCustomActionList*>(value)) SetActionList(list);
}

namespace {

// Offers the action to the forms through the application window; true when one handled it.
bool SendToApplication(UINT msg, TBasicAction* action) {
  // Only a reply of 1 counts as handled. Without an Application the answer is false.
  return Application && SendMessageA(Application->Handle(), msg, 0, reinterpret_cast<LPARAM>(action)) == 1;
}

}  // namespace

// Each handler asked may free the action: one that did has taken the action in hand.
bool TContainedAction::Execute() {
  const std::shared_ptr<const bool> alive = AliveFlag();
  // Example: the list's OnExecute sets handled, so the application and OnExecute are never asked.
  if (actionList_ && (actionList_->ExecuteAction(this) || !*alive)) return true;
  if (Application && (Application->ExecuteAction(this) || !*alive)) return true;
  if (TBasicAction::Execute()) return true;
  // The last resort, reached only when no handler answered.
  return SendToApplication(CM_ACTIONEXECUTE, this);
}

bool TContainedAction::Update() {
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (actionList_ && (actionList_->UpdateAction(this) || !*alive)) return true;
  if (Application && (Application->UpdateAction(this) || !*alive)) return true;
  if (TBasicAction::Update()) return true;
  return SendToApplication(CM_ACTIONUPDATE, this);
}

// ---- TCustomAction ------------------------------------------------------------------------

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

void TCustomAction::SetCaption(const std::string& value) {
  if (value == caption_) return;
  // The links run before caption_ changes, so TControlActionLink compares the client with the old
  // value. The copy survives links that unregister in their setters.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetCaption(value);
  caption_ = value;
  Change();
}

void TCustomAction::SetChecked(bool value) {
  if (value == checked_) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetChecked(value);
  checked_ = value;
  // Unchecking skips the group. If UncheckGroup reports this action freed, Change must not run on
  // it.
  if (value && !UncheckGroup()) return;
  Change();
}

bool TCustomAction::UncheckGroup() {
  TCustomActionList* list = ActionList();
  // A group index of 0 or below, or no list, means there is no group to uncheck.
  if (groupIndex_ <= 0 || !list) return true;
  // The clients' handlers of an unchecked action may free this one (with the list).
  const std::shared_ptr<const bool> alive = AliveFlag();
  // ActionCount is read again on each pass because handlers may change the list.
  for (int i = 0; i < list->ActionCount(); ++i) {
    auto* other = dynamic_cast<TCustomAction*>(list->Actions(i));
    // SetChecked(false) never reaches UncheckGroup again, so the others do not recurse.
    if (other && other != this && other->groupIndex_ == groupIndex_) other->SetChecked(false);
    if (!*alive) return false;
  }
  return true;
}

void TCustomAction::SetEnabled(bool value) {
  if (value == enabled_) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetEnabled(value);
  enabled_ = value;
  Change();
}

void TCustomAction::SetGroupIndex(int value) {
  if (value == groupIndex_) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetGroupIndex(value);
  groupIndex_ = value;
  // A group holds one checked action: a checked one joining unchecks the others.
  if (checked_ && !UncheckGroup()) return;
  Change();
}

void TCustomAction::SetHint(const std::string& value) {
  if (value == hint_) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetHint(value);
  hint_ = value;
  Change();
}

void TCustomAction::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetImageIndex(value);
  imageIndex_ = value;
  Change();
}

void TCustomAction::SetVisible(bool value) {
  if (value == visible_) return;
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetVisible(value);
  visible_ = value;
  Change();
}

bool TCustomAction::Execute() {
  // The update's handlers, and the clients' as the check changes, may free the action: it
  // runs no further then.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The result is ignored; OnUpdate may change enabled_, which is tested next.
  Update();
  if (!*alive || !enabled_) return false;
  // AutoCheck example: unchecked becomes checked. Checked with group 0 becomes unchecked. Checked
  // with group 3 stays checked, as a radio item does.
  if (autoCheck_ && (!checked_ || groupIndex_ == 0)) SetChecked(!checked_);
  if (!*alive) return false;
  // Returns false without executing when disabled or freed.
  return TContainedAction::Execute();
}

TAction::TAction(TComponent* owner) : TCustomAction(owner) {}
TAction::~TAction() = default;

// ---- TCustomActionList --------------------------------------------------------------------

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

TCustomActionList::~TCustomActionList() {
  // Marks the list csDestroying, so RemoveAction skips OnChange. Each deleted action's destructor
  // calls RemoveAction, which shrinks actions_ and ends the loop.
  Destroying();
  while (!actions_.empty()) delete actions_.back();
}

TContainedAction* TCustomActionList::Actions(int index) const {
  // Negative and too-large indexes throw EListError instead of reading outside the vector.
  if (index < 0 || index >= ActionCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return actions_[static_cast<size_t>(index)];
}

void TCustomActionList::SetImages(TCustomImageList* value) {
  if (value == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  // With the free notification in place, Notification calls SetImages(nullptr) when the image list
  // is freed.
  if (images_) images_->FreeNotification(this);
  // The clients take the pictures of the new list.
  for (TContainedAction* action : std::vector<TContainedAction*>(actions_)) action->Change();
  Change();
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
  bool handled = false;
  // The handler sets handled. Leaving it false passes the action on to the application.
  FireEvent(OnExecute, action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
  bool handled = false;
  FireEvent(OnUpdate, action, handled);
  return handled;
}

void TCustomActionList::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Only actions owned by root are passed, so actions owned by other components are left out.
  for (TContainedAction* action : std::vector<TContainedAction*>(actions_))
    if (action->Owner() == root) proc(action);
}

void TCustomActionList::AddAction(TContainedAction* action) {
  // There is no duplicate check: SetActionList calls this only after leaving the old list, and
  // only for a different list.
  actions_.push_back(action);
  action->actionList_ = this;
  // Lets Notification remove the action from actions_ when it is freed.
  action->FreeNotification(this);
  Change();
}

void TCustomActionList::RemoveAction(TContainedAction* action) {
  auto it = std::find(actions_.begin(), actions_.end(), action);
  if (it == actions_.end()) return;
  actions_.erase(it);
  action->actionList_ = nullptr;
  action->RemoveFreeNotification(this);
  // During the list's own destruction OnChange would fire once per action, so it is skipped.
  if (!ComponentState().Contains(csDestroying)) Change();
}

void TCustomActionList::Change() {
  FireEvent(OnChange, this);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == images_) SetImages(nullptr);
  // Only contained actions are removed; RemoveAction ignores ones not in the list.
  if (auto* action = dynamic_cast<TContainedAction*>(component)) RemoveAction(action);
}

TActionList::TActionList(TComponent* owner) : TCustomActionList(owner) {}
TActionList::~TActionList() = default;

// ---- Published properties ----------------------------------------------------------------

VCL_PUBLISHED(TAction, p) {
  // The last argument of each Bool and Integer entry matches that member's initial value in
  // TCustomAction. The string properties give none.
  p.String("Caption", &TAction::Caption, &TAction::SetCaption)
      .Bool("AutoCheck", &TAction::AutoCheck, &TAction::SetAutoCheck, false)
      .String("Category", &TAction::Category, &TAction::SetCategory)
      .Bool("Checked", &TAction::Checked, &TAction::SetChecked, false)
      .Bool("Enabled", &TAction::Enabled, &TAction::SetEnabled, true)
      .Integer("GroupIndex", &TAction::GroupIndex, &TAction::SetGroupIndex, 0)
      .String("Hint", &TAction::Hint, &TAction::SetHint)
      .Integer("ImageIndex", &TAction::ImageIndex, &TAction::SetImageIndex, -1)
      .Bool("Visible", &TAction::Visible, &TAction::SetVisible, true)
      .Event("OnExecute", &TAction::OnExecute)
      .Event("OnUpdate", &TAction::OnUpdate);
}

VCL_PUBLISHED(TActionList, p) {
  // Images is published as a component reference; the three events are TActionList's handlers for
  // all of its actions.
  p.Component("Images", &TActionList::Images, &TActionList::SetImages)
      .Event("OnChange", &TActionList::OnChange)
      .Event("OnExecute", &TActionList::OnExecute)
      .Event("OnUpdate", &TActionList::OnUpdate);
}

}  // namespace vcl

/*
 * Keeps a tree of owned components: each owner holds its components in order, indexes them by
 * upper-cased name and points its published field of the same name at each. Removals reach every
 * owned component through Notification, insertions only those that asked through HearInsertions,
 * and components under different owners link through FreeNotification. Destruction marks the
 * subtree csDestroying, tells free-notification partners, deletes owned components last first and
 * then leaves the owner. The designer position is packed into designInfo_ as two signed 16-bit
 * halves.
 */
#include "vcl/classes/component.h"

#include <algorithm>

#include "vcl/classes/filer.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {

// ASCII letters and underscore may start a name, digits may follow: "Button1" and "_x" pass,
// "1Button" and "Edit-2" do not.
bool IsValidComponentName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// The signed 16-bit halves of the designer position.
int16_t LowHalf(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }
// The shift is done unsigned so a negative top is not sign-extended: designInfo_ 0xFFFE0005 gives
// low 5 and high -2, and Halves(5, -2) rebuilds 0xFFFE0005.
int16_t HighHalf(int32_t value) { return static_cast<int16_t>(static_cast<uint32_t>(value) >> 16); }
int32_t Halves(int16_t low, int16_t high) {
  return static_cast<int32_t>(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}

int16_t ReadCoordinate(TReader* reader) {
  int32_t value = reader->ReadInteger();
  if (value < INT16_MIN || value > INT16_MAX) reader->PropValueError(IntToStr(value), "out of range");
  return static_cast<int16_t>(value);
}

}  // namespace

VCL_PUBLISHED(TComponent, p) {
  p.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false)
   .Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  life_.Fall();
  Destroying();
  // Each partner is popped before it is told, so when the base Notification calls
  // RemoveFreeNotification back into this component, nothing is left to erase here.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    other->Notification(this, opRemove);
    // An override that does not pass opRemove on must still not keep a dangling pointer.
    other->RemoveNotification(this);
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

// ---- Names -----------------------------------------------------------------------------------

void TComponent::SetName(const std::string& newName) {
  if (name_ == newName) return;
  if (!newName.empty() && !IsValidComponentName(newName))
    throw EComponentError(Format("'%s' is not a valid component name", newName));
  if (owner_) {
    owner_->ValidateRename(this, name_, newName);
    CheckReference(owner_, newName);
  } else {
    ValidateRename(nullptr, name_, newName);
  }
  // The field is cleared while name_ still holds the old name and set after the rename, so only
  // the field named after the new name points here.
  SetReference(false);
  const std::string oldName = name_;
  name_ = newName;
  if (owner_) owner_->IndexName(this, oldName);
  SetReference(true);
}

void TComponent::ValidateRename(TComponent* component, const std::string& curName, const std::string& newName) {
  // SameText lets a rename that changes only case pass, such as "button1" to "Button1", where
  // FindComponent would find the component itself.
  if (component && !SameText(curName, newName) && component->owner_ == this && FindComponent(newName))
    throw EComponentError(Format("A component named %s already exists", newName));
  if (state_.Contains(csDesigning) && owner_) owner_->ValidateRename(component, curName, newName);
}

void TComponent::CheckReference(TComponent* owner, const std::string& name) const {
  if (!owner || name.empty()) return;
  const TFieldInfo* field = FindPublishedField(owner->ClassType(), name);
  if (field && !field->Accepts(const_cast<TComponent*>(this)))
    throw EComponentError(Format("Field %s.%s cannot hold a %s", owner->ClassName(), name, ClassName()));
}

// Disabling clears the field only when it still holds this component, so a field pointed elsewhere
// is kept; enabling sets it only when the field's type accepts this.
void TComponent::SetReference(bool enable) {
  if (!owner_ || name_.empty()) return;
  const TFieldInfo* field = FindPublishedField(owner_->ClassType(), name_);
  if (!field) return;
  if (enable) {
    if (field->Accepts(this)) field->Set(owner_, this);
  } else if (field->Get(owner_) == this) {
    field->Set(owner_, nullptr);
  }
}

// ---- Owned components ------------------------------------------------------------------------

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return components_[size_t(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TComponent::SetComponentIndex(int value) {
  if (!owner_) return;
  auto& list = owner_->components_;
  int current = ComponentIndex();
  // Out-of-range targets are clamped: with three components, 10 moves this to the end and -1 to
  // the front.
  value = std::clamp(value, 0, static_cast<int>(list.size()) - 1);
  if (value == current) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + value, this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  const auto found = componentsByName_.find(UpperCase(name));
  return found == componentsByName_.end() ? nullptr : found->second;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component->owner_ == this) return;
  // A component has one owner: joining this one means leaving the other.
  if (component->owner_) component->owner_->RemoveComponent(component);
  ValidateRename(component, std::string(), component->name_);
  component->CheckReference(this, component->name_);
  Insert(component);
  component->SetReference(true);
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component->owner_ != this) return;
  // Receivers hear opRemove while the component is still listed and the field still set; only then
  // are both undone.
  ValidateRename(component, component->name_, std::string());
  Notification(component, opRemove);
  component->SetReference(false);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
  // try_emplace keeps an entry already under that name, so a second component of the same name is
  // not indexed and Remove leaves the first one's entry alone.
  if (!component->name_.empty()) componentsByName_.try_emplace(UpperCase(component->name_), component);
  // A component that hears insertions, or has hearers below it, is added to this owner's list and
  // up the owner chain, so an insertion into any of its owners reaches it.
  if (component->hearsInsertions_ || !component->insertionHearers_.empty())
    AddHearer(&TComponent::insertionHearers_, component);
}

void TComponent::HearInsertions() {
  hearsInsertions_ = true;
  if (owner_) owner_->AddHearer(&TComponent::insertionHearers_, this);
}

void TComponent::AddHearer(std::vector<TComponent*> TComponent::*hearers, TComponent* component) {
  std::vector<TComponent*>& list = this->*hearers;
  // Once listed here, the owners above were extended when it was first added, so the climb stops.
  if (std::find(list.rbegin(), list.rend(), component) != list.rend()) return;
  list.push_back(component);
  if (owner_) owner_->AddHearer(hearers, this);
}

void TComponent::Remove(TComponent* component) {
  // Owners free their components the last first: the search starts at the end.
  const auto found = std::find(components_.rbegin(), components_.rend(), component);
  if (found == components_.rend()) return;
  components_.erase(std::next(found).base());
  component->owner_ = nullptr;
  const auto hearer = std::find(insertionHearers_.rbegin(), insertionHearers_.rend(), component);
  if (hearer != insertionHearers_.rend()) insertionHearers_.erase(std::next(hearer).base());
  if (!component->name_.empty()) {
    const auto named = componentsByName_.find(UpperCase(component->name_));
    if (named != componentsByName_.end() && named->second == component) componentsByName_.erase(named);
  }
}

void TComponent::IndexName(TComponent* component, const std::string& oldName) {
  if (!oldName.empty()) {
    const auto named = componentsByName_.find(UpperCase(oldName));
    if (named != componentsByName_.end() && named->second == component) componentsByName_.erase(named);
  }
  // Unlike Insert, the new name overwrites any entry already under it.
  if (!component->name_.empty()) componentsByName_[UpperCase(component->name_)] = component;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* component = components_.back();
    bool designedInline = state_.Contains(csDesigning) && state_.Contains(csInline);
    // Components with csFreeNotification, and all of them while this is designed inline, leave
    // through RemoveComponent so every owned component hears opRemove; either way owner_ is null
    // before delete, so the destructor does not come back here.
    if (component->state_.Contains(csFreeNotification) || designedInline) {
      RemoveComponent(component);
    } else {
      // The owner's field must not outlive the component either.
      component->SetReference(false);
      Remove(component);
    }
    delete component;
  }
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  // The whole subtree is marked before anything is freed; the flag check stops a second pass.
  for (TComponent* component : components_) component->Destroying();
}

// ---- Notifications ---------------------------------------------------------------------------

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  // Receivers may free components, so the index is kept inside the shrinking list.
  // Every owned component hears a removal, a sibling that keeps a reference among them: while
  // the owner is being destroyed only the ends of components others asked to hear of come here
  // (DestroyComponents), and the siblings freed after them must not keep a pointer to them.
  std::vector<TComponent*>& told = operation == opInsert ? insertionHearers_ : components_;
  // Example: with five receivers i starts at 4; if that receiver frees two components the list has
  // three, --i gives 3 and i is pulled back to 2.
  int i = static_cast<int>(told.size()) - 1;
  while (i >= 0) {
    told[size_t(i)]->Notification(component, operation);
    --i;
    if (i >= static_cast<int>(told.size())) i = static_cast<int>(told.size()) - 1;
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component) return;
  // Components of the same owner already hear each other's removal through it, so only differing
  // or missing owners get the two-way link; the reciprocal call finds itself listed and stops.
  if (!owner_ || component->owner_ != owner_) {
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
      freeNotifies_.push_back(component);
      component->FreeNotification(this);
    }
  }
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  RemoveNotification(component);
  component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), component);
  if (it != freeNotifies_.end()) freeNotifies_.erase(it);
}

// ---- State -----------------------------------------------------------------------------------

void TComponent::SetDesigning(bool value, bool setChildren) {
  if (value) state_.Include(csDesigning);
  else state_.Exclude(csDesigning);
  if (setChildren)
    for (TComponent* component : components_) component->SetDesigning(value);
}

void TComponent::SetInline(bool value) {
  if (value) state_.Include(csInline);
  else state_.Exclude(csInline);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::DefineProperties(TFiler* filer) {
  auto* ancestor = dynamic_cast<TComponent*>(filer->Ancestor());
  int32_t inherited = ancestor ? ancestor->designInfo_ : 0;
  // Each reader fills its own half and keeps the other; a half is written only when it differs
  // from the ancestor's, or from 0 with no ancestor.
  filer->DefineProperty(
      "Left", [this](TReader* reader) { designInfo_ = Halves(ReadCoordinate(reader), HighHalf(designInfo_)); },
      [this](TWriter* writer) { writer->WriteInteger(LowHalf(designInfo_)); },
      LowHalf(designInfo_) != LowHalf(inherited));
  filer->DefineProperty(
      "Top", [this](TReader* reader) { designInfo_ = Halves(LowHalf(designInfo_), ReadCoordinate(reader)); },
      [this](TWriter* writer) { writer->WriteInteger(HighHalf(designInfo_)); },
      HighHalf(designInfo_) != HighHalf(inherited));
}

void TComponent::ReadState(TReader* reader) { reader->ReadData(this); }

void TComponent::WriteState(TWriter* writer) { writer->WriteData(this); }

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
  if (root != this) return;
  // A copy is walked so proc may change components_; only components without a parent and not
  // subcomponents are passed.
  std::vector<TComponent*> children = components_;
  for (TComponent* component : children)
    if (!component->HasParent() && !component->IsSubComponent()) proc(component);
}

// ---- Look-up by path -------------------------------------------------------------------------

TComponent* FindNestedComponent(TComponent* root, std::string_view path) {
  // Steps are split at dots: for a root named Form1, "Form1.Panel1.Button1" takes the root itself
  // when no owned component is named Form1, then Panel1 owned by it, then Button1 owned by Panel1;
  // an empty step, as in "Panel1.", gives nullptr.
  if (!root || path.empty()) return nullptr;
  TComponent* current = nullptr;
  for (;;) {
    size_t dot = path.find('.');
    std::string_view step = path.substr(0, dot);
    if (current) {
      current = current->FindComponent(step);
    } else {
      current = root->FindComponent(step);
      if (!current && !step.empty() && SameText(step, root->Name())) current = root;
    }
    if (!current || dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace vcl

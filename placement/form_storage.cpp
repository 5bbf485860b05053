/*
 * Implements the stored values and the form storage that carries them. TFormStorage extends the
 * placement's save and restore: after the window placement, properties named in StoredProps go
 * through a TPropsStorage whose callbacks use this placement's string readers and writers, and
 * then every stored value is handled. Each TStoredValue reads or writes under its Name, passes the
 * text through its OnSave or OnRestore handler, and encodes or decodes it when it has a KeyString.
 * Alive flags shared between values, storage and the walk over the values let a handler free a
 * value or the storage without the walk touching it afterwards.
 */
#include "placement/form_storage.h"

#include <utility>
#include <vector>

#include "placement/ini_storage.h"
#include "placement/placement_text.h"
#include "placement/property_storage.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;

namespace placement {

// ---- TStoredValue ----------------------------------------------------------------------------

VCL_PUBLISHED(TStoredValue, p) {
  p.String("Name", &TStoredValue::Name, &TStoredValue::SetName)
      .String("Value", &TStoredValue::Value, &TStoredValue::SetValue)
      .String("KeyString", &TStoredValue::KeyString, &TStoredValue::SetKeyString)
      .Event("OnSave", &TStoredValue::OnSave)
      .Event("OnRestore", &TStoredValue::OnRestore);
}

void TStoredValue::SetName(const std::string& value) {
  // The duplicate check runs only for a non-empty name that differs from the current one other
  // than in case, so renaming "abc" to "ABC" or to "" never raises; the throw comes before name_
  // changes.
  if (!value.empty() && !SameText(value, name_)) {
    if (auto* values = dynamic_cast<TStoredValues*>(Collection()); values != nullptr && values->IndexOf(value) >= 0)
      throw EStringListError("String list does not allow duplicates");
  }
  name_ = value;
  Changed(false);
}

void TStoredValue::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TStoredValue*>(source)) {
    value_ = other->value_;
    // The name goes through SetName, so copying a name another item of this collection already
    // holds raises EStringListError.
    SetName(other->name_);
    keyString_ = other->keyString_;
    return;
  }
  TCollectionItem::Assign(source);
}

// An unnamed item shows the collection item's default display name.
std::string TStoredValue::GetDisplayName() { return name_.empty() ? TCollectionItem::GetDisplayName() : name_; }

TFormStorage* TStoredValue::Storage() const {
  auto* values = dynamic_cast<TStoredValues*>(Collection());
  return values != nullptr ? values->Storage() : nullptr;
}

void TStoredValue::Save() {
  TFormStorage* storage = Storage();
  if (storage == nullptr) return;
  // The handler works on a copy: its changes reach the settings but never Value itself.
  std::string value = value_;
  // The handler may free this value or the storage: nothing is written for a value gone.
  if (!vcl::FireEventWatching(OnSave, {alive_, storage->AliveFlag()}, this, value)) return;
  // Encoding comes after the handler, so the handler always sees and returns plain text.
  if (!keyString_.empty()) value = EncodeKeyedHex(keyString_, value);
  storage->WriteValue(name_, value);
}

void TStoredValue::Restore() {
  TFormStorage* storage = Storage();
  if (storage == nullptr) return;
  // The default is encoded the same way stored text is, so a missing entry decodes back to value_
  // unchanged.
  std::string defaultValue = keyString_.empty() ? value_ : EncodeKeyedHex(keyString_, value_);
  std::string value = storage->ReadValue(name_, defaultValue);
  if (!keyString_.empty()) value = DecodeKeyedHex(keyString_, value);
  // The handler may free this value: the value read goes nowhere then.
  if (!vcl::FireEventWatching(OnRestore, {alive_}, this, value)) return;
  value_ = value;
}

// ---- TStoredValues ---------------------------------------------------------------------------

TStoredValues::TStoredValues(TFormStorage* storage)
    : TOwnedCollection(storage, TCollectionItemClass::Of<TStoredValue>()), storage_(storage) {}

TStoredValue* TStoredValues::Items(int index) const { return static_cast<TStoredValue*>(TCollection::Items(index)); }

int TStoredValues::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), name)) return i;
  return -1;
}

void TStoredValues::SaveValues() {
  ForEachValue([](TStoredValue* value) { value->Save(); });
}

void TStoredValues::RestoreValues() {
  ForEachValue([](TStoredValue* value) { value->Restore(); });
}

void TStoredValues::ForEachValue(const std::function<void(TStoredValue*)>& step) {
  // A value's handler may remove values, clear and refill the list, or free the storage: the
  // walk goes on over the values it started with that still exist, and ends with the storage.
  const std::shared_ptr<const bool> storageAlive = storage_->AliveFlag();
  std::vector<std::pair<TStoredValue*, std::shared_ptr<bool>>> values;
  values.reserve(size_t(Count()));
  // Each item is paired with a copy of its alive flag; the shared_ptr keeps the flag readable
  // after the item's destructor sets it false and the item is freed.
  for (int i = 0; i < Count(); ++i) values.emplace_back(Items(i), Items(i)->alive_);
  for (const auto& [value, alive] : values) {
    // The storage is checked before each step, because the previous value's handler may have freed
    // it and with it this collection.
    if (!*storageAlive) return;
    if (*alive) step(value);
  }
}

// ---- TFormStorage ----------------------------------------------------------------------------

VCL_PUBLISHED(TFormStorage, p) {
  p.Object("StoredProps", &TFormStorage::StoredProps, &TFormStorage::SetStoredProps)
      .Object("StoredValues", &TFormStorage::StoredValues, &TFormStorage::SetStoredValues);
}

TFormStorage::TFormStorage(TComponent* owner)
    : TFormPlacement(owner),
      storedProps_(std::make_unique<TStringList>()),
      storedValues_(std::make_unique<TStoredValues>(this)) {}

TFormStorage::~TFormStorage() = default;

void TFormStorage::SetStoredProps(TStrings* value) {
  storedProps_->Assign(value);
  for (int i = 0; i < storedProps_->Count(); ++i)
    if (auto* component = dynamic_cast<TComponent*>(storedProps_->Objects(i))) component->FreeNotification(this);
}

void TFormStorage::Loaded() {
  TFormPlacement::Loaded();
  NormalizeStoredProps(Owner(), storedProps_.get(), TStoredPropsMode::Resolve);
}

void TFormStorage::WriteState(TWriter* writer) {
  NormalizeStoredProps(Owner(), storedProps_.get(), TStoredPropsMode::Rename);
  TFormPlacement::WriteState(writer);
}

void TFormStorage::Notification(TComponent* component, TOperation operation) {
  TFormPlacement::Notification(component, operation);
  // Nothing is pruned while this storage itself is being destroyed or before the list exists; the
  // walk runs backward so deleting a line keeps the lower indices valid.
  if (operation != opRemove || ComponentState().Contains(csDestroying) || !storedProps_) return;
  for (int i = storedProps_->Count() - 1; i >= 0; --i)
    if (storedProps_->Objects(i) == component) storedProps_->Delete(i);
}

void TFormStorage::SavePlacement() {
  TFormPlacement::SavePlacement();
  // Properties follow the window placement and stored values come last, all within the storage the
  // placement's save opened.
  SaveProperties();
  storedValues_->SaveValues();
}

void TFormStorage::RestorePlacement() {
  TFormPlacement::RestorePlacement();
  // restored_ is set before properties and values are read, so their handlers already see
  // Restored() as true.
  restored_ = true;
  RestoreProperties();
  storedValues_->RestoreValues();
}

void TFormStorage::SaveProperties() {
  TPropsStorage storage;
  storage.Section = IniSection();
  storage.OnWriteString = [this](const std::string& section, const std::string& ident, const std::string& value) {
    WriteString(section, ident, value);
  };
  storage.OnWriteWideString = [this](const std::string& section, const std::string& ident,
                                     const std::u16string& value) { WriteWideString(section, ident, value); };
  // Erasing a section goes to the currently open Storage() directly, unlike WriteString, which can
  // open one for the call.
  storage.OnEraseSection = [this](const std::string& section) { IniEraseSection(Storage(), section); };
  storage.StoreProperties(Owner(), storedProps_.get());
}

void TFormStorage::RestoreProperties() {
  TPropsStorage storage;
  storage.Section = IniSection();
  storage.OnReadString = [this](const std::string& section, const std::string& ident, const std::string& defaultValue) {
    return ReadString(section, ident, defaultValue);
  };
  storage.OnReadWideString = [this](const std::string& section, const std::string& ident,
                                    const std::u16string& defaultValue) {
    return ReadWideString(section, ident, defaultValue);
  };
  try {
    storage.LoadProperties(Owner(), storedProps_.get());
  } catch (...) {
    // Restoring properties never stops the form from showing.
  }
}

}  // namespace placement

#include "placement/property_storage.h"

#include <algorithm>
#include <cstdio>

#include "placement/placement_text.h"
#include "vcl/classes/collection.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/classes/stringlist.h"
#include "vcl/runtime/sysutils.h"

using namespace vcl;

namespace placement {

namespace {

// Sub-objects nest a few levels at most (a font in a control); a deeper chain can only be a
// property that leads back to its own object.
constexpr int kMaxNesting = 16;

// Stands for "no such key" as the default of a read: no stored value holds control
// characters around a marker like this.
const std::string kMissing = "\x01\x02missing\x02\x01";

constexpr int kMaxFloatToStrDigits = 18;

// Precision of general-format floats: the usual digits of the type, more only when needed for
// the text to read back as the same value.
void FloatDigits(TFloatType type, int& usual, int& most) {
  switch (type) {
    case ftSingle: usual = 7; most = 9; break;
    case ftDouble: usual = 15; most = 17; break;
    default: usual = 18; most = 21; break;
  }
}

// General format with more digits than FloatToStrF offers (extended needs up to 21).
std::string LongFloatText(long double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*LG", digits, value);
  std::string text = buffer;
  for (char& c : text)
    if (c == '.') c = FormatSettings.DecimalSeparator;
  return text;
}

bool SameFloat(TFloatType type, long double a, long double b) {
  switch (type) {
    case ftSingle: return static_cast<float>(a) == static_cast<float>(b);
    case ftDouble: return static_cast<double>(a) == static_cast<double>(b);
    default: return a == b;
  }
}

std::string DecimalSeparatorText() { return std::string(1, FormatSettings.DecimalSeparator); }

// The file always holds "." as the decimal separator, whatever the locale says.
std::string FloatToStoredText(TFloatType type, long double value) {
  int usual = 0, most = 0;
  FloatDigits(type, usual, most);
  std::string text;
  for (int digits = usual; digits <= most; ++digits) {
    text = digits <= kMaxFloatToStrDigits ? FloatToStrF(value, ffGeneral, digits, 0) : LongFloatText(value, digits);
    long double back = 0;
    if (TryStrToFloat(text, back) && SameFloat(type, back, value)) break;
  }
  return ReplaceAllText(text, DecimalSeparatorText(), ".");
}

bool StoredTextToFloat(const std::string& text, long double& value) {
  return TryStrToFloat(ReplaceAllText(text, ".", DecimalSeparatorText()), value);
}

const TCharSet& SetDelimiters() {
  static const TCharSet set = MakeCharSet(" ,[]");
  return set;
}

// Sets keep members with ordinals 0 to 31, as the stored text has always held.
constexpr size_t kMaxSetOrdinal = 31;

std::string SetToStoredText(const TPropInfo* prop, uint64_t bits) {
  std::string text = "[";
  bool first = true;
  for (size_t i = 0; i < prop->EnumNames.size() && i <= kMaxSetOrdinal; ++i) {
    if ((bits & (uint64_t(1) << i)) == 0) continue;
    if (!first) text += ',';
    text += prop->EnumNames[i];
    first = false;
  }
  return text + "]";
}

uint64_t StoredTextToSet(const TPropInfo* prop, const std::string& text) {
  uint64_t bits = 0;
  int words = CountWords(text, SetDelimiters());
  for (int w = 1; w <= words; ++w) {
    int ordinal = GetEnumValue(prop, ExtractWordAt(w, text, SetDelimiters()));
    if (ordinal >= 0 && static_cast<size_t>(ordinal) <= kMaxSetOrdinal) bits |= uint64_t(1) << ordinal;
  }
  return bits;
}

bool IsStringKind(TTypeKind kind) { return kind == tkLString; }

// A string property whose text may hold letters the code page lacks (a folder's name).
bool HoldsWideText(const TPropInfo* prop) { return prop->Kind == tkLString && prop->GetWideStr && prop->SetWideStr; }

// Wide text without the blanks and control characters around it, as Trim does.
std::u16string TrimWide(const std::u16string& text) {
  size_t start = 0, end = text.size();
  while (start < end && text[start] <= u' ') ++start;
  while (end > start && text[end - 1] <= u' ') --end;
  return text.substr(start, end - start);
}

bool IsStorableKind(TTypeKind kind) {
  switch (kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkFloat:
    case tkLString:
    case tkSet:
    case tkClass:
      return true;
    default:
      return false;
  }
}

// The stored text of a property's current value; empty for sub-objects, which keep theirs
// under keys of their own.
std::string ScalarText(TObject* object, const TPropInfo* prop) {
  switch (prop->Kind) {
    case tkInteger: return IntToStr(GetOrdProp(object, prop));
    case tkChar: return std::string(1, static_cast<char>(GetOrdProp(object, prop)));
    case tkEnumeration: return GetEnumProp(object, prop);
    case tkFloat: return FloatToStoredText(prop->FloatType, GetFloatProp(object, prop));
    case tkLString: return GetStrProp(object, prop);
    case tkSet: return SetToStoredText(prop, static_cast<uint64_t>(GetOrdProp(object, prop)));
    default: return {};
  }
}

// A stored count, or -1 when the text is no count this program would have written.
int ParseStoredCount(const std::string& text) {
  int64_t count = 0;
  if (!TryStrToInt64(Trim(text), count) || count < 0 || count > kMaxStoredItems) return -1;
  return static_cast<int>(count);
}

// A form of the program by name (component references may name one as their owner).
TComponent* FindFormNamed(const std::string& name) {
  if (Screen == nullptr) return nullptr;
  for (int i = 0; i < Screen->CustomFormCount(); ++i) {
    TCustomForm* form = Screen->CustomForms(i);
    if (SameText(form->Name(), name)) return form;
  }
  return nullptr;
}

}  // namespace

// ---- TPropInfoList ---------------------------------------------------------------------------

TPropInfoList::TPropInfoList(const TObject* object) {
  if (object == nullptr) return;
  for (const TPropInfo* prop : GetPropList(object))
    if (prop->Kind != tkMethod && prop->Kind != tkUnknown) items_.push_back(prop);
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TPropInfo* a, const TPropInfo* b) { return CompareText(a->Name, b->Name) < 0; });
}

const TPropInfo* TPropInfoList::Find(const std::string& name) const {
  for (const TPropInfo* prop : items_)
    if (SameText(prop->Name, name)) return prop;
  return nullptr;
}

// ---- Stored property lines -------------------------------------------------------------------

bool SplitStoredProp(const std::string& line, std::string& component, std::string& property) {
  size_t dot = line.find('.');
  if (dot == std::string::npos) return false;
  component = Trim(line.substr(0, dot));
  property = Trim(line.substr(dot + 1));
  return !component.empty() && !property.empty();
}

void NormalizeStoredProps(TComponent* owner, TStrings* list, TStoredPropsMode mode) {
  if (list == nullptr) return;
  for (int i = list->Count() - 1; i >= 0; --i) {
    std::string componentName, propertyName;
    if (!SplitStoredProp(list->Strings(i), componentName, propertyName)) {
      list->Delete(i);
      continue;
    }
    auto* component = mode == TStoredPropsMode::Rename ? dynamic_cast<TComponent*>(list->Objects(i)) : nullptr;
    // A line added in code has no component yet: look it up by the name it gives.
    if (component == nullptr && owner != nullptr) component = owner->FindComponent(componentName);
    if (component == nullptr) {
      list->Delete(i);
      continue;
    }
    if (mode == TStoredPropsMode::Rename) list->SetStrings(i, component->Name() + "." + propertyName);
    list->SetObjects(i, component);
  }
}

// ---- TPropsStorage: the component walked ----

// Gives the storage the alive flag of AObject, when it is a component and no flag was given
// from outside (a list walk, or the storage a sub-object's storage was made by), for the time
// of one property's work.
class TPropsStorage::TWalk {
 public:
  explicit TWalk(TPropsStorage& storage) : storage_(storage), given_(storage.walked_ != nullptr) {
    if (given_) return;
    if (auto* component = dynamic_cast<TComponent*>(storage.AObject)) storage.walked_ = component->AliveFlag();
  }
  ~TWalk() {
    if (!given_) storage_.walked_.reset();
  }
  TWalk(const TWalk&) = delete;
  TWalk& operator=(const TWalk&) = delete;

 private:
  TPropsStorage& storage_;
  bool given_;
};

// ---- TPropsStorage: callbacks ----------------------------------------------------------------

std::string TPropsStorage::ReadString(const std::string& section, const std::string& item,
                                      const std::string& defaultValue) {
  return vcl::FireEvent(OnReadString, section, item, defaultValue);
}

void TPropsStorage::WriteString(const std::string& section, const std::string& item, const std::string& value) {
  vcl::FireEvent(OnWriteString, section, item, value);
}

void TPropsStorage::EraseSection(const std::string& section) {
  vcl::FireEvent(OnEraseSection, section);
}

std::string TPropsStorage::GetItemName(const std::string& name) { return Prefix + name; }

std::unique_ptr<TPropsStorage> TPropsStorage::CreateStorage() { return std::make_unique<TPropsStorage>(); }

// ---- Lists of stored properties --------------------------------------------------------------

void TPropsStorage::StoreProperties(TComponent* owner, TStrings* list) { ProcessProperties(owner, list, TListWork::Store); }

void TPropsStorage::LoadProperties(TComponent* owner, TStrings* list) { ProcessProperties(owner, list, TListWork::Load); }

void TPropsStorage::ProcessProperties(TComponent* owner, TStrings* list, TListWork work) {
  if (list == nullptr) return;
  NormalizeStoredProps(owner, list, TStoredPropsMode::Rename);

  // The published properties of each component the lines name, listed once, with the flag that
  // tells whether a callback freed it.
  struct TListed {
    TComponent* component;
    TAliveFlag alive;
    std::unique_ptr<TPropInfoList> props;
  };
  std::vector<TListed> components;
  for (int i = 0; i < list->Count(); ++i) {
    auto* component = dynamic_cast<TComponent*>(list->Objects(i));
    if (component == nullptr) continue;
    bool known = std::any_of(components.begin(), components.end(),
                             [component](const TListed& entry) { return entry.component == component; });
    if (!known) components.push_back({component, component->AliveFlag(), std::make_unique<TPropInfoList>(component)});
  }
  // Gone with the owner are its components, and the list when one of them held it.
  const TAliveFlag ownerAlive = owner != nullptr ? owner->AliveFlag() : nullptr;

  TComponent* savedOwner = Owner;
  TObject* savedObject = AObject;
  std::string savedPrefix = Prefix;
  TAliveFlag savedWalked = walked_;
  auto restore = [&] {
    Owner = savedOwner;
    AObject = savedObject;
    Prefix = savedPrefix;
    walked_ = savedWalked;
  };
  Owner = owner;
  try {
    for (int i = 0; !(ownerAlive && !*ownerAlive) && i < list->Count(); ++i) {
      std::string componentName, propertyName;
      if (!SplitStoredProp(list->Strings(i), componentName, propertyName)) continue;
      // Found by its address alone: a component a callback freed is not looked into.
      TObject* const object = list->Objects(i);
      auto entry = std::find_if(components.begin(), components.end(),
                                [object](const TListed& e) { return static_cast<TObject*>(e.component) == object; });
      if (entry == components.end() || !*entry->alive || entry->component->Name().empty()) continue;
      const TPropInfo* prop = entry->props->Find(propertyName);
      if (prop == nullptr) continue;
      AObject = entry->component;
      Prefix = entry->component->Name() + "_";
      walked_ = entry->alive;
      if (work == TListWork::Store)
        StoreAnyProperty(prop);
      else
        LoadAnyProperty(prop);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- One property ----------------------------------------------------------------------------

void TPropsStorage::StoreAnyProperty(const TPropInfo* prop) {
  if (AObject == nullptr || prop == nullptr || !IsStorableKind(prop->Kind)) return;
  const TWalk walk(*this);
  if (HoldsWideText(prop) && OnWriteWideString) {
    // The text as it is: its code-page form may lack letters.
    vcl::FireEvent(OnWriteWideString, Section, GetItemName(prop->Name), TrimWide(prop->GetWideStr(AObject)));
    return;
  }
  std::string text = prop->Kind == tkClass ? StoreObjectProperty(prop, GetObjectProp(AObject, prop))
                                           : ScalarText(AObject, prop);
  if (WalkedGone()) return;
  // Strings are written even when empty; other kinds have nothing to say then.
  if (text.empty() && !IsStringKind(prop->Kind)) return;
  WriteString(Section, GetItemName(prop->Name), Trim(text));
}

void TPropsStorage::LoadAnyProperty(const TPropInfo* prop) {
  if (AObject == nullptr || prop == nullptr) return;
  const TWalk walk(*this);
  try {
    if (!IsStorableKind(prop->Kind)) return;
    if (HoldsWideText(prop) && OnReadWideString) {
      // The current value is the default, so a missing key changes nothing.
      const std::u16string current = prop->GetWideStr(AObject);
      const std::u16string text = vcl::FireEvent(OnReadWideString, Section, GetItemName(prop->Name), current);
      if (!WalkedGone()) prop->SetWideStr(AObject, TrimWide(text));
      return;
    }
    // The current value is the default, so a missing key changes nothing.
    std::string defaultText = ScalarText(AObject, prop);
    // Sub-objects other than component references keep their values under keys of their own.
    bool readsKey = !defaultText.empty() || prop->Kind == tkLString || prop->Kind == tkChar ||
                    (prop->Kind == tkClass && prop->IsReference);
    std::string text = readsKey ? Trim(ReadString(Section, GetItemName(prop->Name), defaultText)) : std::string();
    if (WalkedGone()) return;

    switch (prop->Kind) {
      case tkInteger: {
        // Text that is no number is ignored rather than read as 0.
        int64_t value = 0;
        if (TryStrToInt64(text, value)) SetOrdProp(AObject, prop, value);
        break;
      }
      case tkChar:
        if (!text.empty()) SetOrdProp(AObject, prop, static_cast<unsigned char>(text[0]));
        break;
      case tkEnumeration: {
        int value = GetEnumValue(prop, text);
        if (value >= 0) SetOrdProp(AObject, prop, value);
        break;
      }
      case tkFloat: {
        long double value = 0;
        if (StoredTextToFloat(text, value)) SetFloatProp(AObject, prop, value);
        break;
      }
      case tkLString:
        SetStrProp(AObject, prop, text);
        break;
      case tkSet:
        SetOrdProp(AObject, prop, static_cast<int64_t>(StoredTextToSet(prop, text)));
        break;
      case tkClass:
        LoadObjectProperty(prop, GetObjectProp(AObject, prop), text);
        break;
      default:
        break;
    }
  } catch (...) {
    // A value that cannot be read or set leaves the property as it was.
  }
}

// ---- Object properties -----------------------------------------------------------------------

std::string TPropsStorage::StoreObjectProperty(const TPropInfo* prop, TObject* value) {
  if (prop->IsReference) return StoreComponentReference(dynamic_cast<TComponent*>(value));
  std::string itemName = GetItemName(prop->Name);
  std::string subSection = Format("%s.%s", Section, itemName);
  if (auto* strings = dynamic_cast<TStrings*>(value))
    StoreStringList(strings, subSection);
  else if (dynamic_cast<TCollection*>(value) != nullptr)
    StoreCollection(static_cast<TPersistent*>(value), itemName, subSection);
  if (!WalkedGone()) ProcessNested(value, itemName, Section, TListWork::Store);
  return {};
}

void TPropsStorage::LoadObjectProperty(const TPropInfo* prop, TObject* value, const std::string& text) {
  if (prop->IsReference) {
    LoadComponentReference(prop, text);
    return;
  }
  std::string itemName = GetItemName(prop->Name);
  std::string subSection = Format("%s.%s", Section, itemName);
  if (auto* strings = dynamic_cast<TStrings*>(value))
    LoadStringList(strings, subSection);
  else if (dynamic_cast<TCollection*>(value) != nullptr)
    LoadCollection(static_cast<TPersistent*>(value), itemName, subSection);
  if (!WalkedGone()) ProcessNested(value, itemName, Section, TListWork::Load);
}

std::string TPropsStorage::StoreComponentReference(TComponent* component) {
  if (component == nullptr) return "(null)";
  TComponent* owner = component->Owner();
  if (owner == nullptr || owner == Owner) return component->Name();
  std::string ownerName = owner->Name();
  if (ownerName.empty()) {
    ownerName = owner->ClassName();
    if (!ownerName.empty() && (ownerName[0] == 'T' || ownerName[0] == 't')) ownerName.erase(0, 1);
  }
  return Format("%s.%s", ownerName, component->Name());
}

void TPropsStorage::LoadComponentReference(const TPropInfo* prop, const std::string& text) {
  if (text.empty()) return;
  if (SameText(text, "(null)")) {
    SetObjectProp(AObject, prop, nullptr);
    return;
  }
  std::string ownerName, componentName = text;
  size_t dot = text.find('.');
  if (dot != std::string::npos) {
    ownerName = text.substr(0, dot);
    componentName = text.substr(dot + 1);
  }
  TComponent* owner = ownerName.empty() ? Owner : FindFormNamed(ownerName);
  if (owner == nullptr) return;
  SetObjectProp(AObject, prop, owner->FindComponent(componentName));
}

// The list belongs to the component walked: each callback may have freed it with it.
void TPropsStorage::StoreStringList(TStrings* list, const std::string& section) {
  EraseSection(section);
  if (WalkedGone() || list->Count() == 0) return;
  WriteString(section, "Count", IntToStr(list->Count()));
  for (int i = 0; !WalkedGone() && i < list->Count(); ++i) WriteString(section, Format("Item%d", i), list->Strings(i));
}

void TPropsStorage::LoadStringList(TStrings* list, const std::string& section) {
  int count = ParseStoredCount(ReadString(section, "Count", "0"));
  if (WalkedGone() || count <= 0) return;
  TStringList lines;
  // A damaged file may promise more lines than it holds: keep those that are there.
  for (int i = 0; i < count; ++i) {
    std::string line = ReadString(section, Format("Item%d", i), kMissing);
    if (WalkedGone()) return;
    if (line == kMissing) break;
    lines.Add(line);
  }
  list->Assign(&lines);
}

void TPropsStorage::StoreCollection(TPersistent* value, const std::string& itemName, const std::string& section) {
  auto* collection = static_cast<TCollection*>(value);
  EraseSection(section);
  if (WalkedGone()) return;
  WriteString(Section, Format("%s.%s", itemName, "Count"), IntToStr(collection->Count()));
  for (int i = 0; !WalkedGone() && i < collection->Count(); ++i)
    ProcessNested(collection->Items(i), Format("Item%d", i) + "_", section, TListWork::Store);
}

void TPropsStorage::LoadCollection(TPersistent* value, const std::string& itemName, const std::string& section) {
  auto* collection = static_cast<TCollection*>(value);
  int current = collection->Count();
  int count = ParseStoredCount(ReadString(Section, Format("%s.%s", itemName, "Count"), IntToStr(current)));
  if (WalkedGone()) return;
  if (count < 0) count = current;
  collection->BeginUpdate();
  try {
    if (count != current) {
      collection->Clear();
      for (int i = 0; i < count; ++i) collection->Add();
    }
    // A callback may have freed the collection with its component, or taken items out.
    for (int i = 0; i < count; ++i) {
      if (WalkedGone()) return;
      if (i >= collection->Count()) break;
      ProcessNested(collection->Items(i), Format("Item%d", i) + "_", section, TListWork::Load);
    }
  } catch (...) {
    if (!WalkedGone()) collection->EndUpdate();
    throw;
  }
  if (!WalkedGone()) collection->EndUpdate();
}

void TPropsStorage::ProcessNested(TObject* object, const std::string& prefix, const std::string& section,
                                  TListWork work) {
  if (object == nullptr || depth_ >= kMaxNesting) return;
  std::unique_ptr<TPropsStorage> storage = CreateStorage();
  storage->AObject = object;
  storage->Owner = Owner;
  storage->Prefix = prefix;
  storage->Section = section;
  storage->OnReadString = OnReadString;
  storage->OnWriteString = OnWriteString;
  storage->OnReadWideString = OnReadWideString;
  storage->OnWriteWideString = OnWriteWideString;
  storage->OnEraseSection = OnEraseSection;
  storage->depth_ = depth_ + 1;
  storage->walked_ = walked_;
  TPropInfoList props(object);
  for (int i = 0; i < props.Count() && !WalkedGone(); ++i) {
    if (work == TListWork::Store)
      storage->StoreAnyProperty(props.Items(i));
    else
      storage->LoadAnyProperty(props.Items(i));
  }
}

}  // namespace placement

/*
 * Keeps a process-wide registry of class metadata: for each registered metaclass, an optional
 * component factory, its own properties, its published fields and its published methods, indexed
 * also by upper-cased class name. Registration in `detail` creates records and appends to them.
 * Adding a property clears the cached flattened property lists, which GetPropList rebuilds
 * ancestor-first so that a redeclared property replaces the inherited entry in place. One mutex
 * guards every table. The typed accessors check a property's kind, and where they write, its
 * setter, before calling the function pointers stored in TPropInfo. The path functions resolve
 * dotted names through class-typed properties and owned components and convert values to and from
 * text.
 */
#include "vcl/classes/typeinfo.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "vcl/classes/component.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

namespace detail {
// One per registered metaclass, owned by the registry. Properties and methods are held by
// unique_ptr, so the TPropInfo and TMethodInfo pointers handed out do not move when the vectors
// grow.
struct TClassRecord {
  const TMetaClass* Class = nullptr;
  TComponentFactory Factory = nullptr;
  std::vector<std::unique_ptr<TPropInfo>> Props;  // this class's own, in declaration order
  std::vector<TFieldInfo> Fields;
  std::vector<std::unique_ptr<TMethodInfo>> Methods;
};
}  // namespace detail

namespace {

using detail::TClassRecord;

// All three maps are read and written only under `lock`.
struct TClassRegistry {
  std::mutex lock;
  std::unordered_map<const TMetaClass*, std::unique_ptr<TClassRecord>> records;
  // Upper-cased class name -> the classes of that name (more than one is an ambiguity).
  std::unordered_map<std::string, std::vector<const TMetaClass*>> names;
  // Flattened property lists, built on first use and dropped when a table changes.
  std::unordered_map<const TMetaClass*, TPropList> propLists;
};

TClassRegistry& Registry() {
  static TClassRegistry registry;
  return registry;
}

// The caller must already hold registry.lock.
TClassRecord* FindRecord(TClassRegistry& registry, const TMetaClass* cls) {
  auto it = registry.records.find(cls);
  return it == registry.records.end() ? nullptr : it->second.get();
}

// Walks the class and its ancestors, nearest first, until `visit` returns non-null.
template <class R, class F>
R* SearchChain(const TMetaClass* cls, F visit) {
  TClassRegistry& registry = Registry();
  // The lock is held for the whole walk, so `visit` must not call anything here that takes it
  // again, because std::mutex is not recursive.
  std::lock_guard guard(registry.lock);
  for (const TMetaClass* c = cls; c; c = c->ClassParent())
    if (TClassRecord* record = FindRecord(registry, c))
      if (R* found = visit(*record)) return found;
  return nullptr;
}

[[noreturn]] void KindError(const TPropInfo* prop) {
  throw EPropertyConvertError(Format("Invalid property type: %s", prop->Name));
}
[[noreturn]] void ReadOnlyError(const TPropInfo* prop) {
  throw EPropertyError(Format("Property %s is read-only", prop->Name));
}
[[noreturn]] void ElementError(std::string_view name) {
  throw EPropertyConvertError(Format("Invalid property element: %s", name));
}

bool IsOrdinalKind(TTypeKind kind) {
  return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet;
}

// The component whose components a reference names: the top owner of the path's first object.
TComponent* ReferenceRoot(TObject* instance) {
  auto* component = dynamic_cast<TComponent*>(instance);
  while (component && component->Owner()) component = component->Owner();
  return component;
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------

namespace detail {

// Finds or creates the class's record, and adds the name entry only on creation, so a class
// appears once per name. A non-null factory replaces any earlier one; a null factory leaves it as
// it is.
TClassRecord* ClassRecord(const TMetaClass* cls, TComponentFactory factory) {
  TClassRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  TClassRecord* record = FindRecord(registry, cls);
  if (!record) {
    auto fresh = std::make_unique<TClassRecord>();
    fresh->Class = cls;
    record = fresh.get();
    registry.records.emplace(cls, std::move(fresh));
    registry.names[UpperCase(cls->ClassName())].push_back(cls);
  }
  if (factory) record->Factory = factory;
  return record;
}

TPropInfo* AddProperty(TClassRecord* record, std::unique_ptr<TPropInfo> prop) {
  TClassRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  // Every cached list is dropped, not just this class's, because each descendant's list contains
  // this class's properties too.
  registry.propLists.clear();
  prop->DeclaringClass = record->Class;
  // A name already declared by this class, compared without case, is replaced in its original
  // slot, which keeps the declaration order.
  for (auto& existing : record->Props)
    if (SameText(existing->Name, prop->Name)) {
      existing = std::move(prop);
      return existing.get();
    }
  record->Props.push_back(std::move(prop));
  return record->Props.back().get();
}

void AddField(TClassRecord* record, TFieldInfo field) {
  std::lock_guard guard(Registry().lock);
  record->Fields.push_back(std::move(field));
}

void AddMethod(TClassRecord* record, std::unique_ptr<TMethodInfo> method) {
  std::lock_guard guard(Registry().lock);
  record->Methods.push_back(std::move(method));
}

}  // namespace detail

const TMetaClass* GetClass(std::string_view name) {
  TClassRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  // Case-insensitive, because the names are keyed upper-cased; nullptr when no class of that name
  // is registered.
  auto it = registry.names.find(UpperCase(name));
  if (it == registry.names.end()) return nullptr;
  // Two registered classes of one name (from different namespaces) cannot be told apart by
  // form data; refuse rather than pick one.
  if (it->second.size() > 1) throw EFilerError(Format("A class named %s already exists", name));
  return it->second.front();
}

const TMetaClass* FindClass(std::string_view name) {
  const TMetaClass* cls = GetClass(name);
  if (!cls) throw EClassNotFound(Format("Class %s not found", name));
  return cls;
}

TComponent* CreateComponent(const TMetaClass* cls, TComponent* owner) {
  TComponentFactory factory = nullptr;
  {
    TClassRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    // Only the class's own record counts; a factory registered for an ancestor is not used.
    if (TClassRecord* record = FindRecord(registry, cls)) factory = record->Factory;
  }
  if (!factory) throw EClassNotFound(Format("Class %s not found", cls->ClassName()));
  // The factory is called after the lock is released, so it may itself register or look up
  // classes.
  return factory(owner);
}

std::vector<const TMetaClass*> CreatableClasses() {
  std::vector<const TMetaClass*> classes;
  {
    TClassRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    for (auto& [cls, record] : registry.records)
      if (record->Factory) classes.push_back(cls);
  }
  // unordered_map order is unspecified, so the result is sorted by class name, compared byte-wise.
  std::sort(classes.begin(), classes.end(),
            [](const TMetaClass* a, const TMetaClass* b) { return std::string_view(a->ClassName()) < b->ClassName(); });
  return classes;
}

// ---- Look-up ---------------------------------------------------------------------------------

const TPropList& GetPropList(const TMetaClass* cls) {
  TClassRegistry& registry = Registry();
  std::lock_guard guard(registry.lock);
  auto cached = registry.propLists.find(cls);
  if (cached != registry.propLists.end()) return cached->second;

  std::deque<const TMetaClass*> chain;
  // push_front makes the chain run from the root class down to cls.
  for (const TMetaClass* c = cls; c; c = c->ClassParent()) chain.push_front(c);
  TPropList list;
  for (const TMetaClass* c : chain) {
    TClassRecord* record = FindRecord(registry, c);
    if (!record) continue;
    for (auto& prop : record->Props) {
      // If a base declares Left and Top and a descendant redeclares Left and adds Width, the list
      // is Left (the descendant's), Top, Width.
      auto same = std::find_if(list.begin(), list.end(), [&](const TPropInfo* p) { return SameText(p->Name, prop->Name); });
      if (same != list.end()) *same = prop.get();
      else list.push_back(prop.get());
    }
  }
  return registry.propLists.emplace(cls, std::move(list)).first->second;
}

const TPropInfo* GetPropInfo(const TMetaClass* cls, std::string_view name) {
  for (const TPropInfo* prop : GetPropList(cls))
    if (SameText(prop->Name, name)) return prop;
  return nullptr;
}

// The position in EnumNames, matched without case, is the ordinal value; -1 when absent.
int GetEnumValue(const TPropInfo* prop, std::string_view name) {
  for (size_t i = 0; i < prop->EnumNames.size(); ++i)
    if (SameText(prop->EnumNames[i], name)) return static_cast<int>(i);
  return -1;
}

const TFieldInfo* FindPublishedField(const TMetaClass* cls, std::string_view name) {
  // The nearest class is searched first, so a descendant's field hides an ancestor's field of the
  // same name.
  return SearchChain<const TFieldInfo>(cls, [&](const TClassRecord& record) -> const TFieldInfo* {
    for (const TFieldInfo& field : record.Fields)
      if (SameText(field.Name, name)) return &field;
    return nullptr;
  });
}

const TMethodInfo* FindPublishedMethod(const TMetaClass* cls, std::string_view name) {
  return SearchChain<const TMethodInfo>(cls, [&](const TClassRecord& record) -> const TMethodInfo* {
    for (const auto& method : record.Methods)
      if (SameText(method->Name, name)) return method.get();
    return nullptr;
  });
}

// ---- Typed access ----------------------------------------------------------------------------

bool IsStoredProp(TObject* instance, const TPropInfo* prop) {
  // A property without a stored predicate always counts as stored.
  return !prop->IsStored || prop->IsStored(instance);
}

int64_t GetOrdProp(TObject* instance, const TPropInfo* prop) {
  if (!IsOrdinalKind(prop->Kind)) KindError(prop);
  return prop->GetOrd(instance);
}

// The checks run in this order (kind, setter, then the inclusive MinValue..MaxValue range) before
// any write.
void SetOrdProp(TObject* instance, const TPropInfo* prop, int64_t value) {
  if (!IsOrdinalKind(prop->Kind)) KindError(prop);
  if (!prop->SetOrd) ReadOnlyError(prop);
  if (value < prop->MinValue || value > prop->MaxValue) throw ERangeError("Range check error");
  prop->SetOrd(instance, value);
}

std::string GetEnumProp(TObject* instance, const TPropInfo* prop) {
  if (prop->Kind != tkEnumeration) KindError(prop);
  int64_t value = prop->GetOrd(instance);
  // A value outside the names is shown as its number rather than raising.
  if (value >= 0 && value < static_cast<int64_t>(prop->EnumNames.size())) return prop->EnumNames[size_t(value)];
  return IntToStr(value);
}

void SetEnumProp(TObject* instance, const TPropInfo* prop, std::string_view name) {
  if (prop->Kind != tkEnumeration) KindError(prop);
  int index = GetEnumValue(prop, name);
  if (index < 0) ElementError(name);
  SetOrdProp(instance, prop, index);
}

std::string GetSetProp(TObject* instance, const TPropInfo* prop, bool brackets) {
  if (prop->Kind != tkSet) KindError(prop);
  uint64_t bits = static_cast<uint64_t>(prop->GetOrd(instance));
  std::string text;
  // Bit i stands for EnumNames[i], and only the first 64 names are checked: bits 5 (binary 101)
  // with names A,B,C give "[A,C]".
  for (size_t i = 0; i < prop->EnumNames.size() && i < 64; ++i)
    if (bits & (uint64_t(1) << i)) {
      if (!text.empty()) text += ',';
      text += prop->EnumNames[i];
    }
  return brackets ? "[" + text + "]" : text;
}

void SetSetProp(TObject* instance, const TPropInfo* prop, std::string_view text) {
  if (prop->Kind != tkSet) KindError(prop);
  std::string body = Trim(text);
  // Brackets are optional, but an opening bracket without a closing one raises.
  if (!body.empty() && body.front() == '[') {
    if (body.back() != ']') ElementError(body);
    body = body.substr(1, body.size() - 2);
  }
  uint64_t bits = 0;
  size_t start = 0;
  // Using <= also processes the element after the last comma; start then passes size and ends the
  // loop. Empty elements are skipped, so "[]" and "A,,C" are accepted. For "[A, C]" the bits are
  // 1|4 = 5.
  while (start <= body.size()) {
    size_t comma = body.find(',', start);
    if (comma == std::string::npos) comma = body.size();
    std::string element = Trim(std::string_view(body).substr(start, comma - start));
    if (!element.empty()) {
      int index = GetEnumValue(prop, element);
      if (index < 0) ElementError(element);
      bits |= uint64_t(1) << index;
    }
    start = comma + 1;
  }
  // SetOrdProp still applies the kind, setter and range checks to the combined bits.
  SetOrdProp(instance, prop, static_cast<int64_t>(bits));
}

std::string GetStrProp(TObject* instance, const TPropInfo* prop) {
  if (prop->Kind != tkLString) KindError(prop);
  return prop->GetStr(instance);
}

void SetStrProp(TObject* instance, const TPropInfo* prop, const std::string& value) {
  if (prop->Kind != tkLString) KindError(prop);
  if (!prop->SetStr) ReadOnlyError(prop);
  prop->SetStr(instance, value);
}

long double GetFloatProp(TObject* instance, const TPropInfo* prop) {
  if (prop->Kind != tkFloat) KindError(prop);
  return prop->GetFloat(instance);
}

void SetFloatProp(TObject* instance, const TPropInfo* prop, long double value) {
  if (prop->Kind != tkFloat) KindError(prop);
  if (!prop->SetFloat) ReadOnlyError(prop);
  prop->SetFloat(instance, value);
}

TObject* GetObjectProp(TObject* instance, const TPropInfo* prop) {
  if (prop->Kind != tkClass) KindError(prop);
  return prop->GetObject(instance);
}

void SetObjectProp(TObject* instance, const TPropInfo* prop, TObject* value) {
  if (prop->Kind != tkClass) KindError(prop);
  if (!prop->SetObject) ReadOnlyError(prop);
  // The setter returns false when it refuses the value's class.
  if (!prop->SetObject(instance, value))
    throw EPropertyConvertError(Format("Invalid class %s for property %s", value->ClassName(), prop->Name));
}

TMethod GetMethodProp(TObject* instance, const TPropInfo* prop) {
  if (prop->Kind != tkMethod) KindError(prop);
  return prop->GetMethod(instance);
}

void SetMethodProp(TObject* instance, const TPropInfo* prop, const TMethod& value) {
  if (prop->Kind != tkMethod) KindError(prop);
  // No read-only check is made; a refusal from the setter is reported as a bad value when Code is
  // set and as a missing method when it is not.
  if (prop->SetMethod(instance, value)) return;
  if (value.Code) throw EPropertyConvertError(Format("Invalid property value for %s", prop->Name));
  throw EMethodNotFound(Format("Method %s not found", value.Name));
}

// ---- Paths -----------------------------------------------------------------------------------

TPropLocation FindPropPath(TObject* instance, std::string_view path) {
  TObject* object = instance;
  for (;;) {
    size_t dot = path.find('.');
    std::string_view step = path.substr(0, dot);
    // A step that names a class-typed property is followed through that property before any
    // component of the same name is considered.
    const TPropInfo* prop = GetPropInfo(object, step);
    if (dot == std::string_view::npos) return prop ? TPropLocation{object, prop} : TPropLocation{};
    if (prop && prop->Kind == tkClass) {
      // For "Panel1.Font.Size", Panel1 (not a property) is found with FindComponent, Font
      // (tkClass) is followed with GetObject, and Size becomes the returned location.
      object = prop->GetObject(object);
    } else {
      auto* component = dynamic_cast<TComponent*>(object);
      object = component ? component->FindComponent(std::string(step)) : nullptr;
    }
    // Any missing step makes the whole lookup return an empty location.
    if (!object) return {};
    path.remove_prefix(dot + 1);
  }
}

TPropLocation GetPropPath(TObject* instance, std::string_view path) {
  TPropLocation location = FindPropPath(instance, path);
  if (!location) throw EPropertyError(Format("Property %s does not exist", path));
  return location;
}

std::string GetPropValue(TObject* instance, std::string_view path) {
  auto [object, prop] = GetPropPath(instance, path);
  // Each kind is read through its typed getter; a reference returns the component's Name, or ""
  // when it is null.
  switch (prop->Kind) {
    case tkInteger: return IntToStr(GetOrdProp(object, prop));
    case tkChar: return std::string(1, static_cast<char>(GetOrdProp(object, prop)));
    case tkEnumeration: return GetEnumProp(object, prop);
    case tkSet: return GetSetProp(object, prop, true);
    case tkFloat: return FloatToStr(GetFloatProp(object, prop));
    case tkLString: return GetStrProp(object, prop);
    case tkMethod: return GetMethodProp(object, prop).Name;
    case tkClass:
      if (prop->IsReference) {
        auto* component = dynamic_cast<TComponent*>(GetObjectProp(object, prop));
        return component ? component->Name() : std::string();
      }
      break;
    default: break;
  }
  // Reached for non-reference class properties and for any other kind.
  KindError(prop);
}

void SetPropValue(TObject* instance, std::string_view path, std::string_view value) {
  auto [object, prop] = GetPropPath(instance, path);
  switch (prop->Kind) {
    case tkInteger: return SetOrdProp(object, prop, StrToInt64(value));
    case tkChar:
      // A char property takes exactly one byte of text.
      if (value.size() != 1) throw EPropertyConvertError(Format("Invalid property value: %s", value));
      return SetOrdProp(object, prop, static_cast<unsigned char>(value[0]));
    case tkEnumeration: return SetEnumProp(object, prop, Trim(value));
    case tkSet: return SetSetProp(object, prop, value);
    case tkFloat: {
      std::string text = Trim(value);
      double number = 0;
      // from_chars ignores the locale, so the decimal point is '.', and the whole trimmed text
      // must parse: "1.5" is accepted and "1,5" raises EConvertError.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
      return SetFloatProp(object, prop, number);
    }
    case tkLString: return SetStrProp(object, prop, std::string(value));
    case tkMethod:
      // An empty name clears the handler. Otherwise the method is looked up on the top owner of
      // `instance`, not of the object at the end of the path.
      return SetMethodProp(object, prop, value.empty() ? TMethod{} : TMethod{ReferenceRoot(instance), std::string(value)});
    case tkClass:
      if (prop->IsReference) {
        TComponent* component = nullptr;
        if (!value.empty()) {
          // Component names resolve from the same top owner, and an empty value sets nullptr.
          component = FindNestedComponent(ReferenceRoot(instance), value);
          if (!component) throw EPropertyConvertError(Format("Component %s not found", value));
        }
        return SetObjectProp(object, prop, component);
      }
      break;
    default: break;
  }
  KindError(prop);
}

}  // namespace vcl

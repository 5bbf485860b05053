// The values form data carries, how to set each published property away from its start, and a
// holder to write and read components in: what the form data round trips share.
#include "tests/app/form_data_values.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin/controls/combo_edit.h"
#include "tests/app/parent_managed_properties.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/stringlist.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/actions.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/graphics/graphic.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/extctrls.h"

namespace {

// A form with a published handler that a notify event of any component on it can name.
class TValuesHolderForm : public vcl::TForm {
  VCL_CLASS(TValuesHolderForm, vcl::TForm)
 public:
  explicit TValuesHolderForm(vcl::TComponent* owner);
  ~TValuesHolderForm() override;
  void Clicked(vcl::TObject*) {}
};

TValuesHolderForm::TValuesHolderForm(vcl::TComponent* owner) : vcl::TForm(owner) {}
TValuesHolderForm::~TValuesHolderForm() = default;

}  // namespace

VCL_PUBLISHED(TValuesHolderForm, p) { p.Method("Clicked", &TValuesHolderForm::Clicked); }

namespace form_data_test {


// The class form data would make for a reference of the declared class: itself when it can be
// made, else the first creatable class derived from it that is no form.
const vcl::TMetaClass* CreatableFor(const vcl::TMetaClass* declared) {
  const std::vector<const vcl::TMetaClass*> creatable = vcl::CreatableClasses();
  for (const vcl::TMetaClass* cls : creatable)
    if (cls == declared) return cls;
  for (const vcl::TMetaClass* cls : creatable)
    if (cls->InheritsFrom(declared) && !cls->InheritsFrom(vcl::TCustomForm::StaticClass())) return cls;
  return nullptr;
}

TValuesHolder::TValuesHolder(bool frame) {
  if (frame) {
    // A frame has a window on a form only.
    holder_ = std::make_unique<vcl::TFrame>(nullptr);
    frameForm_ = std::make_unique<TValuesHolderForm>(nullptr);
    holder_->SetParent(frameForm_.get());
  } else {
    auto* form = new TValuesHolderForm(nullptr);
    // The holder itself keeps no scroll range: the cases are about its components.
    form->SetAutoScroll(false);
    holder_.reset(form);
  }
  holder_->SetName(frame ? "Holder" : "HolderForm");
}

TValuesHolder::TValuesHolder(TFreshForm) { holder_ = std::make_unique<TValuesHolderForm>(nullptr); }

TValuesHolder::~TValuesHolder() {
  holder_.reset();
  frameForm_.reset();
}

std::string TextOfComponent(vcl::TComponent* component) {
  vcl::TStringStream written("");
  vcl::WriteComponent(&written, component);
  return written.DataString();
}

void CollectValues(vcl::TObject* object, const std::string& path, int depth, TValues& values) {
  for (const vcl::TPropInfo* prop : vcl::GetPropList(object)) {
    const std::string at = path + prop->Name;
    try {
      if (!vcl::IsStoredProp(object, prop)) continue;
      switch (prop->Kind) {
        case vcl::tkInteger:
        case vcl::tkChar:
        case vcl::tkEnumeration:
        case vcl::tkSet:
          values[at] = std::to_string(prop->GetOrd(object));
          break;
        case vcl::tkLString:
          values[at] = prop->GetStr(object);
          break;
        case vcl::tkFloat: {
          char text[64];
          std::snprintf(text, sizeof text, "%.17Lg", prop->GetFloat(object));
          values[at] = text;
          break;
        }
        case vcl::tkMethod:
          values[at] = prop->GetMethod(object).Name;
          break;
        case vcl::tkClass: {
          vcl::TObject* value = prop->GetObject(object);
          if (prop->IsReference) {
            auto* component = dynamic_cast<vcl::TComponent*>(value);
            values[at] = component ? component->Name() : "nil";
          } else if (auto* strings = dynamic_cast<vcl::TStrings*>(value)) {
            values[at] = strings->Text();
          } else if (auto* collection = dynamic_cast<vcl::TCollection*>(value)) {
            values[at] = std::to_string(collection->Count()) + " items";
            for (int i = 0; i < collection->Count() && depth < 3; ++i)
              CollectValues(collection->Items(i), at + "[" + std::to_string(i) + "].", depth + 1, values);
          } else if (auto* picture = dynamic_cast<vcl::TPicture*>(value)) {
            vcl::TGraphic* graphic = picture->Graphic();
            values[at] = graphic ? graphic->ClassName() + " " + std::to_string(graphic->Width()) + " x " +
                                       std::to_string(graphic->Height())
                                 : "none";
          } else if (auto* graphic = dynamic_cast<vcl::TGraphic*>(value)) {
            values[at] = graphic->ClassName() + " " + std::to_string(graphic->Width()) + " x " +
                         std::to_string(graphic->Height());
          } else if (value && depth < 3 && !dynamic_cast<vcl::TComponent*>(value)) {
            CollectValues(value, at + ".", depth + 1, values);
          }
          break;
        }
        default:
          break;
      }
    } catch (const vcl::Exception& e) {
      values[at] = "raises " + e.Message();
    }
  }
}

std::string ValueDifferences(const TValues& written, const TValues& read) {
  std::string text;
  for (const auto& [path, value] : written) {
    const auto other = read.find(path);
    const std::string readValue = other == read.end() ? "(missing)" : other->second;
    if (readValue != value) text += "  " + path + ": '" + value.substr(0, 80) + "' read back '" + readValue.substr(0, 80) + "'\n";
  }
  return text;
}

// Text of several scripts: CJK, a combining mark, a character beyond the basic plane.
const std::string kTellingText = "\xE6\xBC\xA2\xE5\xAD\x97 e\xCC\x81 \xF0\x9D\x84\x9E";
const char* const kTellingLines = "Zeile \xC3\xA4\n\xD0\xA1\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0\n\xE8\xA1\x8C\n\xCE\xB3\xCF\x81\xCE\xB1\xCE\xBC\xCE\xBC\xCE\xAE\n";


// The values of an ordinal property other than its start: every value of an enumeration and
// both truth values; a set empty, full and each element alone; an integer at its type's ends,
// -1, 0 and next to its start.
std::vector<int64_t> OrdinalValues(const vcl::TPropInfo* prop, int64_t start) {
  std::vector<int64_t> values;
  switch (prop->Kind) {
    case vcl::tkEnumeration:
      for (int64_t v = prop->MinValue; v <= prop->MaxValue; ++v) values.push_back(v);
      break;
    case vcl::tkSet:
      values = {0, prop->MaxValue};
      for (size_t i = 0; i < prop->EnumNames.size() && i < 63; ++i) values.push_back(int64_t(1) << i);
      break;
    case vcl::tkChar:
      values = {'x', 'y', 0};
      break;
    default:
      values = {prop->MinValue, prop->MaxValue, -1, 0};
      if (start > prop->MinValue) values.push_back(start - 1);
      if (start < prop->MaxValue) values.push_back(start + 1);
      break;
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::erase_if(values, [&](int64_t v) { return v == start || v < prop->MinValue || v > prop->MaxValue; });
  return values;
}

// Texts of every kind a string property may be given: empty, one space, several scripts,
// and a long one.
const std::vector<std::pair<std::string, std::string>>& TextValues() {
  static const std::vector<std::pair<std::string, std::string>> values = {
      {"empty", ""}, {"space", " "}, {"scripts", kTellingText}, {"5000 chars", std::string(5000, 'w')}};
  return values;
}

// The cases of one property of a fresh object, each with its name.
void AddPropertyCases(vcl::TObject* fresh, const vcl::TPropInfo* prop,
                      std::vector<std::pair<std::string, TSetter>>& cases) {
  const std::string name = prop->Name;
  switch (prop->Kind) {
    case vcl::tkInteger:
    case vcl::tkChar:
    case vcl::tkEnumeration:
    case vcl::tkSet: {
      if (!prop->SetOrd) return;
      for (const int64_t value : OrdinalValues(prop, prop->GetOrd(fresh)))
        cases.push_back({name + " = " + std::to_string(value), [prop, value](vcl::TObject* o, TValuesHolder&) {
                           prop->SetOrd(o, value);
                           return prop->GetOrd(o) == value;
                         }});
      return;
    }
    case vcl::tkLString: {
      if (!prop->SetStr) return;
      const std::string start = prop->GetStr(fresh);
      for (const auto& [what, text] : TextValues()) {
        if (text == start) continue;
        cases.push_back({name + " = " + what, [prop, text](vcl::TObject* o, TValuesHolder&) {
                           prop->SetStr(o, text);
                           return prop->GetStr(o) == text;
                         }});
      }
      return;
    }
    case vcl::tkFloat: {
      if (!prop->SetFloat) return;
      const long double start = prop->GetFloat(fresh);
      for (const long double value : {0.0L, 0.1L, -2.5e10L, 1.0L / 3}) {
        if (value == start) continue;
        char label[32];
        std::snprintf(label, sizeof label, "%Lg", value);
        cases.push_back({name + " = " + label, [prop, value](vcl::TObject* o, TValuesHolder&) {
                           prop->SetFloat(o, value);
                           // The property's own precision (a single) may round the value.
                           return prop->GetFloat(o) == static_cast<long double>(static_cast<float>(value)) ||
                                  prop->GetFloat(o) == static_cast<long double>(static_cast<double>(value)) ||
                                  prop->GetFloat(o) == value;
                         }});
      }
      return;
    }
    case vcl::tkMethod:
      if (!prop->Signature || *prop->Signature != typeid(void(vcl::TObject*))) return;
      cases.push_back({name + " = Clicked", [prop](vcl::TObject* o, TValuesHolder& holder) {
                         return prop->SetMethod(o, vcl::TMethod{holder.Holder(), "Clicked"}) &&
                                prop->GetMethod(o).Name == "Clicked";
                       }});
      return;
    default:
      return;
  }
}

// Every published property of an object set next to its start: ordinals one step on (or
// back), texts, lines, floats, events and references to a value of their kind, sub-objects'
// properties alike; a nested collection gets one item. A value the property refuses is left
// out. False when no property took a value.
bool SetEveryProperty(vcl::TObject* object, TValuesHolder& holder, int depth) {
  bool anySet = false;
  for (const vcl::TPropInfo* prop : vcl::GetPropList(object)) {
    try {
      switch (prop->Kind) {
        case vcl::tkInteger:
        case vcl::tkChar:
        case vcl::tkEnumeration:
        case vcl::tkSet: {
          if (!prop->SetOrd) break;
          const int64_t start = prop->GetOrd(object);
          const int64_t next = prop->Kind == vcl::tkSet    ? (start ^ 1) & prop->MaxValue
                               : prop->Kind == vcl::tkChar ? (start == 'x' ? 'y' : 'x')
                               : start < prop->MaxValue    ? start + 1
                                                           : start - 1;
          prop->SetOrd(object, next);
          if (prop->GetOrd(object) == start && prop->Kind != vcl::tkSet && start > prop->MinValue)
            prop->SetOrd(object, start - 1);
          anySet |= prop->GetOrd(object) != start;
          break;
        }
        case vcl::tkLString:
          if (!prop->SetStr) break;
          prop->SetStr(object, kTellingText);
          anySet |= prop->GetStr(object) == kTellingText;
          break;
        case vcl::tkFloat:
          if (!prop->SetFloat) break;
          prop->SetFloat(object, prop->GetFloat(object) == 0.25L ? 0.5L : 0.25L);
          anySet = true;
          break;
        case vcl::tkMethod:
          if (!prop->Signature || *prop->Signature != typeid(void(vcl::TObject*))) break;
          anySet |= prop->SetMethod(object, vcl::TMethod{holder.Holder(), "Clicked"});
          break;
        case vcl::tkClass: {
          if (prop->IsReference) {
            vcl::TComponent* other = prop->SetObject ? holder.Other(prop->ClassType) : nullptr;
            anySet |= other && prop->SetObject(object, other);
            break;
          }
          vcl::TObject* value = prop->GetObject(object);
          if (!value || dynamic_cast<vcl::TComponent*>(value)) break;
          if (auto* strings = dynamic_cast<vcl::TStrings*>(value)) {
            strings->SetText(kTellingLines);
            anySet = true;
          } else if (auto* collection = dynamic_cast<vcl::TCollection*>(value)) {
            collection->Clear();
            collection->Add();
            anySet = true;
          } else if (!dynamic_cast<vcl::TGraphic*>(value) && !dynamic_cast<vcl::TPicture*>(value) && depth < 2) {
            anySet |= SetEveryProperty(value, holder, depth + 1);
          }
          break;
        }
        default:
          break;
      }
    } catch (const vcl::Exception&) {
      // The property refuses the value: it keeps its start.
    }
  }
  return anySet;
}

// Every published property of an object set to the value form data leaves unwritten: the
// declared default, an empty text, 0, no handler, no reference, no lines or items.
void SetEveryPropertyToDefault(vcl::TObject* object, int depth) {
  for (const vcl::TPropInfo* prop : vcl::GetPropList(object)) {
    try {
      switch (prop->Kind) {
        case vcl::tkInteger:
        case vcl::tkChar:
        case vcl::tkEnumeration:
        case vcl::tkSet:
          if (prop->SetOrd && prop->Default) prop->SetOrd(object, *prop->Default);
          break;
        case vcl::tkLString:
          if (prop->SetStr) prop->SetStr(object, prop->DefaultText.value_or(std::string()));
          break;
        case vcl::tkFloat:
          if (prop->SetFloat) prop->SetFloat(object, 0);
          break;
        case vcl::tkMethod:
          if (prop->SetMethod) prop->SetMethod(object, vcl::TMethod{});
          break;
        case vcl::tkClass: {
          if (prop->IsReference) {
            if (prop->SetObject) prop->SetObject(object, nullptr);
            break;
          }
          vcl::TObject* value = prop->GetObject(object);
          if (auto* strings = dynamic_cast<vcl::TStrings*>(value)) strings->Clear();
          else if (auto* collection = dynamic_cast<vcl::TCollection*>(value)) collection->Clear();
          else if (value && depth < 2 && !dynamic_cast<vcl::TComponent*>(value) && !dynamic_cast<vcl::TGraphic*>(value) &&
                   !dynamic_cast<vcl::TPicture*>(value))
            SetEveryPropertyToDefault(value, depth + 1);
          break;
        }
        default:
          break;
      }
    } catch (const vcl::Exception&) {
      // The property refuses its default: it stays as it was made.
    }
  }
}

// The cases of an object-valued property: lines, items, a reference, or each property of the
// sub-object.
void AddObjectCases(vcl::TObject* fresh, const vcl::TPropInfo* prop, std::vector<std::pair<std::string, TSetter>>& cases) {
  const std::string name = prop->Name;
  if (prop->IsReference) {
    if (!prop->SetObject) return;
    cases.push_back({name + " = Other", [prop](vcl::TObject* o, TValuesHolder& holder) {
                       vcl::TComponent* other = holder.Other(prop->ClassType);
                       return other && prop->SetObject(o, other) && prop->GetObject(o) == other;
                     }});
    // An action of a list gives the component its caption: an empty one as well as a text.
    if (prop->ClassType->InheritsFrom(vcl::TBasicAction::StaticClass()))
      for (const auto& [what, caption] : {std::pair<std::string, std::string>{"no caption", ""}, {"a caption", "&Open " + kTellingText}})
        cases.push_back({name + " = listed action with " + what, [prop, caption](vcl::TObject* o, TValuesHolder& holder) {
                           vcl::TAction* action = holder.ListedAction(caption);
                           return prop->SetObject(o, action) && prop->GetObject(o) == action;
                         }});
    return;
  }
  vcl::TObject* value = prop->GetObject(fresh);
  if (!value || dynamic_cast<vcl::TComponent*>(value)) return;
  if (auto* strings = dynamic_cast<vcl::TStrings*>(value)) {
    cases.push_back({name + " = lines", [prop](vcl::TObject* o, TValuesHolder&) {
                       auto* strings = dynamic_cast<vcl::TStrings*>(prop->GetObject(o));
                       strings->SetText(kTellingLines);
                       return strings->Count() == 4;
                     }});
    if (strings->Count() > 0)
      cases.push_back({name + " = cleared", [prop](vcl::TObject* o, TValuesHolder&) {
                         auto* strings = dynamic_cast<vcl::TStrings*>(prop->GetObject(o));
                         strings->Clear();
                         return strings->Count() == 0;
                       }});
    return;
  }
  if (auto* collection = dynamic_cast<vcl::TCollection*>(value)) {
    const int start = collection->Count();
    for (const int count : {0, 1, 5}) {
      if (count == start) continue;
      cases.push_back({name + " = " + std::to_string(count) + " items", [prop, count](vcl::TObject* o, TValuesHolder&) {
                         auto* collection = dynamic_cast<vcl::TCollection*>(prop->GetObject(o));
                         collection->Clear();
                         for (int i = 0; i < count; ++i) collection->Add();
                         return collection->Count() == count;
                       }});
    }
    cases.push_back({name + " = 1 item with every property set", [prop](vcl::TObject* o, TValuesHolder& holder) {
                       auto* collection = dynamic_cast<vcl::TCollection*>(prop->GetObject(o));
                       collection->Clear();
                       return SetEveryProperty(collection->Add(), holder, 0) && collection->Count() == 1;
                     }});
    // Written as an item with nothing inside: it still reads back as one item.
    cases.push_back({name + " = 1 item without data", [prop](vcl::TObject* o, TValuesHolder&) {
                       auto* collection = dynamic_cast<vcl::TCollection*>(prop->GetObject(o));
                       collection->Clear();
                       SetEveryPropertyToDefault(collection->Add(), 0);
                       return collection->Count() == 1;
                     }});
    return;
  }
  if (dynamic_cast<vcl::TGraphic*>(value) || dynamic_cast<vcl::TPicture*>(value)) return;
  std::vector<std::pair<std::string, TSetter>> inner;
  for (const vcl::TPropInfo* sub : vcl::GetPropList(value))
    if (sub->Kind != vcl::tkClass) AddPropertyCases(value, sub, inner);
  for (auto& [innerName, set] : inner)
    cases.push_back({name + "." + innerName, [prop, set](vcl::TObject* o, TValuesHolder& holder) {
                       vcl::TObject* sub = prop->GetObject(o);
                       return sub && set(sub, holder);
                     }});
}

// 10,000 lines, no two alike (a sorted list may drop duplicates): numbers, a quote, a letter
// beyond ASCII, and one empty line.
const std::string& LongLines() {
  static const std::string text = [] {
    std::string lines;
    for (int i = 0; i < 10000; ++i)
      lines += (i == 5000 ? std::string() : "line " + std::to_string(i) + (i % 3 ? " it's" : " \xC3\xA4")) + "\n";
    return lines;
  }();
  return text;
}

// A case of 10,000 lines in the first string list of the class. Every string list has its short
// cases (lines of several scripts, cleared) already; how many lines form data carries is the
// filer's matter, not the property's, so one list per class is enough.
void AddLongLinesCase(vcl::TObject* fresh, const vcl::TMetaClass* cls, std::vector<std::pair<std::string, TSetter>>& cases) {
  for (const vcl::TPropInfo* prop : vcl::GetPropList(fresh)) {
    if (prop->Kind != vcl::tkClass || prop->IsReference || app_test::ManagedByParent(cls, prop->Name)) continue;
    if (!dynamic_cast<vcl::TStrings*>(prop->GetObject(fresh))) continue;
    cases.push_back({prop->Name + " = 10000 lines", [prop](vcl::TObject* o, TValuesHolder&) {
                       auto* strings = dynamic_cast<vcl::TStrings*>(prop->GetObject(o));
                       strings->SetText(LongLines());
                       return strings->Count() == 10000;
                     }});
    return;
  }
}


// Values that reading decides, not the form data, each with its reason; a class named covers
// its descendants.
struct TReadingDecides {
  const char* className;
  const char* property;
  const char* reason;
};
const TReadingDecides kReadingDecides[] = {
    {"TsDragBar", "DraggedControl", "reading makes the bar drag its form"},
    {"TsSkinManager", "IsDefault", "a program has one default manager: a copy read beside its source is not it"},
    {"TsSkinManager", "MenuSupport.IcoLineSkin", "loading gives an empty one the skin's own section"},
    {"TTabSheet", "Visible", "a page control shows its active sheet alone"},
    {"TsTabSheet", "Visible", "a page control shows its active sheet alone"},
    {"TsCustomNumEdit", "Caption", "the edit shows its value: once read, its text is the value formatted"},
    {"TSpinEdit", "Caption", "the edit shows its value: once read, its text is the value"},
    {"TSpinEdit", "Text", "the edit shows its value: once read, its text is the value"},
};

// Cases left out, each with its reason; a fault found and not yet mended is listed here with
// what it loses. An entry names a property (all its cases), or one
// case ("SkinDirectory = empty"); "ThirdParty.* = empty" stands for that case of every
// property of the sub-object.
const std::vector<TReadingDecides> kCasesLeftOut = {
    // Reading decides: the manager gives an empty skin folder or control list its default.
    {"TsSkinManager", "SkinDirectory = empty", "an empty skin folder is the default one, c:\\Skins"},
    {"TsSkinManager", "ThirdParty.* = empty", "an empty list of controls is the category's default list"},
};

// Reads the height a control sizes itself to, which the classes keep protected.
struct TSizeToContent : vcl::TControl {
  using vcl::TControl::CanAutoSize;
};

// Reading decides: once loaded, a combo edit stands no lower than a line of its font and its
// frame, whatever the screen's dpi makes of that (a stored height below it reads back as it).
bool BelowTheEditsLine(vcl::TComponent* fresh, const std::string& caseName) {
  auto* edit = dynamic_cast<skin::TsCustomComboEdit*>(fresh);
  const std::string prefix = "Height = ";
  if (!edit || caseName.rfind(prefix, 0) != 0) return false;
  int width = edit->Width(), least = 0;
  (edit->*(&TSizeToContent::CanAutoSize))(width, least);
  return std::stoll(caseName.substr(prefix.size())) < least;
}

// Whether a case (its full name, "Font.Height = -1") is one a list entry names.
bool CaseMatches(const std::string& entry, const std::string& caseName) {
  const std::string path = PathOfCase(caseName);
  const size_t equals = entry.find(" = ");
  if (equals == std::string::npos) return entry == path;
  const std::string property = entry.substr(0, equals);
  if (entry.substr(equals) != caseName.substr(path.size())) return false;
  if (property.size() > 1 && property.substr(property.size() - 2) == ".*")
    return path.rfind(property.substr(0, property.size() - 1), 0) == 0;
  return property == path;
}

std::vector<std::string> DecidedByReading(vcl::TComponent* component) {
  std::vector<std::string> paths;
  for (const TReadingDecides& r : kReadingDecides) {
    const vcl::TMetaClass* listed = vcl::FindClass(r.className);
    if (listed && component->InheritsFrom(listed)) paths.push_back(r.property);
  }
  const vcl::TPropInfo* autoSize = vcl::GetPropInfo(component, "AutoSize");
  if (autoSize && autoSize->GetOrd && autoSize->GetOrd(component) != 0) {
    paths.push_back("Width");
    paths.push_back("Height");
  }
  // A combo edit lower than a line of its font (which a font set after the height grows) reads
  // back as tall as the line.
  if (auto* edit = dynamic_cast<skin::TsCustomComboEdit*>(component)) {
    int width = edit->Width(), least = 0;
    (edit->*(&TSizeToContent::CanAutoSize))(width, least);
    if (edit->Height() < least) paths.push_back("Height");
  }
  return paths;
}

std::string WithoutPaths(const std::string& text, const std::vector<std::string>& paths) {
  std::string kept;
  size_t at = 0, droppedIndent = std::string::npos;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    const size_t start = line.find_first_not_of(' ');
    // A value the writer breaks over lines (a long text, a list) goes on indented deeper.
    bool drop = droppedIndent != std::string::npos && start != std::string::npos && start > droppedIndent;
    if (!drop) droppedIndent = std::string::npos;
    for (const std::string& path : paths)
      if (start != std::string::npos && line.compare(start, path.size() + 3, path + " = ") == 0) {
        drop = true;
        droppedIndent = start;
      }
    if (!drop) kept += line;
    at = end;
  }
  return kept;
}

// The object line ("object Probe3: ...") above line `at` of a form text: where it differs.
std::string ObjectAbove(const std::string& text, size_t at) {
  const size_t object = text.rfind("object ", at);
  if (object == std::string::npos) return "the holder";
  return text.substr(object, text.find('\n', object) - object);
}

std::string TextDifference(const std::string& first, const std::string& second) {
  size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  const size_t line = first.rfind('\n', at) + 1;
  return ObjectAbove(first, at) + ": '" + first.substr(line, first.find('\n', line) - line) + "' became '" +
         second.substr(line, second.find('\n', line) - line) + "'";
}

std::string PathOfCase(const std::string& caseName) { return caseName.substr(0, caseName.find(' ')); }

// Cases of the class: its own properties and its sub-objects' properties.
TClassCases CasesOf(const vcl::TMetaClass* cls) {
  TClassCases result;
  for (const bool frame : {false, true}) {
    TValuesHolder holder(frame);
    vcl::TComponent* fresh = holder.Make(cls, 0);
    if (!fresh) continue;
    result.onFrame = frame;
    for (const vcl::TPropInfo* prop : vcl::GetPropList(fresh)) {
      if (app_test::ManagedByParent(cls, prop->Name) || prop->Name == "Name") continue;
      if (prop->Kind == vcl::tkClass) AddObjectCases(fresh, prop, result.cases);
      else AddPropertyCases(fresh, prop, result.cases);
    }
    AddLongLinesCase(fresh, cls, result.cases);
    std::erase_if(result.cases, [cls, fresh](const auto& c) {
      if (BelowTheEditsLine(fresh, c.first)) return true;
      for (const TReadingDecides& left : kCasesLeftOut) {
        const vcl::TMetaClass* listed = vcl::FindClass(left.className);
        if (listed && cls->InheritsFrom(listed) && CaseMatches(left.property, c.first)) return true;
      }
      return false;
    });
    break;
  }
  return result;
}

std::vector<std::string> RoundTripCases(const vcl::TMetaClass* cls, const TClassCases& classCases,
                                       const std::vector<int>& indexes, int& tried, const TPathsOf& alsoLeftOut) {
  std::vector<std::string> failed;
  TValuesHolder source(classCases.onFrame);
  std::vector<int> kept;
  for (const int i : indexes) {
    vcl::TComponent* probe = source.Make(cls, i);
    if (!probe) {
      failed.push_back(classCases.cases[size_t(i)].first + ": not made");
      continue;
    }
    bool set = false;
    try {
      set = classCases.cases[size_t(i)].second(probe, source);
    } catch (const vcl::Exception&) {
      // The setter refuses the value: nothing was set, nothing to keep.
    }
    if (set) kept.push_back(i);
    else source.Remove(i);
  }
  tried += static_cast<int>(kept.size());
  source.Holder()->HandleNeeded();
  const std::string first = TextOfComponent(source.Holder());
  TValuesHolder target(classCases.onFrame);
  try {
    vcl::TStringStream stream(first);
    vcl::ReadComponent(&stream, target.Holder());
  } catch (const vcl::Exception& e) {
    failed.push_back("not read back: " + e.Message() + "\n" + first.substr(0, 3000));
    return failed;
  }
  for (const int i : kept) {
    const std::string name = kProbeName + std::to_string(i);
    vcl::TComponent* copy = target.Holder()->FindComponent(name);
    const std::string& what = classCases.cases[size_t(i)].first;
    if (!copy) {
      failed.push_back(what + ": missing after reading");
      continue;
    }
    TValues written, read;
    vcl::TComponent* probe = source.Holder()->FindComponent(name);
    CollectValues(probe, "", 0, written);
    CollectValues(copy, "", 0, read);
    for (const std::string& path : DecidedByReading(probe)) written.erase(path);
    if (alsoLeftOut)
      for (const std::string& path : alsoLeftOut(probe)) written.erase(path);
    const std::string differences = ValueDifferences(written, read);
    if (!differences.empty()) failed.push_back(what + ": values differ:\n" + differences);
  }
  std::vector<std::string> decided;
  for (const int i : kept) {
    vcl::TComponent* probe = source.Holder()->FindComponent(kProbeName + std::to_string(i));
    for (const std::string& path : DecidedByReading(probe)) decided.push_back(path);
    if (alsoLeftOut)
      for (const std::string& path : alsoLeftOut(probe)) decided.push_back(path);
  }
  const std::string second = WithoutPaths(TextOfComponent(target.Holder()), decided);
  const std::string firstCompared = WithoutPaths(first, decided);
  if (second != firstCompared) failed.push_back("the second text differs in " + TextDifference(firstCompared, second));
  return failed;
}

TClassCases HolderFormCases() {
  // Shown or made the program's window, a form changes what the rest of the run sees: it is
  // what a program does with a form, not what form data gives it.
  static const char* const kWindowOnly[] = {"Name", "Visible", "WindowState", "FormStyle", "Enabled",
                                            // An action shows the form it is linked to.
                                            "Action",
                                            // Reading scales a form written at another resolution to
                                            // the screen's, sizes and fonts with it.
                                            "PixelsPerInch"};
  TClassCases result;
  TValuesHolder holder(false);
  vcl::TWinControl* fresh = holder.Holder();
  for (const vcl::TPropInfo* prop : vcl::GetPropList(fresh)) {
    if (std::find(std::begin(kWindowOnly), std::end(kWindowOnly), prop->Name) != std::end(kWindowOnly)) continue;
    if (prop->Kind == vcl::tkClass) AddObjectCases(fresh, prop, result.cases);
    else AddPropertyCases(fresh, prop, result.cases);
  }
  return result;
}

std::vector<std::string> RoundTripHolderForm(const TSetter& setter, bool& tried) {
  std::vector<std::string> failed;
  TValuesHolder source(false);
  tried = false;
  try {
    tried = setter(source.Holder(), source);
  } catch (const vcl::Exception&) {
    // Refused as a whole: nothing was set.
  }
  if (!tried) return failed;
  source.Holder()->HandleNeeded();
  const std::string first = TextOfComponent(source.Holder());
  TValuesHolder target(TValuesHolder::TFreshForm{});
  try {
    vcl::TStringStream stream(first);
    vcl::ReadComponent(&stream, target.Holder());
  } catch (const vcl::Exception& e) {
    failed.push_back("not read back: " + e.Message() + "\n" + first.substr(0, 3000));
    return failed;
  }
  TValues written, read;
  CollectValues(source.Holder(), "", 0, written);
  CollectValues(target.Holder(), "", 0, read);
  const std::vector<std::string> decided = DecidedByReading(source.Holder());
  for (const std::string& path : decided) written.erase(path);
  const std::string differences = ValueDifferences(written, read);
  if (!differences.empty()) failed.push_back("values differ:\n" + differences);
  const std::string second = WithoutPaths(TextOfComponent(target.Holder()), decided);
  const std::string firstCompared = WithoutPaths(first, decided);
  if (second != firstCompared) failed.push_back("the second text differs in " + TextDifference(firstCompared, second));
  return failed;
}

std::vector<std::string> RoundTripInBatches(const vcl::TMetaClass* cls, const TClassCases& classCases, size_t batchSize,
                                            int& tried, const TPathsOf& alsoLeftOut) {
  std::vector<std::string> failed;
  for (size_t from = 0; from < classCases.cases.size(); from += batchSize) {
    std::vector<int> batch;
    for (size_t i = from; i < std::min(from + batchSize, classCases.cases.size()); ++i) batch.push_back(int(i));
    int batchTried = 0;
    if (RoundTripCases(cls, classCases, batch, batchTried, alsoLeftOut).empty()) {
      tried += batchTried;
      continue;
    }
    for (const int i : batch)
      for (const std::string& failure : RoundTripCases(cls, classCases, {i}, tried, alsoLeftOut))
        failed.push_back(std::string(cls->ClassName()) + "." + classCases.cases[size_t(i)].first + ": " + failure);
  }
  return failed;
}

std::string FailureReport(const std::vector<std::string>& failed) {
  std::string report;
  for (const std::string& failure : failed) {
    std::string line = failure.substr(0, 300);
    for (char& c : line)
      if (c == '\n') c = '|';
    report += line + "\n";
  }
  return report;
}

}  // namespace form_data_test

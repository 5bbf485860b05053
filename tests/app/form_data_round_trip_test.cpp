// Form data keeps what was set: for every component class form data can create, each ordinal
// property whose fresh value is not its registered default is set to that default, and each
// ordinal property is set to a value other than its default, the component is written and read
// into a new one, and the property reads back as set. Form data leaves out a value equal to the
// registered default, so a class whose constructor starts a property elsewhere without
// registering that start loses exactly this value; a value the writer writes in a form the
// reader does not take fails the read. Each class also reads back written as the root, and menu
// shortcuts read back in both forms form data has held them in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/library_startup.h"
#include "skin/forms/system_menu.h"
#include "tests/app/parent_managed_properties.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/actions.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace {

// A fresh component of the class in form data of its own, as a form or a frame holds it:
// owned by the form (by the frame, for a class only a frame may hold), and a control placed on
// it; named, so that the copy read back can be found.
class Probe {
 public:
  static constexpr const char* kName = "Probe";
  // Nil when the class can stand on neither.
  vcl::TComponent* Make(const vcl::TMetaClass* cls) {
    for (vcl::TWinControl* holder : {static_cast<vcl::TWinControl*>(&form_), static_cast<vcl::TWinControl*>(&frame_)}) {
      try {
        vcl::TComponent* made = vcl::CreateComponent(cls, holder);
        holder_ = holder;
        made->SetName(kName);
        if (auto* control = dynamic_cast<vcl::TControl*>(made)) control->SetParent(holder);
        // A menu item is written inside its menu only.
        if (auto* item = dynamic_cast<vcl::TMenuItem*>(made)) {
          auto* menu = new vcl::TMainMenu(holder);
          menu->SetName("ProbeMenu");
          menu->Items()->Add(item);
        }
        return made;
      } catch (const vcl::Exception&) {
      }
    }
    return nullptr;
  }
  // The holder's form data read into a new holder; the copy of the component, nil when reading
  // failed.
  vcl::TComponent* ReadBack(std::string& text, std::string& error) {
    vcl::TStringStream written("");
    vcl::WriteComponent(&written, holder_);
    text = written.DataString();
    vcl::TStringStream stream(text);
    vcl::TComponent* copy = holder_ == &form_ ? static_cast<vcl::TComponent*>(&formCopy_) : &frameCopy_;
    try {
      vcl::ReadComponent(&stream, copy);
    } catch (const vcl::Exception& e) {
      error = e.Message();
      return nullptr;
    }
    return copy->FindComponent(kName);
  }

 private:
  vcl::TForm form_{nullptr}, formCopy_{nullptr};
  vcl::TFrame frame_{nullptr}, frameCopy_{nullptr};
  vcl::TWinControl* holder_ = nullptr;
};

// The values a case sets an ordinal property of a fresh component to; none to leave it out.
using TValuesToSet = std::function<std::vector<int64_t>(const vcl::TMetaClass*, vcl::TComponent*, const vcl::TPropInfo*)>;

// Each value set on a component of its own (so that one value set cannot hide another), the
// holder written and read into a new one: the cases whose value did not read back.
struct TRoundTripResult {
  std::vector<std::string> lost, unmade;
  int tried = 0;
};

TRoundTripResult RoundTripOrdinals(const TValuesToSet& valuesToSet) {
  TRoundTripResult result;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    // A form is made from its own form data, never fresh.
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    Probe probe;
    vcl::TComponent* fresh = probe.Make(cls);
    if (!fresh) {
      result.unmade.push_back(cls->ClassName());
      continue;
    }
    for (const vcl::TPropInfo* prop : vcl::GetPropList(fresh)) {
      if (prop->Kind == vcl::tkClass || !prop->GetOrd || !prop->SetOrd) continue;
      if (app_test::ManagedByParent(cls, prop->Name)) continue;
      for (const int64_t value : valuesToSet(cls, fresh, prop)) {
        const std::string where = std::string(cls->ClassName()) + "." + prop->Name;
        Probe each;
        vcl::TComponent* source = each.Make(cls);
        EXPECT_NE(source, nullptr) << where;
        if (!source) continue;
        // A setter may refuse the value (out of its range, or a parent manages it): nothing
        // was set, nothing to keep.
        try {
          prop->SetOrd(source, value);
        } catch (const vcl::Exception&) {
          continue;
        }
        if (prop->GetOrd(source) != value) continue;
        ++result.tried;
        std::string text, error;
        vcl::TComponent* copy = each.ReadBack(text, error);
        if (!copy) {
          result.lost.push_back(where + ": not read back " + error + "\n" + text);
          continue;
        }
        const int64_t read = prop->GetOrd(copy);
        if (read != value)
          result.lost.push_back(where + ": set " + std::to_string(value) + ", read back " + std::to_string(read) + "\n" +
                                text);
      }
    }
  }
  return result;
}

TEST(FormDataRoundTrip, EveryStartOtherThanTheDefaultSurvivesBeingSetToTheDefault) {
  app::StartLibraries();
  ASSERT_FALSE(vcl::CreatableClasses().empty());
  const TRoundTripResult result =
      RoundTripOrdinals([](const vcl::TMetaClass*, vcl::TComponent* fresh, const vcl::TPropInfo* prop) {
        if (!prop->Default || prop->GetOrd(fresh) == *prop->Default) return std::vector<int64_t>{};
        return std::vector<int64_t>{*prop->Default};
      });
  app::StopLibraries();
  EXPECT_TRUE(result.unmade.empty()) << ::testing::PrintToString(result.unmade);
  EXPECT_GT(result.tried, 0);
  EXPECT_TRUE(result.lost.empty()) << result.lost.size() << " lost of " << result.tried << ":\n"
                                   << ::testing::PrintToString(result.lost);
}

std::string TextOf(vcl::TComponent* component) {
  vcl::TStringStream written("");
  vcl::WriteComponent(&written, component);
  return written.DataString();
}

// Classes that start with a text of their own: that text set empty reads back empty, and the
// start text reads back without being written; the second text equals the first.
TEST(FormDataRoundTrip, EmptyTextsReadBackWhereAClassStartsWithOne) {
  app::StartLibraries();
  const std::pair<const char*, const char*> cases[] = {
      {"TSpinEdit", "Text"},       {"TSpinEdit", "Caption"},     {"TsCurrencyEdit", "Caption"},
      {"TsCustomNumEdit", "Text"}, {"TsCustomNumEdit", "Caption"}, {"TsColorsPanel", "Caption"},
      {"TsDragBar", "Caption"}};
  std::vector<std::string> failed;
  for (const auto& [className, property] : cases) {
    const vcl::TMetaClass* cls = vcl::FindClass(className);
    ASSERT_NE(cls, nullptr) << className;
    const vcl::TPropInfo* prop = vcl::GetPropInfo(cls, property);
    ASSERT_NE(prop, nullptr) << className << "." << property;
    Probe fresh;
    vcl::TComponent* made = fresh.Make(cls);
    ASSERT_NE(made, nullptr) << className;
    const std::string start = prop->GetStr(made);
    EXPECT_FALSE(start.empty()) << className << "." << property;
    for (const std::string& value : {std::string(), start}) {
      const std::string where = std::string(className) + "." + property + " = '" + value + "'";
      Probe each;
      vcl::TComponent* source = each.Make(cls);
      ASSERT_NE(source, nullptr) << where;
      prop->SetStr(source, value);
      EXPECT_EQ(prop->GetStr(source), value) << where;
      std::string text, error;
      vcl::TComponent* copy = each.ReadBack(text, error);
      if (!copy) {
        failed.push_back(where + ": not read back " + error);
        continue;
      }
      const bool written = text.find("\n    " + std::string(property) + " = ") != std::string::npos;
      if (written != value.empty()) failed.push_back(where + (written ? ": the start text written\n" : ": not written\n") + text);
      if (prop->GetStr(copy) != value) failed.push_back(where + ": read back '" + prop->GetStr(copy) + "'\n" + text);
      if (TextOf(copy->Owner()) != text) failed.push_back(where + ": the second text differs\n" + TextOf(copy->Owner()));
    }
  }
  app::StopLibraries();
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

// A control linked to an action takes the action's caption, an empty one too, and keeps it
// when its form is read back.
TEST(FormDataRoundTrip, AnActionsCaptionEmptyOrNotReadsBackOnItsControl) {
  app::StartLibraries();
  for (const char* className : {"TSpinEdit", "TsCurrencyEdit", "TsColorsPanel", "TsDragBar", "TButton"}) {
    for (const std::string caption : {"", "Go"}) {
      const std::string where = std::string(className) + " with '" + caption + "'";
      vcl::TForm form(nullptr), copy(nullptr);
      form.SetName("ActionForm");
      auto* list = new vcl::TActionList(&form);
      list->SetName("Actions");
      auto* action = new vcl::TAction(&form);
      action->SetName("Act");
      action->SetActionList(list);
      action->SetCaption(caption);
      auto* control = dynamic_cast<vcl::TControl*>(vcl::CreateComponent(vcl::FindClass(className), &form));
      ASSERT_NE(control, nullptr) << where;
      control->SetName("Linked");
      control->SetParent(&form);
      form.HandleNeeded();
      control->SetAction(action);
      ASSERT_EQ(control->Caption(), caption) << where;
      const std::string text = TextOf(&form);
      vcl::TStringStream stream(text);
      ASSERT_NO_THROW(vcl::ReadComponent(&stream, &copy)) << where << "\n" << text;
      auto* read = dynamic_cast<vcl::TControl*>(copy.FindComponent("Linked"));
      ASSERT_NE(read, nullptr) << where;
      EXPECT_EQ(read->Caption(), caption) << where << "\n" << text;
      EXPECT_EQ(read->Action(), copy.FindComponent("Act")) << where;
      EXPECT_EQ(TextOf(&copy), text) << where;
    }
  }
  app::StopLibraries();
}

// Shortcuts with every modifier, function and digit keys: their menu text ("Shift+Ctrl+Z") is
// no identifier of form data.
const std::vector<int64_t> kShortCuts = {vcl::scCtrl | 'S',  vcl::scAlt | VK_F4, vcl::scShift | VK_F5, VK_F12,
                                         vcl::scShift | vcl::scCtrl | 'Z', vcl::scCtrl | '1'};

// A value of the property's kind other than its registered default (other than the fresh
// value, without a default): the next name, the other truth value, another set element, the
// next number; for a shortcut, real shortcuts.
std::vector<int64_t> ValuesOtherThanTheDefault(const vcl::TPropInfo* prop, int64_t start) {
  if (prop->Name == "ShortCut") return kShortCuts;
  switch (prop->Kind) {
    case vcl::tkEnumeration: {
      const int64_t count = static_cast<int64_t>(prop->EnumNames.size());
      if (prop->IsBoolean) return {start == 0 ? 1 : 0};
      return count > 1 ? std::vector<int64_t>{(start + 1) % count} : std::vector<int64_t>{};
    }
    case vcl::tkSet:
      return prop->EnumNames.empty() ? std::vector<int64_t>{} : std::vector<int64_t>{start ^ 1};
    default:
      return {start < prop->MaxValue ? start + 1 : start - 1};
  }
}

// A control that sizes itself to its content decides its own width and height when it is read.
bool SizedByItsContent(vcl::TComponent* component, const vcl::TPropInfo* prop) {
  const vcl::TPropInfo* autoSize = vcl::GetPropInfo(component, "AutoSize");
  return (prop->Name == "Width" || prop->Name == "Height") && autoSize && autoSize->GetOrd &&
         autoSize->GetOrd(component) != 0;
}

TEST(FormDataRoundTrip, EveryOrdinalSetAwayFromItsDefaultReadsBack) {
  app::StartLibraries();
  const TRoundTripResult result =
      RoundTripOrdinals([](const vcl::TMetaClass*, vcl::TComponent* fresh, const vcl::TPropInfo* prop) {
        if (SizedByItsContent(fresh, prop)) return std::vector<int64_t>{};
        return ValuesOtherThanTheDefault(prop, prop->Default ? *prop->Default : prop->GetOrd(fresh));
      });
  app::StopLibraries();
  EXPECT_GT(result.tried, 0);
  EXPECT_TRUE(result.lost.empty()) << result.lost.size() << " lost of " << result.tried << ":\n"
                                   << ::testing::PrintToString(result.lost);
}

// Each class written as the root of its form data (not inside a holding form) reads into a
// fresh component of its class: the parts a component makes itself are made again by the
// constructor, not read in a second time.
TEST(FormDataRoundTrip, EveryClassWrittenAsTheRootReadsBackIntoAFreshOne) {
  app::StartLibraries();
  std::vector<std::string> failed;
  int tried = 0;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    Probe probe, fresh;
    vcl::TComponent* source = probe.Make(cls);
    vcl::TComponent* target = fresh.Make(cls);
    if (!source || !target) continue;
    ++tried;
    vcl::TStringStream written("");
    vcl::WriteComponent(&written, source);
    const std::string text = written.DataString();
    vcl::TStringStream stream(text);
    try {
      vcl::ReadComponent(&stream, target);
    } catch (const vcl::Exception& e) {
      failed.push_back(std::string(cls->ClassName()) + ": " + e.Message() + "\n" + text);
      continue;
    }
    // Nothing the constructor made came back a second time.
    if (target->ComponentCount() != source->ComponentCount())
      failed.push_back(std::string(cls->ClassName()) + ": owns " + std::to_string(target->ComponentCount()) +
                       " components after reading, " + std::to_string(source->ComponentCount()) + " written\n" + text);
  }
  app::StopLibraries();
  EXPECT_GT(tried, 0);
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << tried << ":\n" << ::testing::PrintToString(failed);
}

// A form's main menu with shortcuts reads back with them, and a form holding the skin's system
// menu keeps its fixed items, once each, the Close item with its Alt+F4.
TEST(FormDataRoundTrip, MenuShortCutsReadBack) {
  app::StartLibraries();
  {
    vcl::TForm form(nullptr), copy(nullptr);
    auto* menu = new vcl::TMainMenu(&form);
    menu->SetName("MainMenu");
    for (size_t i = 0; i < kShortCuts.size(); ++i) {
      auto* item = new vcl::TMenuItem(&form);
      item->SetName("Item" + std::to_string(i));
      item->SetCaption("Item");
      item->SetShortCut(static_cast<vcl::TShortCut>(kShortCuts[i]));
      menu->Items()->Add(item);
    }
    auto* system = new skin::TacSystemMenu(&form);
    system->SetName("SystemMenu");
    const int systemItems = system->Items()->Count();

    vcl::TStringStream written("");
    vcl::WriteComponent(&written, &form);
    vcl::TStringStream stream(written.DataString());
    ASSERT_NO_THROW(vcl::ReadComponent(&stream, &copy)) << written.DataString();
    for (size_t i = 0; i < kShortCuts.size(); ++i) {
      auto* item = dynamic_cast<vcl::TMenuItem*>(copy.FindComponent("Item" + std::to_string(i)));
      ASSERT_NE(item, nullptr) << i;
      EXPECT_EQ(item->ShortCut(), kShortCuts[i]) << i;
    }
    auto* systemCopy = dynamic_cast<skin::TacSystemMenu*>(copy.FindComponent("SystemMenu"));
    ASSERT_NE(systemCopy, nullptr);
    EXPECT_EQ(systemCopy->Items()->Count(), systemItems);
    EXPECT_EQ(systemCopy->ItemClose->ShortCut(), vcl::scAlt | VK_F4);
  }
  app::StopLibraries();
}

// Form data written before shortcuts were stored as numbers holds their menu text.
TEST(FormDataRoundTrip, ShortCutsWrittenAsTextReadBack) {
  app::StartLibraries();
  {
    const std::string text =
        "object Form: TForm\r\n"
        "  object Save: TMenuItem\r\n    ShortCut = Ctrl+S\r\n  end\r\n"
        "  object Undo: TMenuItem\r\n    ShortCut = Shift+Ctrl+Z\r\n  end\r\n"
        "  object Quit: TMenuItem\r\n    ShortCut = Alt+F4\r\n  end\r\n"
        "  object First: TMenuItem\r\n    ShortCut = Ctrl+1\r\n  end\r\n"
        "  object Help: TMenuItem\r\n    ShortCut = F1\r\n  end\r\n"
        "end\r\n";
    const std::pair<const char*, int64_t> expected[] = {{"Save", vcl::scCtrl | 'S'},
                                                        {"Undo", vcl::scShift | vcl::scCtrl | 'Z'},
                                                        {"Quit", vcl::scAlt | VK_F4},
                                                        {"First", vcl::scCtrl | '1'},
                                                        {"Help", VK_F1}};
    vcl::TForm form(nullptr);
    vcl::TStringStream stream(text);
    ASSERT_NO_THROW(vcl::ReadComponent(&stream, &form));
    for (const auto& [name, shortCut] : expected) {
      auto* item = dynamic_cast<vcl::TMenuItem*>(form.FindComponent(name));
      ASSERT_NE(item, nullptr) << name;
      EXPECT_EQ(item->ShortCut(), shortCut) << name;
    }
  }
  app::StopLibraries();
}

}  // namespace

// What the form data round trips share: a holder to write components in and read them back, the
// stored published values of a component by path, and the ways to set each published property
// away from its start.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vcl/classes/typeinfo.h"
#include "vcl/controls/actions.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/stdctrls/extctrls.h"

namespace form_data_test {

// The name of case i's component is kProbeName followed by i.
inline const std::string kProbeName = "Probe";
// A second component on the holder, a reference's value, is named kOtherName and its class.
inline const std::string kOtherName = "Other";

// The class form data would make for a reference of the declared class: itself when it can be
// made, else the first creatable class derived from it that is no form.
const vcl::TMetaClass* CreatableFor(const vcl::TMetaClass* declared);

// A holder of one component of the class: a form, or a frame when a form cannot hold it.
class TValuesHolder {
 public:
  explicit TValuesHolder(bool frame);
  // A form as a program makes one to read its form data into: unnamed, nothing set.
  struct TFreshForm {};
  explicit TValuesHolder(TFreshForm);
  ~TValuesHolder();
  vcl::TWinControl* Holder() const { return holder_.get(); }

  // The component of case `index`, named and placed in a panel of its own (a menu item inside
  // a menu of its own), so that its alignment, tab order or radio group leaves the other cases
  // alone; nil when it cannot be made.
  vcl::TComponent* Make(const vcl::TMetaClass* cls, int index) {
    const std::string suffix = std::to_string(index);
    vcl::TComponent* made = nullptr;
    try {
      made = vcl::CreateComponent(cls, holder_.get());
      made->SetName(kProbeName + suffix);
      if (auto* control = dynamic_cast<vcl::TControl*>(made)) {
        auto* box = new vcl::TPanel(holder_.get());
        box->SetName("Box" + suffix);
        box->SetParent(holder_.get());
        control->SetParent(box);
      }
      if (auto* item = dynamic_cast<vcl::TMenuItem*>(made)) {
        auto* menu = new vcl::TMainMenu(holder_.get());
        menu->SetName("Menu" + suffix);
        menu->Items()->Add(item);
      }
    } catch (const vcl::Exception&) {
      delete made;
      return nullptr;
    }
    return made;
  }
  // Takes a case out again: its component and its panel or menu.
  void Remove(int index) {
    const std::string suffix = std::to_string(index);
    for (const std::string& name : {kProbeName + suffix, "Box" + suffix, "Menu" + suffix})
      delete holder_->FindComponent(name);
  }
  // An action of the holder's action list, with the caption given: one action per caption.
  vcl::TAction* ListedAction(const std::string& caption) {
    auto* list = dynamic_cast<vcl::TActionList*>(holder_->FindComponent("HolderActions"));
    if (!list) {
      list = new vcl::TActionList(holder_.get());
      list->SetName("HolderActions");
    }
    for (int i = 0; i < list->ActionCount(); ++i)
      if (auto* action = dynamic_cast<vcl::TAction*>(list->Actions(i)); action && action->Caption() == caption)
        return action;
    auto* action = new vcl::TAction(holder_.get());
    action->SetName("HolderAction" + std::to_string(list->ActionCount()));
    action->SetCaption(caption);
    action->SetActionList(list);
    return action;
  }
  // A second component on the holder, of a class a reference of the declared class can name.
  vcl::TComponent* Other(const vcl::TMetaClass* declared) {
    const vcl::TMetaClass* cls = CreatableFor(declared);
    if (!cls) return nullptr;
    const std::string name = kOtherName + std::string(cls->ClassName());
    if (vcl::TComponent* found = holder_->FindComponent(name)) return found;
    try {
      vcl::TComponent* other = vcl::CreateComponent(cls, holder_.get());
      other->SetName(name);
      if (auto* control = dynamic_cast<vcl::TControl*>(other)) control->SetParent(holder_.get());
      return other;
    } catch (const vcl::Exception&) {
      return nullptr;
    }
  }

 private:
  std::unique_ptr<vcl::TWinControl> holder_;
  std::unique_ptr<vcl::TForm> frameForm_;
};

// The form data of a component, as text.
std::string TextOfComponent(vcl::TComponent* component);

// The stored published values of an object by path ("Font.Height", "Items[1].Caption").
using TValues = std::map<std::string, std::string>;
void CollectValues(vcl::TObject* object, const std::string& path, int depth, TValues& values);
// Where two value maps differ, a line each; empty when they agree.
std::string ValueDifferences(const TValues& written, const TValues& read);

// One way to set a property away from its start: false when the property takes no such value
// (the case is then left out).
using TSetter = std::function<bool(vcl::TObject* target, TValuesHolder& holder)>;

// The cases of a class, each named "Path = value", and whether it stands on a frame.
struct TClassCases {
  std::vector<std::pair<std::string, TSetter>> cases;
  bool onFrame = false;
};
TClassCases CasesOf(const vcl::TMetaClass* cls);

// The property path a case sets: "Font.Height" of "Font.Height = -1".
std::string PathOfCase(const std::string& caseName);

// The paths reading decides for a component: the listed ones, and the size of a control that
// sizes itself to its content.
std::vector<std::string> DecidedByReading(vcl::TComponent* component);
// The form text without the lines of those paths, for comparing.
std::string WithoutPaths(const std::string& text, const std::vector<std::string>& paths);
// Where two form texts first differ: the object and the line, as it was and as it became.
std::string TextDifference(const std::string& first, const std::string& second);

// Paths of a component's values a comparison leaves out besides those reading decides.
using TPathsOf = std::function<std::vector<std::string>(vcl::TComponent*)>;

// Cases of the class at once, each on a probe of its own: the holder written, read into a fresh
// one and written again. The failures, each naming its case; `tried` counts the cases that set
// their value.
std::vector<std::string> RoundTripCases(const vcl::TMetaClass* cls, const TClassCases& classCases,
                                        const std::vector<int>& indexes, int& tried, const TPathsOf& alsoLeftOut = {});
// Every case of the class, in batches; a batch that fails is run again case by case, so that a
// failure names its class and case and cases cannot disturb one another.
std::vector<std::string> RoundTripInBatches(const vcl::TMetaClass* cls, const TClassCases& classCases, size_t batchSize,
                                            int& tried, const TPathsOf& alsoLeftOut = {});
// The cases of the holder form's own published properties (its name and what a form takes
// only as a program's main or shown window left out), each named "Path = value".
TClassCases HolderFormCases();
// A holder form given values by `setter`, written, read into a fresh one and written again: the
// failures, its values that differ and a second text that differs. `tried` says whether the
// setter took any value; nothing is compared when it took none.
std::vector<std::string> RoundTripHolderForm(const TSetter& setter, bool& tried);

// The failures, one line each (the first 300 characters).
std::string FailureReport(const std::vector<std::string>& failed);

}  // namespace form_data_test

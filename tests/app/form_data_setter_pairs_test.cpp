// Form data reads back whatever order a program set its properties in. The reader sets a
// component's properties in the order the writer wrote them, so a setter that moves another
// published property (a mask giving an edit its length, a button's kind giving its modal
// result) undoes that property's value when the other one is read first. The pairs are found
// from the code, not listed: every case of every creatable class is set alone on a fresh
// component, and each other stored value it moves is a dependent of it. Each pair is then
// played as a program would: the driver set, the dependent set to another value, the holder
// written, read into a fresh one and written again; every value reads back and the second text
// equals the first. A setter of this kind added later gets its rows unasked.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "tests/app/form_data_values.h"
#include "vcl/controls/forms.h"

namespace form_data_test {
namespace {

// A driver case and a path it moves.
struct TSetterPair {
  int driver;
  std::string dependent;
};

// True when `path` is the case's own path or a part of it ("Items[0].Caption" of "Items").
bool IsOwnPath(const std::string& own, const std::string& path) {
  return path == own || path.rfind(own + ".", 0) == 0 || path.rfind(own + "[", 0) == 0;
}

// The pairs of the class: each case set alone on a fresh component, and the stored values it
// moved besides its own, leaving out those reading decides.
std::vector<TSetterPair> PairsOf(const vcl::TMetaClass* cls, const TClassCases& classCases) {
  std::vector<TSetterPair> pairs;
  TValuesHolder finder(classCases.onFrame);
  for (size_t i = 0; i < classCases.cases.size(); ++i) {
    vcl::TComponent* probe = finder.Make(cls, int(i));
    if (!probe) continue;
    TValues before, after;
    CollectValues(probe, "", 0, before);
    bool set = false;
    try {
      set = classCases.cases[i].second(probe, finder);
    } catch (const vcl::Exception&) {
      // Refused: nothing moved.
    }
    if (set) {
      CollectValues(probe, "", 0, after);
      const std::string own = PathOfCase(classCases.cases[i].first);
      const std::vector<std::string> decided = DecidedByReading(probe);
      // A value no longer stored moved too.
      for (const auto& [path, value] : before) after.emplace(path, "(not stored)");
      for (const auto& [path, value] : after) {
        const auto old = before.find(path);
        if (old != before.end() && old->second == value) continue;
        if (IsOwnPath(own, path)) continue;
        if (std::find(decided.begin(), decided.end(), path) != decided.end()) continue;
        pairs.push_back({int(i), path});
      }
    }
    finder.Remove(int(i));
  }
  return pairs;
}

// The value of one path of a component.
std::string ValueAt(vcl::TComponent* component, const std::string& path) {
  TValues values;
  CollectValues(component, "", 0, values);
  const auto found = values.find(path);
  return found == values.end() ? "(missing)" : found->second;
}

// Sets the ordinal property at `path` ("ParentFont", "Font.Style") to a value other than the one
// it holds, if it takes one: a dependent's own cases start from a fresh component, and the value
// the driver left may be the only one they try (ParentFont False).
bool SetOtherOrdinal(vcl::TObject* object, const std::string& path) {
  const size_t dot = path.find('.');
  if (dot != std::string::npos) {
    const vcl::TPropInfo* prop = vcl::GetPropInfo(object, path.substr(0, dot));
    vcl::TObject* sub = prop && prop->Kind == vcl::tkClass && !prop->IsReference ? prop->GetObject(object) : nullptr;
    return sub && SetOtherOrdinal(sub, path.substr(dot + 1));
  }
  const vcl::TPropInfo* prop = vcl::GetPropInfo(object, path);
  if (!prop || !prop->SetOrd || !prop->GetOrd) return false;
  const int64_t held = prop->GetOrd(object);
  for (const int64_t value : {held + 1, held - 1, prop->MinValue, prop->MaxValue, int64_t(0)}) {
    if (value == held || value < prop->MinValue || value > prop->MaxValue) continue;
    try {
      prop->SetOrd(object, value);
    } catch (const vcl::Exception&) {
      continue;
    }
    if (prop->GetOrd(object) != held) return true;
  }
  return false;
}

// The pairs as cases: the driver set, then the first case of the dependent that gives it a value
// other than the one the driver left, or another value of an ordinal. A dependent nothing moves
// (one the driver holds fast) sets nothing.
TClassCases PairCases(const TClassCases& classCases, const std::vector<TSetterPair>& pairs) {
  TClassCases result;
  result.onFrame = classCases.onFrame;
  for (const TSetterPair& pair : pairs) {
    std::vector<int> dependentCases;
    for (size_t j = 0; j < classCases.cases.size(); ++j)
      if (PathOfCase(classCases.cases[j].first) == pair.dependent) dependentCases.push_back(int(j));
    const auto& driver = classCases.cases[size_t(pair.driver)];
    result.cases.push_back(
        {driver.first + ", then " + pair.dependent + " set",
         [driver = driver.second, dependentCases, &classCases, path = pair.dependent](vcl::TObject* o, TValuesHolder& holder) {
           if (!driver(o, holder)) return false;
           auto* component = dynamic_cast<vcl::TComponent*>(o);
           const std::string left = ValueAt(component, path);
           for (const int j : dependentCases) {
             try {
               if (classCases.cases[size_t(j)].second(o, holder) && ValueAt(component, path) != left) return true;
             } catch (const vcl::Exception&) {
               // This value is refused: the next one may do.
             }
           }
           return SetOtherOrdinal(o, path) && ValueAt(component, path) != left;
         }});
  }
  return result;
}

// The classes are played in parts, each a test of its own, so that the test program's shards
// share the work: every class is in one part.
constexpr int kClassParts = 5;

class FormDataSetterPairsPart : public testing::TestWithParam<int> {};

TEST_P(FormDataSetterPairsPart, ADependentSetAfterItsDriverReadsBack) {
  app::StartLibraries();
  std::vector<std::string> failed;
  int tried = 0;
  const std::vector<const vcl::TMetaClass*> classes = vcl::CreatableClasses();
  for (size_t c = size_t(GetParam()); c < classes.size(); c += kClassParts) {
    const vcl::TMetaClass* cls = classes[c];
    // A form is made from its own form data, never fresh.
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    const TClassCases classCases = CasesOf(cls);
    const TClassCases pairCases = PairCases(classCases, PairsOf(cls, classCases));
    for (const std::string& failure : RoundTripInBatches(cls, pairCases, 30, tried)) failed.push_back(failure);
  }
  app::StopLibraries();
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << tried << " failed:\n" << FailureReport(failed);
}

INSTANTIATE_TEST_SUITE_P(Classes, FormDataSetterPairsPart, testing::Range(0, kClassParts));

// The pairs the finder must find: were it blind (a value collected wrongly, a setter that moves
// nothing on a fresh component), the test above would pass with no rows.
TEST(FormDataSetterPairs, TheFinderSeesTheKnownDrivers) {
  app::StartLibraries();
  struct TKnown {
    const char* className;
    const char* driver;
    const char* dependent;
  };
  const TKnown known[] = {
      {"TMaskEdit", "EditMask", "MaxLength"},
      {"TBitBtn", "Kind", "ModalResult"},
      {"TBitBtn", "Kind", "Cancel"},
      {"TBitBtn", "Kind", "Default"},
      {"TsWebLabel", "Font.Size", "ParentFont"},
      {"TRadioButton", "Checked", "TabStop"},
      // A range that leaves the position out clamps it at once, as reading the range first does.
      {"TUpDown", "Min", "Position"},
  };
  for (const TKnown& k : known) {
    const vcl::TMetaClass* cls = vcl::FindClass(k.className);
    ASSERT_NE(cls, nullptr) << k.className;
    const TClassCases classCases = CasesOf(cls);
    std::set<std::string> found;
    for (const TSetterPair& pair : PairsOf(cls, classCases))
      if (PathOfCase(classCases.cases[size_t(pair.driver)].first) == k.driver) found.insert(pair.dependent);
    EXPECT_TRUE(found.count(k.dependent)) << k.className << "." << k.driver << " moves " << k.dependent;
  }
  app::StopLibraries();
}

}  // namespace
}  // namespace form_data_test

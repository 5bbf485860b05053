// Every creatable class keeps what form data says of it: each on a holding form (a frame for a
// class only a frame holds) with a window, one published property per case set away from its
// start (its sub-objects' properties too, "Font.Height"), the holder written, read into a fresh
// one and written again. A case passes when the second text equals the first and every stored
// published value of the copy equals the one written: ordinals, texts, floats, event and
// reference names, string-list lines, collection items, graphics' class and size. Each
// property is tried with the values of its kind: every enumeration value, sets empty, full and
// each element alone, integers at their type's ends, -1, 0 and next to their start, texts
// empty, one space, of several scripts and 5,000 characters long, floats 0, 0.1, -2.5e10 and
// a third, lines set and cleared (and 10,000 of them), 0, 1 and 5 collection items, one item
// with every property set and one with none, a method of the form, a second component on it,
// and an action of an action list with and without a caption. Values that reading decides,
// and the cases of faults still open, are listed with their reasons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library_startup.h"
#include "tests/app/form_data_values.h"
#include "vcl/controls/forms.h"

namespace form_data_test {
namespace {

TEST(FormDataValuesRoundTrip, EveryPropertyOfEveryClassReadsBackWithItsValuesAndTheSameText) {
  app::StartLibraries();
  std::vector<std::string> failed, unmade;
  int tried = 0;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    // A form is made from its own form data, never fresh.
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    const TClassCases classCases = CasesOf(cls);
    if (classCases.cases.empty()) {
      unmade.push_back(std::string(cls->ClassName()));
      continue;
    }
    for (const std::string& failure : RoundTripInBatches(cls, classCases, 30, tried)) failed.push_back(failure);
  }
  app::StopLibraries();
  EXPECT_TRUE(unmade.empty()) << ::testing::PrintToString(unmade);
  EXPECT_GT(tried, 1000);
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << tried << " failed:\n" << FailureReport(failed);
}

}  // namespace
}  // namespace form_data_test

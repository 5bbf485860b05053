// Form data reads back any mix of values set in any order: components of creatable classes drawn
// at random, each given a random value through every writable setter (sub-objects' too) in a
// random order, the holders written, read into fresh ones and written again. Every stored
// published value reads back and the second text equals the first; only what reading decides
// may differ. The combinations the one-property and the pair cases miss show here.
//
// The seeds are printed; MERGEON_FORM_DATA_SEEDS="7,8" runs those instead of the usual five, so
// that a failure seen once can be run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "tests/app/form_data_values.h"
#include "vcl/controls/forms.h"

namespace form_data_test {
namespace {

constexpr int kObjectsPerSeed = 400;

// Faults this round trip found and that are still open, each with what it loses: a value left out
// of the comparison (a class named covers its descendants), or, where reading fails or a list of
// lines is lost, the class left out of the draw ("*").
struct TOpenFault {
  const char* className;
  const char* property;
  const char* loses;
};
const TOpenFault kOpenFaults[] = {
    {"TCustomRangeBar", "Position", "a position set before a smaller range or window reads back moved"},
    {"TCustomRangeBar", "Window", "a window set with some ranges reads back as 0"},
    {"TDrawGrid", "Left", "a grid placed far out reads back placed elsewhere"},
    {"TDrawGrid", "Top", "a grid placed far out reads back placed elsewhere"},
    {"TsColorsPanel", "*", "colours emptied by a grid of no cells are not written, and read back as the cells' white"},
    {"TsAlphaImageList", "*", "some sizes with images write form data that reading refuses (Invalid ImageList)"},
};

bool IsOpenFault(const vcl::TMetaClass* cls, const std::string& property) {
  for (const TOpenFault& open : kOpenFaults) {
    const vcl::TMetaClass* listed = vcl::FindClass(open.className);
    if (listed && cls->InheritsFrom(listed) && open.property == property) return true;
  }
  return false;
}

std::vector<std::string> OpenFaultPaths(vcl::TComponent* component) {
  std::vector<std::string> paths;
  for (const TOpenFault& open : kOpenFaults) {
    const vcl::TMetaClass* listed = vcl::FindClass(open.className);
    if (listed && component->InheritsFrom(listed) && std::string(open.property) != "*") paths.push_back(open.property);
  }
  return paths;
}

std::vector<uint32_t> Seeds() {
  std::vector<uint32_t> seeds;
  if (const char* listed = std::getenv("MERGEON_FORM_DATA_SEEDS")) {
    for (const char* at = listed; *at;) {
      char* end = nullptr;
      const unsigned long seed = std::strtoul(at, &end, 10);
      if (end == at) break;
      seeds.push_back(uint32_t(seed));
      at = *end ? end + 1 : end;
    }
  }
  if (seeds.empty()) seeds = {1, 2, 3, 4, 5};
  return seeds;
}

// One random value for every property path of the class, set in a random order; a value the
// setter refuses is left out. How many lines form data carries is not a property's matter, and
// the one-property cases try the longest list already.
TSetter RandomValues(const TClassCases& classCases, uint32_t objectSeed) {
  return [&classCases, objectSeed](vcl::TObject* o, TValuesHolder& holder) {
    std::mt19937 random(objectSeed);
    std::map<std::string, std::vector<size_t>> byPath;
    for (size_t i = 0; i < classCases.cases.size(); ++i)
      if (!classCases.cases[i].first.ends_with("= 10000 lines")) byPath[PathOfCase(classCases.cases[i].first)].push_back(i);
    std::vector<size_t> chosen;
    for (const auto& [path, cases] : byPath) chosen.push_back(cases[random() % cases.size()]);
    std::shuffle(chosen.begin(), chosen.end(), random);
    for (const size_t i : chosen) {
      try {
        classCases.cases[i].second(o, holder);
      } catch (const vcl::Exception&) {
        // Refused: the property keeps what it had.
      }
    }
    return true;
  };
}

TEST(FormDataRandomRoundTrip, RandomValuesInRandomOrderReadBack) {
  app::StartLibraries();
  std::vector<const vcl::TMetaClass*> classes;
  std::map<const vcl::TMetaClass*, TClassCases> casesOf;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    // A form is made from its own form data, never fresh: forms stand here as the holders.
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass()) || IsOpenFault(cls, "*")) continue;
    TClassCases cases = CasesOf(cls);
    if (cases.cases.empty()) continue;
    classes.push_back(cls);
    casesOf[cls] = std::move(cases);
  }
  ASSERT_FALSE(classes.empty());
  std::vector<std::string> failed;
  int tried = 0;
  for (const uint32_t seed : Seeds()) {
    std::printf("form data random round trip: seed %u\n", seed);
    std::mt19937 random(seed);
    std::map<const vcl::TMetaClass*, TClassCases> drawn;
    for (int k = 0; k < kObjectsPerSeed; ++k) {
      const vcl::TMetaClass* cls = classes[random() % classes.size()];
      const uint32_t objectSeed = random();
      TClassCases& objects = drawn[cls];
      objects.onFrame = casesOf[cls].onFrame;
      objects.cases.push_back({"seed " + std::to_string(seed) + " object " + std::to_string(k) + " (" +
                                   std::to_string(objectSeed) + ")",
                               RandomValues(casesOf[cls], objectSeed)});
    }
    for (const auto& [cls, objects] : drawn)
      for (const std::string& failure : RoundTripInBatches(cls, objects, 10, tried, OpenFaultPaths))
        failed.push_back(failure);
  }
  app::StopLibraries();
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << tried << " failed:\n" << FailureReport(failed);
}

}  // namespace
}  // namespace form_data_test

// Form data reads back any mix of values set in any order: components of creatable classes drawn
// at random, each given a random value through every writable setter (sub-objects' too) in a
// random order, the holders written, read into fresh ones and written again. Every stored
// published value reads back and the second text equals the first; only what reading decides
// may differ. The combinations the one-property and the pair cases miss show here.
//
// The seeds are printed; MERGEON_FORM_DATA_SEEDS="7,8" runs those instead of the usual five, so
// that a failure seen once can be run again. MERGEON_FORM_DATA_OBJECTS="2000" draws that many
// objects per seed instead of the usual 400, and MERGEON_FORM_DATA_OBJECT="182" runs only the
// object of that number (as a failure names it) and prints its settings in the order made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "tests/app/form_data_values.h"
#include "vcl/classes/stringlist.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/forms.h"

namespace form_data_test {
namespace {

constexpr int kUsualObjectsPerSeed = 400;
constexpr int kFormsPerSeed = 40;

// Faults this round trip found and that are still open, each with what it loses: a value left out
// of the comparison (a class named covers its descendants), or, where reading fails or a list of
// lines is lost, the class left out of the draw ("*").
struct TOpenFault {
  const char* className;
  const char* property;
  const char* loses;
};
const std::vector<TOpenFault> kOpenFaults = {};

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

// A count or number the environment variable gives, or `otherwise` when it gives none.
int NumberFromEnvironment(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  if (!text || !*text) return otherwise;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  return *end || number < 0 || number > INT32_MAX ? otherwise : int(number);
}

// One random value for every property path of the class, set in a random order; a value the
// setter refuses is left out. How many lines form data carries is not a property's matter, and
// the one-property cases try the longest list already. `print`: each setting is printed as made.
TSetter RandomValues(const TClassCases& classCases, uint32_t objectSeed, bool print = false) {
  return [&classCases, objectSeed, print](vcl::TObject* o, TValuesHolder& holder) {
    std::mt19937 random(objectSeed);
    std::map<std::string, std::vector<size_t>> byPath;
    for (size_t i = 0; i < classCases.cases.size(); ++i)
      if (!classCases.cases[i].first.ends_with("= 10000 lines")) byPath[PathOfCase(classCases.cases[i].first)].push_back(i);
    std::vector<size_t> chosen;
    for (const auto& [path, cases] : byPath) chosen.push_back(cases[random() % cases.size()]);
    std::shuffle(chosen.begin(), chosen.end(), random);
    for (const size_t i : chosen) {
      bool refused = false;
      try {
        classCases.cases[i].second(o, holder);
      } catch (const vcl::Exception&) {
        // Refused: the property keeps what it had.
        refused = true;
      }
      if (print) std::printf("  %s%s\n", classCases.cases[i].first.c_str(), refused ? " (refused)" : "");
    }
    return true;
  };
}

// Sets one published value by its path and text ("Font.Style = 2", "Kind = sbVertical",
// "Colors = " and lines): an enumeration by name or number, an integer, a float, a text, lines.
// False when the property does not hold the value afterwards.
bool SetByText(vcl::TObject* object, const std::string& setting) {
  const size_t equals = setting.find(" = ");
  std::string path = setting.substr(0, equals);
  const std::string value = setting.substr(equals + 3);
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.')) {
    const vcl::TPropInfo* sub = vcl::GetPropInfo(object, path.substr(0, dot));
    if (!sub || sub->Kind != vcl::tkClass) return false;
    object = sub->GetObject(object);
    path = path.substr(dot + 1);
  }
  const vcl::TPropInfo* prop = vcl::GetPropInfo(object, path);
  if (!prop) return false;
  switch (prop->Kind) {
    case vcl::tkEnumeration:
    case vcl::tkInteger:
    case vcl::tkSet: {
      const auto named = std::find(prop->EnumNames.begin(), prop->EnumNames.end(), value);
      const int64_t ordinal = prop->Kind == vcl::tkEnumeration && named != prop->EnumNames.end()
                                  ? named - prop->EnumNames.begin()
                                  : std::stoll(value);
      prop->SetOrd(object, ordinal);
      return prop->GetOrd(object) == ordinal;
    }
    case vcl::tkFloat:
      prop->SetFloat(object, std::stold(value));
      return prop->GetFloat(object) == static_cast<long double>(std::stof(value));
    case vcl::tkLString:
      prop->SetStr(object, value);
      return prop->GetStr(object) == value;
    case vcl::tkClass: {
      auto* strings = dynamic_cast<vcl::TStrings*>(prop->GetObject(object));
      if (!strings) return false;
      strings->SetText(value);
      return strings->Text() == value;
    }
    default:
      return false;
  }
}

// What the random round trip found, each as the few settings, in the order a program made them,
// that lost a value on reading. Each setting is taken and held, but for the one a row names as
// refused: the object does not hold that one as given.
TEST(FormDataRandomRoundTrip, TheSettingsItFoundReadBack) {
  app::StartLibraries();
  struct TSettingsInOrder {
    const char* className;
    std::vector<std::string> settings;
    const char* shows;
    std::string refused = {};
  };
  const TSettingsInOrder rows[] = {
      {"TRangeBar", {"Centered = True", "Range = 1000", "Position = 0"},
       "a centred bar's position of 0 is not written: reading the range must not centre it"},
      {"TRangeBar", {"Width = 20", "Height = 100", "Range = 100", "Position = 80", "Kind = sbVertical"},
       "a position the bar's kind left beyond the range is not clamped by reading"},
      {"TRangeBar", {"Window = 16", "Kind = sbVertical"},
       "a window equal to the length it follows is a window of its own"},
      {"TRangeBar", {"Width = 16", "Window = 16"}, "a window equal to the bar's length is taken"},
      {"TScrollBar", {"PageSize = 1", "Min = -2147483648", "Max = 2147483647"},
       "a page size within the widest range of positions is taken when read after it"},
      {"TScrollBar", {"Min = -100", "Position = -1", "PageSize = 150"},
       "a page wider than Max but within the range reads back, its position read after it"},
      {"TScrollBar", {"Min = -10", "Max = -5"}, "a range below 0 is taken and, its Max read before its Min, reads back"},
      {"TsColorsPanel", {"RowCount = 0", "Colors = "},
       "colours emptied with a grid of no cells are not written: reading gives none, not the white cells made first"},
      {"TsAlphaImageList", {"Width = 20", "Height = 2147483647"},
       "a height the platform makes no list of is refused, not held and written", "Height = 2147483647"},
      {"TDrawGrid",
       {"Align = alTop", "ScrollBars = ssHorizontal", "ColCount = 4", "Constraints.MinWidth = 2147483647", "Left = -1"},
       "an aligned grid whose MinWidth reaches past the coordinates a window can have holds the widest it can, "
       "and its alignment keeps it in its place",
       "Left = -1"},
      {"TDrawGrid", {"ScrollBars = ssNone", "Align = alRight", "ColCount = 4", "Constraints.MinWidth = 2147483647"},
       "a grid aligned right whose MinWidth reaches past the coordinates a window can have keeps the place its "
       "alignment gives it, not the nearest place its window can take"},
      {"TDrawGrid", {"RowCount = -1", "Left = -2147483648"},
       "the lowest place a windowed grid can be given is kept when its window is made, not taken for the default "
       "place", "RowCount = -1"},
      {"TDrawGrid", {"ColCount = 4", "ScrollBars = ssNone", "Align = alRight", "Width = -1"},
       "a width below none given while the grid's window is made again is none, as its window takes it, and its "
       "alignment places it so", "Width = -1"},
      {"TDrawGrid", {"Constraints.MinWidth = 2147483647", "Align = alRight", "Left = 2147483647", "RowCount = 4"},
       "a grid aligned right whose window stays at the nearest place it can take while its place moves on holds "
       "the place its alignment gives it"},
      {"TsAlphaImageList", {"Masked = False", "AllocBy = 0", "Width = 15", "Height = 2147483647"},
       "a shape read one side at a time is made once it is whole, not at each half-set shape"},
      {"TDrawGrid", {"ColCount = 3", "DefaultColWidth = -1"},
       "a negative default column width is held at none, as a column's own width is", "DefaultColWidth = -1"},
      {"TStringGrid", {"RowCount = 3", "DefaultRowHeight = -2147483648"},
       "a negative default row height is held at none, as a row's own height is", "DefaultRowHeight = -2147483648"},
  };
  for (const TSettingsInOrder& row : rows) {
    const vcl::TMetaClass* cls = vcl::FindClass(row.className);
    ASSERT_NE(cls, nullptr) << row.className;
    TClassCases cases;
    cases.onFrame = CasesOf(cls).onFrame;
    std::vector<std::string> notHeld;
    cases.cases.push_back({row.shows, [&row, &notHeld](vcl::TObject* o, TValuesHolder&) {
                             bool anyTaken = false;
                             for (const std::string& setting : row.settings) {
                               try {
                                 const bool held = SetByText(o, setting);
                                 if (setting == row.refused) {
                                   if (held) notHeld.push_back(setting + " (taken)");
                                 } else if (held) {
                                   anyTaken = true;
                                 } else {
                                   notHeld.push_back(setting);
                                 }
                               } catch (const vcl::Exception&) {
                                 if (setting != row.refused) notHeld.push_back(setting + " (refused)");
                               }
                             }
                             return anyTaken;
                           }});
    int tried = 0;
    const std::vector<std::string> failed = RoundTripCases(cls, cases, {0}, tried);
    EXPECT_EQ(tried, 1) << row.className << ": " << row.shows;
    EXPECT_TRUE(notHeld.empty()) << row.className << ": " << row.shows << ", not held: "
                                 << ::testing::PrintToString(notHeld);
    EXPECT_TRUE(failed.empty()) << row.className << ": " << row.shows << "\n" << FailureReport(failed);
  }
  app::StopLibraries();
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
  const int objectsPerSeed = NumberFromEnvironment("MERGEON_FORM_DATA_OBJECTS", kUsualObjectsPerSeed);
  const int onlyObject = NumberFromEnvironment("MERGEON_FORM_DATA_OBJECT", -1);
  std::vector<std::string> failed;
  int tried = 0;
  for (const uint32_t seed : Seeds()) {
    std::printf("form data random round trip: seed %u, %d objects\n", seed, objectsPerSeed);
    std::mt19937 random(seed);
    std::map<const vcl::TMetaClass*, TClassCases> drawn;
    for (int k = 0; k < objectsPerSeed; ++k) {
      const vcl::TMetaClass* cls = classes[random() % classes.size()];
      const uint32_t objectSeed = random();
      if (onlyObject >= 0 && k != onlyObject) continue;
      if (k == onlyObject) std::printf("object %d, a %s, set so:\n", k, cls->ClassName());
      TClassCases& objects = drawn[cls];
      objects.onFrame = casesOf[cls].onFrame;
      objects.cases.push_back({"seed " + std::to_string(seed) + " object " + std::to_string(k) + " (" +
                                   std::to_string(objectSeed) + ")",
                               RandomValues(casesOf[cls], objectSeed, k == onlyObject)});
    }
    for (const auto& [cls, objects] : drawn)
      for (const std::string& failure : RoundTripInBatches(cls, objects, 10, tried, OpenFaultPaths))
        failed.push_back(failure);
  }
  app::StopLibraries();
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << tried << " failed:\n" << FailureReport(failed);
}

// What the random round trip of forms found, each as the settings, in the order a program made
// them, that a form lost on reading; every setting is taken and held.
TEST(FormDataRandomRoundTrip, TheFormSettingsItFoundReadBack) {
  app::StartLibraries();
  struct TFormSettings {
    std::vector<std::string> settings;
    const char* shows;
  };
  const TFormSettings rows[] = {
      {{"ParentColor = True"}, "a form taking its parent's colour is written so: a form starts with a colour of its own"},
      {{"Font.Height = -20", "ParentFont = True"},
       "a form taking its parent's font is written so, and a form without a parent keeps the font it was given"},
      {{"BorderStyle = bsNone", "AutoScroll = True"},
       "AutoScroll set after a border style that turned it off is written, and the border style read after it "
       "leaves it"},
      {{"AutoScroll = False", "BorderStyle = bsDialog"}, "a border style that turned AutoScroll off reads back so"},
      {{"BorderStyle = bsNone", "Height = 1073741823", "VertScrollBar.Smooth = True"},
       "a smooth bar's increment on a tall form stays within the increments reading takes"},
  };
  for (const TFormSettings& row : rows) {
    std::vector<std::string> notHeld;
    bool tried = false;
    const std::vector<std::string> failed = RoundTripHolderForm(
        [&row, &notHeld](vcl::TObject* o, TValuesHolder&) {
          for (const std::string& setting : row.settings)
            if (!SetByText(o, setting)) notHeld.push_back(setting);
          return true;
        },
        tried);
    EXPECT_TRUE(notHeld.empty()) << row.shows << ", not held: " << ::testing::PrintToString(notHeld);
    EXPECT_TRUE(failed.empty()) << row.shows << "\n" << FailureReport(failed);
  }
  app::StopLibraries();
}

// The form holding the components is given random values too, through its own setters in a
// random order, and reads back as they do.
TEST(FormDataRandomRoundTrip, RandomFormValuesInRandomOrderReadBack) {
  app::StartLibraries();
  const TClassCases formCases = HolderFormCases();
  ASSERT_FALSE(formCases.cases.empty());
  std::vector<std::string> failed;
  int tried = 0;
  for (const uint32_t seed : Seeds()) {
    std::printf("form data random round trip of forms: seed %u\n", seed);
    std::mt19937 random(seed);
    for (int k = 0; k < kFormsPerSeed; ++k) {
      const uint32_t formSeed = random();
      bool took = false;
      for (const std::string& failure : RoundTripHolderForm(RandomValues(formCases, formSeed), took))
        failed.push_back("seed " + std::to_string(seed) + " form " + std::to_string(k) + " (" +
                         std::to_string(formSeed) + "): " + failure);
      tried += took;
    }
  }
  app::StopLibraries();
  EXPECT_TRUE(failed.empty()) << failed.size() << " failures in " << tried << " forms:\n" << FailureReport(failed);
}

}  // namespace
}  // namespace form_data_test

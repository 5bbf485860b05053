// Skins named in every script, as folders and as packed files: each is listed by a name that
// loads it, under any code page the run is given (tests/CMakeLists.txt runs these cases under
// several locales), and a name that names no skin leaves a message that names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "skin/engine/stored_skins.h"
#include "tests/skin/engine/test_skin.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/stringlist.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace skin_test;

namespace {

struct TScriptName {
  const char* script;
  const char* utf8;  // the skin's name, as the file system holds it
  bool packed;
};

// Letters most code pages lack, names whose look-alikes in a code page are other names, and the
// longest name a Linux file system holds (255 bytes).
const TScriptName kSkinNames[] = {
    {"Latin-1", "Grüße", false},
    {"Polish", "Łódź", false},
    {"Greek", "Ωμέγα", false},
    {"Cyrillic", "Москва", false},
    {"CJK", "東京", false},
    {"emoji", "😀 emoji", false},
    {"combining marks", "e\xCC\x81te\xCC\x81", false},
    {"Greek, packed", "Ψυχή", true},
    {"Cyrillic, packed", "Пакет", true},
    {"CJK, packed", "梱包", true},
};

// 83 three-byte letters and "ab": 251 bytes, 255 with ".asz".
std::string LongestPackedName() {
  std::string name;
  for (int i = 0; i < 83; ++i) name += "東";
  return name + "ab";
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The skin's files with a description that tells which skin was loaded.
std::vector<skin::TacPackEntry> EntriesDescribed(const std::string& description) {
  std::string options = TestOptions;
  const std::string placeholder = "DESCRIPTION=A skin for the tests";
  options.replace(options.find(placeholder), placeholder.size(), "DESCRIPTION=" + description);
  return TestSkinEntries(options);
}

class SkinNamesOfAnyScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run under a locale (tools/with-locale), the platform must have taken its code page from it.
    if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
      ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the platform did not take the locale's code page";
    }
    std::vector<std::pair<std::string, bool>> names;
    for (const TScriptName& name : kSkinNames) names.push_back({name.utf8, name.packed});
    names.push_back({LongestPackedName(), true});
    const std::filesystem::path folder(temp.UnixPath());
    for (size_t i = 0; i < names.size(); ++i) {
      const auto entries = EntriesDescribed("skin " + std::to_string(i));
      if (names[i].second) {
        WriteFile(folder / (names[i].first + ".asz"), PackEntries(entries));
      } else {
        std::filesystem::create_directory(folder / names[i].first);
        for (const skin::TacPackEntry& entry : entries) WriteFile(folder / names[i].first / entry.Name, entry.Data);
      }
    }
    skinCount = names.size();
    OnSkinNoticeSaved = skin::OnSkinNotice;
    skin::OnSkinNotice = [this](const std::string& text) { notices.push_back(text); };
  }
  void TearDown() override { skin::OnSkinNotice = OnSkinNoticeSaved; }

  // A manager of the folder's skins, with a stored skin to fall back on, so that it stays active
  // after a name that names nothing.
  std::unique_ptr<skin::TsSkinManager> Manager() const {
    auto manager = NewManager();
    manager->SetSkinDirectory(temp.Path());
    skin::TsStoredSkin* stored = manager->InternalSkins()->Add();
    stored->SetName("Stored");
    const std::string packed = PackEntries(EntriesDescribed("stored"));
    stored->PackedData()->WriteBuffer(packed.data(), int32_t(packed.size()));
    manager->SetSkinName("Stored");
    return manager;
  }

  TestTempFolder temp;
  size_t skinCount = 0;
  std::vector<std::string> notices;
  decltype(skin::OnSkinNotice) OnSkinNoticeSaved;
};

TEST_F(SkinNamesOfAnyScript, EverySkinIsListedByANameThatLoadsIt) {
  auto manager = Manager();
  vcl::TStringList list;
  manager->ListSkinNames(&list, 2);
  ASSERT_EQ(size_t(list.Count()), skinCount + 1) << list.Text();
  std::set<std::string> loaded;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string name = list.Strings(i);
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('?'), std::string::npos) << "a name the code page spells with \"?\" reaches no skin";
    manager->ChooseSkin(name);
    EXPECT_EQ(manager->LastLoadError(), "");
    EXPECT_EQ(manager->SkinName(), name);
    EXPECT_TRUE(manager->SkinData()->Active);
    loaded.insert(manager->SkinData()->Description);
  }
  EXPECT_EQ(loaded.size(), skinCount + 1) << "two listed names loaded the same skin";
  EXPECT_TRUE(notices.empty()) << notices.front();
}

// Each skin listed by its own name, whatever the code page lacks of it: the list holds exactly the
// names the folder holds and the stored skin's; each chosen by that name loads that skin (its
// description tells which) and the manager keeps its own name. Under a code page without its
// letters a folder or packed file came as the platform's short name ("GR__~TXY"), so alike
// for several skins that the user could not tell them apart.
TEST_F(SkinNamesOfAnyScript, EverySkinIsListedChosenAndKeptByItsOwnName) {
  auto manager = Manager();
  std::map<std::u16string, std::string> expected = {{u"Stored", "stored"}};
  for (size_t i = 0; i < std::size(kSkinNames); ++i) expected[vcl::Utf8ToUtf16(kSkinNames[i].utf8)] = "skin " + std::to_string(i);
  expected[vcl::Utf8ToUtf16(LongestPackedName())] = "skin " + std::to_string(std::size(kSkinNames));
  std::vector<std::u16string> listed;
  manager->ListSkinNames(listed, 2);
  std::set<std::u16string> names(listed.begin(), listed.end());
  std::set<std::u16string> expectedNames;
  for (const auto& [name, description] : expected) expectedNames.insert(name);
  EXPECT_EQ(names, expectedNames) << "the list differs from the skins' own names";
  EXPECT_EQ(listed.size(), expected.size());
  for (const std::u16string& name : listed) {
    SCOPED_TRACE(vcl::Utf16ToUtf8(name));
    manager->ChooseSkin(name);
    EXPECT_EQ(manager->LastLoadError(), "");
    EXPECT_TRUE(manager->SkinData()->Active);
    EXPECT_EQ(manager->SkinData()->Description, expected[name]) << "another skin was loaded";
    EXPECT_TRUE(manager->WideSkinName() == name) << "the manager keeps " << vcl::Utf16ToUtf8(manager->WideSkinName());
  }
  EXPECT_TRUE(notices.empty()) << notices.front();
}

// A name the code page's conversion makes of a skin's name (its look-alike, or "?" for the
// letters it lacks) names no skin: the choice says so instead of passing in silence.
TEST_F(SkinNamesOfAnyScript, ANameThatNamesNoSkinIsNamedInTheMessage) {
  auto manager = Manager();
  for (const char* name : {"Gruse", "??????", "Lodz"}) {
    SCOPED_TRACE(name);
    notices.clear();
    manager->ChooseSkin(name);
    EXPECT_NE(manager->LastLoadError().find(std::string("\"") + name + "\""), std::string::npos)
        << manager->LastLoadError();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], manager->LastLoadError());
  }
  // A name found afterwards clears the message.
  vcl::TStringList list;
  manager->ListSkinNames(&list, 2);
  manager->ChooseSkin(list.Strings(0));
  EXPECT_EQ(manager->LastLoadError(), "");
}

}  // namespace

// The skins submenu of a skinned form's system menu lists skins named in any script by their own
// names, chooses each by it and the manager keeps it, under whatever code page the run is given
// (tests/CMakeLists.txt runs these cases under several locales).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_packer.h"
#include "skin/forms/system_menu.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace provider_test;

namespace {

struct TSkinFile {
  const char* utf8;  // the skin's name, as the file system holds it
  bool packed;
};

// Letters most code pages lack; an ampersand, which a menu would take for an accelerator mark.
const TSkinFile kSkinFiles[] = {
    {"Grüße", false}, {"Ωμέγα", false},  {"Москва", false}, {"東京", false},  {"😀 emoji", false},
    {"Salt & Pepper", false}, {"Ψυχή", true}, {"Пакет", true}, {"梱包", true},
};

// The smallest skin that loads, its description telling which one was loaded.
std::string SkinOptions(const std::string& description) {
  return "[GLOBALINFO]\r\nVERSION=6.5\r\nDESCRIPTION=" + description + "\r\n";
}

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

class SystemMenuSkinNames : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // Run under a locale (tools/with-locale), the platform must have taken its code page from it.
    if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
      ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the platform did not take the locale's code page";
    }
    const std::filesystem::path folder(temp.UnixPath());
    for (size_t i = 0; i < std::size(kSkinFiles); ++i) {
      const std::string options = SkinOptions("skin " + std::to_string(i));
      if (kSkinFiles[i].packed) {
        vcl::TStringStream packed("");
        skin::PackSkin({{"Options.dat", options}}, &packed);
        WriteBytes(folder / (std::string(kSkinFiles[i].utf8) + ".asz"), packed.DataString());
      } else {
        std::filesystem::create_directory(folder / kSkinFiles[i].utf8);
        WriteBytes(folder / kSkinFiles[i].utf8 / "Options.dat", options);
      }
    }
    savedDirectory = manager->SkinDirectory();
    savedSkin = manager->SkinName();
    manager->SetSkinDirectory(temp.Path());
  }
  void TearDown() override {
    manager->SetSkinDirectory(savedDirectory);
    manager->SetSkinName(savedSkin);
    ProviderTest::TearDown();
  }

  TestTempFolder temp;
  std::string savedDirectory, savedSkin;
};

// The skin items of the system menu equal the folder's own names and the stored skins'; each item
// chosen loads its skin (the description tells which), the manager keeps the item's name and the
// menu made again checks that item. Listed from the code page's names, a skin the code page lacks
// letters for came as the platform's short name ("GR__~TXY"), alike for several skins, and the
// manager kept that name.
TEST_F(SystemMenuSkinNames, SkinItemsAreTheSkinsOwnNamesAndChooseThem) {
  vcl::TForm* form = NewSkinnedForm(300, 200);
  ShowForm(form);
  skin::TsSystemMenu* menu = skin::TsSkinProvider::FromForm(form)->SystemMenu();
  ASSERT_NE(menu, nullptr);
  menu->UpdateItems(true);

  std::map<std::u16string, std::string> expected;  // own name -> description of its skin
  for (int i = 0; i < manager->InternalSkins()->Count(); ++i)
    expected[vcl::AnsiToUtf16(manager->InternalSkins()->Items(i)->Name())] = "";
  for (size_t i = 0; i < std::size(kSkinFiles); ++i)
    expected[vcl::Utf8ToUtf16(kSkinFiles[i].utf8)] = "skin " + std::to_string(i);

  auto skinItems = [&]() {
    menu->MakeSkinSelectItems();
    vcl::TMenuItem* skins = menu->Items()->Items(0);
    EXPECT_EQ(skins->Name(), "SkinSelectItem");
    return skins;
  };
  auto nameOf = [](vcl::TMenuItem* item) {
    // The caption as the menu shows it: a doubled ampersand is one of the name.
    std::u16string name;
    const std::u16string& caption = item->WideCaption();
    for (size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
      name += caption[i];
    }
    return name;
  };

  vcl::TMenuItem* skins = skinItems();
  std::set<std::u16string> listed;
  for (int i = 0; i < skins->Count(); ++i) listed.insert(nameOf(skins->Items(i)));
  std::set<std::u16string> names;
  for (const auto& [name, description] : expected) names.insert(name);
  EXPECT_EQ(listed, names) << "the menu's skins differ from the skins' own names";
  ASSERT_EQ(size_t(skins->Count()), expected.size());

  for (size_t i = 0; i < std::size(kSkinFiles); ++i) {
    const std::u16string own = vcl::Utf8ToUtf16(kSkinFiles[i].utf8);
    SCOPED_TRACE(kSkinFiles[i].utf8);
    skins = skinItems();
    vcl::TMenuItem* item = nullptr;
    for (int j = 0; j < skins->Count(); ++j)
      if (nameOf(skins->Items(j)) == own) item = skins->Items(j);
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_EQ(manager->LastLoadError(), "");
    EXPECT_TRUE(manager->SkinData()->Active);
    EXPECT_EQ(manager->SkinData()->Description, expected[own]) << "another skin was loaded";
    EXPECT_TRUE(manager->WideSkinName() == own)
        << "the manager keeps " << vcl::Utf16ToUtf8(manager->WideSkinName());
    skins = skinItems();
    for (int j = 0; j < skins->Count(); ++j)
      EXPECT_EQ(skins->Items(j)->Checked(), nameOf(skins->Items(j)) == own) << vcl::Utf16ToUtf8(nameOf(skins->Items(j)));
  }
}

// An item's wide caption and its byte caption stay in step: either set sets both, the other
// through the code page.
TEST(MenuItemWideCaption, KeptInStepWithTheByteCaption) {
  vcl::TMenuItem item(nullptr);
  item.SetWideCaption(u"Ωμέγα &Москва");
  EXPECT_TRUE(item.WideCaption() == u"Ωμέγα &Москва");
  EXPECT_EQ(item.Caption(), vcl::Utf16ToAnsi(u"Ωμέγα &Москва"));
  item.SetCaption("&Open");
  EXPECT_TRUE(item.WideCaption() == u"&Open");
  EXPECT_EQ(item.Caption(), "&Open");
  // The byte caption of a wide one set again as bytes: the wide caption follows it.
  item.SetWideCaption(u"東京");
  const std::string bytes = item.Caption();
  item.SetCaption(bytes);
  EXPECT_TRUE(item.WideCaption() == vcl::AnsiToUtf16(bytes));
}

}  // namespace

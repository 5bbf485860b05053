// A settings file in a folder named in letters the code page lacks (beside a program installed
// under a Cyrillic or Japanese folder, or in such a user's profile), named as the code page's
// calls reach it: the storage writes it there and reads it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "placement/form_storage.h"
#include "tests/placement/placement_test_form.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/inifiles.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace placement_test;
using namespace vcl;

namespace {

class SettingsFolderOfAnyScript : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message()); };
  }
  void TearDown() override {
    Application->ProcessMessages();
    Application->OnException = nullptr;
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
  }

  TestTempFolder folder;
  std::vector<std::string> errors;
};

}  // namespace

TEST_F(SettingsFolderOfAnyScript, TheStorageWritesAndReadsItThere) {
  for (const std::u16string& name : {std::u16string(u"\u041F\u0440\u043E\u0435\u043A\u0442\u044B"),
                                     std::u16string(u"\u753B\u50CF")}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    errors.clear();
    const std::u16string wideFolder = AnsiToUtf16(folder.Path()) + u"\\" + name;
    ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(wideFolder.c_str()), nullptr));
    const std::string iniFile = AnsiFileName(wideFolder) + "\\Mergeon.ini";
    {
      auto* form = NewForm<TPlacementTestForm>(nullptr);
      form->FormStorage1->SetIniFileName(iniFile);
      form->Show();
      form->GadgetBase->SetFolder("C:\\stored");
      form->Close();
      delete form;
    }
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(FileExists(wideFolder + u"\\Mergeon.ini"));
    EXPECT_EQ(TIniFile(iniFile).ReadString("User", "GadgetBase_Folder", ""), "C:\\stored");
    auto* again = NewForm<TPlacementTestForm>(nullptr);
    again->FormStorage1->SetIniFileName(iniFile);
    again->Show();
    EXPECT_EQ(again->GadgetBase->Folder(), "C:\\stored");
    delete again;
  }
}

// "Save Merged Image" by a name that is a symbolic link: the save writes the file the link leads
// to, so the question before it names that file, and a link that leads to no file yet is asked
// about too (the save makes a file outside the folder the user chose). Another user's link in a
// sticky folder anyone may write is refused without a question, by a message naming the link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "vcl/controls/controls.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace app_test;

namespace {

// The other user a link is given to: an id no file of the machine's need belong to.
constexpr uid_t kLinksOtherUser = 54331;

class SaveThroughLinksTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    ClickAndChooseFile(form->BaseBtn,
                       PictureFile("base.bmp", *MakePicture(30, 20, [](int x, int y) {
                                     return bitmap::TColor32(0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 12));
                                   })));
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    test_files::WriteFileBytes(home + "/precious.jpg", precious);
  }

  // Saves by `name` and answers the question with `answer`; the questions asked, as the
  // message form's label holds them.
  std::vector<std::string> SaveAnswering(const std::string& name, const std::string& answer) {
    std::vector<std::string> asked;
    DialogAnswerer answerer([&](HWND dialog) {
      if (ClassNameOf(dialog) == "#32770") {
        TypeFileNameAndAccept(dialog, name);
        return false;
      }
      if (auto* messageForm = dynamic_cast<vcl::TForm*>(vcl::FindControl(dialog)))
        if (auto* label = dynamic_cast<vcl::TLabel*>(messageForm->FindComponent("Message")))
          asked.push_back(vcl::Utf16ToUtf8(label->WideText()));
      for (HWND b = GetWindow(dialog, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
        if (WindowText(b) == "&" + answer || WindowText(b) == answer) PressButton(b);
      return true;
    });
    Click(form->SaveBtn);
    return asked;
  }

  std::string home = folder.UnixFile("home");
  const test_files::Bytes precious = test_files::ToBytes("the user's precious picture");
};

}  // namespace

TEST_F(SaveThroughLinksTest, TheQuestionNamesTheFileTheLinkLeadsTo) {
  ASSERT_EQ(symlink((home + "/precious.jpg").c_str(), folder.UnixFile("out.jpg").c_str()), 0);
  const std::string question = "OK to overwrite " + folder.File("home\\precious.jpg") + " (the file the link " +
                               folder.File("out.jpg") + " leads to)";
  EXPECT_EQ(SaveAnswering(folder.File("out.jpg"), "No"), std::vector<std::string>{question});
  EXPECT_EQ(test_files::ReadFileBytes(home + "/precious.jpg"), precious);
  EXPECT_EQ(SaveAnswering(folder.File("out.jpg"), "Yes"), std::vector<std::string>{question});
  EXPECT_NE(test_files::ReadFileBytes(home + "/precious.jpg"), precious);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SaveThroughLinksTest, ALinkToNoFileYetIsAskedAbout) {
  ASSERT_EQ(symlink((home + "/made-by-link.jpg").c_str(), folder.UnixFile("new.jpg").c_str()), 0);
  const std::string question = "OK to write " + folder.File("home\\made-by-link.jpg") + ", a new file the link " +
                               folder.File("new.jpg") + " leads to";
  EXPECT_EQ(SaveAnswering(folder.File("new.jpg"), "No"), std::vector<std::string>{question});
  EXPECT_EQ(test_files::FolderNames(home), std::vector<std::string>{"precious.jpg"});
  EXPECT_EQ(SaveAnswering(folder.File("new.jpg"), "Yes"), std::vector<std::string>{question});
  EXPECT_EQ(test_files::FolderNames(home), (std::vector<std::string>{"made-by-link.jpg", "precious.jpg"}));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SaveThroughLinksTest, AnotherUsersLinkInAStickyFolderIsRefusedWithoutAQuestion) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's link is made by giving it away, which only root may";
  const std::string shared = folder.UnixFile("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string link = shared + "/out.jpg";
  ASSERT_EQ(symlink((home + "/precious.jpg").c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), kLinksOtherUser, kLinksOtherUser), 0);
  const std::string name = folder.File("shared\\out.jpg");
  EXPECT_EQ(SaveAnswering(name, "Yes"), std::vector<std::string>{});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot create file \"" + name + "\". The symbolic link \"" + name +
                           "\" belongs to another user and lies in a folder anyone may write: it is not followed.");
  EXPECT_EQ(test_files::ReadFileBytes(home + "/precious.jpg"), precious);
  EXPECT_EQ(test_files::FolderNames(home), std::vector<std::string>{"precious.jpg"});
}

// The main form read in more than one level keeps its form storage's hold on the form's events
// single: a class derived from the main form with form data of its own (visual inheritance), and
// a made form read into again, are freed, or shown, closed and freed, with each of the form's own
// handlers run once per event and the placement saved once. A handler of the placement's kept as
// the form's former one would call itself until the stack is gone, so each case runs in a child.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library_startup.h"
#include "app/main_form.h"
#include "tests/app/derived_main_form.h"
#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/streams.h"

namespace {

constexpr const char* kInheritedFormMaking = "MERGEON_INHERITED_FORM_MAKING";
constexpr const char* kInheritedFormShown = "MERGEON_INHERITED_FORM_SHOWN";
constexpr const char* kInheritedFormResult = "MERGEON_INHERITED_FORM_RESULT";

// A second read into a made main form: the root and its form storage once more, as a
// descendant's text names them; for the derived class its published show handler too.
constexpr const char* kMainFormReadAgain =
    "inherited Form1: TForm1\r\n"
    "  inherited FormStorage: TFormStorage\r\n"
    "  end\r\n"
    "end\r\n";
constexpr const char* kDerivedFormReadAgain =
    "inherited Form1: TDerivedMainForm\r\n"
    "  OnShow = DerivedFormShow\r\n"
    "  inherited FormStorage: TFormStorage\r\n"
    "  end\r\n"
    "end\r\n";

app::TForm1* MakeInheritedForm(const std::string& making) {
  if (making == "derived") return vcl::NewForm<app_test::TDerivedMainForm>(nullptr);
  const bool derived = making == "derived read again";
  app::TForm1* form = derived ? vcl::NewForm<app_test::TDerivedMainForm>(nullptr) : vcl::NewForm<app::TForm1>(nullptr);
  if (making == "main written and read again") {
    // Writing reads the form's events through their published properties, which leaves them
    // held shared: the placement's handlers must still be known as its own.
    vcl::TStringStream written("");
    vcl::WriteComponent(&written, form);
  }
  vcl::TStringStream text(derived ? kDerivedFormReadAgain : kMainFormReadAgain);
  vcl::ReadComponent(&text, form);
  return form;
}

}  // namespace

// Started by InheritedMainForm.OwnHandlersRunOnceAndThePlacementSavesOnce with the way to make the
// form, whether to show and close it, and where to write what ran.
TEST(InheritedMainFormChild, DISABLED_MakesAndFreesTheForm) {
  const std::string making = test_support::ChildVariable(kInheritedFormMaking);
  const std::string result = test_support::ChildVariable(kInheritedFormResult);
  if (making.empty() || result.empty()) GTEST_SKIP() << "started by InheritedMainForm.OwnHandlersRunOnceAndThePlacementSavesOnce";
  const bool shown = test_support::ChildVariable(kInheritedFormShown) == "1";
  app::StartLibraries();
  std::vector<std::string> errors;
  vcl::Application->OnException = [&](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  TestTempFolder folder;
  int saves = 0, restores = 0;
  {
    app::TForm1* form = MakeInheritedForm(making);
    form->FormStorage->SetIniFileName(folder.File("Mergeon.ini"));
    form->FormStorage->OnSavePlacement = [&](vcl::TObject*) { ++saves; };
    form->FormStorage->OnRestorePlacement = [&](vcl::TObject*) { ++restores; };
    if (shown) {
      form->Show();
      vcl::Application->ProcessMessages();
      form->Close();
      vcl::Application->ProcessMessages();
    }
    delete form;
  }
  const app_test::TDerivedMainFormCalls& calls = app_test::TDerivedMainForm::calls;
  std::string ran = "own show " + std::to_string(calls.ownShows) + ", published show " +
                    std::to_string(calls.publishedShows) + ", close query " + std::to_string(calls.ownCloseQueries) +
                    ", destroy " + std::to_string(calls.ownDestroys) + ", restores " + std::to_string(restores) +
                    ", saves " + std::to_string(saves);
  for (const std::string& error : errors) ran += "; " + error;
  test_files::WriteFileBytes(result, std::vector<uint8_t>(ran.begin(), ran.end()));
  vcl::Application->OnException = nullptr;
  app::StopLibraries();
}

TEST(InheritedMainForm, OwnHandlersRunOnceAndThePlacementSavesOnce) {
  struct Case {
    const char* making;
    bool shown;
    const char* ran;
  };
  // Freed unshown, the placement has restored nothing and so saves nothing.
  const Case cases[] = {
      {"derived", false, "own show 0, published show 0, close query 0, destroy 1, restores 0, saves 0"},
      {"derived", true, "own show 1, published show 0, close query 1, destroy 1, restores 1, saves 1"},
      {"main read again", false, "own show 0, published show 0, close query 0, destroy 0, restores 0, saves 0"},
      {"main read again", true, "own show 0, published show 0, close query 0, destroy 0, restores 1, saves 1"},
      {"main written and read again", false, "own show 0, published show 0, close query 0, destroy 0, restores 0, saves 0"},
      {"main written and read again", true, "own show 0, published show 0, close query 0, destroy 0, restores 1, saves 1"},
      // The second read names a show handler of its own: it replaces the constructor's.
      {"derived read again", false, "own show 0, published show 0, close query 0, destroy 1, restores 0, saves 0"},
      {"derived read again", true, "own show 0, published show 1, close query 1, destroy 1, restores 1, saves 1"},
  };
  TestTempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.making) + (c.shown ? ", shown, closed and freed" : ", freed"));
    const std::string result = folder.UnixFile("ran.txt");
    test_files::WriteFileBytes(result, {});
    uint32_t exitCode = 1;
    ASSERT_TRUE(test_support::RunOwnTestInChild(
        "InheritedMainFormChild.DISABLED_MakesAndFreesTheForm",
        {{kInheritedFormMaking, c.making}, {kInheritedFormShown, c.shown ? "1" : "0"}, {kInheritedFormResult, result}},
        exitCode));
    EXPECT_EQ(exitCode, 0u);
    const std::vector<uint8_t> ran = test_files::ReadFileBytes(result);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), c.ran);
  }
}


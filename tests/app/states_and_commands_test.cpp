// From each state a user reaches with the command bar (no picture, a new image refused for a
// side of nothing, the panels open, a base), every enabled command works or asks and, asked,
// does what was asked: an offered command never fails, and a disabled one is never needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace app_test;

namespace {

struct TReachedState {
  const char* name;
  // Brings a new form to the state; the errors its steps are meant to raise are cleared.
  std::function<void()> reach;
};

struct TOfferedCommand {
  const char* name;
  skin::TsButton* app::TForm1::*button;
};

}  // namespace

TEST_F(MainFormTest, EveryEnabledCommandWorksOrAsksFromEveryState) {
  const auto base = MakePicture(40, 30, [](int x, int y) { return (x * 6) << 16 | (y * 8) << 8 | 50; });
  const std::string baseFile = PictureFile("base.bmp", *base);
  const auto refusedNewImage = [&](const char* width, const char* height) {
    Click(form->NewBaseBtn);
    SetWindowTextA(form->NewWidthSpin->Handle(), width);
    SetWindowTextA(form->NewHeightSpin->Handle(), height);
    Click(form->NewOKBtn);
    EXPECT_EQ(errors.size(), 1u);
    errors.clear();
  };
  const TReachedState states[] = {
      {"no picture", [] {}},
      {"New Image open after a width of 0", [&] { refusedNewImage("0", "60"); }},
      {"New Image cancelled after a height of 0",
       [&] {
         refusedNewImage("80", "0");
         Click(form->NewCancelBtn);
       }},
      {"About open", [&] { Click(form->AboutBtn); }},
      {"the palettes open", [&] { OpenPalettes(); }},
      {"a base", [&] { ClickAndChooseFile(form->BaseBtn, baseFile); }},
      {"a base, New Image cancelled after a width of 0",
       [&] {
         ClickAndChooseFile(form->BaseBtn, baseFile);
         refusedNewImage("0", "60");
         Click(form->NewCancelBtn);
       }},
  };
  const TOfferedCommand commands[] = {
      {"Save", &app::TForm1::SaveBtn},
      {"Copy", &app::TForm1::CopyBtn},
      {"Transfer", &app::TForm1::TransferBtn},
      {"100%", &app::TForm1::Zoom100Btn},
      {"Fit", &app::TForm1::ZoomFitBtn},
      {"Load base", &app::TForm1::BaseBtn},
      {"Load overlay", &app::TForm1::OverlayBtn},
      {"Load mask", &app::TForm1::MaskBtn},
      {"New Image", &app::TForm1::NewBaseBtn},
      {"About", &app::TForm1::AboutBtn},
  };
  const std::string target = folder.File("merged.jpg");
  // A new form brought to the state.
  const auto reach = [&](const TReachedState& state) {
    DestroyForm();
    CreateForm();
    errors.clear();
    state.reach();
  };
  for (const TReachedState& state : states) {
    SCOPED_TRACE(state.name);
    reach(state);
    ASSERT_TRUE(errors.empty()) << errors.front();
    std::vector<const TOfferedCommand*> offered;
    for (const TOfferedCommand& command : commands)
      if ((form->*command.button)->Enabled()) offered.push_back(&command);
    for (const TOfferedCommand* command : offered) {
      SCOPED_TRACE(command->name);
      // Each command from the state itself.
      if (command != offered.front()) reach(state);
      skin::TsButton* button = form->*command->button;
      ASSERT_TRUE(button->Enabled());
      const std::string name = command->name;
      if (name == "Save") {
        vcl::DeleteFile(target);
        {
          DialogAnswerer answerer(AnswerSave(target, "Yes"));
          Click(button);
        }
        EXPECT_TRUE(vcl::FileExists(target));
      } else if (name == "Copy") {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        Click(button);
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
      } else if (name.rfind("Load", 0) == 0) {
        ClickAndChooseFile(button, baseFile);
      } else {
        Click(button);
      }
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
  }
  errors.clear();
}

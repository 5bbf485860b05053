// The family of texts in controls (tests/support/script_text_controls.h) under the internal skin,
// on forms with the skin's provider as the program's: each control of the registry that draws a
// text of its own, the skinned ones and the standard ones the skin's adapters draw, shows Hebrew
// and Arabic as the platform draws them.
#include <gtest/gtest.h>

#include <memory>

#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/script_text_controls.h"
#include "vcl/controls/application.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/grids.h"

using namespace controls_test;

namespace {

class ScreenSkinnedScriptTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    if (!script_texts::CodePageHoldsAShapedScript()) GTEST_SKIP() << "run under Hebrew's and Arabic's code pages";
    vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
      ADD_FAILURE() << "unhandled exception: " << e->Message();
    };
    manager = LoadInternalSkin();
  }
  void TearDown() override {
    manager.reset();
    vcl::Application->OnException = nullptr;
  }
  std::unique_ptr<skin::TsSkinManager> manager;
};

// The standard controls whose texts need items, cells or a parent to show.
std::vector<script_texts::TTextNeed> StandardTextNeeds() {
  return script_texts::StandardTextNeeds<vcl::TTreeView, vcl::TListView, vcl::TStringGrid, vcl::TTabSheet,
                                         vcl::TPageControl, vcl::TToolButton, vcl::TToolBar>();
}

}  // namespace

TEST_F(ScreenSkinnedScriptTexts, EveryTextDrawingControlShowsTheCodePagesScriptAsThePlatformDrawsIt) {
  script_texts::ExpectEveryTextDrawingControlDrawsItsTextsAsThePlatform(
      {"TsLabel", "TsButton", "TsEdit", "TsComboBox", "TsPanel", "TLabel", "TButton", "TsTabSheet", "TTreeView",
       "TToolButton"},
      StandardTextNeeds(), [](vcl::TForm* form) { vcl::New<skin::TsSkinProvider>(form); });
}

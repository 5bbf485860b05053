// The family of texts in controls (tests/support/script_text_controls.h) on the standard controls:
// each that draws a text of its own shows Hebrew and Arabic as the platform draws them.
#include <gtest/gtest.h>

#include "tests/support/screen_capture.h"
#include "tests/support/script_text_controls.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/grids.h"

namespace {

class ScreenScriptTexts : public StdCtrlsTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    if (!script_texts::CodePageHoldsAShapedScript()) GTEST_SKIP() << "run under Hebrew's and Arabic's code pages";
    StdCtrlsTest::SetUp();
  }
};

// The standard controls whose texts need items, cells or a parent to show.
std::vector<script_texts::TTextNeed> StandardTextNeeds() {
  return script_texts::StandardTextNeeds<vcl::TTreeView, vcl::TListView, vcl::TStringGrid, vcl::TTabSheet,
                                         vcl::TPageControl, vcl::TToolButton, vcl::TToolBar>();
}

}  // namespace

TEST_F(ScreenScriptTexts, EveryTextDrawingControlShowsTheCodePagesScriptAsThePlatformDrawsIt) {
  script_texts::ExpectEveryTextDrawingControlDrawsItsTextsAsThePlatform(
      {"TLabel", "TButton", "TEdit", "TMemo", "TComboBox", "TCheckBox", "TPanel", "TListBox", "TTreeView", "TListView",
       "TStringGrid", "TTabSheet", "TToolButton"},
      StandardTextNeeds());
}

TEST_F(ScreenScriptTexts, AControlDrawingItsCaptionInStoredOrderFailsTheCheck) {
  script_texts::ExpectAControlDrawingInStoredOrderToFailTheCheck();
}

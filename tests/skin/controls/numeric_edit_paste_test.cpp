// Every whole-number edit form data can make (read from the type registry: an edit publishing
// an integer Value), skinned and plain, given a paste of 100,000 digits and one of 100,000
// letters: the window keeps no more text than a whole number takes, and the value reads as the
// edit's rule for a text that is no number says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/skin/controls/skinned_form_fixture.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/stdctrls/spin.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace controls_test;

namespace {

constexpr size_t kPastedLength = 100000;

// The creatable edits that publish an integer Value.
std::vector<const vcl::TMetaClass*> WholeNumberEdits() {
  std::vector<const vcl::TMetaClass*> found;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    const vcl::TPropInfo* value = vcl::GetPropInfo(cls, "Value");
    if (cls->InheritsFrom(vcl::TCustomEdit::StaticClass()) && value && value->Kind == vcl::tkInteger)
      found.push_back(cls);
  }
  return found;
}

class NumericEditPaste : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) manager = LoadInternalSkin();
  }
  void TearDown() override { manager.reset(); }
  std::unique_ptr<skin::TsSkinManager> manager;
};

}  // namespace

TEST_P(NumericEditPaste, ALongPasteKeepsNoMoreThanAWholeNumbersText) {
  const std::vector<const vcl::TMetaClass*> edits = WholeNumberEdits();
  // The program's own spin edit is among them, and so is the plain one.
  std::vector<std::string> names;
  for (const vcl::TMetaClass* cls : edits) names.push_back(cls->ClassName());
  EXPECT_NE(std::find(names.begin(), names.end(), "TsSpinEdit"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "TSpinEdit"), names.end());

  FormFromText host("");
  const struct {
    const char* what;
    char filler;
  } pastes[] = {{"digits", '7'}, {"letters", 'a'}};
  for (const vcl::TMetaClass* cls : edits) {
    auto* edit = static_cast<vcl::TCustomEdit*>(vcl::CreateComponent(cls, host.form.get()));
    edit->SetParent(host.form.get());
    edit->SetBounds(20, 20, 80, 24);
    const vcl::TPropInfo* value = vcl::GetPropInfo(cls, "Value");
    for (const auto& paste : pastes) {
      SCOPED_TRACE(std::string(cls->ClassName()) + ", " + paste.what);
      SetClipboardText(std::string(kPastedLength, paste.filler));
      edit->SetFocus();
      SendMessageA(edit->Handle(), EM_SETSEL, 0, -1);
      SendMessageA(edit->Handle(), WM_PASTE, 0, 0);
      Pump();
      const std::string text = TextOf(edit->Handle());
      EXPECT_EQ(text, std::string(vcl::kWholeNumberTextLength, paste.filler));
      // Eleven sevens are more than a whole number holds: the value the edit gives for no number.
      EXPECT_EQ(value->GetOrd(edit), vcl::GetPropInfo(cls, "MinValue")->GetOrd(edit));
    }
    delete edit;
  }
}

INSTANTIATE_TEST_SUITE_P(SkinnedAndPlain, NumericEditPaste, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

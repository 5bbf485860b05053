// The input method of the edits: ImeMode and ImeName read from form data, and the window's
// input context following ImeMode each time the edit gets the focus.
#include <gtest/gtest.h>

#include <string>

#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/mask.h"
#include "vcl/stdctrls/stdctrls.h"

#include <imm.h>

using namespace vcl;

namespace {

class InputMethod : public StdCtrlsTest {};

// The input context the window is associated with (nil: none), read without changing it. The
// platform here has no input method installed, so a context cannot be opened or converted: what
// ImeMode changes that can be seen is whether the window keeps its context.
HIMC AssociatedContext(HWND wnd) {
  HIMC context = ImmAssociateContext(wnd, nullptr);
  ImmAssociateContext(wnd, context);
  return context;
}

}  // namespace

TEST_F(InputMethod, EditsPublishImeModeAndImeName) {
  const std::string text =
      "object F: TForm\n"
      "  object E: TEdit\n    ImeMode = imHira\n    ImeName = 'Some IME'\n  end\n"
      "  object M: TMemo\n    ImeMode = imClose\n  end\n"
      "  object K: TMaskEdit\n    ImeMode = imDisable\n  end\n"
      "  object P: TEdit\n  end\n"
      "end\n";
  TForm form(nullptr);
  TStringStream in(text);
  ReadComponent(&in, &form);
  auto* edit = dynamic_cast<TEdit*>(form.FindComponent("E"));
  auto* memo = dynamic_cast<TMemo*>(form.FindComponent("M"));
  auto* mask = dynamic_cast<TMaskEdit*>(form.FindComponent("K"));
  auto* plain = dynamic_cast<TEdit*>(form.FindComponent("P"));
  ASSERT_TRUE(edit && memo && mask && plain);
  EXPECT_EQ(imHira, edit->ImeMode());
  EXPECT_EQ("Some IME", edit->ImeName());
  EXPECT_EQ(imClose, memo->ImeMode());
  EXPECT_EQ(imDisable, mask->ImeMode());
  EXPECT_EQ(imDontCare, plain->ImeMode());
  EXPECT_EQ("", plain->ImeName());
  // Written back only where it is not the default.
  TStringStream out;
  WriteComponent(&out, &form);
  const std::string written = out.DataString();
  EXPECT_NE(written.find("ImeMode = imHira"), std::string::npos) << written;
  EXPECT_NE(written.find("ImeName = 'Some IME'"), std::string::npos) << written;
  EXPECT_EQ(written.find("imDontCare"), std::string::npos) << written;
}

// Each edit's context follows its own mode as the focus comes to it: imDisable takes the
// window's input context away, any other mode gives it back; another edit keeps its own.
TEST_F(InputMethod, TheInputContextFollowsImeModeWhenTheEditGetsTheFocus) {
  TForm* form = NewForm();
  auto* edit = Place<TEdit>(form, 10, 10, 120, 24);
  auto* other = Place<TEdit>(form, 10, 50, 120, 24);
  form->Show();
  Pump();
  const HIMC original = AssociatedContext(edit->Handle());
  ASSERT_NE(nullptr, original);
  struct Step {
    TImeMode mode;
    bool context;  // whether the edit has its context once focused
  };
  const Step steps[] = {{imDisable, false}, {imDisable, false}, {imClose, true}, {imDisable, false},
                        {imHira, true},     {imDontCare, true}, {imDisable, false}, {imOpen, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(ImeModeNames()[step.mode]);
    other->SetFocus();
    Pump();
    edit->SetImeMode(step.mode);
    edit->SetFocus();
    Pump();
    ASSERT_TRUE(edit->Focused());
    EXPECT_EQ(step.context ? original : nullptr, AssociatedContext(edit->Handle()));
    EXPECT_NE(nullptr, AssociatedContext(other->Handle()));
    other->SetFocus();
    Pump();
    // Losing the focus leaves the mode's context as it is.
    EXPECT_EQ(step.context ? original : nullptr, AssociatedContext(edit->Handle()));
  }
}

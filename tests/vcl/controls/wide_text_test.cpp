// Wide text read back from a control's window the way other programs and assistive software
// read it: GetWindowTextW and WM_GETTEXT sent wide give the words as set, in any script; an
// ANSI caller gets them in the code page, as before; ANSI text set later is answered as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/runtime/sysutils.h"

using namespace vcl;
using namespace controls_test;

namespace {

// A control over the platform's button class: its own procedure keeps and paints the text.
class TNativeButton : public TWinControl {
  VCL_CLASS(TNativeButton, TWinControl)
  explicit TNativeButton(TComponent* owner) : TWinControl(owner) { SetBounds(8, 8, 120, 25); }

 protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    params.Style |= BS_PUSHBUTTON;
  }
};

std::u16string GetTextW(HWND wnd) {
  WCHAR buffer[128] = {};
  const int length = GetWindowTextW(wnd, buffer, 128);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::max(length, 0)));
}

std::u16string SendGetTextW(HWND wnd, WPARAM capacity = 128) {
  WCHAR buffer[128] = {};
  const LRESULT length = SendMessageW(wnd, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(buffer));
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::max<LRESULT>(length, 0)));
}

std::string SendGetTextA(HWND wnd) {
  char buffer[128] = {};
  const LRESULT length = SendMessageA(wnd, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer));
  return std::string(buffer, static_cast<size_t>(std::max<LRESULT>(length, 0)));
}

class WideWindowText : public ControlsTest {
 protected:
  // The kinds of windows that hold text: a form, a control on the default procedure, and one
  // on a platform class's procedure.
  struct Kind {
    const char* name;
    std::function<TWinControl*(TForm* form)> make;
  };
  std::vector<Kind> Kinds() {
    return {
        {"form", [](TForm* form) -> TWinControl* { return form; }},
        {"panel",
         [](TForm* form) -> TWinControl* {
           auto* panel = new TTestPanel(form);
           panel->SetParent(form);
           return panel;
         }},
        {"button",
         [](TForm* form) -> TWinControl* {
           auto* button = new TNativeButton(form);
           button->SetParent(form);
           return button;
         }},
    };
  }
};

const std::u16string kGreekCancel = u"\u0386\u03BA\u03C5\u03C1\u03BF";                   // "Άκυρο"
const std::u16string kRussianPreview = u"\u041F\u0440\u043E\u0441\u043C\u043E\u0442\u0440";  // "Просмотр"

TEST_F(WideWindowText, AWideRequestGetsTheWordsAnAnsiRequestTheCodePage) {
  for (const Kind& kind : Kinds()) {
    for (const std::u16string& word : {kGreekCancel, kRussianPreview}) {
      SCOPED_TRACE(kind.name);
      auto form = NewTestForm();
      TWinControl* control = kind.make(form.get());
      control->SetWideText(word);
      HWND wnd = control->Handle();
      EXPECT_EQ(GetTextW(wnd), word);
      EXPECT_EQ(SendGetTextW(wnd), word);
      EXPECT_EQ(SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(word.size()));
      // A buffer too short takes what fits, terminated.
      EXPECT_EQ(SendGetTextW(wnd, 3), word.substr(0, 2));
      // ANSI callers read what they read before: the words in the code page.
      EXPECT_EQ(SendGetTextA(wnd), Utf16ToAnsi(word));
      EXPECT_EQ(control->Text(), Utf16ToAnsi(word));
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(WideWindowText, ANewWindowAndLaterAnsiTextAreAnsweredAsTheyStand) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    auto form = NewTestForm();
    TWinControl* control = kind.make(form.get());
    // Set before the window exists: the window made later answers with it.
    control->SetWideText(kGreekCancel);
    EXPECT_EQ(GetTextW(control->Handle()), kGreekCancel);
    // A window made again answers as the first did.
    HWND first = control->Handle();
    control->RecreateWnd();
    ASSERT_NE(control->Handle(), first);
    EXPECT_EQ(SendGetTextW(control->Handle()), kGreekCancel);
    // ANSI text replaces the wide text, for wide callers too. Its byte B5 is a letter of its own
    // in every code page the tests run under ("\u00B5" in the Western, Cyrillic and Greek ones,
    // a katakana in Japan's), read as the platform's code page has it.
    control->SetText("5 \xB5m");
    EXPECT_EQ(GetTextW(control->Handle()), AnsiToUtf16("5 \xB5m"));
    if (GetACP() == 1252) {
      EXPECT_EQ(GetTextW(control->Handle()), u"5 \u00B5m");
    }
    EXPECT_EQ(SendGetTextA(control->Handle()), "5 \xB5m");
    // So does text set through the window by another program.
    control->SetWideText(kRussianPreview);
    SetWindowTextA(control->Handle(), "Plain");
    EXPECT_EQ(GetTextW(control->Handle()), u"Plain");
    EXPECT_EQ(control->Text(), "Plain");
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(WideWindowText, ChildrenStillNotifyInAnsi) {
  auto form = NewTestForm();
  form->SetWideText(kGreekCancel);
  auto* child = new TTestPanel(form.get());
  child->SetParent(form.get());
  // The platform's controls ask their parent which character set their notifications take;
  // the library's handlers read ANSI ones.
  EXPECT_EQ(SendMessageW(form->Handle(), WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(child->Handle()), NF_QUERY),
            NFR_ANSI);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

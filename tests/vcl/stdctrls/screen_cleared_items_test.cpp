// A header whose sections, or a tab control whose tabs, are all taken away by code shows what a
// full repaint shows: none of the sections or tabs it last held stays drawn.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/stdctrls/comctrls.h"

using namespace vcl;

namespace {

class ScreenClearedItems : public StdCtrlsScreenTest {};

}  // namespace

TEST_F(ScreenClearedItems, TheLastSectionsOrTabsTakenAwayLeaveNoTrace) {
  const struct {
    const char* what;
    std::function<std::function<void()>(TForm*)> fill;  // fills the control, returns how it is emptied
  } cases[] = {
      {"a header's sections",
       [](TForm* form) -> std::function<void()> {
         auto* header = Place<THeaderControl>(form, 10, 10, 400, 30);
         for (const char* text : {"Name", "Size"}) {
           THeaderSection* section = header->Sections()->Add();
           section->SetText(text);
           section->SetWidth(150);
         }
         return [header] { header->Sections()->Clear(); };
       }},
      {"a tab control's tabs",
       [](TForm* form) -> std::function<void()> {
         auto* tabs = Place<TTabControl>(form, 10, 10, 400, 100);
         tabs->Tabs()->SetText("Name\nSize\n");
         return [tabs] { tabs->Tabs()->Clear(); };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TForm* form = NewForm(440, 160);
    const std::function<void()> empty = c.fill(form);
    form->Show();
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilDrawnOnDisplay();
    empty();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("cleared-items-") + c.what), 0);
    form->Hide();
  }
}

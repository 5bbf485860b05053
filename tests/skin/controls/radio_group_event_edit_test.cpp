// A radio group whose OnClick or OnChanging replaces its items, as a choice that changes what
// the list offers does: the click (by the mouse or by Space, skinned and not) ends without
// touching the buttons it freed, and the group shows the new items. A change of the items in
// OnChanging ends the click: no item the user never clicked is chosen, and OnChanging is asked
// once.
#include <gtest/gtest.h>

#include <string>

#include "skin/controls/radio_group.h"
#include "tests/skin/controls/controls_fixture.h"

using namespace skin;
using controls_test::SkinnedControls;

namespace {

enum class GroupEditEvent { Click, Changing };
enum class GroupInput { Mouse, Space };

void ClickGroupButton(vcl::TWinControl* button) {
  SendMessageA(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  SendMessageA(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

// Space as the platform delivers it to the focused button: the key, its character, the release.
// A button freed on the way takes no more of it (its window is gone).
void PressSpaceOn(vcl::TWinControl* button) {
  const HWND wnd = button->Handle();
  SendMessageA(wnd, WM_KEYDOWN, VK_SPACE, 1);
  if (IsWindow(wnd)) SendMessageA(wnd, WM_CHAR, ' ', 1);
  if (IsWindow(wnd)) SendMessageA(wnd, WM_KEYUP, VK_SPACE, 1 | (1u << 30) | (1u << 31));
}

class RadioGroupEventEdit : public SkinnedControls {};

TEST_F(RadioGroupEventEdit, AHandlerThatReplacesTheItemsEndsTheClick) {
  struct Row {
    bool skinned;
    GroupInput input;
    GroupEditEvent event;
  };
  std::vector<Row> rows;
  for (bool skinned : {false, true})
    for (GroupInput input : {GroupInput::Mouse, GroupInput::Space})
      for (GroupEditEvent event : {GroupEditEvent::Click, GroupEditEvent::Changing}) rows.push_back({skinned, input, event});
  for (const Row& row : rows) {
    const std::string name = std::string(row.skinned ? "skinned" : "plain") +
                             (row.input == GroupInput::Mouse ? " mouse " : " space ") +
                             (row.event == GroupEditEvent::Click ? "OnClick" : "OnChanging");
    SCOPED_TRACE(name);
    if (row.skinned && !manager) ActivateSkin();
    auto* group = Add<TsRadioGroup>(nullptr, 10, 10, 166, 90);
    for (const char* item : {"Fruit", "Vegetables", "Cheese"}) group->Items()->Add(item);
    Pump();
    int changingAsked = 0, clicks = 0;
    auto replaceItems = [group] {
      group->Items()->Clear();
      group->Items()->Add("Apples");
      group->Items()->Add("Pears");
    };
    group->OnChanging = [&](vcl::TObject*, int index, bool& allow) {
      ++changingAsked;
      EXPECT_EQ(index, 1);
      allow = true;
      if (row.event == GroupEditEvent::Changing) replaceItems();
    };
    group->OnClick = [&](vcl::TObject*) {
      ++clicks;
      if (row.event == GroupEditEvent::Click) replaceItems();
    };
    if (row.input == GroupInput::Mouse)
      ClickGroupButton(group->Buttons(1));
    else
      PressSpaceOn(group->Buttons(1));
    Pump();

    ASSERT_EQ(group->ButtonCount(), 2);
    EXPECT_EQ(group->Buttons(0)->Caption(), "Apples");
    EXPECT_EQ(group->Buttons(1)->Caption(), "Pears");
    // Clearing the items took the index of the item clicked; nothing was chosen since.
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_FALSE(group->Buttons(0)->Checked());
    EXPECT_FALSE(group->Buttons(1)->Checked());
    if (row.event == GroupEditEvent::Changing) {
      EXPECT_EQ(changingAsked, 1);
      EXPECT_EQ(clicks, 0) << "the click went on after its button was replaced";
    } else {
      EXPECT_EQ(clicks, 1);
    }
    // The new buttons take clicks as any.
    group->OnChanging = nullptr;
    group->OnClick = nullptr;
    ClickGroupButton(group->Buttons(1));
    Pump();
    EXPECT_EQ(group->ItemIndex(), 1);
    delete group;
  }
}

// OnChanging that changes the items without freeing the clicked button (a line added, the
// clicked line renamed) still ends the click: the button no longer stands for what was clicked.
TEST_F(RadioGroupEventEdit, OnChangingThatEditsTheItemsChoosesNothing) {
  struct Row {
    const char* what;
    void (*edit)(TsRadioGroup*);
    int buttons;
  } const rows[] = {
      {"an item added", [](TsRadioGroup* g) { g->Items()->Add("Bread"); }, 4},
      {"the clicked item renamed", [](TsRadioGroup* g) { g->Items()->SetStrings(1, "Pears"); }, 3},
  };
  for (bool skinned : {false, true}) {
    if (skinned && !manager) ActivateSkin();
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + row.what);
      auto* group = Add<TsRadioGroup>(nullptr, 10, 10, 166, 110);
      for (const char* item : {"Fruit", "Vegetables", "Cheese"}) group->Items()->Add(item);
      group->SetItemIndex(0);
      Pump();
      int asked = 0;
      group->OnChanging = [&](vcl::TObject*, int, bool& allow) {
        if (++asked == 1) row.edit(group);
        allow = true;
      };
      ClickGroupButton(group->Buttons(1));
      Pump();
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(group->ButtonCount(), row.buttons);
      EXPECT_EQ(group->ItemIndex(), 0);
      EXPECT_TRUE(group->Buttons(0)->Checked());
      EXPECT_FALSE(group->Buttons(1)->Checked());
      // The next click is the user's choice of what the group shows now.
      ClickGroupButton(group->Buttons(1));
      Pump();
      EXPECT_EQ(asked, 2);
      EXPECT_EQ(group->ItemIndex(), 1);
      delete group;
    }
  }
}

}  // namespace

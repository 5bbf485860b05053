// A skinned combo box freed outright while its form lives, of each style, closed and with its
// list dropped down, skinned and plain. A procedure chained in front of the box (as the
// program's lists have one) reads the box's items and skin link with every message, those of
// the window's going too: they are all still there then, and the form goes on with the boxes
// it has left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skin/controls/combo_box.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/window_proc_chain.h"

using namespace skin;
using namespace controls_test;

namespace {

std::string BoxText(const char* style) {
  std::string items = "    Items.Strings = (\n";
  // More items than the list shows at once, so that a skinned list gets its adapter.
  for (int i = 0; i < 20; ++i) items += "      'Item " + std::to_string(i) + "'\n";
  return std::string("  object Box: TsComboBox\n    Left = 10\n    Top = 20\n    Width = 166\n    Height = 21\n") +
         "    Style = " + style + "\n    ItemHeight = 13\n    TabOrder = 0\n" + items + "    )\n  end\n" +
         "  object Other: TsComboBox\n    Left = 10\n    Top = 60\n    Width = 166\n    Height = 21\n"
         "    ItemHeight = 13\n    TabOrder = 1\n  end\n";
}

}  // namespace

TEST(ComboBoxFreed, OutrightWhileItsFormLives) {
  const char* const styles[] = {"csDropDown", "csDropDownList", "csSimple", "csOwnerDrawFixed",
                                "csOwnerDrawVariable"};
  for (const bool skinned : {false, true}) {
    for (const char* style : styles) {
      for (const bool dropped : {false, true}) {
        SCOPED_TRACE(std::string(skinned ? "skinned, " : "plain, ") + style + (dropped ? ", dropped down" : ", closed"));
        std::unique_ptr<TsSkinManager> manager;
        if (skinned) manager = LoadInternalSkin();
        FormFromText form(BoxText(style), skinned);
        auto* box = form.Find<TsComboBox>("Box");
        auto* other = form.Find<TsComboBox>("Other");
        ASSERT_TRUE(box && other);
        int seen = 0;
        const vcl::TWindowProcLink reader = box->WindowProc.Install(
            [box, &seen](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
              seen += box->Items()->Count() + int(box->SkinData()->SkinSection().size()) + (box->Dropped() ? 1 : 0);
              next(message);
            });
        box->SetItemIndex(3);
        box->SetFocus();
        if (dropped) box->SetDroppedDown(true);
        vcl::Application->ProcessMessages();
        const std::shared_ptr<const bool> alive = box->AliveFlag();
        delete box;
        EXPECT_FALSE(*alive);
        EXPECT_FALSE(reader.Installed());
        EXPECT_GT(seen, 0);
        EXPECT_EQ(form.form->FindComponent("Box"), nullptr);
        // The form lives on: it paints, takes the focus to its other box and closes.
        form.form->Repaint();
        other->SetFocus();
        vcl::Application->ProcessMessages();
        EXPECT_EQ(GetFocus(), other->EditHandle());
      }
    }
  }
}

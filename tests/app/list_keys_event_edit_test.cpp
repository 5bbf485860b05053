// The program's lists take Home and End as their first and last choice, and tell of it by their
// change event. A handler set there may free the form, and the list with it (outright, closed
// with caFree or released, the messages then processed), free the list alone, or clear it: the
// key ends with the handler, nothing of what it freed touched after it, a form that lives goes
// on without its list, and a list that lives holds what the handler left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/main_form.h"
#include "tests/app/main_form_fixture.h"
#include "vcl/controls/application.h"

using namespace app_test;

TEST_F(MainFormTest, AListWhoseChangeHandlerFreesItOrTheFormEndsTheKey) {
  enum class Edit { FreeTheForm, CloseTheFormWithCaFree, ReleaseTheForm, FreeTheList, ClearTheList };
  const struct {
    const char* name;
    skin::TsComboBox* app::TForm1::*list;
  } lists[] = {{"the blend list", &app::TForm1::BlendComboBox}, {"the mask's preset list", &app::TForm1::MaskGradCombo}};
  const struct {
    const char* name;
    Edit edit;
  } edits[] = {
      {"frees the form outright", Edit::FreeTheForm},
      {"closes the form with caFree", Edit::CloseTheFormWithCaFree},
      {"releases the form", Edit::ReleaseTheForm},
      {"frees the list", Edit::FreeTheList},
      {"clears the list", Edit::ClearTheList},
  };
  const TPicture32 base = MakePicture(40, 30, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 9 | uint32_t(y) << 1; });
  const TPicture32 overlay = MakePicture(40, 30, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y) << 17 | 0x60u; });
  const std::string baseFile = PictureFile("base.bmp", *base);
  const std::string overlayFile = PictureFile("overlay.bmp", *overlay);
  for (const auto& list : lists) {
    for (const auto& edit : edits) {
      for (const WPARAM key : {VK_END, VK_HOME}) {
        SCOPED_TRACE(std::string(list.name) + (key == VK_END ? ", End" : ", Home") + ", the handler " + edit.name);
        // The lists work once there is an overlay, shown in their palettes.
        if (!form) CreateForm();
        LoadWithoutDialog(&app::TForm1::LoadBase, baseFile);
        LoadWithoutDialog(&app::TForm1::LoadOverlay, overlayFile);
        OpenPalettes();
        skin::TsComboBox* combo = form->*list.list;
        // Home from the last choice, End from any other: the key changes the choice.
        combo->SetItemIndex(key == VK_END ? 0 : combo->Items()->Count() - 1);
        combo->SetFocus();
        vcl::Application->ProcessMessages();
        const HWND keys = GetFocus();
        ASSERT_TRUE(keys == combo->Handle() || IsChild(combo->Handle(), keys)) << "the list took no focus";
        const std::shared_ptr<const bool> formAlive = form->AliveFlag();
        const std::shared_ptr<const bool> listAlive = combo->AliveFlag();
        int calls = 0;
        combo->OnChange = [&](vcl::TObject* sender) {
          ++calls;
          EXPECT_EQ(sender, combo);
          app::TForm1* shown = form;
          switch (edit.edit) {
            case Edit::FreeTheForm:
              form = nullptr;
              delete shown;
              break;
            case Edit::CloseTheFormWithCaFree:
            case Edit::ReleaseTheForm:
              form = nullptr;
              if (edit.edit == Edit::ReleaseTheForm) {
                shown->Release();
              } else {
                shown->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
                shown->Close();
              }
              vcl::Application->ProcessMessages();
              break;
            case Edit::FreeTheList: delete combo; break;
            case Edit::ClearTheList: combo->Items()->Clear(); break;
          }
        };
        PostMessageA(keys, WM_KEYDOWN, key, 1);
        PostMessageA(keys, WM_KEYUP, key, 0xC0000001);
        vcl::Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        const bool formGoes = edit.edit != Edit::ClearTheList && edit.edit != Edit::FreeTheList;
        EXPECT_EQ(*formAlive, !formGoes);
        EXPECT_EQ(*listAlive, edit.edit == Edit::ClearTheList);
        if (*listAlive) {
          EXPECT_EQ(combo->Items()->Count(), 0);
          combo->OnChange = nullptr;
        }
        if (form) {
          form->Repaint();
          DestroyForm();
        }
        EXPECT_TRUE(errors.empty()) << errors.front();
        errors.clear();
      }
    }
  }
}

// A skinned form of every control on the X11 driver's display (the test skips itself elsewhere),
// under a skin the derived fixture writes into the temporary folder first: the manager loads it
// from there, and the form shows at 40,40, active, once the display is still.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skin/controls/register_controls.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/controls/every_control_form.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace controls_test {

class ScreenEveryControlForm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    skin::RegisterSkinnedControls();
    // A notice of the manager's (a skin newer than the engine) would wait in a message box.
    skin::OnSkinNotice = [](const std::string&) {};
    vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
      ADD_FAILURE() << "unhandled exception: " << e->Message();
    };
  }

  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    form.reset();
    manager.reset();
    skin::OnSkinNotice = nullptr;
    vcl::Application->OnException = nullptr;
    screen_test::MovePointerAway();
  }

  // The manager takes the skin of the temporary folder, and the form shows under it.
  void ShowFormUnderSkin(const std::string& skinName) {
    manager.reset(vcl::New<skin::TsSkinManager>(nullptr));
    manager->SetSkinDirectory(temp.Path());
    manager->SetSkinName(skinName);
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    ListTheFormsStandardClasses(manager.get());
    form.reset(new vcl::TForm(nullptr));
    vcl::TStringStream stream(kEveryControlForm);
    vcl::ReadComponent(&stream, form.get());
    auto* provider = vcl::New<skin::TsSkinProvider>(form.get());
    provider->SkinData()->SetSkinManager(manager.get());
    provider->AdaptControls();
    form->SetLeft(40);
    form->SetTop(40);
    form->Show();
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilDisplayStill(form->Handle());
  }

  TestTempFolder temp;
  std::unique_ptr<skin::TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> form;
};

}  // namespace controls_test

/*
 * Reads a form from text form data holding one control, shows it, and gathers the messages of
 * exceptions the application reports while a test runs. SetUp installs the collector. ShowForm
 * builds and shows the form. TearDown frees the form, pumps once more so work queued by its
 * freeing still reaches the collector, and only then detaches it.
 */
#include "tests/imaging/view/form_window.h"

#include "vcl/classes/filer.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/streams.h"

using namespace vcl;

namespace form_window {

void FormWindow::SetUp() {
  errors.clear();
  // The handler captures this, so TearDown must clear it before the fixture goes.
  Application->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message()); };
}

void FormWindow::TearDown() {
  form.reset();
  PumpMessages();
  Application->OnException = nullptr;
  // Only the first message is printed.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

void FormWindow::PumpMessages() { Application->ProcessMessages(); }

TComponent* FormWindow::ShowForm(const TRect& formBounds, const std::string& type, const std::string& name,
                                 int32_t width, int32_t height, const std::string& extra,
                                 std::unique_ptr<TForm> made) {
  form = made ? std::move(made) : std::make_unique<TForm>(nullptr);
  // SetBounds takes a size, so a rectangle {20, 20, 580, 500} gives 560 x 480.
  form->SetBounds(formBounds.left, formBounds.top, formBounds.right - formBounds.left,
                  formBounds.bottom - formBounds.top);
  // The text of `extra` lands inside the control's object, so it sets the control's properties.
  const std::string text = "object TestForm: " + std::string(form->ClassName()) + "\n"
                           "  object " + name + ": " + type + "\n"
                           "    Left = 0\n    Top = 0\n    Width = " + std::to_string(width) +
                           "\n    Height = " + std::to_string(height) + "\n"
                           "    BorderStyle = bsNone\n"
                           "    ScrollBars = ssNone\n" +
                           extra +
                           "  end\n"
                           "end\n";
  TStringStream stream(text);
  TReader reader(&stream);
  reader.ReadRootComponent(form.get());
  form->Show();
  PumpMessages();
  return form->FindComponent(name);
}

}  // namespace form_window

// The main form's data read into a form of another class stops on the first handler that class
// lacks, and the message names the form, the event, the method and its line in the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/library_startup.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

TEST(MainFormDataErrors, ReadIntoAnotherClassNamesTheMethodItLacks) {
  app::StartLibraries();
  vcl::TResourceStream resource(nullptr, "TFORM1", MAKEINTRESOURCEA(10));
  std::string text(static_cast<size_t>(resource.Size()), '\0');
  resource.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  const size_t handler = text.find("OnCreate = FormCreate");
  ASSERT_NE(handler, std::string::npos);
  const auto line = 1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(handler), '\n');
  {
    vcl::TForm form(nullptr);
    vcl::TStringStream stream(text);
    try {
      vcl::ReadComponent(&stream, &form);
      ADD_FAILURE() << "no error";
    } catch (const vcl::EReadError& e) {
      EXPECT_EQ(e.Message(),
                "Invalid property value on line " + std::to_string(line) + ": Form1.OnCreate = FormCreate (no such method)");
    }
  }
  app::StopLibraries();
}

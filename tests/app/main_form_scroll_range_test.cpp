// The main form scrolls to its children by itself (AutoScroll): written as a descendant of a
// fresh main form with its left panel widened, its form data holds the panel's width but not the
// range worked out from it, and read into another main form it keeps AutoScroll and works the
// range out again; written again, the text is the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "app/main_form.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/streams.h"

namespace {

std::string DescendantText(vcl::TComponent* form, vcl::TComponent* ancestor) {
  vcl::TStringStream text("");
  vcl::WriteDescendent(&text, form, ancestor);
  return text.DataString();
}

}  // namespace

TEST(MainFormScrollRange, AWidenedPanelReadsBackWithAutoScroll) {
  app::StartLibraries();
  std::vector<std::string> errors;
  vcl::Application->OnException = [&](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  {
    std::unique_ptr<app::TForm1> ancestor(vcl::NewForm<app::TForm1>(nullptr));
    std::unique_ptr<app::TForm1> widened(vcl::NewForm<app::TForm1>(nullptr));
    widened->HandleNeeded();
    widened->LoadPanel->SetWidth(177);
    ASSERT_TRUE(widened->AutoScroll());
    ASSERT_EQ(widened->HorzScrollBar()->Range(), 177);
    const std::string first = DescendantText(widened.get(), ancestor.get());
    EXPECT_NE(first.find("Width = 177"), std::string::npos) << first;
    EXPECT_EQ(first.find("Range"), std::string::npos) << first;

    std::unique_ptr<app::TForm1> copy(vcl::NewForm<app::TForm1>(nullptr));
    vcl::TStringStream text(first);
    vcl::ReadComponent(&text, copy.get());
    copy->HandleNeeded();
    EXPECT_TRUE(copy->AutoScroll());
    EXPECT_EQ(copy->LoadPanel->Width(), 177);
    EXPECT_EQ(copy->HorzScrollBar()->Range(), 177);
    EXPECT_EQ(DescendantText(copy.get(), ancestor.get()), first);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  vcl::Application->OnException = nullptr;
  app::StopLibraries();
}

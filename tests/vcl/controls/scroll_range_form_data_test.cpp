// A scroll box's range in form data: an automatic range (AutoScroll on) is not stored but worked
// out again from the children once they are read, so the box still scrolls to them; a range set
// in code (which switches AutoScroll off) is stored and reads back with AutoScroll off. The text
// written again equals the first.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/classes/filer.h"
#include "vcl/runtime/streams.h"

using namespace vcl;
using namespace controls_test;

namespace {

// A form (AutoScroll off) holding a 200 x 150 box with a panel 100 wide aligned to its left.
std::unique_ptr<TForm> ScrollRangeHolder(const std::function<void(TScrollBox*)>& change) {
  auto form = NewTestForm(400, 300);
  form->SetAutoScroll(false);
  auto* box = new TScrollBox(form.get());
  box->SetName("RangeBox");
  box->SetParent(form.get());
  box->SetBorderStyle(bsNone);
  box->SetBounds(0, 0, 200, 150);
  auto* panel = new TTestPanel(form.get());
  panel->SetName("RangePanel");
  panel->SetParent(box);
  panel->SetBounds(0, 0, 100, 150);
  panel->SetAlign(alLeft);
  form->HandleNeeded();
  box->HandleNeeded();
  if (change) change(box);
  return form;
}

std::string FormDataOf(TForm* form) {
  TStringStream text("");
  WriteComponent(&text, form);
  return text.DataString();
}

}  // namespace

TEST_F(ControlsTest, AnAutomaticScrollRangeIsWorkedOutAgainAfterReading) {
  struct Case {
    const char* name;
    std::function<void(TScrollBox*)> change;
    bool autoScroll;
    int horzRange, vertRange;
  };
  const Case cases[] = {
      {"a left-aligned child", nullptr, true, 100, 0},
      {"HorzScrollBar.Margin 1", [](TScrollBox* box) { box->HorzScrollBar()->SetMargin(1); }, true, 101, 0},
      {"VertScrollBar.Margin 1", [](TScrollBox* box) { box->VertScrollBar()->SetMargin(1); }, true, 100, 1},
      // The children's far side plus the margin is held at the largest range there is.
      {"HorzScrollBar.Margin 2^31-1", [](TScrollBox* box) { box->HorzScrollBar()->SetMargin(INT_MAX); }, true,
       INT_MAX, 0},
      {"VertScrollBar.Margin 2^31-1", [](TScrollBox* box) { box->VertScrollBar()->SetMargin(INT_MAX); }, true, 100,
       INT_MAX},
      {"a range set in code", [](TScrollBox* box) { box->HorzScrollBar()->SetRange(500); }, false, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = ScrollRangeHolder(c.change);
    auto* box = dynamic_cast<TScrollBox*>(form->FindComponent("RangeBox"));
    ASSERT_EQ(box->AutoScroll(), c.autoScroll);
    ASSERT_EQ(box->HorzScrollBar()->Range(), c.horzRange);
    const std::string first = FormDataOf(form.get());
    EXPECT_EQ(first.find("Range = ") != std::string::npos, !c.autoScroll) << first;

    auto copy = NewTestForm(400, 300);
    TStringStream text(first);
    ReadComponent(&text, copy.get());
    copy->HandleNeeded();
    auto* boxCopy = dynamic_cast<TScrollBox*>(copy->FindComponent("RangeBox"));
    ASSERT_NE(boxCopy, nullptr);
    boxCopy->HandleNeeded();
    EXPECT_EQ(boxCopy->AutoScroll(), c.autoScroll);
    EXPECT_EQ(boxCopy->HorzScrollBar()->Range(), c.horzRange);
    EXPECT_EQ(boxCopy->VertScrollBar()->Range(), c.vertRange);
    EXPECT_EQ(boxCopy->HorzScrollBar()->Margin(), box->HorzScrollBar()->Margin());
    EXPECT_EQ(boxCopy->VertScrollBar()->Margin(), box->VertScrollBar()->Margin());
    EXPECT_EQ(FormDataOf(copy.get()), first);
  }
  EXPECT_TRUE(errors.empty());
}

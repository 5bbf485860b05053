// A frame's form data may hold frames of other classes, side by side and in levels, but a frame
// that holds its own class, directly or through another frame class, is refused with a reading
// error naming the class, and every frame made on the way is freed. Before, each frame read its
// class's form data anew until the stack was gone, so the refused cases run in a child copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/formresources.h"
#include "vcl/classes/formtext.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace vcl;

namespace {

// The frames of these tests count themselves, so that a refused read shows what it left.
int nestingFramesAlive = 0;

class TCountedFrame : public TFrame {
  VCL_CLASS(TCountedFrame, TFrame)
  explicit TCountedFrame(TComponent* owner) : TFrame(owner) { ++nestingFramesAlive; }
  ~TCountedFrame() override { --nestingFramesAlive; }
};

#define NESTING_TEST_FRAME(Name)                                 \
  class Name : public TCountedFrame {                            \
    VCL_CLASS(Name, TCountedFrame)                               \
    explicit Name(TComponent* owner) : TCountedFrame(owner) {} \
  };
NESTING_TEST_FRAME(TSelfNestingFrame)
NESTING_TEST_FRAME(TCycleFrameA)
NESTING_TEST_FRAME(TCycleFrameB)
NESTING_TEST_FRAME(TOuterFrame)
NESTING_TEST_FRAME(TLeafFrame)
NESTING_TEST_FRAME(TDeepFrame)
#undef NESTING_TEST_FRAME

}  // namespace

VCL_PUBLISHED(TCountedFrame, p) { (void)p; }
VCL_PUBLISHED(TSelfNestingFrame, p) { (void)p; }
VCL_PUBLISHED(TCycleFrameA, p) { (void)p; }
VCL_PUBLISHED(TCycleFrameB, p) { (void)p; }
VCL_PUBLISHED(TOuterFrame, p) { (void)p; }
VCL_PUBLISHED(TLeafFrame, p) { (void)p; }
VCL_PUBLISHED(TDeepFrame, p) { (void)p; }

namespace {

constexpr const char* kFrameNestingCase = "MERGEON_FRAME_NESTING_CASE";
constexpr const char* kFrameNestingResult = "MERGEON_FRAME_NESTING_RESULT";

// A form holding one inline frame of the class.
std::string FormHoldingFrame(const std::string& frameClass) {
  return "object NestingHolder: TForm\r\n  inline Held: " + frameClass + "\r\n  end\r\nend\r\n";
}

// What reading the case's text gave: the error's class and message, or "read"; then the frames
// left alive and the components left on the holding form.
std::string ReadFrameNestingCase(const std::string& frameClass) {
  std::string outcome = "read";
  auto form = controls_test::NewTestForm();
  try {
    if (frameClass.rfind("new ", 0) == 0) {
      // The frame made in code, as NewFrame makes it.
      if (frameClass == "new TSelfNestingFrame") delete NewFrame<TSelfNestingFrame>(nullptr);
      else delete NewFrame<TCycleFrameB>(nullptr);
    } else {
      TStringStream text(FormHoldingFrame(frameClass));
      ReadComponent(&text, form.get());
    }
  } catch (const Exception& e) {
    outcome = e.ClassName() + ": " + e.Message();
  }
  return outcome + "; frames alive " + std::to_string(nestingFramesAlive) + ", form components " +
         std::to_string(form->ComponentCount());
}

}  // namespace

// Started by FrameNesting.AFrameHoldingItsOwnClassIsRefusedAndFreed with the case to read and
// where to write what it gave.
TEST(FrameNestingChild, DISABLED_ReadsTheNamedCase) {
  const std::string frameClass = test_support::ChildVariable(kFrameNestingCase);
  const std::string result = test_support::ChildVariable(kFrameNestingResult);
  if (frameClass.empty() || result.empty()) GTEST_SKIP() << "started by FrameNesting.AFrameHoldingItsOwnClassIsRefusedAndFreed";
  const std::string outcome = ReadFrameNestingCase(frameClass);
  test_files::WriteFileBytes(result, test_files::ToBytes(outcome));
}

TEST(FrameNesting, AFrameHoldingItsOwnClassIsRefusedAndFreed) {
  struct Case {
    const char* frameClass;
    const char* outcome;
  };
  const Case cases[] = {
      {"TSelfNestingFrame",
       "EReadError: Class TSelfNestingFrame is nested within its own form data (TSelfNestingFrame > "
       "TSelfNestingFrame); frames alive 0, form components 0"},
      {"TCycleFrameA",
       "EReadError: Class TCycleFrameA is nested within its own form data (TCycleFrameA > TCycleFrameB > "
       "TCycleFrameA); frames alive 0, form components 0"},
      {"new TSelfNestingFrame",
       "EReadError: Class TSelfNestingFrame is nested within its own form data (TSelfNestingFrame > "
       "TSelfNestingFrame); frames alive 0, form components 0"},
      {"new TCycleFrameB",
       "EReadError: Class TCycleFrameB is nested within its own form data (TCycleFrameB > TCycleFrameA > "
       "TCycleFrameB); frames alive 0, form components 0"},
  };
  TestTempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameClass);
    const std::string result = folder.UnixFile("outcome.txt");
    test_files::WriteFileBytes(result, {});
    uint32_t exitCode = 1;
    ASSERT_TRUE(test_support::RunOwnTestInChild("FrameNestingChild.DISABLED_ReadsTheNamedCase",
                                                {{kFrameNestingCase, c.frameClass}, {kFrameNestingResult, result}},
                                                exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(test_files::ToText(test_files::ReadFileBytes(result)), c.outcome);
  }
}

// The same class side by side, and frames in two levels, are no cycle: both levels read in full.
TEST(FrameNesting, FramesOfOtherClassesReadInBothLevels) {
  auto form = controls_test::NewTestForm();
  TStringStream text(FormHoldingFrame("TOuterFrame"));
  ReadComponent(&text, form.get());
  auto* outer = dynamic_cast<TOuterFrame*>(form->FindComponent("Held"));
  ASSERT_NE(outer, nullptr);
  for (const char* leafName : {"LeafA", "LeafB"}) {
    SCOPED_TRACE(leafName);
    auto* leaf = dynamic_cast<TLeafFrame*>(outer->FindComponent(leafName));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->Parent(), outer);
    auto* panel = dynamic_cast<controls_test::TTestPanel*>(leaf->FindComponent("LeafPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Parent(), leaf);
    EXPECT_EQ(panel->Width(), 40);
  }
  EXPECT_EQ(dynamic_cast<TControl*>(outer->FindComponent("LeafB"))->Left(), 100);
  EXPECT_EQ(nestingFramesAlive, 3);
  form.reset();
  EXPECT_EQ(nestingFramesAlive, 0);
}

// A frame's own form data is read on the same stack as the text that holds it: its levels count
// on top of the text's. The frame's data nests 120 panels deep.
TEST(FrameNesting, LevelsCountOverTheTextAndTheFramesItHolds) {
  auto framedAt = [](int depth) {
    std::string text = "object NestingHolder: TForm\n";
    for (int i = 0; i < depth; ++i) text += "object Outer" + std::to_string(i) + ": TTestPanel\n";
    text += "inline Deep: TDeepFrame\nend\n";
    for (int i = 0; i <= depth; ++i) text += "end\n";
    return text;
  };
  {
    auto form = controls_test::NewTestForm();
    TStringStream text(framedAt(50));
    ReadComponent(&text, form.get());
    auto* frame = dynamic_cast<TDeepFrame*>(form->FindComponent("Deep"));
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->FindComponent("DeepPanel119"), nullptr);
  }
  EXPECT_EQ(nestingFramesAlive, 0);
  auto form = controls_test::NewTestForm();
  TStringStream text(framedAt(100));
  try {
    ReadComponent(&text, form.get());
    ADD_FAILURE() << "no error";
  } catch (const EParserError& e) {
    EXPECT_EQ(e.Message().rfind("Form data nested too deeply on line ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(nestingFramesAlive, 0);
}

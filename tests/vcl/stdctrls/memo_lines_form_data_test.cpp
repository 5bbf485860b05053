// A memo's lines in form data cost their text once: reading sets them into the memo as one text,
// and writing takes them from one copy of its text, so that the bytes of text set into and read
// from the memo (counted through its WindowProc chain) stay within a small multiple of the
// text's size at a few thousand lines and at tens of thousands. Before, each line read joined
// and set the whole text again, and each line written split it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/peak_memory.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/window_proc_chain.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/stdctrls.h"

namespace {

// The bytes of text the memos of this test took in and gave out since the count was reset.
// Past a budget the memo stops handing text over, so that a reader or writer whose work grows
// with the square of the lines fails at once instead of running for minutes.
struct TMemoTextTraffic {
  uint64_t bytesSet = 0;
  uint64_t bytesRead = 0;
  uint64_t budget = UINT64_MAX;
  bool overBudget = false;
};
TMemoTextTraffic memoTextTraffic;

class TTextCountingMemo : public vcl::TMemo {
  VCL_CLASS(TTextCountingMemo, vcl::TMemo)
  explicit TTextCountingMemo(vcl::TComponent* owner) : vcl::TMemo(owner) {
    link_ = WindowProc.Install([](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
      const bool textMessage = message.Msg == WM_SETTEXT || message.Msg == WM_GETTEXT;
      if (textMessage && memoTextTraffic.bytesSet + memoTextTraffic.bytesRead > memoTextTraffic.budget) {
        memoTextTraffic.overBudget = true;
        message.Result = message.Msg == WM_SETTEXT ? TRUE : 0;
        return;
      }
      if (message.Msg == WM_SETTEXT && message.LParam != 0)
        memoTextTraffic.bytesSet += std::strlen(reinterpret_cast<const char*>(message.LParam));
      next(message);
      if (message.Msg == WM_GETTEXT && message.Result > 0) memoTextTraffic.bytesRead += uint64_t(message.Result);
    });
  }
  ~TTextCountingMemo() override;

 private:
  vcl::TWindowProcLink link_;
};

TTextCountingMemo::~TTextCountingMemo() = default;

}  // namespace

VCL_PUBLISHED(TTextCountingMemo, p) { (void)p; }

namespace {

// The traffic of one step: what it set and read, against a budget of `most` bytes.
struct TMemoTextStep {
  uint64_t bytes;
  bool overBudget;
};
template <class Step>
TMemoTextStep CountMemoText(uint64_t most, Step step) {
  memoTextTraffic = TMemoTextTraffic{};
  memoTextTraffic.budget = most;
  step();
  TMemoTextStep counted{memoTextTraffic.bytesSet + memoTextTraffic.bytesRead, memoTextTraffic.overBudget};
  memoTextTraffic.budget = UINT64_MAX;
  return counted;
}

std::string WrittenForm(vcl::TForm* form) {
  vcl::TStringStream text("");
  vcl::WriteComponent(&text, form);
  return text.DataString();
}

}  // namespace

TEST_F(StdCtrlsTest, MemoLinesInFormDataCostTheirTextOnce) {
  for (int lineCount : {3000, 30000}) {
    SCOPED_TRACE(std::to_string(lineCount) + " lines");
    // One character a line: the line breaks are most of the text.
    std::string lines;
    for (int i = 0; i < lineCount; ++i) lines += std::string(1, char('a' + i % 26)) + "\r\n";
    const uint64_t textBytes = lines.size();
    // Each step may pass the text a few times (its length, the text itself, the text it replaces).
    const uint64_t most = 4 * textBytes + 1024;

    vcl::TForm* form = NewForm();
    form->SetName("MemoHolder");
    auto* memo = Place<TTextCountingMemo>(form, 8, 8, 200, 100);
    memo->SetName("CountedMemo");
    memo->Lines()->SetText(lines);
    std::string first;
    const TMemoTextStep written = CountMemoText(most, [&] { first = WrittenForm(form); });
    EXPECT_FALSE(written.overBudget);
    EXPECT_LE(written.bytes, most);

    test_files::ResetPeakMemory();
    const uint64_t memoryBefore = test_files::PeakMemoryBytes();
    vcl::TForm* copy = NewForm();
    const TMemoTextStep read = CountMemoText(most, [&] {
      vcl::TStringStream text(first);
      vcl::ReadComponent(&text, copy);
    });
    EXPECT_LT(test_files::PeakMemoryBytes() - memoryBefore, uint64_t(64) << 20);
    EXPECT_FALSE(read.overBudget);
    EXPECT_LE(read.bytes, most);
    auto* memoCopy = dynamic_cast<TTextCountingMemo*>(copy->FindComponent("CountedMemo"));
    ASSERT_NE(memoCopy, nullptr);
    EXPECT_EQ(memoCopy->Lines()->Count(), lineCount);
    EXPECT_EQ(memoCopy->Lines()->Strings(lineCount - 1), std::string(1, char('a' + (lineCount - 1) % 26)));

    std::string second;
    const TMemoTextStep writtenAgain = CountMemoText(most, [&] { second = WrittenForm(copy); });
    EXPECT_FALSE(writtenAgain.overBudget);
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    EXPECT_TRUE(second == first) << "the second text differs from the first at byte " << (differ.first - first.begin())
                                 << ": " << std::string(differ.first, std::min(differ.first + 80, first.end())) << " | "
                                 << std::string(differ.second, std::min(differ.second + 80, second.end()));
  }
}

// Stored lines become the memo's text byte for byte, whatever they hold: empty lines (first
// and several together), quotes, and line breaks inside one stored line, which the memo takes
// as the breaks they are. The text written from it reads back to the same text.
TEST_F(StdCtrlsTest, MemoLinesReadBackAsTheSameText) {
  struct TMemoTextCase {
    const char* what;
    const char* storedLines;  // as form data gives them
    std::string text;         // the memo's text after reading
  };
  const TMemoTextCase cases[] = {
      {"one line", "'x'", "x"},
      {"empty lines among others", "'' 'a' '' '' 'b'", "\r\na\r\n\r\n\r\nb"},
      {"quotes and blanks", "'it''s' '  two  spaces '", "it's\r\n  two  spaces "},
      {"a CR LF inside a line", "'a'#13#10'b' 'c'", "a\r\nb\r\nc"},
  };
  for (const TMemoTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stored = std::string("object MemoHolder: TForm\r\n  object Memo: TMemo\r\n    Lines.Strings = (") +
                               c.storedLines + ")\r\n  end\r\nend\r\n";
    vcl::TForm* form = NewForm();
    vcl::TStringStream text(stored);
    vcl::ReadComponent(&text, form);
    auto* memo = dynamic_cast<vcl::TMemo*>(form->FindComponent("Memo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Text(), c.text);

    const std::string written = WrittenForm(form);
    vcl::TForm* copy = NewForm();
    vcl::TStringStream writtenText(written);
    vcl::ReadComponent(&writtenText, copy);
    auto* memoCopy = dynamic_cast<vcl::TMemo*>(copy->FindComponent("Memo"));
    ASSERT_NE(memoCopy, nullptr);
    EXPECT_EQ(memoCopy->Text(), c.text);
    EXPECT_EQ(WrittenForm(copy), written);
  }
}

// The work a key costs in the memo editor, counted in characters the layout measures, places and
// hands to the platform to draw: what a key changes on screen, not the length of the memo. A
// short and a long memo in the same small box take the same work per key; a paste measures the
// pasted characters only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/base/system_info.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "vcl/controls/forms.h"

using namespace imaging;
using namespace vect_test;

namespace {

using MemoKeyWork = VectWindow;

// Words of several lengths with a line feed now and then, `length` characters.
std::string MemoWorkText(size_t length) {
  static const char* const words[] = {"layer ", "a ", "composite ", "of ", "pictures ", "with\n", "masks ", "and "};
  std::string text;
  for (size_t w = 0; text.size() < length; ++w) text += words[w % 8];
  text.resize(length);
  return text;
}

void MemoWorkPutOnClipboard(const std::string& text) {
  ASSERT_TRUE(OpenClipboardRetry());
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (auto* data = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(data, text.data(), text.size());
    GlobalUnlock(block);
  }
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
}

// One key as the window receives it (with its character, when it types one), Ctrl held or not.
void MemoWorkKey(HWND window, WORD key, char typed, bool ctrl) {
  BYTE state[256] = {}, saved[256];
  GetKeyboardState(state);
  std::memcpy(saved, state, sizeof(state));
  if (ctrl) state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  SendMessageA(window, WM_KEYDOWN, key, 1);
  if (typed) SendMessageA(window, WM_CHAR, static_cast<uint8_t>(typed), 1);
  SendMessageA(window, WM_KEYUP, key, 0xC0000001);
  SetKeyboardState(saved);
  Pump();
}

struct KeyWork {
  const char* name;
  WORD key;
  char typed;
  bool ctrl;
};

const KeyWork kMemoWorkKeys[] = {
    {"a typed character", 'X', 'x', false}, {"Right", VK_RIGHT, 0, false}, {"Down", VK_DOWN, 0, false},
    {"Backspace", VK_BACK, 0, false},       {"Left", VK_LEFT, 0, false},   {"Delete", VK_DELETE, 0, false},
};

TEST_F(MemoKeyWork, AKeyCostsTheSameWorkInAShortAndALongMemo) {
  form = std::make_unique<vcl::TForm>(nullptr);
  form->SetBounds(40, 40, 300, 250);
  form->Show();
  constexpr size_t kPasted = 3000;
  MemoWorkPutOnClipboard(MemoWorkText(kPasted));
  std::vector<std::vector<TIETextControl::TLayoutWork>> perLength;
  for (const size_t length : {1000u, 20000u}) {
    auto* editor = new TIETextControl(form.get());
    editor->SetParent(form.get());
    editor->SetBounds(0, 0, 190, 140);
    editor->MemoFont()->SetName("Arial");
    editor->MemoFont()->SetHeight(-14);
    editor->SetContent(MemoWorkText(length), {}, {});
    editor->BeginEdit();
    editor->SetFocus();
    editor->Repaint();
    Pump();
    HWND window = editor->Handle();
    std::vector<TIETextControl::TLayoutWork> works;
    for (const KeyWork& k : kMemoWorkKeys) {
      editor->ResetLayoutWork();
      MemoWorkKey(window, k.key, k.typed, k.ctrl);
      works.push_back(editor->LayoutWork());
      const TIETextControl::TLayoutWork& w = works.back();
      SCOPED_TRACE(std::string(k.name) + " in " + std::to_string(length) + " characters");
      // Only a typed character is new to the layout; the box shows a few hundred at most.
      EXPECT_EQ(w.measured, k.typed ? 1 : 0);
      EXPECT_GT(w.drawn, 0);
      EXPECT_LT(w.drawn, 600);
      EXPECT_LT(w.placed, 1000);
    }
    editor->ResetLayoutWork();
    const size_t before = editor->Text().size();
    MemoWorkKey(window, 'V', 0, true);
    EXPECT_EQ(editor->Text().size(), before + kPasted);
    works.push_back(editor->LayoutWork());
    // A paste at the start measures what it brought, and the little of the memo after it that
    // the layout reaches for the first time.
    EXPECT_GE(works.back().measured, static_cast<int64_t>(kPasted)) << length;
    EXPECT_LT(works.back().measured, static_cast<int64_t>(kPasted) + 100) << length;
    EXPECT_LT(works.back().drawn, 600) << length;
    perLength.push_back(works);
    delete editor;
  }
  // The long memo costs each key what the short one does.
  for (size_t k = 0; k < perLength[0].size(); ++k) {
    EXPECT_EQ(perLength[1][k].drawn, perLength[0][k].drawn) << k;
    EXPECT_EQ(perLength[1][k].placed, perLength[0][k].placed) << k;
  }
}

}  // namespace

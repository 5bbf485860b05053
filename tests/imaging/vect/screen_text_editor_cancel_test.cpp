// Esc in the in-place editors of text and memo objects, pressed with real keys through the
// platform's input queue: whatever the session did (typing, Backspace, caret moves, a paste, a
// line feed), the object holds afterwards exactly what it held when its editor opened, over
// several sessions on one object and on two; a session ended by Enter (text) or a click beside
// the memo keeps its typing, and the next session's Esc gives that back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/base/system_info.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace imaging;
using namespace vect_test;

namespace {

using Chord = std::vector<WORD>;

// How a session ends: Esc, or the editor's way of keeping the typing.
enum class End { Escape, Keep };

struct CancelSession {
  int object;                 // 0 or 1
  std::vector<Chord> keys;    // typed in order
  std::string typed;          // what the editor holds once the keys landed
  End end;
  std::string kept;           // the object's text after a kept session
};

const Chord kSpace{VK_SPACE}, kBack{VK_BACK}, kLeft{VK_LEFT}, kRight{VK_RIGHT}, kReturn{VK_RETURN};


Chord Letter(char upper) { return Chord{static_cast<WORD>(upper)}; }

void PutTextOnClipboard(const std::string& text) {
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

// What an object holds that a cancelled session must give back.
struct Held {
  std::string text;
  std::vector<int32_t> index;
  std::vector<TIECharFormat> formats;
  bool operator==(const Held&) const = default;
};

Held HeldBy(const TIEVectorObject& r) { return Held{r.Text, r.CharFormatIndex, r.CharFormats}; }

class ScreenTextEditorCancel : public ScreenVectWindow {
 protected:
  void SetUp() override {
    ScreenVectWindow::SetUp();
    if (!IsSkipped()) PutTextOnClipboard("pasted");
  }

  // Opens the object's editor with a double click and waits until it has the keyboard.
  void Open(POINT at, const std::function<HWND()>& editor) {
    DoubleClick(at.x, at.y);
    ASSERT_TRUE(view->IsTextEditing());
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == editor(); }, kInputLandsMs));
  }

  // Runs the sessions in turn on two objects; `keep` ends a session keeping its typing.
  void RunSessions(const std::vector<CancelSession>& sessions, const int32_t objects[2], const POINT centres[2],
                   const std::function<HWND()>& editor, const std::function<std::string()>& editorText,
                   const std::function<void()>& keep) {
    for (size_t s = 0; s < sessions.size(); ++s) {
      const CancelSession& session = sessions[s];
      SCOPED_TRACE("session " + std::to_string(s) + " typing \"" + session.typed + "\"");
      const int32_t hobj = objects[session.object];
      const Held opened = HeldBy(*view->GetObjectRecord(hobj));
      Open(centres[session.object], editor);
      for (const Chord& chord : session.keys) screen_test::TypeChord(chord, 0);
      ASSERT_TRUE(screen_test::PumpUntil([&] { return editorText() == session.typed; }, kInputLandsMs))
          << "the editor holds \"" << editorText() << "\"";
      if (session.end == End::Escape) {
        screen_test::TypeChord({VK_ESCAPE}, 0);
      } else {
        keep();
      }
      ASSERT_TRUE(screen_test::PumpUntil([&] { return !view->IsTextEditing(); }, kInputLandsMs));
      const Held now = HeldBy(*view->GetObjectRecord(hobj));
      if (session.end == End::Escape) {
        EXPECT_TRUE(now == opened) << "the object holds \"" << now.text << "\", it held \"" << opened.text << "\"";
      } else {
        EXPECT_EQ(now.text, session.kept);
      }
    }
  }
};

// Every kind of session, on objects "second" (0) and "other" (1); `home` and `end` take the
// caret to the ends of the text; `enterKeeps` for the text editor, whose Enter keeps the typing.
std::vector<CancelSession> Sessions(const Chord& home, const Chord& end, bool enterKeeps) {
  const End enterEnds = enterKeeps ? End::Keep : End::Escape;
  return {
      {0, {end, kSpace, Letter('C'), kBack}, "second ", End::Escape, ""},
      {0, {end, kBack, kBack}, "seco", End::Escape, ""},
      {0, {home, kRight, kRight, Letter('X'), end, kLeft, Letter('Y')}, "sexconyd", End::Escape, ""},
      {0, {end, {VK_CONTROL, 'V'}}, "secondpasted", End::Escape, ""},
      // Enter ends the text editor's session and keeps it; in a memo it types a line feed.
      {0, enterKeeps ? std::vector<Chord>{end, Letter('X'), Letter('Y'), Letter('Z')}
                     : std::vector<Chord>{end, Letter('X'), Letter('Y'), Letter('Z'), kReturn},
       enterKeeps ? "secondxyz" : "secondxyz\n", enterEnds, "secondxyz"},
      {0, {}, enterKeeps ? "secondxyz" : "second", End::Escape, ""},
      {1, {end, Letter('Q')}, "otherq", End::Escape, ""},
      {0, {home, Letter('W')}, enterKeeps ? "wsecondxyz" : "wsecond", End::Keep, enterKeeps ? "wsecondxyz" : "wsecond"},
      {1, {}, "other", End::Escape, ""},
      {0, {end, kBack}, enterKeeps ? "wsecondxy" : "wsecon", End::Escape, ""},
      {0, {}, enterKeeps ? "wsecondxyz" : "wsecond", End::Escape, ""},
  };
}

TEST_F(ScreenTextEditorCancel, EscInTheTextEditorGivesBackWhatTheObjectHeldWhenItOpened) {
  MakeView();
  ShowInFront();
  int32_t objects[2];
  const POINT centres[2] = {{80, 32}, {80, 82}};
  const char* texts[2] = {"second", "other"};
  for (int i = 0; i < 2; ++i) {
    TIEVectorObject text = view->Template();
    text.Kind = vkText;
    text.X1 = 20, text.Y1 = 20 + 50 * i, text.X2 = 150, text.Y2 = 45 + 50 * i;
    text.Text = texts[i];
    objects[i] = view->AddNewObject(text);
  }
  view->SetMouseInteractVt(vmSelectObjects);
  auto editor = [this] { return view->TextEditor() ? view->TextEditor()->Handle() : HWND{}; };
  auto editorText = [this] { return view->TextEditor()->Text(); };
  auto enter = [] { screen_test::TypeChord({VK_RETURN}, 0); };
  RunSessions(Sessions({VK_HOME}, {VK_END}, true), objects, centres, editor, editorText, enter);
}

TEST_F(ScreenTextEditorCancel, EscInTheMemoEditorGivesBackItsTextAndFormats) {
  MakeView();
  ShowInFront();
  int32_t objects[2];
  const POINT centres[2] = {{50, 50}, {145, 50}};
  const char* texts[2] = {"second", "other"};
  for (int i = 0; i < 2; ++i) {
    TIEVectorObject memo = view->Template();
    memo.Kind = vkMemo;
    memo.X1 = 10 + 95 * i, memo.Y1 = 10, memo.X2 = 95 + 95 * i, memo.Y2 = 100;
    memo.Text = texts[i];
    memo.BrushStyle = vcl::bsSolid;
    memo.Font->lfHeight = -14;
    // Two formats, the second bold: what the session typed in either must go with Esc too.
    memo.CharFormats = {charformat::Make("Arial", -14, 0, 0, 0xFFFFFF, 0, 0),
                        charformat::Make("Arial", -14, 1, 0xFF, 0xFFFFFF, 0, 0)};
    const int32_t half = static_cast<int32_t>(memo.Text.size()) / 2;
    for (int32_t c = 0; c < static_cast<int32_t>(memo.Text.size()); ++c) memo.CharFormatIndex.push_back(c < half ? 0 : 1);
    charformat::SetUseCount(memo.CharFormats[0], half);
    charformat::SetUseCount(memo.CharFormats[1], static_cast<int32_t>(memo.Text.size()) - half);
    objects[i] = view->AddNewObject(memo);
  }
  view->SetMouseInteractVt(vmSelectObjects);
  auto editor = [this] { return view->MemoEditor() ? view->MemoEditor()->Handle() : HWND{}; };
  auto editorText = [this] { return view->MemoEditor()->Text(); };
  // A click beside the memos ends the editing and keeps it.
  auto clickBeside = [this] { Click(196, 146); };
  RunSessions(Sessions({VK_CONTROL, VK_HOME}, {VK_CONTROL, VK_END}, false), objects, centres, editor, editorText,
              clickBeside);
}

}  // namespace

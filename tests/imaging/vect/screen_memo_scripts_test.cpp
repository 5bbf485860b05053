// Memos in the scripts of the system's code page: each line drawn on the display as the
// platform's own text output draws the same string in the same font (Hebrew and Arabic right to
// left, Arabic letters joined, marks on their letters), equal to a full repaint, in the view and
// in the editor; a click on a letter puts the caret before it in reading order. The texts are made
// from the code page itself: its letters of one script, its marks, beside digits and Latin.
// Run under each locale whose code page holds a script of its own (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/script_texts.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using namespace vect_test;
using namespace script_texts;

namespace {

constexpr int kMemoFontHeight = 32;
constexpr char kMemoFontFace[] = "DejaVu Sans";

// The platform's drawing of a string in the memo's font, black on white.
TInk PlatformInk(const std::u16string& text, TPlatformWay way, const std::string& name) {
  LOGFONTA log{};
  log.lfHeight = -kMemoFontHeight;
  log.lfWeight = FW_NORMAL;
  log.lfCharSet = DEFAULT_CHARSET;
  log.lfQuality = ANTIALIASED_QUALITY;
  lstrcpyA(log.lfFaceName, kMemoFontFace);
  HFONT font = CreateFontIndirectA(&log);
  const screen_test::Capture drawn = PlatformDrawing(font, text, way, 900, 80);
  DeleteObject(font);
  screen_test::SaveCapture(drawn, name);
  return InkOf(drawn);
}

// The display's pixels inside a screen rectangle, drawn as ink.
TInk DisplayInk(const RECT& area, const std::string& name) {
  const screen_test::Capture shown = screen_test::CaptureDisplay(area);
  screen_test::SaveCapture(shown, name);
  return InkOf(shown);
}

class ScreenMemoScripts : public ScreenVectWindow {
 protected:
  // A memo of the text over the view's width, black on white with no frame; text with marks on a
  // second line, where the marks stacked above its letters stay inside the box.
  int32_t AddMemo(const std::string& text, bool hasMarks) {
    MakeView(760, 120);
    form->SetBounds(20, 40, 800, 200);
    view->SetBounds(0, 0, 760, 120);
    TIEVectorObject record = SolidObjectRecord(view, RECT{10, 10, 750, 110}, vkMemo);
    record.Text = hasMarks ? "\n" + text : text;
    record.PenColor = 0x000000;
    record.BrushColor = 0xFFFFFF;
    record.BorderColor = 0xFFFFFF;
    record.Font->lfHeight = -kMemoFontHeight;
    lstrcpyA(record.Font->lfFaceName, kMemoFontFace);
    const int32_t hobj = view->AddNewObject(record);
    view->Update();
    return hobj;
  }

  // The first word selected shows its inverted cells where the word shows: at the line's right
  // end where the line is read from the right and starts with it (a right-to-left word first in a
  // left-to-right line stands at the right of what follows it only within its run), at the left
  // end where it is read from the left.
  void ExpectFirstWordSelectedWhereItShows(TIETextControl* editor, const RECT& area, const std::string& text,
                                           const std::string& name) {
    const std::u16string wide = WideOf(text);
    const size_t wordEnd = text.find(' ');
    const bool rightToLeftFirst = wide[0] >= 0x0590 && wide[0] <= 0x08FF;
    // The text's own extent, unselected.
    const screen_test::Capture plain = screen_test::CaptureDisplay(area);
    int inkLeft = plain.width, inkRight = -1;
    for (int y = 0; y < plain.height; ++y)
      for (int x = 0; x < plain.width; ++x)
        if (IsInk(plain.pixels[size_t(y * plain.width + x)])) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
    // A line with the script's words after digits or Latin is not read as one run: only the
    // lines that are all one direction but for their blanks are checked.
    const bool oneDirection = std::all_of(wide.begin(), wide.end(), [&](char16_t c) {
      return c == u' ' || (c >= 0x0590 && c <= 0x08FF) == rightToLeftFirst;
    });
    if (!oneDirection || wordEnd == std::string::npos) return;
    editor->SetSelection(0, int32_t(wordEnd));
    editor->Invalidate();
    screen_test::WaitUntilDrawnOnDisplay();
    HideCaret(editor->Handle());
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture selected = screen_test::CaptureDisplay(area);
    screen_test::SaveCapture(selected, name + "-first-word-selected");
    // The columns dark over most of a line's height: the selection's inverted background.
    int darkLeft = selected.width, darkRight = -1;
    for (int x = 0; x < selected.width; ++x) {
      int dark = 0;
      for (int y = 0; y < selected.height; ++y) dark += IsInk(selected.pixels[size_t(y * selected.width + x)]);
      if (dark >= kMemoFontHeight) darkLeft = std::min(darkLeft, x), darkRight = std::max(darkRight, x);
    }
    ASSERT_GE(darkRight, 0) << "no selection shows";
    if (rightToLeftFirst) {
      EXPECT_NEAR(darkRight, inkRight, 6) << "the first word, read from the right, is selected at the line's right end";
      EXPECT_GT(darkLeft, inkLeft + 6) << "the selection runs past the first word";
    } else {
      EXPECT_NEAR(darkLeft, inkLeft, 6) << "the first word is selected at the line's left end";
      EXPECT_LT(darkRight, inkRight - 6) << "the selection runs past the first word";
    }
    editor->SetSelection(0, 0);
    editor->Invalidate();
    screen_test::WaitUntilDrawnOnDisplay();
  }

  // The memo's box on the screen, inside its frame.
  RECT MemoOnScreen(int32_t hobj) {
    RECT box = view->ObjectClientRect(*view->GetObjectRecord(hobj));
    MapWindowPoints(view->Handle(), nullptr, reinterpret_cast<POINT*>(&box), 2);
    InflateRect(&box, -2, -2);
    return box;
  }
};

TEST_F(ScreenMemoScripts, EachLineShowsAsThePlatformDrawsItAndTheCaretFollowsTheReadingOrder) {
  const TCodePageLetters cp = LettersOfCodePage();
  const std::vector<TScriptText> texts = TextsOfCodePage(cp);
  ASSERT_FALSE(texts.empty()) << "the code page has no letters past ASCII";
  if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
    ASSERT_EQ(std::to_string(GetACP()), expected) << "the platform did not take the locale";
  }
  int row = 0;
  for (const TScriptText& t : texts) {
    SCOPED_TRACE(t.what + ": " + vcl::Utf16ToUtf8(WideOf(t.text)));
    const std::string name = "memo-scripts-" + std::to_string(GetACP()) + "-" + std::to_string(++row);
    const int32_t hobj = AddMemo(t.text, t.hasMarks);
    screen_test::WaitUntilDrawnOnDisplay();
    // The platform's text output, as its text objects draw; where it parts from its script path
    // (Arabic marks: an advance of their own there, placed on their letter here), the script
    // path, as its edit fields draw.
    TInk platform = PlatformInk(WideOf(t.text), TPlatformWay::TextOutput, name + "-platform");
    const TInk scriptPath = PlatformInk(WideOf(t.text), TPlatformWay::ScriptString, name + "-platform-script");
    if (InkDistance(scriptPath, platform) >= kSameDrawing) {
      std::printf("%s: the platform's text output and script path differ; compared with the script path\n",
                  t.what.c_str());
      platform = scriptPath;
    }
    const TInk shown = DisplayInk(MemoOnScreen(hobj), name + "-view");
    EXPECT_LT(InkDistance(shown, platform), kSameDrawing) << "the view's memo is not drawn as the platform draws it";
    if (cp.complex && !t.latinOnly) {
      EXPECT_GT(InkDistance(PlatformInk(WideOf(t.text), TPlatformWay::OneByOne, name + "-one-by-one"), platform), kSameDrawing)
          << "the check would pass the characters drawn one by one in stored order";
    }
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), name + "-view-repaint"), 0);

    // In the editor: the same drawing, and a click on each letter puts the caret before it.
    view->ActivateTextEdit(hobj);
    TIETextControl* editor = view->MemoEditor();
    ASSERT_TRUE(editor && editor->HandleAllocated());
    screen_test::WaitUntilDrawnOnDisplay();
    HideCaret(editor->Handle());
    screen_test::WaitUntilDrawnOnDisplay();
    EXPECT_LT(InkDistance(DisplayInk(MemoOnScreen(hobj), name + "-editor"), platform), kSameDrawing)
        << "the editor does not draw the memo as the platform draws it";
    if (!t.hasMarks) ExpectFirstWordSelectedWhereItShows(editor, MemoOnScreen(hobj), t.text, name);
    if (!t.hasMarks) {
      const std::u16string wide = WideOf(t.text);
      for (int32_t i = 0; i < int32_t(t.text.size()); ++i) {
        if (t.text[size_t(i)] == ' ') continue;
        const POINT before = editor->CharPoint(i);
        const bool rightToLeft = wide[size_t(i)] >= 0x0590 && wide[size_t(i)] <= 0x08FF;
        // Just inside the letter's cell, on its side where reading enters it.
        const int32_t x = before.x + (rightToLeft ? -3 : 3), y = before.y + kMemoFontHeight / 2;
        SendMessageA(editor->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(editor->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        EXPECT_EQ(editor->CaretPos(), i) << "a click at " << x << " on character " << i;
        EXPECT_EQ(editor->CaretPoint().x, before.x) << "the caret before character " << i;
      }
    }
    view->DeactivateTextEdit();
    form.reset();
    view = nullptr;
  }
}

}  // namespace

namespace {

// A memo as a damaged record may hand it over: text of the script with no format index array, or
// one shorter than the text or naming no format. Each is laid out and drawn whole, its letters
// in their order.
TEST_F(ScreenMemoScripts, AMemoWithDamagedFormatsDrawsItsScriptWhole) {
  const TCodePageLetters cp = LettersOfCodePage();
  const std::vector<TScriptText> texts = TextsOfCodePage(cp);
  ASSERT_FALSE(texts.empty());
  const std::string& text = texts.front().text;
  const TIECharFormat format = charformat::Make(kMemoFontFace, -kMemoFontHeight, 0, 0, 0xFFFFFF, 1, 0);
  const struct {
    std::vector<int32_t> index;
    std::vector<TIECharFormat> formats;
    const char* what;
  } kDamaged[] = {
      {{}, {}, "no index array, no formats"},
      {{0, 0}, {format}, "an index array shorter than the text"},
      {std::vector<int32_t>(text.size(), 7), {format}, "indices naming no format"},
  };
  for (const auto& d : kDamaged) {
    SCOPED_TRACE(d.what);
    TIETextControl memo(nullptr);
    memo.MemoFont()->SetName(kMemoFontFace);
    memo.MemoFont()->SetHeight(-kMemoFontHeight);
    memo.SetContent(text, d.index, d.formats);
    vcl::TBitmap picture;
    picture.SetPixelFormat(vcl::pf24bit);
    picture.SetSize(600, 60);
    memo.LayoutAndDraw(picture.Canvas(), 0, 0, 600, 60);
    for (int32_t i = 0; i < int32_t(text.size()); ++i) EXPECT_GE(memo.CharPoint(i).x, 0) << "character " << i;
  }
}

}  // namespace

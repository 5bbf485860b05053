// The numeric and currency edits and the mask edit they stand on, made from form text: the
// range rule, the key filter, display and editing formats, paste, Esc, the masked hex field,
// and the calculator dropped down from the button.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/controls/calc_form.h"
#include "skin/controls/num_edit.h"
#include "skin/controls/panel.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/peak_memory.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/sysutils.h"

using namespace skin;
using namespace controls_test;

namespace {

const char* const kEditsForm =
    "  object Amount: TsCurrencyEdit\n    Left = 10\n    Top = 10\n    Width = 80\n    Height = 21\n"
    "    MaxValue = 100\n    TabOrder = 0\n  end\n"
    "  object Red: TsCurrencyEdit\n    Left = 10\n    Top = 40\n    Width = 40\n    Height = 19\n"
    "    DecimalPlaces = 0\n    DisplayFormat = '0'\n    Alignment = taLeftJustify\n    TabOrder = 1\n  end\n"
    "  object Hex: TsMaskEdit\n    Left = 10\n    Top = 70\n    Width = 70\n    Height = 21\n"
    "    CharCase = ecUpperCase\n    EditMask = 'AAAAAA;1; '\n    MaxLength = 6\n    TabOrder = 2\n"
    "    Text = '80FF00'\n  end\n";

class NumEditTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) manager = LoadInternalSkin();
    form = std::make_unique<FormFromText>(kEditsForm);
    amount = form->Find<TsCurrencyEdit>("Amount");
    red = form->Find<TsCurrencyEdit>("Red");
    hex = form->Find<TsMaskEdit>("Hex");
  }
  void TearDown() override {
    form.reset();
    manager.reset();
  }
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<FormFromText> form;
  TsCurrencyEdit* amount = nullptr;
  TsCurrencyEdit* red = nullptr;
  TsMaskEdit* hex = nullptr;
};

TEST_P(NumEditTest, RangeRuleAppliesToTheSignedValue) {
  struct Case {
    long double min, max, given, kept;
  } cases[] = {{0, 0, -1e6L, -1e6L}, {0, 0, 5e9L, 5e9L}, {10, 0, 3, 10}, {10, 0, 300, 300},
               {0, 100, 150, 100},   {0, 100, -5, 0},    {0, -20, -50, -50}, {-20, 0, -50, -20},
               {5, 1, 3, 3}};
  for (const Case& c : cases) {
    amount->SetMinValue(c.min);
    amount->SetMaxValue(c.max);
    amount->SetValue(c.given);
    EXPECT_EQ(amount->Value(), c.kept) << double(c.min) << ".." << double(c.max) << " " << double(c.given);
  }
  // A pasted "-5" with MinValue 0 and MaxValue 100 does not leave the range.
  amount->SetMinValue(0);
  amount->SetMaxValue(100);
  amount->SetFocus();
  SetClipboardText("-5");
  amount->SelectAll();
  SendMessageA(amount->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(amount->Value(), 0);
  // A text that is no number reads as MinValue and cannot be set.
  EXPECT_THROW(amount->SetText("12x"), vcl::EConvertError);
}

TEST_P(NumEditTest, TypingIsFilteredByRangeAndDecimals) {
  amount->SetFocus();
  struct Case {
    const char* typed;
    const char* text;
  } cases[] = {{"-3", "3"}, {"1.234", "1.23"}, {"12a5", "125"}, {"1,5", "1,5"}};
  for (const Case& c : cases) {
    amount->SelectAll();
    SendMessageA(amount->Handle(), WM_CLEAR, 0, 0);
    TypeChars(amount->Handle(), c.typed);
    EXPECT_EQ(amount->Text(), c.text) << c.typed;
  }
  // An exponent is fine as long as the decimals before it are.
  amount->SetMaxValue(0);
  vcl::TControl* plain = amount;
  plain->SetText("1.5e");
  amount->SetSelStart(4);
  EXPECT_TRUE(amount->IsValidChar('3'));
  plain->SetText("1.555e");
  amount->SetSelStart(6);
  EXPECT_FALSE(amount->IsValidChar('3'));
  // Where ',' is the decimal separator, a typed '.' becomes one.
  const vcl::TFormatSettings saved = vcl::FormatSettings;
  vcl::FormatSettings.DecimalSeparator = ',';
  vcl::FormatSettings.ThousandSeparator = ' ';
  amount->SelectAll();
  TypeChars(amount->Handle(), "2.5");
  EXPECT_EQ(amount->Text(), "2,5");
  vcl::FormatSettings = saved;

  // Esc gives back the editing text of the current value, all selected.
  amount->SetValue(42.5);
  TypeChars(amount->Handle(), "9");
  TypeChars(amount->Handle(), "\x1b");
  EXPECT_EQ(amount->Text(), "42.5");
  EXPECT_EQ(amount->SelLength(), 4);
}

// However many decimals form data or code asks for, the edit formats and filters with no more
// than a double can show: the number is kept as given, and the cost stays that of a short text.
TEST_P(NumEditTest, DecimalPlacesBeyondWhatADoubleShowsCostNothing) {
  constexpr uint64_t kMostPeakGrowth = uint64_t{64} << 20;
  for (const int64_t places : {int64_t{18}, int64_t{19}, int64_t{100000000}, int64_t{2147483647}}) {
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    FormFromText read("  object Many: TsCurrencyEdit\n    DecimalPlaces = " + std::to_string(places) +
                      "\n    Value = 0.1\n  end\n");
    auto* many = read.Find<TsCurrencyEdit>("Many");
    ASSERT_NE(many, nullptr) << places;
    EXPECT_EQ(int64_t(many->DecimalPlaces()), places);
    const std::string text = many->Text();
    EXPECT_LE(text.size(), 20u) << places << ": " << text;
    EXPECT_EQ(text.substr(0, 3), "0.1") << places;
    // Set in code as well; typing stops at the shown decimals.
    amount->SetDecimalPlaces(uint32_t(places));
    amount->SetValue(1.0 / 3);
    EXPECT_LE(amount->Text().size(), 20u) << places;
    amount->SetFocus();
    amount->SelectAll();
    SendMessageA(amount->Handle(), WM_CLEAR, 0, 0);
    TypeChars(amount->Handle(), "0.12345678901234567890123");
    EXPECT_EQ(amount->Text(), "0.123456789012345678") << places;
    const uint64_t after = test_files::PeakMemoryBytes();
    EXPECT_LE(after - std::min(after, before), kMostPeakGrowth) << places;
  }
}

TEST_P(NumEditTest, ShowsTheDisplayFormatUnlessFocused) {
  red->SetValue(200.75);
  EXPECT_EQ(red->GetDisplayText(), "201");
  red->SetFocus();
  amount->SetMaxValue(0);
  amount->SetValue(1234.5);
  EXPECT_EQ(amount->GetDisplayText(), vcl::FormatFloat("### ### ##0.00;-### ### ##0.00;0", 1234.5));
  amount->SetFocus();
  EXPECT_EQ(amount->GetDisplayText(), "1234.5");
  EXPECT_EQ(amount->AsInteger(), 1234);
}

TEST_P(NumEditTest, CurrencyEditHasNoButtonToClick) {
  EXPECT_EQ(amount->GlyphMode()->GlyphWidth(), 0);
  EXPECT_LE(amount->Button()->Width(), 2);
  amount->SetFocus();
  PressKey(amount->Handle(), VK_DOWN, true);
  EXPECT_EQ(amount->Popup(), nullptr);
}

// The input method members of the edits are published by the currency edit too.
TEST_P(NumEditTest, CurrencyEditPublishesTheInputMethod) {
  const vcl::TPropInfo* mode = vcl::GetPropInfo(amount, "ImeMode");
  const vcl::TPropInfo* name = vcl::GetPropInfo(amount, "ImeName");
  ASSERT_NE(mode, nullptr);
  ASSERT_NE(name, nullptr);
  vcl::SetEnumProp(amount, mode, "imClose");
  vcl::SetStrProp(amount, name, "Some IME");
  EXPECT_EQ(amount->ImeMode(), vcl::imClose);
  EXPECT_EQ(amount->ImeName(), "Some IME");
}

TEST_P(NumEditTest, MaskedHexFieldTakesSixAlphanumerics) {
  EXPECT_EQ(hex->Text(), "80FF00");
  hex->SetFocus();
  hex->SetText("");
  hex->SetSelStart(0);
  TypeChars(hex->Handle(), "ab-12");
  EXPECT_EQ(hex->EditText(), "AB12  ");
  TypeChars(hex->Handle(), "cd3");
  EXPECT_EQ(hex->Text(), "AB12CD");
  if (GetParam()) {
    red->SetFocus();  // the mask edit is in its normal state: its image is the cache
    auto image = PrintWindowImage(hex->Handle());
    vcl::TBitmap* cache = hex->SkinData()->CacheBitmap.get();
    ASSERT_EQ(cache->Width(), hex->Width());
    int same = 0, total = 0;
    for (int x = 0; x < hex->Width(); ++x, ++total)
      if (PixelAt(image.get(), x, hex->Height() / 2) == PixelAt(cache, x, hex->Height() / 2)) ++same;
    EXPECT_EQ(same, total);
  }
}

INSTANTIATE_TEST_SUITE_P(SkinnedAndPlain, NumEditTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Skinned" : "Plain"; });

TEST(NumEditText, NormalisesSeparatorsBlanksAndSigns) {
  struct Case {
    const char* given;
    const char* normal;
  } cases[] = {{"", "0"}, {"-", "-0"}, {" 1,234.5 ", "1234.5"}, {"7", "7"}};
  for (const Case& c : cases) EXPECT_EQ(TsCustomNumEdit::NormaliseNumberText(c.given), c.normal) << c.given;
}

// ---- The calculator ----

struct CalcCase {
  const char* keys;
  const char* display;
};

TEST(Calculator, EvaluatesLeftToRight) {
  const CalcCase cases[] = {
      {"7/0=", "Error"},  {"7/0=5+", "Error"}, {"7/0=5C", "0"},   {"200+10%", "220"},   {"50*10%", "5"},
      {"1..5", "1.5"},    {"5_\b", "0"},       {"2Q", "1.414213562373095"}, {"4R", "0.25"}, {"0R", "Error"},
      {"12+3*2=", "30"},  {"9\b\b", "0"},      {"1+2\r", "3"},
  };
  for (const CalcCase& c : cases) {
    TsCalcForm calc(nullptr);
    calc.SetPrecision(16);
    for (const char* k = c.keys; *k; ++k) calc.CalcKey(*k);
    EXPECT_EQ(calc.Display(), c.display) << c.keys;
  }
}

TEST(Calculator, MemoryAndClipboard) {
  TsCalcForm calc(nullptr);
  calc.SetPrecision(16);
  for (char k : std::string("25")) calc.CalcKey(k);
  calc.MemoryStore();
  EXPECT_EQ(calc.MemoryPanel()->Caption(), "M");
  calc.CalcKey('C');
  calc.MemoryPlus();
  calc.MemoryRecall();
  EXPECT_EQ(calc.Display(), "25");
  calc.MemoryClear();
  EXPECT_EQ(calc.MemoryPanel()->Caption(), "");

  SetClipboardText(vcl::FormatSettings.CurrencyString + "12.50");
  calc.CalcKey(22);
  EXPECT_EQ(calc.Display(), "12.5");
  SetClipboardText("twelve");
  calc.CalcKey(22);
  EXPECT_EQ(calc.Display(), "0");
}

TEST(Calculator, DropsDownFromTheEditAndHandsTheResultBack) {
  FormFromText form("");
  auto* edit = new TsCustomNumEdit(form.form.get());
  edit->SetParent(form.form.get());
  edit->SetBounds(20, 20, 100, 21);
  int changes = 0;
  edit->OnChange = [&](vcl::TObject*) { ++changes; };
  edit->SetValue(3);
  edit->SetFocus();
  PressKey(edit->Handle(), VK_DOWN, true);  // Alt+Down clicks the button
  auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  EXPECT_TRUE(calc->Visible());
  EXPECT_EQ(calc->Display(), "3");
  EXPECT_EQ(calc->Width(), 213);

  // Enter while typing evaluates; the second Enter hands the result over and closes.
  for (char k : std::string("+4\r")) calc->CalcKey(k);
  EXPECT_TRUE(calc->Visible());
  EXPECT_EQ(calc->Display(), "7");
  calc->CalcKey('\r');
  Pump();
  EXPECT_EQ(edit->Value(), 7);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(edit->Popup(), nullptr);  // freed on close

  // Esc clears a non-zero display, a second Esc closes without touching the edit.
  edit->ButtonClick();
  calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  calc->CalcKey('9');
  calc->CalcKey('\x1b');
  EXPECT_EQ(calc->Display(), "0");
  calc->CalcKey('\x1b');
  Pump();
  EXPECT_EQ(edit->Value(), 7);
  EXPECT_EQ(edit->Popup(), nullptr);
}

// An edit freed by its OnChange as the calculator hands the result over (by Enter or by '='):
// the calculator it owns goes with it, and the hand-over ends without touching either.
TEST(Calculator, AnEditFreedByItsOnChangeEndsTheHandOver) {
  for (const char* keys : {"+4\r\r", "+4="}) {
    SCOPED_TRACE(keys);
    FormFromText form("");
    auto* edit = new TsCustomNumEdit(form.form.get());
    edit->SetParent(form.form.get());
    edit->SetBounds(20, 20, 100, 21);
    edit->SetValue(3);
    edit->SetFocus();
    edit->ButtonClick();
    auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
    ASSERT_NE(calc, nullptr);
    const HWND calcWnd = calc->Handle();
    bool freed = false;
    edit->OnChange = [&](vcl::TObject*) {
      if (freed) return;
      freed = true;
      delete edit;
    };
    for (const char* k = keys; *k && !freed; ++k) calc->CalcKey(*k);
    Pump();
    EXPECT_TRUE(freed);
    EXPECT_FALSE(IsWindow(calcWnd));
    EXPECT_EQ(form.form->ControlCount(), 0);
    if (!freed) delete edit;
  }
}

TEST(Calculator, AnErrorStaysInTheCalculatorAndNeverReachesTheEdit) {
  FormFromText form("");
  auto* edit = new TsCustomNumEdit(form.form.get());
  edit->SetParent(form.form.get());
  edit->SetBounds(20, 20, 100, 21);
  edit->SetValue(3);
  edit->ButtonClick();
  auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  // "=" after a division by zero: "Error" shows, nothing is handed over, the form stays.
  for (char k : std::string("C7/0")) calc->CalcKey(k);
  EXPECT_NO_THROW(calc->CalcKey('='));
  EXPECT_EQ(calc->Display(), "Error");
  EXPECT_EQ(calc->DisplayValue(), 0);
  Pump();
  ASSERT_EQ(edit->Popup(), calc);
  EXPECT_TRUE(calc->Visible());
  EXPECT_EQ(edit->Value(), 3);
  // Every key but 'C' is ignored now, Enter and Esc included; 'C' starts over.
  for (char k : std::string("5\r\x1b=")) EXPECT_NO_THROW(calc->CalcKey(k)) << int(k);
  EXPECT_EQ(calc->Display(), "Error");
  calc->CalcKey('C');
  EXPECT_EQ(calc->Display(), "0");
  for (char k : std::string("6=")) calc->CalcKey(k);
  Pump();
  EXPECT_EQ(edit->Value(), 6);
  EXPECT_EQ(edit->Popup(), nullptr);
}

// A result beyond the number type's range is an error as a division by zero is: "Error" shows,
// only 'C' goes on, and nothing reaches the edit, whether the result came by '=' with an edit
// attached, by an operator, or by the memory.
TEST(Calculator, AnOverflowIsAnErrorOnEveryPath) {
  FormFromText form("");
  auto* edit = new TsCustomNumEdit(form.form.get());
  edit->SetParent(form.form.get());
  edit->SetBounds(20, 20, 100, 21);
  edit->SetValue(3);
  // Near the top of the number type's range: times a typed 9999 it is beyond.
  const auto pasteHuge = [](TsCalcForm* calc) {
    SetClipboardText("1E4930");
    calc->CalcKey(22);
  };
  struct Path {
    const char* what;
    bool attached;
    std::function<void(TsCalcForm*)> overflow;
  } const paths[] = {
      {"by '=' into an edit", true,
       [&](TsCalcForm* calc) {
         pasteHuge(calc);
         for (char k : std::string("*9999=")) calc->CalcKey(k);
       }},
      {"by an operator, then on with '+5='", false,
       [&](TsCalcForm* calc) {
         pasteHuge(calc);
         for (char k : std::string("*9999+5=")) calc->CalcKey(k);
       }},
      {"by the memory", false,
       [&](TsCalcForm* calc) {
         pasteHuge(calc);
         calc->MemoryStore();
         calc->CalcKey('C');
         calc->MemoryRecall();
         calc->CalcKey('*');
         calc->MemoryRecall();
         calc->CalcKey('\r');
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    std::unique_ptr<TsCalcForm> own;
    TsCalcForm* calc = nullptr;
    if (path.attached) {
      edit->ButtonClick();
      calc = dynamic_cast<TsCalcForm*>(edit->Popup());
    } else {
      own = std::make_unique<TsCalcForm>(nullptr);
      calc = own.get();
    }
    ASSERT_NE(calc, nullptr);
    calc->SetPrecision(16);
    path.overflow(calc);
    EXPECT_EQ(calc->Display(), "Error");
    EXPECT_EQ(calc->Status(), TsCalcForm::csError);
    EXPECT_EQ(calc->DisplayValue(), 0);
    Pump();
    EXPECT_EQ(edit->Value(), 3);
    if (path.attached) {
      EXPECT_EQ(edit->Popup(), calc);
      calc->Close();
      Pump();
    }
  }
}

}  // namespace

namespace {

TEST(Calculator, SkinnedCornersShapeItsWindow) {
  auto manager = LoadInternalSkin();
  FormFromText form("");
  auto* edit = vcl::New<TsCustomNumEdit>(form.form.get());
  edit->SetParent(form.form.get());
  edit->SetBounds(20, 20, 100, 21);
  edit->ButtonClick();
  auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  // This skin's panels have no border; the edit section's mask has rounded, see-through corners.
  auto* panel = dynamic_cast<TsPanel*>(calc->MainPanel());
  ASSERT_NE(panel, nullptr);
  panel->SkinData()->SetSkinSection("EDIT");
  SendMessageA(calc->Handle(), WM_NCPAINT, 1, 0);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(calc->Handle(), region), ERROR);
  RECT box{};
  GetRgnBox(region, &box);
  EXPECT_EQ(box.right - box.left, calc->Width());
  EXPECT_FALSE(PtInRegion(region, 0, 0));  // the corner is cut out
  EXPECT_TRUE(PtInRegion(region, calc->Width() / 2, calc->Height() / 2));
  DeleteObject(region);
  calc->Close();
}

}  // namespace

namespace {

// A control's rectangle on the screen, windowless or not.
RECT CalcScreenRectOf(const vcl::TControl* control) {
  POINT origin{0, 0};
  ClientToScreen(control->Parent()->Handle(), &origin);
  return RECT{origin.x + control->Left(), origin.y + control->Top(), origin.x + control->Left() + control->Width(),
              origin.y + control->Top() + control->Height()};
}

// The part of a panel inside its border and bevels, on the screen.
RECT CalcPanelInside(const vcl::TPanel* panel) {
  RECT r = CalcScreenRectOf(panel);
  const int bevels = (panel->BevelOuter() != vcl::bvNone) + (panel->BevelInner() != vcl::bvNone);
  const int frame = panel->BorderWidth() + bevels * panel->BevelWidth();
  InflateRect(&r, -frame, -frame);
  return r;
}

bool CalcRectWithin(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string CalcRectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Every control of a panel that shows lies inside the panel's border and bevels; the number
// of speed buttons among them.
int CalcExpectChildrenInside(vcl::TPanel* panel) {
  const RECT inside = CalcPanelInside(panel);
  int buttons = 0;
  for (int i = 0; i < panel->ControlCount(); ++i) {
    vcl::TControl* child = panel->Controls(i);
    if (!child->Visible()) continue;
    auto* button = dynamic_cast<vcl::TSpeedButton*>(child);
    buttons += button != nullptr;
    EXPECT_TRUE(CalcRectWithin(CalcScreenRectOf(child), inside))
        << (button ? button->Caption() : child->ClassName()) << " at " << CalcRectText(CalcScreenRectOf(child))
        << " outside " << CalcRectText(inside);
  }
  return buttons;
}

// At the popup width under its edit (no drag bar) and at its own size with its drag bar, every
// key and title button stands inside its panel, within the border, and the panels inside the
// form's frame panel.
TEST(Calculator, EveryButtonLiesInsideItsPanel) {
  auto manager = LoadInternalSkin();
  struct Case {
    const char* name;
    bool dropped;
  } cases[] = {{"dropped from its edit", true}, {"on its own", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormFromText form("");
    auto* edit = vcl::New<TsCustomNumEdit>(form.form.get());
    edit->SetParent(form.form.get());
    edit->SetBounds(20, 20, 100, 21);
    std::unique_ptr<TsCalcForm> own;
    TsCalcForm* calc = nullptr;
    if (c.dropped) {
      edit->ButtonClick();
      calc = dynamic_cast<TsCalcForm*>(edit->Popup());
    } else {
      own = std::make_unique<TsCalcForm>(nullptr);
      calc = own.get();
      calc->Show();
    }
    ASSERT_NE(calc, nullptr);
    Pump();
    auto* keys = dynamic_cast<vcl::TPanel*>(calc->DisplayPanel()->Parent());
    ASSERT_NE(keys, nullptr);
    RECT formRect{};
    GetWindowRect(calc->Handle(), &formRect);
    EXPECT_TRUE(CalcRectWithin(CalcScreenRectOf(calc->MainPanel()), formRect));
    EXPECT_EQ(CalcExpectChildrenInside(calc->MainPanel()), 0);
    EXPECT_EQ(CalcExpectChildrenInside(keys), 25);  // 26 keys, "1/%" hidden
    EXPECT_EQ(calc->DragBar()->Visible(), !c.dropped);
    if (!c.dropped) {
      EXPECT_EQ(CalcExpectChildrenInside(calc->DragBar()), 2);  // "_" and "X"
      // The drag bar above the keys, not over them.
      EXPECT_LE(CalcScreenRectOf(calc->DragBar()).bottom, CalcScreenRectOf(keys).top);
    }
    if (c.dropped) calc->Close();
  }
}

}  // namespace

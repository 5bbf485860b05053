#include "tests/support/script_text_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/script_texts.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/stringlist.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"

namespace script_texts {

namespace {

constexpr int kTextFontHeight = 20;
constexpr char kTextFontFace[] = "DejaVu Sans";

// What the class needs: the need of the first class among the needs' it derives from, if any.
const TTextNeed* NeedOf(const vcl::TMetaClass* cls, const std::vector<TTextNeed>& needs) {
  for (const TTextNeed& need : needs)
    if (cls->InheritsFrom(need.base)) return &need;
  return nullptr;
}

// The parent the class's controls need: the creatable class of the host's kind named as the
// control's own library names it (a skinned sheet's page control is the skinned one), else the
// kind itself.
const vcl::TMetaClass* HostClassFor(const vcl::TMetaClass* cls, const TTextNeed& need) {
  // "TsTabSheet" over "TTabSheet": its library's prefix is "Ts".
  const std::string name = cls->ClassName(), kind = std::string(need.base->ClassName()).substr(1);
  const size_t kindAt = name.rfind(kind);
  const std::string prefix = kindAt == std::string::npos ? "T" : name.substr(0, kindAt);
  const std::string hostName = prefix + std::string(need.hostBase->ClassName()).substr(1);
  for (const vcl::TMetaClass* candidate : vcl::CreatableClasses())
    if (candidate->InheritsFrom(need.hostBase) && candidate->ClassNameIs(hostName.c_str())) return candidate;
  return need.hostBase;
}

// A control class and the texts it may draw: those it holds unpublished, its Caption or Text,
// each list of strings it publishes (a list's items, a tab set's tabs, a memo's lines), then each
// collection whose items publish a text (a header's sections).
struct TTextDrawingClass {
  const vcl::TMetaClass* cls;
  const TTextNeed* need;
  std::vector<TTextSlot> texts;
};

bool IsObjectOf(const vcl::TPropInfo* prop, const vcl::TMetaClass* cls) {
  return prop->Kind == vcl::tkClass && !prop->IsReference && prop->ClassType && prop->ClassType->InheritsFrom(cls);
}

// The writable text an item of the collection publishes, or nullptr.
const vcl::TPropInfo* ItemText(const vcl::TCollection* collection) {
  for (const char* name : {"Text", "Caption"}) {
    const vcl::TPropInfo* prop = vcl::GetPropInfo(collection->ItemClass(), name);
    if (prop && prop->Kind == vcl::tkLString && prop->SetStr) return prop;
  }
  return nullptr;
}

// Sets the text: a list of strings holds it as its lines, a collection as the text of its one
// item (none for an empty text).
void SetPublishedText(vcl::TControl* control, const vcl::TPropInfo* prop, const std::string& text) {
  if (prop->Kind == vcl::tkLString) {
    prop->SetStr(control, text);
  } else if (auto* list = dynamic_cast<vcl::TStrings*>(vcl::GetObjectProp(control, prop))) {
    list->SetText(text);
  } else if (auto* collection = dynamic_cast<vcl::TCollection*>(vcl::GetObjectProp(control, prop))) {
    const vcl::TPropInfo* itemText = ItemText(collection);
    collection->Clear();
    if (!itemText || text.empty()) return;
    vcl::TCollectionItem* item = collection->Add();
    itemText->SetStr(item, text);
    // An item of a width of its own (a header's section) takes the control's, so that the text
    // is not cut short.
    const vcl::TPropInfo* width = vcl::GetPropInfo(collection->ItemClass(), "Width");
    if (width && width->Kind == vcl::tkInteger && width->SetOrd) width->SetOrd(item, control->Width());
  }
}

// Whether the published text holds the text as it was set; a collection's items may publish no
// text.
bool PublishedTextHolds(vcl::TControl* control, const vcl::TPropInfo* prop, const std::string& text) {
  if (prop->Kind == vcl::tkLString) return prop->GetStr(control) == text;
  if (auto* list = dynamic_cast<vcl::TStrings*>(vcl::GetObjectProp(control, prop)))
    return text.empty() ? list->Count() == 0 : list->Count() == 1 && list->Strings(0) == text;
  auto* collection = dynamic_cast<vcl::TCollection*>(vcl::GetObjectProp(control, prop));
  const vcl::TPropInfo* itemText = collection ? ItemText(collection) : nullptr;
  if (!itemText) return false;
  return text.empty() ? collection->Count() == 0
                      : collection->Count() == 1 && itemText->GetStr(collection->Items(0)) == text;
}

TTextSlot PublishedSlot(const vcl::TPropInfo* prop) {
  return {prop->Name, [prop](vcl::TControl* c, const std::string& text) { SetPublishedText(c, prop, text); },
          [prop](vcl::TControl* c, const std::string& text) { return PublishedTextHolds(c, prop, text); }};
}

// Whether the control keeps a text set there as it was set.
bool KeepsText(vcl::TControl* control, const TTextSlot& slot, const std::string& text) {
  try {
    slot.set(control, text);
  } catch (const vcl::Exception&) {
    return false;
  }
  return slot.holds(control, text);
}

// The creatable controls (forms aside: their caption is the window manager's title) that hold a
// text of their own, or publish a writable text, a list of strings or a collection.
std::vector<TTextDrawingClass> TextDrawingClasses(const std::vector<TTextNeed>& needs) {
  std::vector<TTextDrawingClass> found;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    if (!cls->InheritsFrom(vcl::TControl::StaticClass()) || cls->InheritsFrom(vcl::TCustomForm::StaticClass()))
      continue;
    TTextDrawingClass candidate{cls, NeedOf(cls, needs), {}};
    if (candidate.need) candidate.texts = candidate.need->held;
    for (const char* name : {"Caption", "Text"}) {
      const vcl::TPropInfo* prop = vcl::GetPropInfo(cls, name);
      if (prop && prop->Kind == vcl::tkLString && prop->SetStr) candidate.texts.push_back(PublishedSlot(prop));
    }
    for (const vcl::TMetaClass* kind : {vcl::TStrings::StaticClass(), vcl::TCollection::StaticClass()})
      for (const vcl::TPropInfo* prop : vcl::GetPropList(cls))
        if (IsObjectOf(prop, kind)) candidate.texts.push_back(PublishedSlot(prop));
    if (!candidate.texts.empty()) found.push_back(candidate);
  }
  return found;
}

// The font form data gives the control: its published Font (a web label's is the font it shows
// when not hovered), else the control's own.
vcl::TFont* PublishedFont(vcl::TControl* control) {
  const vcl::TPropInfo* prop = vcl::GetPropInfo(control, "Font");
  auto* font = prop && prop->Kind == vcl::tkClass ? dynamic_cast<vcl::TFont*>(vcl::GetObjectProp(control, prop)) : nullptr;
  return font ? font : control->Font();
}

// What the text drew, black on white: the pixels it darkened by at least half as much as it
// darkened its darkest, so that a text in a colour (a web label's link colour) counts as black
// text does on white.
screen_test::Capture TextAlone(const screen_test::Capture& without, const screen_test::Capture& with) {
  auto brightness = [](uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); };
  const size_t count = std::min(with.pixels.size(), without.pixels.size());
  int darkest = 0;
  for (size_t k = 0; k < count; ++k)
    darkest = std::max(darkest, brightness(without.pixels[k]) - brightness(with.pixels[k]));
  screen_test::Capture text = with;
  for (size_t k = 0; k < text.pixels.size(); ++k) {
    const bool drawnByTheText =
        k < count && darkest > 0 && 2 * (brightness(without.pixels[k]) - brightness(with.pixels[k])) >= darkest;
    text.pixels[k] = drawnByTheText ? 0x000000 : 0xFFFFFF;
  }
  return text;
}

// The platform's own edit field on the display, in the font: where the platform's text output
// and its script path in a picture part from it (Arabic marks), it is the platform's drawing of a
// text in a field.
class TPlatformEditField {
 public:
  explicit TPlatformEditField(HFONT font) {
    window_ = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 100, 300, 660, 60,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(window_, WM_SETFONT, WPARAM(font), TRUE);
  }
  ~TPlatformEditField() { DestroyWindow(window_); }
  TPlatformEditField(const TPlatformEditField&) = delete;
  TPlatformEditField& operator=(const TPlatformEditField&) = delete;

  // What the text drew in the field.
  screen_test::Capture Drawing(const std::u16string& text) {
    SetWindowTextW(window_, L"");
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture without = screen_test::CaptureDisplayClient(window_);
    SetWindowTextW(window_, reinterpret_cast<LPCWSTR>(text.c_str()));
    screen_test::WaitUntilDrawnOnDisplay();
    return TextAlone(without, screen_test::CaptureDisplayClient(window_));
  }

 private:
  HWND window_ = nullptr;
};

// The fault the check is for, planted: a control that draws its caption a character at a time in
// stored order, each at the sum of the widths before it.
class TStoredOrderCaption : public vcl::TGraphicControl {
 public:
  explicit TStoredOrderCaption(vcl::TComponent* owner) : vcl::TGraphicControl(owner) {}

 protected:
  void Paint() override {
    Canvas()->SetFont(Font());
    Canvas()->Brush()->SetStyle(vcl::bsClear);
    int x = 0;
    for (char c : Caption()) {
      const std::string one(1, c);
      Canvas()->TextOut(x, 0, one);
      x += Canvas()->TextWidth(one);
    }
  }
};

// The family's state: the code page's texts, and the form of the control being checked.
class TTextControlsFamily {
 public:
  // False (with a failure) when the platform did not take the locale or its code page holds no
  // script of the family's.
  bool Ready() {
    if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
      if (std::to_string(GetACP()) != expected) {
        ADD_FAILURE() << "the platform did not take the locale: code page " << GetACP() << ", not " << expected;
        return false;
      }
    }
    const TCodePageLetters cp = LettersOfCodePage();
    if (!cp.complex) {
      ADD_FAILURE() << "the code page holds no right-to-left or shaped script";
      return false;
    }
    texts = TextsOfCodePage(cp);
    screen_test::MovePointerAway();
    return true;
  }

  // The control on a new form of its own, on the parent it needs there, made ready for its texts,
  // in the texts' font, shown with no control focused (a caret or focus rectangle would count as
  // the text's ink). The control that draws its text (the parent, where that draws it) comes back.
  vcl::TControl* Show(vcl::TControl* control, const TTextNeed* need = nullptr) {
    vcl::TControl* drawer = control;
    if (need && need->hostBase) {
      const vcl::TMetaClass* hostClass = HostClassFor(control->ClassType(), *need);
      auto* host = static_cast<vcl::TWinControl*>(vcl::CreateComponent(hostClass, form.get()));
      host->SetParent(form.get());
      host->SetBounds(10, 10, 640, 60);
      need->placeOnHost(control, host);
      drawer = host;
    } else {
      control->SetParent(form.get());
      control->SetBounds(10, 10, 640, 60);
    }
    if (need && need->prepare) need->prepare(control);
    vcl::TFont* font = PublishedFont(drawer);
    font->SetName(kTextFontFace);
    font->SetHeight(-kTextFontHeight);
    font->SetColor(vcl::clBlack);
    form->Show();
    SetForegroundWindow(form->Handle());
    ::SetFocus(form->Handle());
    SendMessageW(form->Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    return drawer;
  }
  vcl::TForm* NewTextForm() {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(100, 100, 700, 160);
    return form.get();
  }

  // The form's client area on the display: the whole of what a text may change, wherever its
  // control stands and whatever size the text gives it.
  screen_test::Capture Shown() {
    screen_test::WaitUntilDrawnOnDisplay();
    return screen_test::CaptureDisplayClient(form->Handle());
  }

  // How far the control's drawing of the text stands from the platform's nearest drawing of the
  // string in the control's font (its text output, its script path, its own edit field), and how
  // far the characters drawn one by one in stored order stand from it.
  struct TComparison {
    double shown = 1, oneByOne = 1;
  };
  TComparison Compare(vcl::TControl* control, const std::function<void(const std::string&)>& setText,
                      const TScriptText& t, const std::string& name) {
    setText("");
    const screen_test::Capture without = Shown();
    setText(t.text);
    const screen_test::Capture with = Shown();
    screen_test::SaveCapture(with, name + "-shown");
    const screen_test::Capture text = TextAlone(without, with);
    screen_test::SaveCapture(text, name + "-text");

    const std::u16string wide = WideOf(t.text);
    HFONT font = PublishedFont(control)->Handle();
    const screen_test::Capture output = PlatformDrawing(font, wide, TPlatformWay::TextOutput, 700, 60);
    const screen_test::Capture script = PlatformDrawing(font, wide, TPlatformWay::ScriptString, 700, 60);
    const screen_test::Capture field = TPlatformEditField(font).Drawing(wide);
    screen_test::SaveCapture(output, name + "-platform");
    screen_test::SaveCapture(field, name + "-platform-field");
    const TInk platform[] = {InkOf(output), InkOf(script), InkOf(field)};
    auto nearest = [&](const TInk& ink) {
      double best = 1;
      for (const TInk& p : platform) best = std::min(best, InkDistance(ink, p));
      return best;
    };
    return {nearest(InkOf(text)), nearest(InkOf(PlatformDrawing(font, wide, TPlatformWay::OneByOne, 700, 60)))};
  }

  std::vector<TScriptText> texts;
  std::unique_ptr<vcl::TForm> form;
};

}  // namespace

bool CodePageHoldsAShapedScript() { return LettersOfCodePage().complex; }

void ExpectEveryTextDrawingControlDrawsItsTextsAsThePlatform(const std::vector<std::string>& mustBeChecked,
                                                              const std::vector<TTextNeed>& needs,
                                                              const std::function<void(vcl::TForm*)>& prepareForm) {
  TTextControlsFamily family;
  if (!family.Ready()) return;
  auto& texts = family.texts;

  const std::vector<TTextDrawingClass> classes = TextDrawingClasses(needs);
  ASSERT_FALSE(classes.empty());
  std::vector<std::string> drawing, drawsNone;
  for (const TTextDrawingClass& c : classes) {
    const std::string className = c.cls->ClassName();
    vcl::TForm* form = family.NewTextForm();
    if (prepareForm) prepareForm(form);
    auto* control = static_cast<vcl::TControl*>(vcl::CreateComponent(c.cls, form));
    vcl::TControl* drawer = family.Show(control, c.need);
    // The first of its texts that keeps a Latin text and whose setting changes the window is the
    // one it draws; a class with none draws no text of its own.
    const TTextSlot* drawn = nullptr;
    for (const TTextSlot& slot : c.texts) {
      if (!KeepsText(control, slot, "")) continue;
      const screen_test::Capture blank = family.Shown();
      if (!KeepsText(control, slot, texts.back().text)) continue;
      const bool changed = screen_test::DifferingPixels(blank, family.Shown()) != 0;
      slot.set(control, "");
      if (changed) {
        drawn = &slot;
        break;
      }
    }
    if (!drawn) {
      drawsNone.push_back(className);
      continue;
    }
    drawing.push_back(className + "." + drawn->name);
    int row = 0;
    for (const TScriptText& t : texts) {
      SCOPED_TRACE(className + "." + drawn->name + ", " + t.what + ": " + vcl::Utf16ToUtf8(WideOf(t.text)));
      const std::string name = "script-texts-" + std::to_string(GetACP()) + "-" + className + "-" + std::to_string(++row);
      const TTextControlsFamily::TComparison compared =
          family.Compare(drawer, [&](const std::string& text) { drawn->set(control, text); }, t, name);
      EXPECT_LT(compared.shown, kSameDrawing) << "not drawn as the platform draws the string";
      if (!t.latinOnly) {
        EXPECT_GT(compared.oneByOne, kSameDrawing) << "the check would pass the characters drawn one by one in stored order";
      }
    }
    // Once the texts are taken away, nothing of them stays on the display: it shows what a full
    // repaint draws.
    drawn->set(control, "");
    screen_test::WaitUntilDrawnOnDisplay();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(
                  family.form->Handle(), "script-texts-" + std::to_string(GetACP()) + "-" + className + "-emptied"),
              0)
        << className << " left a stale drawing once its text was taken away";
  }
  auto listed = [](const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : " ") + n;
    return list;
  };
  std::printf("drawing their text: %s\ndrawing none: %s\n", listed(drawing).c_str(), listed(drawsNone).c_str());
  for (const std::string& expected : mustBeChecked)
    EXPECT_TRUE(std::any_of(drawing.begin(), drawing.end(), [&](const std::string& d) { return d.starts_with(expected + "."); }))
        << expected << " was not checked";
}

void ExpectAControlDrawingInStoredOrderToFailTheCheck() {
  TTextControlsFamily family;
  if (!family.Ready()) return;
  auto& texts = family.texts;

  auto* planted = new TStoredOrderCaption(family.NewTextForm());
  family.Show(planted);
  int row = 0;
  for (const TScriptText& t : texts) {
    SCOPED_TRACE(t.what + ": " + vcl::Utf16ToUtf8(WideOf(t.text)));
    const std::string name = "script-texts-" + std::to_string(GetACP()) + "-planted-" + std::to_string(++row);
    const double shown = family.Compare(planted, [&](const std::string& text) {
      planted->SetCaption(text);
      planted->Invalidate();
    }, t, name).shown;
    if (t.latinOnly) EXPECT_LT(shown, kSameDrawing);
    else EXPECT_GT(shown, kSameDrawing) << "the stored order passed for the platform's drawing";
  }
}

}  // namespace script_texts

// The input method of a windowed control: as it gets the focus, its window's input context
// follows ImeMode (taken away, closed, opened, or opened in a conversion mode) and the input
// method ImeName names is switched to; as it loses the focus the layout in use before comes back.
#include <string>
#include <vector>

#include "vcl/controls/controls.h"
#include "vcl/runtime/win.h"

#include <imm.h>

namespace vcl {

namespace {

// The conversion bits a mode asks for; the other bits of the context (roman input, ...) stay.
constexpr DWORD kImeShapeBits = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE;

bool ImeConversionOf(TImeMode mode, DWORD& bits) {
  switch (mode) {
    case imSAlpha: bits = IME_CMODE_ALPHANUMERIC; return true;
    case imAlpha: bits = IME_CMODE_ALPHANUMERIC | IME_CMODE_FULLSHAPE; return true;
    case imHira: bits = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    case imSKata: bits = IME_CMODE_NATIVE | IME_CMODE_KATAKANA; return true;
    case imKata: bits = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE; return true;
    case imChinese: bits = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    case imSHanguel: bits = IME_CMODE_NATIVE; return true;
    case imHanguel: bits = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; return true;
    default: return false;
  }
}

// The installed keyboard layout whose input method has this description; nil when none has.
HKL ImeLayoutNamed(const std::string& name) {
  const int count = GetKeyboardLayoutList(0, nullptr);
  if (count <= 0) return nullptr;
  std::vector<HKL> layouts(static_cast<size_t>(count));
  const int got = GetKeyboardLayoutList(count, layouts.data());
  for (int i = 0; i < got; ++i) {
    if (!ImmIsIME(layouts[i])) continue;
    char description[256] = {};
    const UINT length = ImmGetDescriptionA(layouts[i], description, sizeof description - 1);
    if (length > 0 && CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, description, -1, name.c_str(), -1) ==
                          CSTR_EQUAL)
      return layouts[i];
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& ImeModeNames() {
  static const std::vector<std::string> names{"imDisable", "imClose", "imOpen",    "imDontCare",
                                              "imSAlpha",  "imAlpha", "imHira",    "imSKata",
                                              "imKata",    "imChinese", "imSHanguel", "imHanguel"};
  return names;
}

void TWinControl::SetIme() {
  if (!handle_) return;
  if (!imeName_.empty()) {
    HKL named = ImeLayoutNamed(imeName_);
    HKL current = GetKeyboardLayout(0);
    if (named && named != current) {
      layoutBeforeIme_ = current;
      ActivateKeyboardLayout(named, 0);
    }
  }
  if (imeMode_ == imDisable) {
    HIMC taken = ImmAssociateContext(handle_, nullptr);
    // A second disabling focus takes nothing more: the context first taken is kept for later.
    if (imeDetachedWindow_ != handle_) {
      imeDetachedWindow_ = handle_;
      imeDetachedContext_ = taken;
    }
    return;
  }
  // Any other mode gives the window the context it had before it was disabled (a window made
  // since has its own).
  if (imeDetachedWindow_ == handle_) ImmAssociateContext(handle_, static_cast<HIMC>(imeDetachedContext_));
  imeDetachedWindow_ = nullptr;
  imeDetachedContext_ = nullptr;
  if (imeMode_ == imDontCare) return;
  HIMC context = ImmGetContext(handle_);
  if (!context) return;
  DWORD bits = 0;
  if (imeMode_ == imClose) {
    ImmSetOpenStatus(context, FALSE);
  } else {
    ImmSetOpenStatus(context, TRUE);
    DWORD conversion = 0, sentence = 0;
    if (ImeConversionOf(imeMode_, bits) && ImmGetConversionStatus(context, &conversion, &sentence))
      ImmSetConversionStatus(context, (conversion & ~kImeShapeBits) | bits, sentence);
  }
  ImmReleaseContext(handle_, context);
}

void TWinControl::ResetIme() {
  if (!layoutBeforeIme_) return;
  ActivateKeyboardLayout(static_cast<HKL>(layoutBeforeIme_), 0);
  layoutBeforeIme_ = nullptr;
}

}  // namespace vcl

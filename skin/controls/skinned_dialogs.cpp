/*
 * Skinned dialog wrappers and their helpers. The file dialogs add only a published ZipShowing
 * setting. Custom colours are converted between the platform's "ColorX=value" lines and the
 * palette's "RRGGBB" words, with the byte order swapped in each direction and white used for any
 * unreadable entry. The colour dialog shows the skinned colour form whenever a skin manager
 * exists. The message box builds its caption, icon and button style from the dialog type and the
 * button set.
 */
#include "skin/controls/skinned_dialogs.h"

#include <cctype>

#include "skin/controls/colour_dialog_form.h"
#include "skin/engine/skin_manager.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

// ---- File dialogs ----------------------------------------------------------------------------

TsOpenDialog::TsOpenDialog(vcl::TComponent* owner) : vcl::TOpenDialog(owner) {}
TsOpenDialog::~TsOpenDialog() = default;

TsSaveDialog::TsSaveDialog(vcl::TComponent* owner) : vcl::TSaveDialog(owner) {}
TsSaveDialog::~TsSaveDialog() = default;

// ---- Custom colour lines ---------------------------------------------------------------------

namespace {

// An empty word is rejected here, so an empty line converts to white rather than to zero.
bool IsHexDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Two upper-case hex digits of the low byte only; higher bytes are masked off before formatting.
std::string HexByte(uint32_t value) { return vcl::Format("%.2X", static_cast<int32_t>(value & 0xFF)); }

}  // namespace

// Accepts either a platform line ("name=value") or a bare palette word. Example: "ColorA=0000FF"
// gives colour 0x0000FF, whose low byte FF is red, so the result is "FF0000".
std::string PlatformColourLineToPalette(const std::string& line) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    // Already a palette line ("RRGGBB").
    std::string word = vcl::Trim(line);
    return IsHexDigits(word) ? word : "FFFFFF";
  }
  const std::string value = vcl::Trim(line.substr(equals + 1));
  // At most eight hex digits fit in 32 bits, so the length check keeps stoul's result within
  // uint32_t; the mask then drops any fourth byte.
  if (!IsHexDigits(value) || value.size() > 8) return "FFFFFF";
  const uint32_t colour = static_cast<uint32_t>(std::stoul(value, nullptr, 16)) & 0xFFFFFF;
  // The platform's value holds red in the low byte; the palette writes red first.
  return HexByte(colour) + HexByte(colour >> 8) + HexByte(colour >> 16);
}

// The platform list is converted line by line, in order, into a freshly cleared palette list, so
// the indexes of the two lists match.
void PlatformCustomColoursToPalette(vcl::TStrings* platform, vcl::TStrings* palette) {
  palette->Clear();
  for (int i = 0; i < platform->Count(); ++i) palette->Add(PlatformColourLineToPalette(platform->Strings(i)));
}

// The reverse of PlatformColourLineToPalette, with at most 16 lines named ColorA to ColorP.
// Example: "FF8000" gives rgb 0xFF8000 and colour 0x0080FF, which is written as "ColorA=0080ff"
// (lower-case hex). Words longer than six digits or not in hex become white.
void PaletteToPlatformCustomColours(vcl::TStrings* palette, vcl::TStrings* platform) {
  platform->Clear();
  for (int i = 0; i < palette->Count() && i < 16; ++i) {
    std::string word = vcl::Trim(palette->Strings(i));
    uint32_t rgb = 0xFFFFFF;
    if (IsHexDigits(word) && word.size() <= 6) rgb = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
    const uint32_t colour = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    platform->Add(std::string("Color") + char('A' + i) + "=" + vcl::Format("%.6x", static_cast<int32_t>(colour)));
  }
}

// ---- TsColorDialog ---------------------------------------------------------------------------

TsColorDialog::TsColorDialog(vcl::TComponent* owner)
    : vcl::TColorDialog(owner), mainColors_(std::make_unique<vcl::TStringList>()) {
  // The same default that the published Options entry declares, so a new dialog opens with its
  // custom-colour part expanded.
  SetOptions(vcl::TColorDialogOptions{vcl::cdFullOpen});
}

TsColorDialog::~TsColorDialog() = default;

// Copies: the handler may free the dialog, and with it the event.
void TsColorDialog::DoShow() {
  vcl::FireEvent(OnShow, this);
}

void TsColorDialog::DoClose() {
  vcl::FireEvent(OnClose, this);
}

bool TsColorDialog::Execute(HWND parentWnd) {
  // The platform dialog is used when StandardDlg is set or no skin manager exists; otherwise the
  // skinned colour form runs with this dialog's settings.
  if (standardDlg_ || !DefaultManager) return vcl::TColorDialog::Execute(parentWnd);
  return ExecuteColourDialogForm(this);
}

// ---- Message box -----------------------------------------------------------------------------

std::string MessageDlgCaption(vcl::TMsgDlgType type) {
  switch (type) {
    case vcl::mtWarning: return "Warning";
    case vcl::mtError: return "Error";
    case vcl::mtInformation: return "Information";
    case vcl::mtConfirmation: return "Confirm";
    default: return "";
  }
}

// The first matching rule wins. OK with Cancel comes before OK alone, so {mbOK, mbYes} gives
// MB_OK. Abort or Ignore comes next, then Yes or No with Cancel (MB_YESNOCANCEL), then Yes or No
// alone, then Retry. MB_HELP is added on top of any of these.
UINT MessageDlgStyle(vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons) {
  UINT style = MB_SETFOREGROUND | MB_TOPMOST;
  switch (type) {
    case vcl::mtWarning: style |= MB_ICONWARNING; break;
    case vcl::mtError: style |= MB_ICONERROR; break;
    case vcl::mtInformation: style |= MB_ICONINFORMATION; break;
    case vcl::mtConfirmation: style |= MB_ICONQUESTION; break;
    default: break;
  }
  const bool yesOrNo = buttons.Contains(vcl::mbYes) || buttons.Contains(vcl::mbNo);
  if (buttons.Contains(vcl::mbOK) && buttons.Contains(vcl::mbCancel))
    style |= MB_OKCANCEL;
  else if (buttons.Contains(vcl::mbOK))
    style |= MB_OK;
  else if (buttons.Contains(vcl::mbAbort) || buttons.Contains(vcl::mbIgnore))
    style |= MB_ABORTRETRYIGNORE;
  else if (yesOrNo && buttons.Contains(vcl::mbCancel))
    style |= MB_YESNOCANCEL;
  else if (yesOrNo)
    style |= MB_YESNO;
  else if (buttons.Contains(vcl::mbRetry))
    style |= MB_RETRYCANCEL;
  else
    style |= MB_OK;
  if (buttons.Contains(vcl::mbHelp)) style |= MB_HELP;
  return style;
}

int ShowMessageDlg(const std::string& text, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons, int helpContext) {
  (void)helpContext;
  const std::string caption = MessageDlgCaption(type);
  const UINT style = MessageDlgStyle(type, buttons);
  // With an active window the application's MessageBox is used, and its result is returned
  // unchanged.
  if (GetActiveWindow() && vcl::Application) return vcl::Application->MessageBox(text, caption, style);
  // No window of ours is active: the box still belongs to the application window.
  return MessageBoxA(vcl::Application ? vcl::Application->Handle() : nullptr, text.c_str(), caption.c_str(), style);
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TsOpenDialog, p) {
  // zsAsFolder is the value that is not stored in form data.
  p.Enum("ZipShowing", &TsOpenDialog::ZipShowing, &TsOpenDialog::SetZipShowing, {"zsAsFolder", "zsAsFile"},
         zsAsFolder);
}

VCL_PUBLISHED(TsSaveDialog, p) { (void)p; }

VCL_PUBLISHED(TsColorDialog, p) {
  using C = TsColorDialog;
  // MainColors is published as an object that has both a getter and a setter; StandardDlg defaults
  // to false, so the skinned form is the default.
  p.Object("MainColors", &C::MainColors, &C::SetMainColors)
      .Bool("StandardDlg", &C::StandardDlg, &C::SetStandardDlg, false)
      .Set("Options", &C::Options, &C::SetOptions,
           {"cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor"},
           vcl::TColorDialogOptions{vcl::cdFullOpen});
}

}  // namespace skin

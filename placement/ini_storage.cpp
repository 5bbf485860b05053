/*
 * Reads and writes settings through one set of functions whatever storage object is passed,
 * choosing the branch by dynamic_cast: a registry view first, then an INI file, then any other
 * custom INI file; the first cast that succeeds decides. Any other object reads as the default and
 * ignores writes. INI files get extra handling: a quoted value gains an outer pair of double
 * quotes when written, and reads use a marker default so that a missing key is told apart and the
 * caller's default comes back untouched. Wide strings stay wide in an INI file and go through the
 * code page elsewhere. Screen strings pair each key with a copy named after the screen size.
 */
#include "placement/ini_storage.h"

#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/classes/inifiles.h"
#include "vcl/classes/registry.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace vcl;

namespace placement {

namespace {

// A default no stored value can look like.
const std::string kNoSuchKey = "\x01no such key\x01";
const std::u16string kNoSuchWideKey = u"\x01no such key\x01";

template <class Text>
bool IsQuoted(const Text& value, typename Text::value_type quote) {
  // At least two characters are required, so a lone quote character is not taken for a quoted
  // value: "'a'" counts as quoted, "'" does not.
  return value.size() >= 2 && value.front() == quote && value.back() == quote;
}

// Whether IniWriteString (IniWriteWideString) could write the value back: the INI file takes
// values up to a length, a quoted one with the pair of quotes it gains.
template <class Text>
bool FitsAnIniFile(const Text& value) {
  const bool gainsQuotes = IsQuoted(value, typename Text::value_type('"')) ||
                           IsQuoted(value, typename Text::value_type('\''));
  // A quoted value of length n is written as n + 2 characters, so for example a three-character
  // "'a'" needs room for five.
  return value.size() + (gainsQuotes ? 2 : 0) <= TIniFile::kMaxValueLength;
}

}  // namespace

// For a program file C:\App\Tool.exe this gives "Tool.INI".
std::string DefaultIniFileName() { return ChangeFileExt(ExtractFileName(ParamStr(0)), ".INI"); }

std::string DefaultRegistryKey() {
  // For C:\App\Tool.exe this gives "Software\Tool".
  return "Software\\" + ChangeFileExt(ExtractFileName(ParamStr(0)), "");
}

std::string DefaultIniSection(TComponent* component) {
  if (component == nullptr) return {};
  // A form is tested before the control branch, so a form gets its class name alone rather than a
  // prefixed name.
  if (component->Is<TCustomForm>()) return component->ClassName();
  if (auto* control = dynamic_cast<TControl*>(component)) {
    // No separator is put between the names: class TMainForm and control Button1 give
    // "TMainFormButton1".
    if (TCustomForm* form = GetParentForm(control)) return form->ClassName() + component->Name();
    if (control->Parent() != nullptr) return control->Parent()->Name() + component->Name();
    return component->Name();
  }
  TComponent* owner = component->Owner();
  // Only a TForm owner adds a prefix here, while a control is prefixed by any TCustomForm.
  if (owner != nullptr && owner->Is<TForm>()) return Format("%s.%s", owner->ClassName(), component->Name());
  return component->Name();
}

std::string IniReadString(TObject* storage, const std::string& section, const std::string& ident,
                          const std::string& defaultValue) {
  if (auto* registry = dynamic_cast<TRegIniFile*>(storage)) return registry->ReadString(section, ident, defaultValue);
  if (auto* ini = dynamic_cast<TIniFile*>(storage)) {
    // The profile functions strip quotes and blanks from the default as well: a missing key
    // must give the default back unchanged.
    std::string value = ini->ReadString(section, ident, kNoSuchKey);
    // The marker coming back means the key is missing. An over-long value also falls back to the
    // default.
    return value == kNoSuchKey || !FitsAnIniFile(value) ? defaultValue : value;
  }
  if (auto* ini = dynamic_cast<TCustomIniFile*>(storage)) return ini->ReadString(section, ident, defaultValue);
  return defaultValue;
}

void IniWriteString(TObject* storage, const std::string& section, const std::string& ident, const std::string& value) {
  if (auto* registry = dynamic_cast<TRegIniFile*>(storage)) {
    registry->WriteString(section, ident, value);
  } else if (auto* ini = dynamic_cast<TIniFile*>(storage)) {
    // The value 'x' is stored as "'x'", so the single pair the profile functions strip leaves 'x'.
    if (IsQuoted(value, '"') || IsQuoted(value, '\''))
      ini->WriteString(section, ident, "\"" + value + "\"");
    else
      ini->WriteString(section, ident, value);
  } else if (auto* other = dynamic_cast<TCustomIniFile*>(storage)) {
    other->WriteString(section, ident, value);
  }
}

std::u16string IniReadWideString(TObject* storage, const std::string& section, const std::string& ident,
                                 const std::u16string& defaultValue) {
  if (auto* ini = dynamic_cast<TIniFile*>(storage)) {
    // As IniReadString: the platform strips quotes and blanks from the default too.
    std::u16string value = ini->ReadWideString(section, ident, kNoSuchWideKey);
    // The same length limit applies to wide values, counted in UTF-16 units.
    return value == kNoSuchWideKey || !FitsAnIniFile(value) ? defaultValue : value;
  }
  if (dynamic_cast<TRegIniFile*>(storage) || dynamic_cast<TCustomIniFile*>(storage)) {
    std::string ansiDefault;
    // A default with no exact code-page form cannot be passed down, so the key is read with the
    // marker and the wide default is returned as it is when the key is missing.
    if (!Utf16ToAnsiExactly(defaultValue, ansiDefault)) {
      const std::string value = IniReadString(storage, section, ident, kNoSuchKey);
      return value == kNoSuchKey ? defaultValue : AnsiToUtf16(value);
    }
    return AnsiToUtf16(IniReadString(storage, section, ident, ansiDefault));
  }
  return defaultValue;
}

void IniWriteWideString(TObject* storage, const std::string& section, const std::string& ident,
                        const std::u16string& value) {
  if (auto* ini = dynamic_cast<TIniFile*>(storage)) {
    if (IsQuoted(value, u'"') || IsQuoted(value, u'\''))
      ini->WriteWideString(section, ident, u"\"" + value + u"\"");
    else
      ini->WriteWideString(section, ident, value);
    return;
  }
  if (!dynamic_cast<TRegIniFile*>(storage) && !dynamic_cast<TCustomIniFile*>(storage)) return;
  std::string ansi;
  // The value is refused rather than written in a lossy form.
  if (!Utf16ToAnsiExactly(value, ansi))
    throw EIniFileException(Format("Unable to write the value of '%s': it has characters the code page lacks", ident));
  IniWriteString(storage, section, ident, ansi);
}

int32_t IniReadInteger(TObject* storage, const std::string& section, const std::string& ident, int32_t defaultValue) {
  if (auto* registry = dynamic_cast<TRegIniFile*>(storage)) return registry->ReadInteger(section, ident, defaultValue);
  if (auto* ini = dynamic_cast<TCustomIniFile*>(storage)) return ini->ReadInteger(section, ident, defaultValue);
  return defaultValue;
}

void IniWriteInteger(TObject* storage, const std::string& section, const std::string& ident, int32_t value) {
  if (auto* registry = dynamic_cast<TRegIniFile*>(storage))
    registry->WriteInteger(section, ident, value);
  else if (auto* ini = dynamic_cast<TCustomIniFile*>(storage))
    ini->WriteInteger(section, ident, value);
}

void IniEraseSection(TObject* storage, const std::string& section) {
  if (auto* registry = dynamic_cast<TRegIniFile*>(storage))
    registry->EraseSection(section);
  else if (auto* ini = dynamic_cast<TCustomIniFile*>(storage))
    ini->EraseSection(section);
}

std::string ScreenSizeSuffix() {
  // These are the primary screen's pixel dimensions, for example "(1920x1080)".
  return Format("(%dx%d)", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

std::string IniReadScreenString(TObject* storage, const std::string& section, const std::string& name) {
  std::string value = IniReadString(storage, section, name + ScreenSizeSuffix(), "");
  // An empty value stored under the suffixed key looks the same as a missing one, so both fall
  // back to the plain key.
  if (value.empty()) value = IniReadString(storage, section, name, "");
  return value;
}

void IniWriteScreenString(TObject* storage, const std::string& section, const std::string& name,
                          const std::string& value) {
  // The suffixed key is written first, so the plain key always holds the value last saved on any
  // screen size.
  IniWriteString(storage, section, name + ScreenSizeSuffix(), value);
  IniWriteString(storage, section, name, value);
}

}  // namespace placement

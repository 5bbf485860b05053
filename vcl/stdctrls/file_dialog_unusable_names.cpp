#include "vcl/stdctrls/file_dialog_unusable_names.h"

#include <string>

#include "vcl/runtime/platform_unusable_names.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

bool IsDotName(const std::u16string& name) { return name == u"." || name == u".."; }

// A text the dialog reads as several quoted names: it starts with a quote and holds an even
// number of them.
bool IsQuotedList(const std::u16string& text) {
  std::size_t quotes = 0;
  for (char16_t c : text) quotes += c == u'"';
  return !text.empty() && text.front() == u'"' && quotes >= 2 && quotes % 2 == 0;
}

// A Unix path ("/home/user/x.png") as the platform's drive path; the text itself otherwise. The
// folder is converted alone: the conversion drops a name's trailing dot or blank.
std::u16string AsDrivePath(const std::u16string& text) {
  if (text.size() < 2 || text[0] != u'/' || text[1] == u'/') return text;
  const std::size_t slash = text.rfind(u'/');
  const std::u16string unixFolder = slash == 0 ? u"/" : text.substr(0, slash);
  WCHAR* dos = wine_get_dos_file_name(Utf16ToUtf8(unixFolder).c_str());
  if (!dos) return text;
  std::u16string drivePath(reinterpret_cast<const char16_t*>(dos));
  HeapFree(GetProcessHeap(), 0, dos);
  if (!drivePath.empty() && drivePath.back() == u'\\') drivePath.pop_back();
  return drivePath + u"\\" + text.substr(slash + 1);
}

bool FolderExists(const std::u16string& folder) {
  const std::u16string path = folder.rfind(u"\\\\", 0) == 0 ? folder : u"\\\\?\\" + folder;
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The last part of a typed path, after its drive and its folders: the name a refusal looks at.
std::u16string LastPartOf(const std::u16string& text) {
  std::u16string rest = text;
  // A drive ("C:\..."); a colon anywhere else is part of a name ("a:b.png" names no drive here).
  const bool drive = rest.size() >= 3 && rest[1] == u':' && (rest[2] == u'\\' || rest[2] == u'/') &&
                     ((rest[0] >= u'A' && rest[0] <= u'Z') || (rest[0] >= u'a' && rest[0] <= u'z'));
  if (drive) rest.erase(0, 2);
  const std::size_t separator = rest.find_last_of(u"\\/");
  return separator == std::u16string::npos ? rest : rest.substr(separator + 1);
}

// What a name may hold to be refused rather than read: "?" and "*" are left to the dialog, which
// filters its list by them, as a user who types "*.png" means.
bool IsRefusable(const std::u16string& name) {
  if (name.empty() || IsDotName(name)) return false;
  if (name.find_first_of(u"\"<>|:") != std::u16string::npos || IsDeviceName(name)) return true;
  for (char16_t c : name)
    if (c < 0x20) return true;
  return name.back() == u'.' || name.back() == u' ';
}

}  // namespace

TUnusableNameCheck CheckFileNameField(const std::u16string& text, const std::u16string& folder) {
  TUnusableNameCheck check;
  if (text.empty() || IsQuotedList(text)) return check;
  // The whole text as the own name of a file in the folder shown (what a click in the list puts
  // in the field, or a name typed as listed), then as a path: a name may hold backslashes, so
  // each existing folder of the path is tried, the nearest first.
  std::u16string inFolder = folder;
  std::u16string platformName = IsNameThePlatformCannotHold(text) ? ShortNameOfExactly(folder, text) : u"";
  const std::u16string path = AsDrivePath(text);
  for (std::size_t separator = path.rfind(u'\\'); platformName.empty() && separator != std::u16string::npos && separator > 0;
       separator = path.rfind(u'\\', separator - 1)) {
    inFolder = path.substr(0, separator);
    const std::u16string name = path.substr(separator + 1);
    if (!FolderExists(inFolder)) continue;
    if (!IsNameThePlatformCannotHold(name)) break;  // a plain name in a folder that exists
    platformName = ShortNameOfExactly(inFolder, name);
  }
  if (!platformName.empty()) {
    check.verdict = TUnusableNameVerdict::UseInstead;
    check.replacement = inFolder + u"\\" + platformName;
    return check;
  }
  const std::u16string lastPart = LastPartOf(path);
  if (IsRefusable(lastPart)) {
    check.verdict = TUnusableNameVerdict::Refused;
    check.refusedName = lastPart;
  }
  return check;
}

std::u16string UnusableNameMessage(const std::u16string& name) {
  if (IsDeviceName(name))
    return u"The name \"" + name +
           u"\" cannot be used: the platform takes it for one of its devices (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9).";
  return u"The name \"" + name +
         u"\" cannot be used: a file name here cannot hold \\ / : * ? \" < > | nor end in a dot or a blank.";
}

}  // namespace vcl

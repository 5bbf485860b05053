#include "vcl/runtime/platform_unusable_names.h"

#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

const std::u16string kCharactersNoPathHolds = u"\"<>|:\\?*";

char16_t UpperAsciiOfName(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// The folder as the platform's listing calls take it, past the usual path limit.
std::u16string ListingPrefixOf(const std::u16string& folder) {
  return folder.rfind(u"\\\\", 0) == 0 ? folder : u"\\\\?\\" + folder;
}

// Calls `visit` with each entry of `folder` until it returns true.
template <typename Visit>
void VisitFolderEntries(const std::u16string& folder, Visit visit) {
  const std::u16string pattern = ListingPrefixOf(folder) + u"\\*";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (visit(found)) break;
  } while (FindNextFileW(search, &found));
  ::FindClose(search);
}

// The host's path of a platform name; empty when it has none.
std::string HostPathOf(const std::u16string& name) {
  char* host = wine_get_unix_file_name(reinterpret_cast<LPCWSTR>(name.c_str()));
  if (!host) return {};
  std::string path = host;
  HeapFree(GetProcessHeap(), 0, host);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool IsDeviceName(const std::u16string& name) {
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& c : stem) c = UpperAsciiOfName(c);
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") return true;
  return stem.size() == 4 && (stem.rfind(u"COM", 0) == 0 || stem.rfind(u"LPT", 0) == 0) && stem[3] >= u'1' &&
         stem[3] <= u'9';
}

bool IsNameThePlatformCannotHold(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  if (name.find_first_of(kCharactersNoPathHolds) != std::u16string::npos || IsDeviceName(name)) return true;
  for (char16_t c : name)
    if (c < 0x20) return true;
  return name.back() == u'.' || name.back() == u' ';
}

std::u16string ShortNameOfExactly(const std::u16string& folder, const std::u16string& name) {
  std::u16string shortName;
  VisitFolderEntries(folder, [&](const WIN32_FIND_DATAW& found) {
    const auto* own = reinterpret_cast<const char16_t*>(found.cFileName);
    if (name != own || found.cAlternateFileName[0] == 0 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
    shortName = reinterpret_cast<const char16_t*>(found.cAlternateFileName);
    if (shortName.find(u':') != std::u16string::npos) shortName.clear();
    return true;
  });
  // The platform lists a short name it cannot always take back: one made of a name with a
  // control character in a long extension ("ab.p\x01ng" as "AB~~~43I.PN") opens nothing, or
  // whatever file has that name.
  if (shortName.empty()) return shortName;
  const std::string hostFolder = HostPathOf(folder);
  if (HostPathOf(folder + u"\\" + shortName) != (hostFolder == "/" ? "" : hostFolder) + "/" + Utf16ToUtf8(name))
    shortName.clear();
  return shortName;
}

std::u16string OwnNameOfShortName(const std::u16string& name) {
  // A short name the platform made for another name always holds a "~".
  const std::size_t separator = name.find_last_of(u"\\/");
  if (separator == std::u16string::npos || separator == 0 || name.find(u'~', separator) == std::u16string::npos)
    return name;
  const std::u16string folder = name.substr(0, separator), given = name.substr(separator + 1);
  std::u16string own;
  VisitFolderEntries(folder, [&](const WIN32_FIND_DATAW& found) {
    const auto* alternate = reinterpret_cast<const WCHAR*>(found.cAlternateFileName);
    if (alternate[0] == 0 || lstrcmpiW(alternate, reinterpret_cast<LPCWSTR>(given.c_str())) != 0) return false;
    own = reinterpret_cast<const char16_t*>(found.cFileName);
    return true;
  });
  return IsNameThePlatformCannotHold(own) ? folder + u"\\" + own : name;
}

}  // namespace vcl

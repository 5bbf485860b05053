#include "vcl/runtime/host_name_clash.h"

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

constexpr char16_t kReplacementCharacter = u'\uFFFD';

// Whether more than one entry of `folder` has the name `part`, compared as the platform compares
// names when it opens a file (without regard to letter case).
bool FolderHoldsSeveral(const std::u16string& folder, const std::u16string& part) {
  const std::u16string pattern = folder + u"\\*";
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  int matches = 0;
  do {
    if (CompareStringOrdinal(entry.cFileName, -1, reinterpret_cast<LPCWSTR>(part.c_str()), int(part.size()), TRUE) ==
        CSTR_EQUAL)
      ++matches;
  } while (matches < 2 && FindNextFileW(search, &entry));
  ::FindClose(search);
  return matches > 1;
}

}  // namespace

bool NameStandsForSeveralFiles(std::u16string_view name) {
  // Only a name the platform shows with U+FFFD can stand for bytes it could not show.
  if (name.find(kReplacementCharacter) == std::u16string_view::npos) return false;
  // The full name, as the platform resolves it.
  const std::u16string full = WideFileNameForMessage(std::u16string(name));
  for (size_t start = 0; start < full.size();) {
    size_t end = full.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = full.size();
    const std::u16string part = full.substr(start, end - start);
    if (start > 0 && part.find(kReplacementCharacter) != std::u16string::npos &&
        FolderHoldsSeveral(full.substr(0, start - 1), part))
      return true;
    start = end + 1;
  }
  return false;
}

void RefuseNameOfSeveralFiles(std::u16string_view name, bool create) {
  if (!NameStandsForSeveralFiles(name)) return;
  const std::u16string said =
      u"\"" + WideFileNameForMessage(std::u16string(name)) + u"\". " + kNameOfSeveralFilesReason;
  if (create) throw EFCreateError(u"Cannot create file " + said);
  throw EFOpenError(u"Cannot open file " + said);
}

}  // namespace vcl

// The program's own file name, its command-line parameters and its string table.
#include <type_traits>
#include <vector>

#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace detail {

// Blanks are the characters up to the space.
template <typename Char>
std::vector<std::basic_string<Char>> SplitCommandLine(std::basic_string_view<Char> line) {
  auto blank = [](Char c) { return static_cast<std::make_unsigned_t<Char>>(c) <= ' '; };
  std::vector<std::basic_string<Char>> params;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) break;
    std::basic_string<Char> param;
    bool quoted = false;
    for (; i < line.size() && (quoted || !blank(line[i])); ++i) {
      if (line[i] == '"') quoted = !quoted;
      else param += line[i];
    }
    params.push_back(std::move(param));
  }
  return params;
}

std::vector<std::string> SplitCommandLine(std::string_view line) { return SplitCommandLine<char>(line); }
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) { return SplitCommandLine<char16_t>(line); }

}  // namespace detail

namespace {

std::string ProgramFileName() {
  // Asked wide: the code page's answer has "?" for each letter of the program's folder it lacks
  // (a program installed under a Cyrillic or Japanese folder), a name that reaches no file. The
  // name may be longer than MAX_PATH; a buffer that came back full is grown and asked again.
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::vector<WCHAR> path(size);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return std::string();
    if (length < size) return AnsiFileName(std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), length));
  }
}

// The command line's parameters, read wide and each given as the program's file names go (its
// own letters, or the short name of a file it names when the code page lacks a letter): the code
// page's command line has "?" in their place, a name that opens nothing.
std::vector<std::string> Params() {
  const std::u16string line(reinterpret_cast<const char16_t*>(GetCommandLineW()));
  std::vector<std::string> params;
  for (const std::u16string& param : detail::SplitCommandLine(std::u16string_view(line)))
    params.push_back(AnsiFileName(param));
  return params;
}

}  // namespace

std::string ParamStr(int index) {
  if (index == 0) return ProgramFileName();
  std::vector<std::string> params = Params();
  if (index < 0 || static_cast<size_t>(index) >= params.size()) return std::string();
  return params[static_cast<size_t>(index)];
}

int ParamCount() {
  std::vector<std::string> params = Params();
  return params.empty() ? 0 : static_cast<int>(params.size()) - 1;
}

std::string LoadStr(unsigned ident, void* instance) {
  HINSTANCE module = instance ? static_cast<HINSTANCE>(instance) : GetModuleHandleA(nullptr);
  // With no buffer the platform hands out the table's own text and its length, so a string of
  // any length comes back whole.
  const WCHAR* text = nullptr;
  int length = LoadStringW(module, ident, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return std::string();
  return Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length)));
}

}  // namespace vcl

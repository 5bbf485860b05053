/*
 * Builds the name lists for the Open and Save tests. It gives fixed names, each marked as opening
 * or refused, and the stems those names are read as. It finds the characters the platform refuses
 * by trying to create a file holding each one, then puts each at four places in a name. Shown
 * makes control bytes readable in traces. CharactersThePlatformRefuses needs the platform's file
 * calls and a writable folder; the other functions only build strings.
 */
#include "tests/support/unusable_file_names.h"

#include <algorithm>
#include <cstdio>

#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace unusable_names {

std::vector<TUnusableName> NamesOfEveryKind(const std::string& extension) {
  const std::string& e = extension;
  std::vector<TUnusableName> names = {
      {"quote\"" + e, true},  {"<lt>" + e, true},     {"pipe|" + e, true},    {"back\\slash" + e, true},
      {"q?" + e, true},       {"star*" + e, true},    {"trail" + e + ".", true}, {"trail" + e + " ", true},
      {"a:b" + e, false},     {"x:y:z" + e, false},   {"con.tar" + e, true},
  };
  // A device's name with a picture's extension is a short name itself, so the platform has no
  // other name for the file: refused, as it is with no extension at all.
  for (const char* device : {"CON", "prn", "Aux", "nul", "COM1", "lpt9"}) {
    // With ".png" this gives "CON.png" and "CON"; both are refused.
    names.push_back({device + e, false});
    names.push_back({device, false});
  }
  return names;
}

std::vector<std::string> LookAlikesOf(const std::string& extension) {
  std::vector<std::string> names;
  // The empty stem gives the bare extension, such as ".png".
  for (const char* stem : {"", "trail", "qx", "starry", "slash", "b"}) names.push_back(stem + extension);
  return names;
}

std::vector<char> CharactersThePlatformRefuses(const std::string& probeFolder) {
  std::vector<char> refused;
  // Codes 0x01 to 0x7F are tried; 0 is left out because it would end the path.
  for (int c = 1; c < 0x80; ++c) {
    if (c == '/') continue;  // no Unix name holds it
    const std::u16string path = vcl::AnsiToUtf16(probeFolder) + u"\\a" + char16_t(c) + u"b.txt";
    // CREATE_NEW with no sharing creates the file only if it is absent, and it is deleted at once.
    // Only ERROR_INVALID_NAME counts as a refusal, so any other failure leaves the character off
    // the list.
    HANDLE file =
        CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str()));
    } else if (GetLastError() == ERROR_INVALID_NAME) {
      refused.push_back(char(c));
    }
  }
  return refused;
}

std::vector<std::string> NamesWithEachCharacter(const std::vector<char>& characters, const std::string& extension) {
  // With ".png", head is ".p" and tail is "ng", so '*' gives "ab.p*ng". The min keeps substr in
  // range when the extension is shorter than two characters.
  const std::string head = extension.substr(0, 2), tail = extension.substr(std::min<size_t>(2, extension.size()));
  std::vector<std::string> names;
  for (const char c : characters) {
    const std::string s(1, c);
    for (const std::string& name : {s + "ab" + extension, "a" + s + "b" + extension, "ab" + s + extension,
                                    "ab" + head + s + tail})
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::string Shown(const std::string& name) {
  std::string shown;
  for (const char c : name) {
    // Bytes of 0x20 and above, and the negative bytes of UTF-8 sequences, are kept as they are.
    // Only 0x00 to 0x1F is escaped, so a tab shows as "\x09".
    if (c >= 0x20 || c < 0) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace unusable_names

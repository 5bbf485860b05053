// Texts and exceptions for failures of the platform, and the platform's identity.
#include "vcl/runtime/sysutils.h"

#include <vector>

#include "vcl/runtime/win.h"

namespace vcl {

Exception::Exception(std::u16string message)
    : message_(Utf16ToAnsiWithoutLookAlikes(message)), wideMessage_(std::move(message)) {}

std::u16string Exception::WideMessage() const { return wideMessage_.empty() ? AnsiToUtf16(message_) : wideMessage_; }

std::string SysErrorMessage(unsigned long errorCode) {
  char* buffer = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(errorCode), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (buffer) {
    text.assign(buffer, length);
    LocalFree(buffer);
  }
  // The system ends its texts with a period and a line break; callers put the text inside
  // sentences of their own.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  return text;
}

void RaiseLastOSError(unsigned long errorCode) {
  if (errorCode == 0) throw EOSError("A call to an OS function failed", 0);
  throw EOSError(Format("System Error.  Code: %d.\r\n%s", errorCode, SysErrorMessage(errorCode)), errorCode);
}

std::string GetEnvironmentVariable(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::string();
  const std::u16string key = AnsiToUtf16(name);
  const LPCWSTR wideKey = reinterpret_cast<LPCWSTR>(key.c_str());
  // Asked wide: a value is most often a folder, and the code page's answer would have "?" for
  // each letter of it the code page lacks. The value may change between the two calls; ask
  // again until it fits.
  DWORD needed = GetEnvironmentVariableW(wideKey, nullptr, 0);
  while (needed > 0) {
    std::vector<WCHAR> value(needed);
    DWORD length = GetEnvironmentVariableW(wideKey, value.data(), needed);
    if (length < needed)
      return AnsiFileName(std::u16string_view(reinterpret_cast<const char16_t*>(value.data()), length));
    needed = length;
  }
  return std::string();
}

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void OleCheck(int32_t result) {
  if (result >= 0) return;
  std::string text = SysErrorMessage(static_cast<uint32_t>(result));
  if (text.empty()) text = Format("OLE error %.8x", static_cast<uint32_t>(result));
  throw EOleSysError(text, result);
}

namespace detail {
void RaiseInvalidIntegerResult() { throw EInvalidArgument("Invalid floating point operation"); }
}  // namespace detail

}  // namespace vcl

/*
 * Checks each write through the save stream against what the target took, and turns a recorded
 * failure into an EWriteError for a save by name.
 */
#include "imaging/io/save_write_check.h"

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace imaging {

int32_t TSaveWriteCheck::Write(const void* buffer, int32_t count) {
  // Cleared first so a short write the platform gave no reason for records 0 rather than an older
  // code.
  SetLastError(ERROR_SUCCESS);
  const int32_t written = target_->Write(buffer, count);
  if (count > 0 && written != count && !failed_) {
    failed_ = true;
    failureCode_ = GetLastError();
  }
  return written;
}

void RaiseFileWriteError(const std::u16string& name, uint32_t failureCode) {
  std::string message = "Cannot write file \"" + vcl::ExpandFileName(vcl::Utf16ToAnsi(name)) + "\".";
  if (failureCode != ERROR_SUCCESS) message += " " + vcl::SysErrorMessage(failureCode);
  throw vcl::EWriteError(message);
}

}  // namespace imaging

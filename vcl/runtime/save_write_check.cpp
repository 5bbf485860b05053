#include "imaging/base/save_write_check.h"

#include "imaging/base/safe_file_save.h"
#include "imaging/base/wide_file.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace imaging {

void TSaveWriteCheck::NoteFailure(uint32_t code) {
  if (failed_) return;
  failed_ = true;
  failureCode_ = code;
}

int32_t TSaveWriteCheck::Write(const void* buffer, int32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  int32_t written = 0;
  while (written < count) {
    SetLastError(ERROR_SUCCESS);
    const int32_t taken = target_->Write(bytes + written, count - written);
    if (taken <= 0) {
      NoteFailure(GetLastError());
      break;
    }
    written += taken;
  }
  return written;
}

void TSaveWriteCheck::SetSize(int64_t newSize) {
  try {
    target_->SetSize(newSize);
  } catch (const vcl::EOSError& e) {
    NoteFailure(static_cast<uint32_t>(e.ErrorCode()));
    throw;
  } catch (const vcl::EStreamError&) {
    NoteFailure(ERROR_SUCCESS);
    throw;
  }
}

void RaiseFileWriteError(const std::u16string& name, uint32_t failureCode) {
  std::string message = "Cannot write file \"" + FileNameForMessage(name) + "\".";
  if (failureCode != ERROR_SUCCESS) message += " " + vcl::SysErrorMessage(failureCode);
  throw vcl::EWriteError(message);
}

void WriteFileSafely(const std::u16string& name, const std::function<void(vcl::TStream*)>& write) {
  TSafeFileSave target(name);
  bool failed = false;
  uint32_t failureCode = 0;
  {
    TIEWideFileStream file(target.TempName(), ieFileCreate);
    TSaveWriteCheck checked(&file);
    WriteChecked(checked, [&] { write(&checked); });
    failed = checked.WriteFailed();
    failureCode = checked.FailureCode();
  }
  // The temporary file goes with `target`.
  if (failed) RaiseFileWriteError(name, failureCode);
  target.Commit();
}

}  // namespace imaging

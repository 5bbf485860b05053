/*
 * Saves a file through a temporary file, remembering the first write or resize the temporary
 * file's handle refused, together with the platform's error code. WriteFileSafely opens the
 * temporary handle and runs the writer through WriteChecked. It closes the handle, then either
 * raises the recorded write error or commits the save.
 */
#include "vcl/runtime/save_write_check.h"

#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

void TSaveWriteCheck::NoteFailure(uint32_t code) {
  // Only the first failure is kept, so a later failed write with another last error cannot replace
  // the reason for the one that stopped the save.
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
    // With count 100 and a target that takes 60 and then 0, the loop notes the failure and returns
    // 60, and WriteBuffer then sees a short write.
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
  } catch (const EOSError& e) {
    NoteFailure(static_cast<uint32_t>(e.ErrorCode()));
    throw;
  } catch (const EStreamError&) {
    // A stream error carries no platform code, so the failure is noted as 0 and the message gets
    // no reason text.
    NoteFailure(ERROR_SUCCESS);
    throw;
  }
}

namespace {

// The temporary file of a save, a handle of the very file the save made (its name may lead
// elsewhere by now), closed with the object.
struct TSaveTemporaryHandle {
  TSaveTemporaryHandle(const std::u16string& target, const TSafeFileSave& save)
      : handle(reinterpret_cast<HANDLE>(save.NewTemporaryHandle())) {
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      throw ESaveCreateError(
          u"Cannot create file \"" + WideFileNameForMessage(target) + u"\". " + AnsiToUtf16(SysErrorMessage(error)),
          error);
    }
  }
  ~TSaveTemporaryHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  TSaveTemporaryHandle(const TSaveTemporaryHandle&) = delete;
  TSaveTemporaryHandle& operator=(const TSaveTemporaryHandle&) = delete;

  HANDLE handle;
};

}  // namespace

void RaiseFileWriteError(const std::u16string& name, uint32_t failureCode) {
  std::u16string message = u"Cannot write file \"" + WideFileNameForMessage(name) + u"\".";
  if (failureCode != ERROR_SUCCESS) message += u" " + AnsiToUtf16(SysErrorMessage(failureCode));
  throw ESaveWriteError(message, failureCode);
}

void WriteFileSafely(const std::u16string& name, const std::function<void(TStream*)>& write) {
  TSafeFileSave target(name);
  bool failed = false;
  uint32_t failureCode = 0;
  {
    TSaveTemporaryHandle temporary(name, target);
    THandleStream file(reinterpret_cast<intptr_t>(temporary.handle));
    TSaveWriteCheck checked(&file);
    WriteChecked(checked, [&] { write(&checked); });
    failed = checked.WriteFailed();
    failureCode = checked.FailureCode();
  }
  // The temporary file goes with `target`.
  if (failed) RaiseFileWriteError(name, failureCode);
  // Reached only when the handle took every write; the handle was already closed at the end of the
  // block above.
  target.Commit();
}

}  // namespace vcl

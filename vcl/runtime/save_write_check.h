// The stream a save writes through: it passes everything to the target and remembers the first
// write or resize the target did not take (a full disk, a failing drive) with the platform's
// reason. Writers answer such a failure in their own ways, some by only setting the aborting
// flag; the save itself then reports it as the write error it is, so that a caller never takes
// a failed save for a quiet refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace vcl {

class TSaveWriteCheck : public TStream {
  VCL_CLASS(TSaveWriteCheck, TStream)
  explicit TSaveWriteCheck(TStream* target) : target_(target) {}

  int32_t Read(void* buffer, int32_t count) override { return target_->Read(buffer, count); }
  // A short write is carried on until the target takes nothing more, so that the failure
  // comes with the platform's reason.
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return target_->Seek(offset, origin); }
  void SetSize(int64_t newSize) override;

  bool WriteFailed() const { return failed_; }
  // The platform's error code of the failed write (0 when it gave none).
  uint32_t FailureCode() const { return failureCode_; }

 private:
  void NoteFailure(uint32_t code);

  TStream* target_;
  bool failed_ = false;
  uint32_t failureCode_ = 0;
};

// Raises EWriteError "Cannot write file "<full path>". <reason>" for a save by name.
[[noreturn]] void RaiseFileWriteError(const std::u16string& name, uint32_t failureCode);

// Runs a writer over the checking stream. The error a writer raises for a write or resize the
// stream did not take gives way to the save's own report of it, which names the file.
template <class Write>
void WriteChecked(const TSaveWriteCheck& checked, Write write) {
  try {
    write();
  } catch (const EStreamError&) {
    if (!checked.WriteFailed()) throw;
  } catch (const EOSError&) {
    if (!checked.WriteFailed()) throw;
  }
}

// Writes a file by name through a temporary file that replaces it only when complete
// (TSafeFileSave). A write the disk did not take raises RaiseFileWriteError's error; the old
// file then stays as it was.
void WriteFileSafely(const std::u16string& name, const std::function<void(TStream*)>& write);

}  // namespace vcl

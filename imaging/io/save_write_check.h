// The stream a save writes through: it passes everything to the target and remembers the first
// write the target took only part of (a full disk, a failing drive). Writers answer such a write
// in their own ways, some by only setting the aborting flag; the save itself then reports it as
// the write error it is, so that a caller never takes a failed save for a quiet refusal.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/runtime/streams.h"

namespace imaging {

class TSaveWriteCheck : public vcl::TStream {
  VCL_CLASS(TSaveWriteCheck, vcl::TStream)
  explicit TSaveWriteCheck(vcl::TStream* target) : target_(target) {}

  int32_t Read(void* buffer, int32_t count) override { return target_->Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override { return target_->Seek(offset, origin); }
  void SetSize(int64_t newSize) override { target_->SetSize(newSize); }

  bool WriteFailed() const { return failed_; }
  // The platform's error code of the failed write (0 when it gave none).
  uint32_t FailureCode() const { return failureCode_; }

 private:
  vcl::TStream* target_;
  bool failed_ = false;
  uint32_t failureCode_ = 0;
};

// Raises EWriteError "Cannot write file "<full path>". <reason>" for a save by name.
[[noreturn]] void RaiseFileWriteError(const std::u16string& name, uint32_t failureCode);

}  // namespace imaging

// A stream of `size` bytes of one value after an optional start, held nowhere, that counts the
// reads reaching it and the bytes they take: the probe of what a reader or a content test costs
// on large data (how much it reads and in how many calls, not how long it takes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "vcl/runtime/streams.h"

namespace test_files {

class TCountedFillStream : public vcl::TStream {
 public:
  TCountedFillStream(int64_t size, uint8_t fill, const std::string& start = "")
      : size_(size), fill_(fill), start_(start) {}
  int32_t Read(void* buffer, int32_t count) override {
    ++reads;
    const int32_t n = int32_t(std::clamp<int64_t>(size_ - position_, 0, std::max(count, 0)));
    auto* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t at = position_ + i;
      out[i] = at < int64_t(start_.size()) ? uint8_t(start_[size_t(at)]) : fill_;
    }
    position_ += n;
    bytesRead += n;
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override {
    const int64_t base = origin == vcl::soBeginning ? 0 : origin == vcl::soCurrent ? position_ : size_;
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }
  int64_t reads = 0;
  int64_t bytesRead = 0;

 private:
  int64_t size_;
  uint8_t fill_;
  std::string start_;
  int64_t position_ = 0;
};

}  // namespace test_files

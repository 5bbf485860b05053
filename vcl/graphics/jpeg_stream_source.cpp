#include "vcl/graphics/jpeg_stream_source.h"

#include <algorithm>
#include <cstring>

#include "vcl/runtime/streams.h"

namespace vcl {

void TByteDigest::Mix(uint64_t word) {
  // Each word stirred in with a multiply and shifts: any change of a byte or of the order of
  // the words changes the digest but for chance.
  state_ = (state_ ^ word) * 0xFF51AFD7ED558CCDull;
  state_ ^= state_ >> 29;
}

void TByteDigest::Add(const uint8_t* bytes, size_t count) {
  count_ += count;
  while (count > 0 && pendingCount_ > 0) {
    pending_[pendingCount_++] = *bytes++;
    --count;
    if (pendingCount_ == 8) {
      uint64_t word;
      std::memcpy(&word, pending_, 8);
      Mix(word);
      pendingCount_ = 0;
    }
  }
  if (pendingCount_ > 0) return;  // all taken into the word not yet whole
  for (; count >= 8; bytes += 8, count -= 8) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    Mix(word);
  }
  std::memcpy(pending_, bytes, count);
  pendingCount_ = count;
}

uint64_t TByteDigest::Value() const {
  // The last bytes, padded, and the count: a file that ends in zeros differs from a shorter one.
  TByteDigest end = *this;
  uint64_t word = 0;
  std::memcpy(&word, end.pending_, end.pendingCount_);
  end.Mix(word ^ (uint64_t(end.pendingCount_) << 56));
  end.Mix(count_);
  return end.state_;
}

TJPEGStreamSource::TJPEGStreamSource(TStream* stream, int64_t start, const TByteDigest& first)
    : stream_(stream), first_(first) {
  try {
    stream_->SetPosition(start);
  } catch (...) {
    failed_ = true;
  }
}

int TJPEGStreamSource::Read(void* self, void* buffer, int count) {
  return static_cast<TJPEGStreamSource*>(self)->ReadNext(buffer, count);
}

int TJPEGStreamSource::ReadNext(void* buffer, int count) {
  if (failed_) return -1;
  // Never past the bytes first read: more would be a file that grew, which the digest refuses.
  const uint64_t left = first_.Count() - again_.Count();
  const int32_t wanted = int32_t(std::min<uint64_t>(uint64_t(std::max(count, 0)), left));
  if (wanted == 0) return 0;
  int32_t read = 0;
  try {
    // The decoder's thread may be another: no exception may pass the decoder.
    read = stream_->Read(buffer, wanted);
  } catch (...) {
    read = -1;
  }
  if (read < 0) {
    failed_ = true;
    return -1;
  }
  again_.Add(static_cast<const uint8_t*>(buffer), size_t(read));
  return read;
}

bool TJPEGStreamSource::ReadTheSame() {
  // The decoder stops reading at the picture's end: the bytes after it count too.
  uint8_t rest[65536];
  for (int read; (read = ReadNext(rest, int(sizeof rest))) > 0;) {
  }
  return !failed_ && again_.Count() == first_.Count() && again_.Value() == first_.Value();
}

}  // namespace vcl

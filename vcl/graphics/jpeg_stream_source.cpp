#include "vcl/graphics/jpeg_stream_source.h"

#include <algorithm>
#include <cstring>

#include "vcl/runtime/streams.h"

namespace vcl {

namespace {
// A word stirred into a lane with a multiply and shifts: any change of a byte or of the order
// of the words changes the digest but for chance.
inline uint64_t Stirred(uint64_t state, uint64_t word) {
  state = (state ^ word) * 0xFF51AFD7ED558CCDull;
  return state ^ (state >> 29);
}

inline uint64_t WordAt(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}
}  // namespace

void TByteDigest::Mix(uint64_t word) {
  uint64_t& lane = lanes_[words_ % kLanes];
  lane = Stirred(lane, word);
  ++words_;
}

void TByteDigest::Add(const uint8_t* bytes, size_t count) {
  count_ += count;
  while (count > 0 && pendingCount_ > 0) {
    pending_[pendingCount_++] = *bytes++;
    --count;
    if (pendingCount_ == 8) {
      Mix(WordAt(pending_));
      pendingCount_ = 0;
    }
  }
  if (pendingCount_ > 0) return;  // all taken into the word not yet whole
  for (; count >= 8 && words_ % kLanes != 0; bytes += 8, count -= 8) Mix(WordAt(bytes));
  // Whole rounds of the lanes, each lane's chain of multiplies running beside the others' (a
  // large file is digested as fast as it is read, not one multiply's latency per word).
  static_assert(kLanes == 4, "a round stirs four lanes");
  if (const size_t rounds = count / (8 * kLanes); rounds > 0) {
    uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (size_t round = 0; round < rounds; ++round, bytes += 8 * kLanes) {
      a = Stirred(a, WordAt(bytes));
      b = Stirred(b, WordAt(bytes + 8));
      c = Stirred(c, WordAt(bytes + 16));
      d = Stirred(d, WordAt(bytes + 24));
    }
    count -= rounds * 8 * kLanes;
    words_ += rounds * kLanes;
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
  }
  for (; count >= 8; bytes += 8, count -= 8) Mix(WordAt(bytes));
  std::memcpy(pending_, bytes, count);
  pendingCount_ = count;
}

uint64_t TByteDigest::Value() const {
  // The lanes in turn, then the last bytes, padded, and the count: a file that ends in zeros
  // differs from a shorter one.
  uint64_t digest = lanes_[0];
  for (int lane = 1; lane < kLanes; ++lane) digest = Stirred(digest, lanes_[lane]);
  uint64_t word = 0;
  std::memcpy(&word, pending_, pendingCount_);
  digest = Stirred(digest, word ^ (uint64_t(pendingCount_) << 56));
  return Stirred(digest, count_);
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

// TJPEGStreamSource: a JPEG file read again from its stream as the decoder asks for its bytes,
// after the whole file was read once and checked: the picture is then decoded without the
// whole file beside it. The bytes read the second time are set against the first through a
// digest, so that a file changed in between is refused rather than decoded unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcl {

class TStream;

// A digest of bytes that does not depend on how they were cut into pieces.
class TByteDigest {
 public:
  void Add(const uint8_t* bytes, size_t count);
  // The digest of all the bytes added, and their number.
  uint64_t Value() const;
  uint64_t Count() const { return count_; }

 private:
  // The words whole, each into the lane of its place: the lanes' chains are independent, so a
  // processor works on them side by side.
  static constexpr int kLanes = 4;
  void Mix(uint64_t word);

  uint64_t lanes_[kLanes] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
  uint64_t words_ = 0;  // the whole words mixed
  uint64_t count_ = 0;
  uint8_t pending_[8] = {};  // the bytes of a word not yet whole
  size_t pendingCount_ = 0;
};

class TJPEGStreamSource {
 public:
  // The file lies at `start` of the stream; `first` is the digest of its bytes as first read.
  TJPEGStreamSource(TStream* stream, int64_t start, const TByteDigest& first);

  // A jpeg_lib_read_fn over the source (`self`): up to `count` bytes of the file, 0 at its end,
  // -1 when the stream fails.
  static int Read(void* self, void* buffer, int count);
  // Reads what the decoder left of the file; true when every byte equals the first reading's.
  bool ReadTheSame();

 private:
  int ReadNext(void* buffer, int count);

  TStream* stream_;
  const TByteDigest first_;
  TByteDigest again_;
  bool failed_ = false;
};

}  // namespace vcl

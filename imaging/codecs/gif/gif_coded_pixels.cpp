#include "imaging/codecs/gif/gif_coded_pixels.h"

#include <algorithm>

#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

constexpr int32_t kGIFCountedCodes = 4096;
constexpr int32_t kGIFCountedCodeBits = 12;

// A frame's codes, least significant bit first, read a sub-block at a time; each code read is
// one unit of the budget's work.
class TGIFCodeReader {
 public:
  TGIFCodeReader(vcl::TStream* stream, vcl::TDecodeBudget& budget) : stream_(stream), budget_(budget) {}

  bool Read(int32_t size, int32_t& code) {
    while (bitCount_ < size) {
      if (at_ == length_ && !NextBlock()) return false;
      bits_ |= uint32_t(block_[at_++]) << bitCount_;
      bitCount_ += 8;
      ++consumed_;
    }
    budget_.Spend(1);
    code = int32_t(bits_ & ((1u << size) - 1));
    bits_ >>= size;
    bitCount_ -= size;
    return true;
  }

  // The bytes read so far: the data bytes the codes took and the count byte of each sub-block
  // begun, not the rest of the last one.
  uint64_t Consumed() const { return consumed_; }

 private:
  bool NextBlock() {
    uint8_t count = 0;
    if (ended_ || stream_->Read(&count, 1) != 1 || count == 0) {
      ended_ = true;
      return false;
    }
    length_ = std::max(0, stream_->Read(block_, count));
    at_ = 0;
    ++consumed_;
    if (length_ < count) ended_ = true;
    return length_ > 0;
  }

  vcl::TStream* stream_;
  vcl::TDecodeBudget& budget_;
  uint8_t block_[255] = {};
  int32_t length_ = 0, at_ = 0;
  uint32_t bits_ = 0;
  int32_t bitCount_ = 0;
  uint64_t consumed_ = 0;
  bool ended_ = false;
};

// The library's GIF decoder with the pixels left out: the same table, widths and stops, only
// the length of each code's string kept.
class TGIFPixelCounter {
 public:
  TGIFPixelCounter(TGIFCodeReader& codes, int32_t minSize) : codes_(codes), clear_(1 << minSize), end_(clear_ + 1), minSize_(minSize) {
    Reset();
  }

  uint64_t Count(uint64_t needed) {
    uint64_t pixels = 0;
    int32_t code;
    if (!codes_.Read(codeSize_, code)) return 0;
    while (pixels < needed && code != end_) {
      if (code == clear_) {
        Reset();
        do {
          if (!codes_.Read(codeSize_, code)) return pixels;
        } while (code == clear_);
        if (code == end_) break;
        if (code >= nextFree_) code = 0;
        pixels += 1;
      } else if (code < nextFree_) {
        if (code > end_ && previous_ < 0) break;
        pixels += Length(code);
        if (previous_ >= 0) AddEntry(previous_);
      } else if (code == nextFree_ && previous_ >= 0 && !tableFull_) {
        AddEntry(previous_);
        pixels += Length(code);
      } else {
        break;
      }
      previous_ = code;
      if (!codes_.Read(codeSize_, code)) break;
    }
    return std::min(pixels, needed);
  }

 private:
  void Reset() {
    codeSize_ = minSize_ + 1;
    nextFree_ = end_ + 1;
    limit_ = 1 << codeSize_;
    tableFull_ = false;
    previous_ = -1;
  }

  uint32_t Length(int32_t code) const { return code > end_ ? length_[code] : 1; }

  void AddEntry(int32_t prefix) {
    if (tableFull_ || nextFree_ >= kGIFCountedCodes) return;
    length_[nextFree_] = Length(prefix) + 1;
    if (++nextFree_ < limit_) return;
    if (codeSize_ < kGIFCountedCodeBits) {
      ++codeSize_;
      limit_ *= 2;
    } else {
      tableFull_ = true;
    }
  }

  TGIFCodeReader& codes_;
  const int32_t clear_, end_, minSize_;
  int32_t codeSize_ = 0, nextFree_ = 0, limit_ = 0, previous_ = -1;
  bool tableFull_ = false;
  uint32_t length_[kGIFCountedCodes] = {};
};

}  // namespace

TGIFCodedData GIFCodedData(vcl::TStream* stream, uint64_t needed, vcl::TDecodeBudget& budget) {
  const int64_t start = stream->Position();
  uint8_t minSize = 0;
  TGIFCodedData data;
  if (stream->Read(&minSize, 1) == 1) data.bytes = 1;
  if (data.bytes && minSize >= 2 && minSize <= 9) {
    TGIFCodeReader codes(stream, budget);
    try {
      data.pixels = TGIFPixelCounter(codes, minSize).Count(needed);
    } catch (...) {
      stream->SetPosition(start);
      throw;
    }
    data.bytes += codes.Consumed();
  }
  stream->SetPosition(start);
  return data;
}

}  // namespace imaging

// TByteDigest: the same bytes give the same digest however they are cut into pieces, and any
// change of a byte, their order or their number gives another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "vcl/graphics/jpeg_stream_source.h"

using vcl::TByteDigest;

namespace {
TByteDigest DigestOf(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts) {
  TByteDigest digest;
  size_t from = 0;
  for (size_t cut : cuts) {
    digest.Add(bytes.data() + from, cut - from);
    from = cut;
  }
  digest.Add(bytes.data() + from, bytes.size() - from);
  return digest;
}

std::vector<uint8_t> Bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 29 + 3);
  return bytes;
}

// The digest of `bytes` after `change`.
uint64_t ChangedDigest(std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& change) {
  change(bytes);
  return DigestOf(bytes, {}).Value();
}
}  // namespace

TEST(ByteDigest, TheSameBytesInAnyPiecesAndNoOtherBytes) {
  const std::vector<uint8_t> bytes = Bytes(37);
  const TByteDigest whole = DigestOf(bytes, {});
  EXPECT_EQ(whole.Count(), bytes.size());
  const std::vector<std::vector<size_t>> cuts = {{1}, {7}, {8}, {9}, {3, 5, 6}, {8, 16, 24, 32}, {0, 36}, {13, 14, 30}};
  for (const auto& cut : cuts) EXPECT_EQ(DigestOf(bytes, cut).Value(), whole.Value());

  using TBytes = std::vector<uint8_t>;
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b[0] ^= 1; }), whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b[36] ^= 0x80; }), whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { std::swap(b[3], b[11]); }), whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b.push_back(0); }), whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b.pop_back(); }), whole.Value());
  // Zeros whole words long, added or taken, change it too.
  EXPECT_NE(DigestOf(std::vector<uint8_t>(8), {}).Value(), DigestOf(std::vector<uint8_t>(16), {}).Value());
}

// A file's length: the whole rounds of words are stirred apart from the words before and after
// them, wherever the pieces begin and end.
TEST(ByteDigest, ALongRunInAnyPiecesAndNoOtherBytes) {
  const std::vector<uint8_t> bytes = Bytes(1003);
  const TByteDigest whole = DigestOf(bytes, {});
  const std::vector<std::vector<size_t>> cuts = {{1}, {3, 5, 6}, {8, 40, 72}, {13, 500, 999}, {24, 25, 1000}, {32, 64, 1002}};
  for (const auto& cut : cuts) EXPECT_EQ(DigestOf(bytes, cut).Value(), whole.Value());

  using TBytes = std::vector<uint8_t>;
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b[517] ^= 0x10; }), whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b[1002] ^= 0x80; }), whole.Value());
  // Words swapped within a round, and a word swapped with its like a round later.
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { std::swap_ranges(b.begin() + 64, b.begin() + 72, b.begin() + 72); }),
            whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { std::swap_ranges(b.begin() + 64, b.begin() + 72, b.begin() + 96); }),
            whole.Value());
  EXPECT_NE(ChangedDigest(bytes, [](TBytes& b) { b.pop_back(); }), whole.Value());
}

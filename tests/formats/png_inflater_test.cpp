#include "formats/png/png_inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t NextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// A byte from a few values of very unequal frequency (each half as frequent as the one before),
// which gives codes of up to 15 bits beside codes of one or two.
uint8_t SkewedByte(uint32_t& state) {
  uint32_t rank = 0;
  while (rank < 40 && NextRandom(state) % 2 == 0) ++rank;
  return static_cast<uint8_t>(rank * 37);
}

// Data of the kinds deflate meets: noise, runs, repeats near and far, a smooth ramp with grain,
// and values of very unequal frequency with short repeats.
Bytes SampleData(int kind, size_t size, uint32_t seed) {
  Bytes data(size);
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    switch (kind) {
      case 0: data[i] = static_cast<uint8_t>(NextRandom(state)); break;
      case 1: data[i] = static_cast<uint8_t>(i / 300 % 3); break;
      case 2: data[i] = i >= 40000 && NextRandom(state) % 8 ? data[i - 40000 + 9000] : static_cast<uint8_t>(NextRandom(state) % 16); break;
      case 3: data[i] = static_cast<uint8_t>(i % 4000 / 16 + NextRandom(state) % 5); break;
      default:
        data[i] = i > 300 && NextRandom(state) % 5 == 0 ? data[i - 1 - NextRandom(state) % 300] : SkewedByte(state);
        break;
    }
  }
  return data;
}

// The data in equal parts, each deflated with its own level and strategy into blocks of its own,
// all in one stream.
Bytes DeflateInParts(const Bytes& data, const std::vector<std::pair<int, int>>& parts) {
  z_stream z{};
  deflateInit2(&z, parts[0].first, Z_DEFLATED, 15, 8, parts[0].second);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) * 2 + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const size_t part = data.size() / parts.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) deflateParams(&z, parts[i].first, parts[i].second);
    z.next_in = const_cast<Bytef*>(data.data() + i * part);
    z.avail_in = static_cast<uInt>(i + 1 == parts.size() ? data.size() - i * part : part);
    deflate(&z, i + 1 == parts.size() ? Z_FINISH : Z_BLOCK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes Deflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What the system's inflater writes of `wanted` bytes before it stops, and whether it found the
// data damaged (a stream that merely ends early is not).
struct Inflated {
  Bytes bytes;
  bool damaged = false;
};

Inflated ZlibInflate(const Bytes& stream, size_t wanted) {
  Inflated result;
  result.bytes.resize(wanted);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = result.bytes.data();
  z.avail_out = static_cast<uInt>(wanted);
  const int code = inflate(&z, Z_NO_FLUSH);
  result.damaged = code == Z_DATA_ERROR || code == Z_NEED_DICT || code == Z_STREAM_ERROR;
  result.bytes.resize(z.total_out);
  inflateEnd(&z);
  return result;
}

// Ours, fed `piece` bytes of the stream per pull and asked for `step` bytes per call.
Inflated OurInflate(const Bytes& stream, size_t wanted, size_t piece, size_t step, bool& endChecked) {
  size_t at = 0;
  formats::TPNGInflater inflater([&](uint8_t* to, size_t count) {
    const size_t n = std::min({count, piece, stream.size() - at});
    std::copy(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + n), to);
    at += n;
    return n;
  });
  Inflated result;
  result.bytes.resize(wanted);
  size_t done = 0;
  while (done < wanted) {
    const size_t asked = std::min(step, wanted - done);
    const size_t got = inflater.Inflate(result.bytes.data() + done, asked);
    done += got;
    if (got < asked) break;
  }
  result.bytes.resize(done);
  result.damaged = inflater.Failure() == formats::TPNGInflater::pfCompression;
  endChecked = done == wanted ? inflater.CheckEnd() : true;
  if (done == wanted && !endChecked) result.damaged = true;
  return result;
}

}  // namespace

// Streams of every block kind (stored, fixed and dynamic codes; runs, near and far matches;
// 0 to 300 KB) give the bytes they were made of, whatever pieces the stream comes in and the
// output is asked for, and their ends check.
TEST(PNGInflater, GivesWhatWasDeflated) {
  const struct {
    int level, strategy;
  } settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}, {9, Z_FILTERED},
                  {6, Z_HUFFMAN_ONLY},     {6, Z_RLE},              {6, Z_FIXED}};
  uint32_t seed = 7;
  for (int kind = 0; kind < 5; ++kind)
    for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}, size_t{300000}})
      for (const auto& setting : settings) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << size << " bytes, level " << setting.level
                                        << ", strategy " << setting.strategy);
        const Bytes data = SampleData(kind, size, ++seed);
        const Bytes stream = Deflate(data, setting.level, setting.strategy);
        for (const auto& [piece, step] : {std::pair<size_t, size_t>{1 << 20, 1 << 20}, {7, 4099}, {1000, 1}}) {
          if (step == 1 && size > 70000) continue;
          bool endChecked = false;
          const Inflated ours = OurInflate(stream, data.size(), piece, step, endChecked);
          EXPECT_TRUE(ours.bytes == data);
          EXPECT_FALSE(ours.damaged);
          EXPECT_TRUE(endChecked);
        }
      }
}

// One stream of blocks of every kind in turn (fixed codes again after codes of their own, and
// stored blocks between), read in pieces that end anywhere in them.
TEST(PNGInflater, GivesWhatWasDeflatedInBlocksOfEveryKind) {
  const Bytes data = SampleData(4, 200000, 77);
  const Bytes stream = DeflateInParts(data, {{6, Z_FIXED},
                                             {6, Z_DEFAULT_STRATEGY},
                                             {0, Z_DEFAULT_STRATEGY},
                                             {6, Z_FIXED},
                                             {9, Z_HUFFMAN_ONLY},
                                             {6, Z_FIXED},
                                             {1, Z_DEFAULT_STRATEGY}});
  ASSERT_FALSE(ZlibInflate(stream, data.size()).damaged);
  for (const auto& [piece, step] : {std::pair<size_t, size_t>{1 << 20, 1 << 20}, {13, 777}, {4096, 3}}) {
    SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", asked " << step << " at a time");
    bool endChecked = false;
    const Inflated ours = OurInflate(stream, data.size(), piece, step, endChecked);
    EXPECT_TRUE(ours.bytes == data);
    EXPECT_FALSE(ours.damaged);
    EXPECT_TRUE(endChecked);
  }
}

// Damaged streams (of stored blocks, and of blocks with codes): ours writes exactly what the
// system's inflater writes before it stops, and calls the data damaged where it does (a wrong
// check at the end included); a stream cut short is not damaged but ends.
TEST(PNGInflater, StopsWhereTheSystemsInflaterStops) {
  uint32_t state = 99;
  int damagedSeen = 0;
  for (int kind = 0; kind < 5; ++kind)
    for (int level : {0, 1, 6}) {
      const Bytes data = SampleData(kind, 50000, 1000u + static_cast<uint32_t>(kind));
      const Bytes stream = Deflate(data, level, Z_DEFAULT_STRATEGY);
      for (int variant = 0; variant < 300; ++variant) {
        Bytes damaged = stream;
        const int flips = 1 + static_cast<int>(NextRandom(state) % 3);
        for (int f = 0; f < flips; ++f) {
          // Damage near the start reaches the block headers; anywhere else, the codes.
          const size_t at = variant % 3 == 0 ? NextRandom(state) % std::min<size_t>(damaged.size(), 64)
                                             : NextRandom(state) % damaged.size();
          damaged[at] ^= static_cast<uint8_t>(1u << (NextRandom(state) % 8));
        }
        if (variant % 7 == 0) damaged.resize(NextRandom(state) % damaged.size());
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", level " << level << ", variant " << variant);
        const Inflated theirs = ZlibInflate(damaged, data.size());
        bool endChecked = false;
        const Inflated ours = OurInflate(damaged, data.size(), 4096, 65536, endChecked);
        ASSERT_EQ(theirs.bytes.size(), ours.bytes.size());
        EXPECT_TRUE(theirs.bytes == ours.bytes);
        EXPECT_EQ(theirs.damaged, ours.damaged);
        damagedSeen += theirs.damaged;
      }
    }
  EXPECT_GT(damagedSeen, 1000);
}

// A stream cut short anywhere in its first block's header and code lengths has ended, it is not
// damaged: where the cut falls in a repeat's count among the code lengths too (the fixture).
TEST(PNGInflater, StreamCutInItsCodeLengthsEnds) {
  const Bytes cutInARepeat = {0x78, 0x01, 0xed, 0xd3, 0xa1, 0x11, 0x00, 0x30, 0x0c, 0xc3, 0xc0,
                              0x24, 0xfb, 0x0f, 0xdd, 0x15, 0x1e, 0x16, 0xc8, 0x58, 0x48, 0x27};
  bool endChecked = false;
  const Inflated fixture = OurInflate(cutInARepeat, 50000, 4096, 65536, endChecked);
  EXPECT_TRUE(fixture.bytes.empty());
  EXPECT_FALSE(fixture.damaged);
  EXPECT_FALSE(ZlibInflate(cutInARepeat, 50000).damaged);
  for (int kind = 0; kind < 5; ++kind) {
    const Bytes data = SampleData(kind, 20000, 500u + static_cast<uint32_t>(kind));
    const Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    for (size_t cut = 0; cut < std::min<size_t>(stream.size(), 160); ++cut) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", cut at " << cut);
      const Bytes head(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
      const Inflated ours = OurInflate(head, data.size(), 4096, 65536, endChecked);
      const Inflated theirs = ZlibInflate(head, data.size());
      EXPECT_FALSE(ours.damaged);
      EXPECT_FALSE(theirs.damaged);
      EXPECT_TRUE(ours.bytes == theirs.bytes);
    }
  }
}

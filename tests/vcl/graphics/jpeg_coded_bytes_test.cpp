// TJPEGCodedBytes: which bytes of a datastream count as making its pixels, on hand-made streams
// whose every byte is known, fed whole and a byte at a time.
#include "vcl/graphics/jpeg_coded_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/runtime/decode_budget.h"

namespace {

using Stream = std::vector<uint8_t>;

// A marker segment of `code` around `payload`.
Stream SegmentOf(uint8_t code, const Stream& payload) {
  const size_t length = payload.size() + 2;
  Stream s = {0xFF, code, uint8_t(length >> 8), uint8_t(length)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Stream Join(std::initializer_list<Stream> parts) {
  Stream all;
  for (const Stream& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Stream kSOI = {0xFF, 0xD8}, kEOI = {0xFF, 0xD9};
// A quantisation table of 8-bit values in slot `slot`: 65 bytes.
Stream QuantisationTable(uint8_t slot) {
  Stream t(65, 1);
  t[0] = slot;
  return t;
}
// A frame header of one component: 13 bytes with its marker and length.
const Stream kFrame = SegmentOf(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0});
constexpr uint64_t kFrameBytes = 13;
const Stream kScanHeader = SegmentOf(0xDA, {1, 1, 0, 0, 63, 0});
const Stream kComment = SegmentOf(0xFE, Stream(300, 'c'));

uint64_t Counted(const Stream& stream, bool byteByByte, uint64_t* stored = nullptr) {
  vcl::TDecodeBudget budget(stream.size());
  vcl::TJPEGCodedBytes coded(budget);
  if (byteByByte) {
    for (uint8_t byte : stream)
      if (!coded.Feed(&byte, 1)) break;
  } else {
    coded.Feed(stream.data(), stream.size());
  }
  const uint64_t counted = coded.Finish();
  if (stored) *stored = budget.Counters().StoredBytes;
  return counted;
}

TEST(JpegCodedBytes, OnlyScanDataTheFrameAndEachTableSlotOnceCount) {
  // Scan data of 5 bytes (a stuffed 0xFF among them), a restart marker, 2 bytes more.
  const Stream data = {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0x9A};
  const Stream dqt = SegmentOf(0xDB, QuantisationTable(0));
  const uint64_t plain = 65 + kFrameBytes + 7;
  struct Case {
    const char* what;
    Stream stream;
    uint64_t counted;
  } cases[] = {
      {"a plain stream", Join({kSOI, dqt, kFrame, kScanHeader, data, kEOI}), plain},
      {"comments and application data around it",
       Join({kSOI, kComment, SegmentOf(0xE1, Stream(500, 'e')), dqt, kComment, kFrame, kScanHeader, data, kComment, kEOI}),
       plain},
      {"a table slot defined again and again",
       Join({kSOI, dqt, dqt, SegmentOf(0xDB, Join({QuantisationTable(0), QuantisationTable(0)})), kFrame, kScanHeader, data,
             dqt, kEOI}),
       plain},
      {"a second table slot", Join({kSOI, dqt, SegmentOf(0xDB, QuantisationTable(1)), kFrame, kScanHeader, data, kEOI}),
       plain + 65},
      {"a second frame header", Join({kSOI, dqt, kFrame, kScanHeader, data, kFrame, kEOI}), plain},
      {"scan headers without data", Join({kSOI, dqt, kFrame, kScanHeader, data, kScanHeader, kScanHeader, kEOI}), plain},
      {"a second scan", Join({kSOI, dqt, kFrame, kScanHeader, data, kScanHeader, {1, 2, 3}, kEOI}), plain + 3},
      {"fill bytes before markers", Join({kSOI, {0xFF, 0xFF}, dqt, kFrame, kScanHeader, data, {0xFF}, kEOI}), plain + 1},
      {"cut short in its scan data", Join({kSOI, dqt, kFrame, kScanHeader, {1, 2, 3, 4}}), 65 + kFrameBytes + 4},
      {"bytes after the end of image", Join({kSOI, dqt, kFrame, kScanHeader, data, kEOI, kFrame, {1, 2, 3}}), plain},
      {"a damaged segment length", Join({kSOI, dqt, kFrame, {0xFF, 0xDA, 0, 1}, data, kEOI}), 65 + kFrameBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool byteByByte : {false, true}) {
      uint64_t stored = 0;
      EXPECT_EQ(Counted(c.stream, byteByByte, &stored), c.counted) << (byteByByte ? "byte by byte" : "whole");
      EXPECT_EQ(stored, c.counted);
    }
  }
}

// Huffman tables count by their slot (class and number) and the codes they define; arithmetic
// conditioning two bytes a slot.
TEST(JpegCodedBytes, HuffmanAndConditioningTablesCountBySlot) {
  Stream huffman(17, 0);
  huffman[0] = 0x10;  // AC table 0
  huffman[2] = 3;     // three codes of two bits
  huffman.insert(huffman.end(), {1, 2, 3});
  Stream dc = huffman;
  dc[0] = 0x00;
  const Stream dht = SegmentOf(0xC4, Join({huffman, dc}));
  const Stream dac = SegmentOf(0xCC, {0x00, 0x10, 0x10, 0x05});
  const Stream scan = Join({kScanHeader, {1, 2}});
  EXPECT_EQ(Counted(Join({kSOI, dht, dht, kFrame, scan, kEOI}), false), 20 + 20 + kFrameBytes + 2);
  EXPECT_EQ(Counted(Join({kSOI, dac, SegmentOf(0xCC, {0x01, 0x22}), kFrame, scan, kEOI}), false), 2 + 2 + 2 + kFrameBytes + 2);
}

// The components of every scan header add up, those of scans without data too, each byte fed
// at a time or all at once.
TEST(JpegCodedBytes, ScanComponentsAddUp) {
  const Stream threeComponents = SegmentOf(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
  const Stream stream = Join({kSOI, kFrame, kScanHeader, {1, 2}, threeComponents, {3}, kScanHeader, kEOI});
  for (bool byteByByte : {false, true}) {
    vcl::TDecodeBudget budget(stream.size());
    vcl::TJPEGCodedBytes coded(budget);
    if (byteByByte) {
      for (uint8_t byte : stream) coded.Feed(&byte, 1);
    } else {
      coded.Feed(stream.data(), stream.size());
    }
    coded.Finish();
    EXPECT_EQ(coded.ScanComponents(), 1u + 3u + 1u);
  }
}

}  // namespace

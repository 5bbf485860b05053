#include "imaging/codecs/tiff/tiff_directory.h"

#include <gtest/gtest.h>

#include "imaging/metadata/tiff_types.h"
#include "tests/imaging/codecs/tiff_reader_test_util.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

namespace {

using namespace imaging;
using tiff_test::Bytes;
using tiff_test::TiffBuilder;

// Loads page `index` of the file into a directory over a memory stream.
struct Loaded {
  explicit Loaded(const Bytes& file, int32_t index = 0) {
    stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
    directory.Stream = &stream;
    directory.LittleEndian = file[0] == 'I';
    uint32_t first = ReadTIFF32(file.data() + 4, file[0] == 'M');
    ok = LoadTIFFDirectory(index, first, directory, count);
  }
  vcl::TMemoryStream stream;
  TTIFFDirectory directory;
  int32_t count = 0;
  bool ok = false;
};

Bytes TagFile(bool bigEndian) {
  TiffBuilder b(bigEndian);
  b.Page()
      .Add(256, ttShort, {300})
      .Add(257, ttLong, {70000})
      .Add(258, ttShort, {8, 16})
      .Add(259, ttByte, {7})
      .Add(273, ttLong, {10, 20, 30})
      .Add(279, ttShort, {1, 2, 3, 65535})
      .Add(282, ttRational, {72, 1})
      .Add(283, ttRational, {5, 0})
      .Add(318, ttSRational, {uint32_t(-3), 4, 1, 2})
      .AddText(270, "ab")
      .AddText(271, "A longer make text")
      .AddRaw(36864, ttUndefined, {'0', '2', '2', '0'})
      .AddRaw(40091, ttByte, {'H', 0, 'i', 0, 0, 0});
  return b.Build();
}

// Values stored in the value field or at an offset read the same in both byte orders.
TEST(TiffDirectory, AccessorsReadTheSameInBothByteOrders) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "MM" : "II");
    Loaded f(TagFile(bigEndian));
    ASSERT_TRUE(f.ok);
    const TTIFFDirectory& d = f.directory;
    EXPECT_EQ(GetTIFFTagInt(d, 256, -1), 300);
    EXPECT_EQ(GetTIFFTagInt(d, 257, -1), 70000);
    EXPECT_EQ(GetTIFFTagInt(d, 259, -1), 7);
    EXPECT_EQ(GetTIFFTagInt(d, 999, -5), -5);
    EXPECT_EQ(GetTIFFTagIntAt(d, 258, 1, -1), 16);
    EXPECT_EQ(GetTIFFTagIntAt(d, 258, 2, -1), -1);
    EXPECT_EQ(GetTIFFTagIntAt(d, 273, 2, -1), 30);
    EXPECT_EQ(GetTIFFTagIntAt(d, 279, 3, -1), 65535);
    std::vector<int32_t> values;
    EXPECT_EQ(GetTIFFTagIntArray(d, 273, values), 3);
    EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(GetTIFFTagIntArray(d, 258, values), 2);
    EXPECT_EQ(values, (std::vector<int32_t>{8, 16}));
    EXPECT_DOUBLE_EQ(GetTIFFTagRational(d, 282, 0), 72.0);
    EXPECT_DOUBLE_EQ(GetTIFFTagRational(d, 283, 0), 5.0);  // zero denominator counts as 1
    EXPECT_DOUBLE_EQ(GetTIFFTagRationalAt(d, 318, 0, 0), -0.75);
    EXPECT_DOUBLE_EQ(GetTIFFTagRationalAt(d, 318, 1, 0), 0.5);
    EXPECT_DOUBLE_EQ(GetTIFFTagRationalAt(d, 318, 2, 9), 9.0);
    EXPECT_EQ(GetTIFFTagString(d, 270, true), "ab");
    EXPECT_EQ(GetTIFFTagString(d, 270, false), std::string("ab\0", 3));
    EXPECT_EQ(GetTIFFTagString(d, 271, true), "A longer make text");
    EXPECT_EQ(GetTIFFTagInlineBytes(d, 36864), "0220");
    EXPECT_EQ(GetTIFFTagWideString(d, 40091), u"Hi");
    std::vector<uint8_t> block;
    EXPECT_TRUE(GetTIFFTagBlock(d, 36864, block));
    EXPECT_EQ(block, (std::vector<uint8_t>{'0', '2', '2', '0'}));
  }
}

// Offsets and counts that reach past the stream give the default instead of reading there.
TEST(TiffDirectory, DataOutsideTheStreamIsRefused) {
  Bytes file = TagFile(false);
  Loaded f(file);
  ASSERT_TRUE(f.ok);
  for (TTIFFEntry& e : f.directory.Entries) {
    if (e.Tag == 273 || e.Tag == 271 || e.Tag == 282) e.Value = static_cast<uint32_t>(file.size() - 2);
    if (e.Tag == 40091) e.Count = 0x7FFFFFF0;
  }
  std::vector<int32_t> values;
  EXPECT_EQ(GetTIFFTagIntArray(f.directory, 273, values), 0);
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(GetTIFFTagIntAt(f.directory, 273, 1, -7), -7);
  EXPECT_EQ(GetTIFFTagString(f.directory, 271, true), "");
  EXPECT_DOUBLE_EQ(GetTIFFTagRational(f.directory, 282, 300), 300.0);
  std::vector<uint8_t> block;
  EXPECT_FALSE(GetTIFFTagBlock(f.directory, 40091, block));
  EXPECT_EQ(GetTIFFTagWideString(f.directory, 40091), u"");
}

// Writes the next-IFD link of each of the chain's IFDs.
Bytes Chain(int32_t pages, const std::vector<int32_t>& links) {
  TiffBuilder b;
  for (int32_t i = 0; i < pages; ++i) b.Page().Add(256, ttShort, {uint32_t(i + 1)});
  Bytes file = b.Build();
  // Every page is a one-entry IFD: 2 + 12 + 4 bytes, each at an even offset, in order.
  std::vector<uint32_t> at;
  for (uint32_t p = ReadTIFF32(file.data() + 4, false); p; p = ReadTIFF32(file.data() + p + 14, false)) at.push_back(p);
  for (size_t i = 0; i < links.size(); ++i)
    WriteTIFF32(file.data() + at[i] + 14, links[i] < 0 ? 0x7FFFFFFF : at[links[i]], false);
  return file;
}

TEST(TiffDirectory, ChainWalkEndsAtLoopsAndBadLinks) {
  struct Case {
    const char* name;
    int32_t pages;
    std::vector<int32_t> links;  // the page each one links to; -1: far past the end
    int32_t expectedCount;
  };
  const Case cases[] = {
      {"plain chain", 3, {1, 2}, 3},
      {"self link", 1, {0}, 1},
      {"two-page cycle", 2, {1, 0}, 2},
      {"three-page cycle", 3, {1, 2, 0}, 3},
      {"link past the end", 2, {-1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Chain(c.pages, c.links);
    Loaded last(file, c.expectedCount - 1);
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.count, c.expectedCount);
    EXPECT_EQ(GetTIFFTagInt(last.directory, 256, 0), c.expectedCount);
    Loaded beyond(file, c.expectedCount);
    EXPECT_FALSE(beyond.ok);
    EXPECT_EQ(beyond.count, c.expectedCount);
  }
}

// A directory cut off by the end of the file keeps its whole entries and is not counted.
TEST(TiffDirectory, TruncatedDirectoryKeepsWholeEntries) {
  Bytes file = TagFile(false);
  uint32_t ifd = ReadTIFF32(file.data() + 4, false);
  file.resize(ifd + 2 + 12 * 3 + 5);
  Loaded f(file);
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.directory.EntryCount, 3);
  EXPECT_EQ(f.count, 0);
}

// A little-endian chain of `pages` IFDs laid end to end, page k of k + 1 x 1 pixels. With `overFrom` >= 0, that page links six bytes into the IFD before it, where its
// entry's count reads as an IFD of one entry lying over bytes the chain has walked.
Bytes TinyChain(int32_t pages, int32_t overFrom = -1) {
  Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  constexpr uint32_t kIFDBytes = 2 + 2 * 12 + 4;
  file.resize(8 + size_t(pages) * kIFDBytes);
  for (int32_t k = 0; k < pages; ++k) {
    uint8_t* ifd = file.data() + 8 + size_t(k) * kIFDBytes;
    WriteTIFF16(ifd, 2, false);
    WriteTIFF16(ifd + 2, 256, false), WriteTIFF16(ifd + 4, ttLong, false);
    WriteTIFF32(ifd + 6, 1, false), WriteTIFF32(ifd + 10, uint32_t(k + 1), false);
    WriteTIFF16(ifd + 14, 257, false), WriteTIFF16(ifd + 16, ttLong, false);
    WriteTIFF32(ifd + 18, 1, false), WriteTIFF32(ifd + 22, 1, false);
    uint32_t next = k + 1 < pages ? 8 + uint32_t(k + 1) * kIFDBytes : 0;
    if (k == overFrom) next = 8 + uint32_t(k - 1) * kIFDBytes + 6;
    WriteTIFF32(ifd + 26, next, false);
  }
  return file;
}

// The chain costs what its bytes allow, with no count of pages of its own: a page past the
// 65,536th is reached at a step of work an IFD, each IFD's bytes counted once; a loop and an IFD
// over walked bytes end it, and the offsets it keeps are memory taken from the budget.
TEST(TiffDirectory, ChainWalkCostsWhatItsBytesAllow) {
  struct Case {
    const char* name;
    Bytes file;
    int32_t index;
    bool loaded;
    int32_t count;
    uint64_t work;    // IFDs passed and entries loaded
    uint64_t stored;  // the bytes of the IFDs passed
  };
  const Case cases[] = {
      {"last of 100,000 pages", TinyChain(100000), 99999, true, 100000, 100000 + 2, 100000 * 30},
      {"past the last of 100,000 pages", TinyChain(100000), 100000, false, 100000, 100000, 100000 * 30},
      {"three-page cycle", Chain(3, {1, 2, 0}), 5, false, 3, 3, 3 * 18},
      {"an IFD over the one before", TinyChain(4, 2), 3, false, 3, 4, 3 * 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    TTIFFDirectory directory;
    directory.Stream = &stream;
    int32_t count = 0;
    vcl::TDecodeBudget budget(c.file.size());
    EXPECT_EQ(LoadTIFFDirectory(c.index, ReadTIFF32(c.file.data() + 4, false), directory, count, budget), c.loaded);
    EXPECT_EQ(count, c.count);
    if (c.loaded) {
      EXPECT_EQ(GetTIFFTagInt(directory, 256, 0), c.index + 1);
    }
    EXPECT_EQ(budget.Counters().Work, c.work);
    EXPECT_EQ(budget.Counters().StoredBytes, c.stored);
    EXPECT_GE(budget.Counters().PeakBytes, uint64_t(c.count) * sizeof(int64_t));
  }
}

// A walk past its budget is refused there: on the caller's budget the refusal is raised, on the
// walk's own it loads nothing. The reader reaches the last of 100,000 pages and counts them all.
TEST(TiffDirectory, ChainWalkIsRefusedByItsBudget) {
  const Bytes file = TinyChain(100000);
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
  TTIFFDirectory directory;
  directory.Stream = &stream;
  int32_t count = 0;
  vcl::TDecodeCeilings ceilings;
  ceilings.BaseWork = 5000;
  ceilings.WorkPerInputByte = 0;
  vcl::TDecodeBudget budget(file.size(), ceilings);
  EXPECT_THROW(LoadTIFFDirectory(99999, 8, directory, count, budget), vcl::EDecodeBudget);
  EXPECT_LE(budget.Counters().Work, 5001u);
  EXPECT_LE(budget.Counters().StoredBytes, 5001u * 30);

  // A walk on its own budget leaves the counters of the decode before it.
  { vcl::TDecodeBudget decode(1234); }
  EXPECT_TRUE(LoadTIFFDirectory(99999, 8, directory, count));
  EXPECT_EQ(count, 100000);
  EXPECT_EQ(vcl::LastDecodeCounters().InputBytes, 1234u);

  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  params.TIFFImageIndex = 99999;
  tiff_test::ReadResult result;
  tiff_test::Read(file, bitmap, params, result, true);
  EXPECT_FALSE(result.aborting);
  EXPECT_EQ(result.numImages, 100000);
  EXPECT_EQ(params.Width, 100000);
  EXPECT_EQ(params.Height, 1);
}

}  // namespace

/*
 * Tests TIEIPTCInfoList's writing of IPTC datasets, both as a bare block and wrapped in a
 * Photoshop resource, and its reading of good, empty and damaged blocks back. The helpers add and
 * read datasets as strings, and run LoadFromBuffer through a GuardedBuffer while checking its
 * result. TiffWithIPTC and APP13Of put blocks into a TIFF and take them out of a JPEG, so that
 * exiftool can check the bytes from outside in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/metadata/iptc.h"
#include "imaging/metadata/tiff_tags.h"
#include "imaging/metadata/tiff_types.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace test_files;

namespace {

void IptcAdd(TIEIPTCInfoList& list, int32_t record, int32_t dataSet, const std::string& text) {
  list.AddItem(record, dataSet, static_cast<int32_t>(text.size()), text.data());
}

// Copies the Data bytes into a string, so zero bytes such as those of the version value survive
// the comparison.
std::string IptcText(const TIEIPTCInfoList& list, int32_t index) {
  const Bytes& data = list.Items(index).Data;
  return std::string(data.begin(), data.end());
}

Bytes Load(TIEIPTCInfoList& list, const Bytes& block, bool expected) {
  GuardedBuffer buffer(block);
  // EXPECT rather than ASSERT: a wrong result is recorded but the caller still goes on to check
  // the count.
  EXPECT_EQ(list.LoadFromBuffer(buffer.data(), buffer.size()), expected);
  return block;
}

// A one-pixel grey TIFF whose IPTC tag holds the block.
Bytes TiffWithIPTC(const Bytes& block) {
  TIETIFFHandler tiff;
  tiff.Pages().emplace_back();
  TIETIFFIFD& page = tiff.Pages().back();
  // The standard baseline tags ImageWidth, ImageLength, BitsPerSample, Compression,
  // PhotometricInterpretation and SamplesPerPixel, giving a 1×1 8-bit image.
  for (auto [tag, value] : {std::pair<uint16_t, int64_t>{256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}, {277, 1}})
    tiff.AddTag(page, tag, value, ttShort);
  TIETIFFEntry iptc;
  // The IPTC-NAA tag, of type undefined with a count equal to the byte count, so the block is
  // stored byte for byte.
  iptc.Tag = 33723;
  iptc.Type = ttUndefined;
  iptc.Count = static_cast<uint32_t>(block.size());
  iptc.Data = block;
  page.push_back(iptc);
  vcl::TMemoryStream stream;
  tiff.WriteToStream(&stream, -1);
  return StreamBytes(&stream);
}

// The payload of the first APP13 marker of a JPEG, empty when there is none.
Bytes APP13Of(const Bytes& jpeg) {
  // Starts past the two-byte SOI marker.
  size_t pos = 2;
  // Stops at SOS, because entropy-coded data follows it, or at any byte that does not start a
  // marker.
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
    // The big-endian length counts its own two bytes but not the marker. Length 10 at pos 2 gives
    // payload bytes 6 to 13, which is 8 bytes.
    size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
    if (jpeg[pos + 1] == 0xED) return Bytes(jpeg.begin() + pos + 4, jpeg.begin() + pos + 2 + length);
    pos += 2 + length;
  }
  return {};
}

}  // namespace

// The datasets go out in ascending record order (readers take records out of order as damage),
// the record version 2:00 first of record 2: the list's own, once; a bare block of record 2
// datasets without one gets version 2. Empty datasets are not written.
TEST(IPTC, BareFormWritesTheRecordsInOrderWithTheListsVersion) {
  struct Dataset {
    int32_t record, dataSet;
    std::string data;
  };
  // Built with explicit lengths because they start with a zero byte. utf8 is the ISO 2022 escape
  // for UTF-8 used in 1:90.
  const std::string v4("\x00\x04", 2), v2("\x00\x02", 2), utf8 = "\x1B%G";
  const struct {
    const char* name;
    std::vector<Dataset> list, written;
  } cases[] = {
      {"the list's version kept", {{2, 0, v4}, {2, 120, "Caption"}, {2, 25, ""}}, {{2, 0, v4}, {2, 120, "Caption"}}},
      {"records sorted, the version first of record 2",
       {{2, 120, "Caption"}, {1, 90, utf8}, {2, 0, v4}, {2, 90, "City"}},
       {{1, 90, utf8}, {2, 0, v4}, {2, 120, "Caption"}, {2, 90, "City"}}},
      {"a version of its own for record 2", {{2, 120, "Caption"}}, {{2, 0, v2}, {2, 120, "Caption"}}},
      {"no version without record 2", {{1, 90, utf8}}, {{1, 90, utf8}}},
      {"one version", {{2, 0, v4}, {2, 5, "Name"}, {2, 0, v2}}, {{2, 0, v4}, {2, 5, "Name"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIEIPTCInfoList list;
    for (const Dataset& d : c.list) IptcAdd(list, d.record, d.dataSet, d.data);
    Bytes expected;
    for (const Dataset& d : c.written) {
      // Each dataset is 0x1C, record, dataset and a two-byte big-endian length. The high byte is 0
      // because all test data here is shorter than 256 bytes.
      expected.insert(expected.end(), {0x1C, uint8_t(d.record), uint8_t(d.dataSet), 0, uint8_t(d.data.size())});
      expected.insert(expected.end(), d.data.begin(), d.data.end());
    }
    // In the third case the version takes 5+2 and the caption 5+7, which makes 19 bytes, padded to
    // 20.
    if (expected.size() & 1) expected.push_back(0);  // padded to even
    const Bytes block = list.SaveToBuffer(false);
    EXPECT_EQ(block, expected);

    TIEIPTCInfoList back;
    // The pad byte must not come back as a dataset, and a list fresh from loading must not count
    // as changed.
    Load(back, block, true);
    ASSERT_EQ(back.GetCount(), int32_t(c.written.size()));
    for (size_t i = 0; i < c.written.size(); ++i) {
      EXPECT_EQ(back.GetRecordNumber(int32_t(i)), c.written[i].record);
      EXPECT_EQ(back.GetDataSet(int32_t(i)), c.written[i].dataSet);
      EXPECT_EQ(IptcText(back, int32_t(i)), c.written[i].data);
    }
    EXPECT_FALSE(back.UserChanged);
  }
}

TEST(IPTC, PhotoshopFormCountsTheRecordsWithoutThePad) {
  TIEIPTCInfoList list;
  IptcAdd(list, 2, 120, "Odd");  // 5 + 3 = 8 record bytes: even total, no pad
  IptcAdd(list, 2, 25, "ab");    // 5 + 2 = 7 more: 26 + 15 is odd, one pad byte
  Bytes block = list.SaveToBuffer(true);
  // 26 header bytes: 14 for the signature, then 8BIM, id 0x0404, an empty name padded to two
  // bytes, and a four-byte size.
  ASSERT_EQ(block.size(), 26u + 15 + 1);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 14), std::string("Photoshop 3.0\0", 14));
  // The size field counts only the 15 record bytes, not the pad.
  EXPECT_EQ(Bytes(block.begin() + 14, block.begin() + 26), (Bytes{'8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 15}));
  EXPECT_EQ(block.back(), 0);
  TIEIPTCInfoList back;
  Load(back, block, true);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(IptcText(back, 0), "Odd");
  EXPECT_EQ(IptcText(back, 1), "ab");
}

TEST(IPTC, LongDataUsesTheExtendedForm) {
  TIEIPTCInfoList list;
  std::string caption(40000, 'c');
  caption[0] = 'A';
  caption.back() = 'Z';
  IptcAdd(list, 2, 120, caption);
  Bytes block = list.SaveToBuffer(false);
  // The version dataset takes the first 7 bytes. 0x80 0x04 marks an extended length held in 4
  // bytes: 0x00009C40 is 40000.
  EXPECT_EQ(Bytes(block.begin() + 7, block.begin() + 16), (Bytes{0x1C, 2, 120, 0x80, 0x04, 0, 0, 0x9C, 0x40}));
  TIEIPTCInfoList back;
  Load(back, block, true);
  // Two items, because the writer added the 2:00 version.
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(IptcText(back, 1), caption);
}

TEST(IPTC, EmptyListsAndBlocksWithoutRecords) {
  TIEIPTCInfoList list;
  // An empty list writes nothing at all, not even the Photoshop header.
  EXPECT_TRUE(list.SaveToBuffer(true).empty());
  EXPECT_TRUE(list.SaveToBuffer(false).empty());
  struct Case {
    const char* what;
    Bytes block;
  } cases[] = {
      {"Photoshop header only", ToBytes(std::string("Photoshop 3.0\0", 14))},
      {"another resource only", ToBytes(std::string("Photoshop 3.0\0" "8BIM\x03\xED\0\0\0\0\0\x02\x1C\x02", 28))},
      {"no tag marker", ToBytes("plain text")},
      {"cut header", Bytes{0x1C, 2, 120, 0}},
      {"data past the end", Bytes{0x1C, 2, 120, 0, 9, 'a', 'b'}},
      {"extended length past the end", Bytes{0x1C, 2, 120, 0x80, 4, 0x80, 0, 0, 0, 'a'}},
      {"extended header cut", Bytes{0x1C, 2, 120, 0x80, 4, 0, 0}},
  };
  for (Case& c : cases) {
    TIEIPTCInfoList back;
    Load(back, c.block, false);
    EXPECT_EQ(back.GetCount(), 0) << c.what;
  }
  TIEIPTCInfoList back;
  EXPECT_FALSE(back.LoadFromBuffer(nullptr, 0));
  EXPECT_TRUE(back.UserChanged);
}

TEST(IPTC, ResourceNameAndSizeAreParsedNotScanned) {
  // A name holding 0x1C and a size whose bytes hold 0x1C must not start false records.
  TIEIPTCInfoList list;
  // 28 characters: both the length byte and the data hold the value 0x1C.
  IptcAdd(list, 2, 5, std::string(0x1C, 'x'));
  Bytes records = list.SaveToBuffer(false);
  Bytes block = ToBytes(std::string("Photoshop 3.0\0", 14));
  // Resource 0x03ED with a one-byte name of 0x1C, padded to two bytes, and a size of 2 over data
  // that is 0x1C 0x1C. All of this must be skipped by its stated lengths.
  Bytes other = {'8', 'B', 'I', 'M', 0x03, 0xED, 1, 0x1C, 0, 0, 0, 2, 0x1C, 0x1C};
  block.insert(block.end(), other.begin(), other.end());
  // A three-byte name plus its length byte makes 4 bytes, which is even, so there is no pad before
  // the size.
  Bytes iptc = {'8', 'B', 'I', 'M', 0x04, 0x04, 3, 0x1C, 0x1C, 0x1C};
  PutBE32(iptc, static_cast<uint32_t>(records.size()));
  iptc.insert(iptc.end(), records.begin(), records.end());
  block.insert(block.end(), iptc.begin(), iptc.end());
  TIEIPTCInfoList back;
  Load(back, block, true);
  // The version dataset and the 28-byte name.
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetDataSet(1), 5);
  EXPECT_EQ(IptcText(back, 1), std::string(0x1C, 'x'));
}

TEST(IPTC, DamagedRecordsKeepWhatCameBefore) {
  TIEIPTCInfoList list;
  IptcAdd(list, 2, 120, "first");
  IptcAdd(list, 2, 25, "second");
  Bytes block = list.SaveToBuffer(false);
  // Version 7 + first 10 + second 11 makes 28 bytes. Cutting 4 truncates the second dataset's
  // data, and the load still succeeds with the earlier two.
  block.resize(block.size() - 4);
  TIEIPTCInfoList back;
  Load(back, block, true);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(IptcText(back, 1), "first");
}

TEST(IPTC, AssignAndUserChanged) {
  TIEIPTCInfoList list;
  EXPECT_FALSE(list.UserChanged);
  IptcAdd(list, 2, 120, "x");
  EXPECT_TRUE(list.UserChanged);
  TIEIPTCInfoList copy;
  copy.Assign(&list);
  ASSERT_EQ(copy.GetCount(), 1);
  EXPECT_EQ(IptcText(copy, 0), "x");
  // Assign also carries over the changed flag.
  EXPECT_TRUE(copy.UserChanged);
  copy.Assign(nullptr);
  // Assigning nullptr leaves the contents as they were.
  EXPECT_EQ(copy.GetCount(), 1);
  EXPECT_THROW(copy.Items(1), vcl::EListError);
}

TEST(IPTC, DamagedBlocksAreReadSafely) {
  TIEIPTCInfoList list;
  IptcAdd(list, 2, 120, "A caption of some length");
  IptcAdd(list, 2, 25, "keyword");
  // 0x9000 is 36864 bytes, beyond what a two-byte length can hold with its high bit clear, so the
  // extended form is used.
  IptcAdd(list, 2, 116, std::string(0x9000, 'c'));
  for (bool photoshop : {false, true}) {
    Bytes block = list.SaveToBuffer(photoshop);
    // Cut at 600 bytes, the long dataset's length field claims far more data than is present.
    block.resize(600);  // the long record is cut: its truncations are what matter
    ForEachDamagedCopy(block, 500, [](const uint8_t* data, int32_t size) {
      TIEIPTCInfoList back;
      back.LoadFromBuffer(data, size);
      // No item may hold more bytes than the damaged input supplied.
      for (int32_t i = 0; i < back.GetCount(); ++i) EXPECT_LE(back.Items(i).Data.size(), size_t(size));
    });
  }
}

TEST(IPTC, AnIndependentReaderReadsWhatIsWrittenAndBack) {
  if (!HaveTool("exiftool") || !HaveTool("cjpeg")) GTEST_SKIP() << "exiftool or cjpeg is not installed";
  std::string dir = MakeTempDir();
  std::string output;
  Bytes plain = SmallJPEG(dir);
  ASSERT_FALSE(plain.empty());

  TIEIPTCInfoList list;
  IptcAdd(list, 2, 120, "Sunset (over the bay)");
  IptcAdd(list, 2, 25, "sea");
  IptcAdd(list, 2, 25, "sky");
  IptcAdd(list, 2, 80, "Mergeon");
  std::string longText(40000, 'x');
  // 40000 bytes forces the extended length. exiftool -b later dumps it raw to confirm its length
  // was read the same way.
  IptcAdd(list, 2, 116, longText);
  for (bool photoshop : {true, false}) {
    // The Photoshop form goes into a JPEG's APP13, the bare form into a TIFF's IPTC tag.
    std::string file = dir + (photoshop ? "/written.jpg" : "/written.tif");
    Bytes block = list.SaveToBuffer(photoshop);
    WriteFileBytes(file, photoshop ? WithMarker(plain, 0xED, block) : TiffWithIPTC(block));
    ASSERT_EQ(RunShell("exiftool -s -IPTC:Caption-Abstract -IPTC:Keywords -IPTC:By-line -warning '" + file + "'", &output), 0);
    EXPECT_NE(output.find("Caption-Abstract                : Sunset (over the bay)"), std::string::npos) << output;
    EXPECT_NE(output.find("Keywords                        : sea, sky"), std::string::npos) << output;
    EXPECT_NE(output.find("By-line                         : Mergeon"), std::string::npos) << output;
    // Any warning, for example about record order, fails the test.
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    ASSERT_EQ(RunShell("exiftool -b -IPTC:CopyrightNotice '" + file + "'", &output), 0);
    EXPECT_EQ(output, longText);
  }

  // And what the independent writer wrote, this reader reads.
  WriteFileBytes(dir + "/other.jpg", plain);
  ASSERT_EQ(RunShell("exiftool -overwrite_original -IPTC:Caption-Abstract='From elsewhere' -IPTC:Keywords=one "
                     "-IPTC:Keywords=two '" + dir + "/other.jpg'", &output), 0) << output;
  // exiftool writes the Photoshop-wrapped form into APP13, so the payload starts with the
  // signature.
  Bytes app13 = APP13Of(ReadFileBytes(dir + "/other.jpg"));
  ASSERT_FALSE(app13.empty());
  TIEIPTCInfoList back;
  Load(back, app13, true);
  std::vector<std::string> keywords;
  std::string caption;
  // The block can hold other datasets as well, so only the keyword (2:25) and caption (2:120)
  // datasets are picked out.
  for (int32_t i = 0; i < back.GetCount(); ++i) {
    if (back.GetRecordNumber(i) == 2 && back.GetDataSet(i) == 25) keywords.push_back(IptcText(back, i));
    if (back.GetRecordNumber(i) == 2 && back.GetDataSet(i) == 120) caption = IptcText(back, i);
  }
  EXPECT_EQ(caption, "From elsewhere");
  EXPECT_EQ(keywords, (std::vector<std::string>{"one", "two"}));
}

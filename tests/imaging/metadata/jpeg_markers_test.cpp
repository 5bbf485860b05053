/*
 * Exercises TIEMarkerList: adding, replacing and deleting markers, lookups by index and type,
 * range checks, copying one list into another, and the order SortMarkers leaves. The helpers add
 * byte vectors as markers and render a whole list as "type:payload" strings, so one expectation
 * compares every marker and its place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/metadata/jpeg_markers.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using namespace test_files;

namespace {

Bytes ICCChunk(uint8_t sequence, uint8_t count, uint8_t tail) {
  // The length 12 keeps the NUL after "ICC_PROFILE", so the sequence number lands at byte 12, the
  // count at 13 and the tail at 14; the sort test reads byte 12.
  Bytes b = ToBytes(std::string("ICC_PROFILE", 12));
  b.push_back(sequence);
  b.push_back(count);
  b.push_back(tail);
  return b;
}

void JpegAdd(TIEMarkerList& list, uint8_t code, const Bytes& data) {
  list.AddMarker(code, data.data(), static_cast<uint16_t>(data.size()));
}

Bytes Payload(const TIEMarkerList& list, int32_t index) {
  return Bytes(list.GetMarkerData(index), list.GetMarkerData(index) + list.GetMarkerLength(index));
}

std::vector<std::string> JpegDescribe(const TIEMarkerList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    Bytes p = Payload(list, i);
    // The type prints in decimal, so an APP0 marker with payload "JFXX" reads "224:JFXX".
    out.push_back(std::to_string(list.GetMarkerType(i)) + ":" + std::string(p.begin(), p.end()));
  }
  return out;
}

}  // namespace

TEST(MarkerList, AddSetDeleteAndIndexes) {
  TIEMarkerList list;
  JpegAdd(list, 0xFE, ToBytes("comment"));
  JpegAdd(list, 0xE1, ToBytes(std::string("Exif\0\0", 6)));
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.IndexOfType(0xE1), 1);
  EXPECT_EQ(list.IndexOfType(0xED), -1);
  // SetMarker replaces both type and payload at an existing index: the comment at 0 becomes an
  // APP13 holding "abc".
  list.SetMarker(0, 0xED, 3, "abc");
  EXPECT_EQ(list.GetMarkerType(0), 0xED);
  EXPECT_EQ(Payload(list, 0), ToBytes("abc"));
  list.DeleteMarker(1);
  EXPECT_EQ(list.GetCount(), 1);
  // With one marker left only index 0 exists, so -1 and 1 are both out of range and each accessor
  // must throw EListError.
  for (int32_t bad : {-1, 1}) {
    EXPECT_THROW(list.GetMarkerData(bad), vcl::EListError);
    EXPECT_THROW(list.GetMarkerType(bad), vcl::EListError);
    EXPECT_THROW(list.DeleteMarker(bad), vcl::EListError);
    EXPECT_THROW(list.SetMarker(bad, 0xE0, 0, nullptr), vcl::EListError);
  }
  TIEMarkerList copy;
  JpegAdd(copy, 0xE5, ToBytes("old"));
  // Assign replaces the old 0xE5 marker rather than appending to it, so copy ends equal to list.
  copy.Assign(&list);
  EXPECT_EQ(JpegDescribe(copy), JpegDescribe(list));
  // Assign(nullptr) leaves the copy as it was, still holding its one marker.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.GetCount(), 1);
}

TEST(MarkerList, SortOrdersICCChunksBySequence) {
  TIEMarkerList list;
  JpegAdd(list, 0xE2, ICCChunk(3, 3, 'c'));
  JpegAdd(list, 0xE2, ICCChunk(1, 3, 'a'));
  JpegAdd(list, 0xE2, ICCChunk(2, 3, 'b'));
  list.SortMarkers();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.GetMarkerData(i)[12], i + 1);
}

TEST(MarkerList, SortIsStableAndExchangesEachLaterExifBlockIntoTheFirstAPP1) {
  // Explicit lengths keep the two NULs of each Exif header, where a plain literal would stop.
  const std::string one("Exif\0\0one", 9), two("Exif\0\0two", 9), three("Exif\0\0three", 11);
  const std::string xmp = "http://ns.adobe.com/xap/1.0/";
  const struct {
    std::vector<std::string> app1;      // the APP1 payloads in list order
    std::vector<std::string> expected;  // after sorting
  } cases[] = {
      {{xmp, one, two}, {two, xmp, one}},  // the last Exif block ends first
      {{one, xmp, two}, {two, xmp, one}},  // a first APP1 that is Exif is exchanged too
      {{xmp, one}, {one, xmp}},
      {{one, two, three}, {three, one, two}},
      {{xmp}, {xmp}},
  };
  for (const auto& c : cases) {
    TIEMarkerList list;
    JpegAdd(list, 0xFE, ToBytes("first comment"));
    JpegAdd(list, 0xED, ToBytes("Photoshop 3.0"));
    for (size_t i = 0; i < c.app1.size(); ++i) {
      JpegAdd(list, 0xE1, ToBytes(c.app1[i]));
      if (i == 0) JpegAdd(list, 0xFE, ToBytes("second comment"));
    }
    JpegAdd(list, 0xE0, ToBytes("JFXX"));
    // Sorting orders by type (APP0 224, APP1 225, APP13 237, comments 254) and keeps equal types
    // in list order, except that each later Exif block is exchanged with the first APP1. For one,
    // two, three: two swaps in to give two, one, three, then three gives three, one, two.
    list.SortMarkers();
    std::vector<std::string> expected = {"224:JFXX"};
    for (const std::string& payload : c.expected) expected.push_back("225:" + payload);
    expected.insert(expected.end(), {"237:Photoshop 3.0", "254:first comment", "254:second comment"});
    EXPECT_EQ(JpegDescribe(list), expected);
  }
}

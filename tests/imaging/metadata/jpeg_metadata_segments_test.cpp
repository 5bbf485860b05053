// Blocks over one JPEG segment: a Photoshop block over several APP13 segments and an XMP packet
// as extended XMP, split for writing and joined again on reading, with the IPTC resource
// replaced among the block's other resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/metadata/jpeg_metadata_segments.h"
#include "imaging/metadata/xmp_packet.h"
#include "tests/support/file_helpers.h"

using namespace imaging;
using namespace test_files;

namespace {

constexpr uint8_t kAPP1 = 0xE1;
constexpr uint8_t kAPP13 = 0xED;
// An extension piece's header: the 35-byte signature with its NUL, the 32-character GUID, then the
// full length and this piece's offset as big-endian 32-bit values, 75 bytes before the data.
constexpr size_t kExtensionHeader = 35 + 32 + 8;

// "8BIM", the id, an empty name padded to even, the size, the data (padded to even).
Bytes Resource(uint16_t id, const Bytes& data) {
  Bytes b = ToBytes("8BIM");
  PutBE16(b, id);
  b.push_back(0);
  b.push_back(0);
  PutBE32(b, uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The size field holds the unpadded length; odd data gets one pad byte so the next resource
  // starts at an even offset.
  if (data.size() % 2) b.push_back(0);
  return b;
}

Bytes PhotoshopBlock(const std::vector<Bytes>& resources) {
  // The length 14 keeps the NUL of "Photoshop 3.0"; each split segment repeats this 14-byte
  // signature.
  Bytes b = ToBytes(std::string("Photoshop 3.0", 14));
  for (const Bytes& resource : resources) b.insert(b.end(), resource.begin(), resource.end());
  return b;
}

// The packet read from APP1 markers with these payloads; false when there is none.
bool LoadXMPFrom(const std::vector<std::vector<uint8_t>>& payloads, std::string& read) {
  TIEMarkerList markers;
  for (const auto& payload : payloads) {
    // Each payload must fit one segment before its size is cast to the 16-bit marker length.
    EXPECT_LE(payload.size(), size_t(kJPEGSegmentPayloadMax));
    markers.AddMarker(kAPP1, payload.data(), uint16_t(payload.size()));
  }
  return LoadXMPFromMarkers(markers, read);
}

TEST(JPEGMetadataSegments, APhotoshopBlockSplitsIntoSegmentsThatJoinAgain) {
  // The middle size makes the block exactly kJPEGSegmentPayloadMax bytes: 14 of signature, 12 of
  // resource header and the data, so it fills one segment; 150000 needs several.
  for (size_t dataSize : {size_t(100), size_t(kJPEGSegmentPayloadMax - 26), size_t(150000)}) {
    Bytes data(dataSize);
    for (size_t i = 0; i < dataSize; ++i) data[i] = uint8_t(i * 7 + i / 251);
    const Bytes block = PhotoshopBlock({Resource(0x0404, data)});
    const std::vector<std::vector<uint8_t>> segments = SplitPhotoshopBlock(block);
    // Each segment carries the 14-byte signature and up to kJPEGSegmentPayloadMax - 14 bytes of
    // the block after its own signature, so the count rounds that share up. For the middle size:
    // (max - 14 + max - 15) / (max - 14) gives 1.
    EXPECT_EQ(segments.size(), (block.size() - 14 + (kJPEGSegmentPayloadMax - 14) - 1) / (kJPEGSegmentPayloadMax - 14))
        << dataSize;
    for (const auto& segment : segments) EXPECT_TRUE(IsPhotoshopSegment(segment.data(), int32_t(segment.size())));
    // An APP1 before and an APP13 of another kind after the run stay out of it.
    TIEMarkerList markers;
    // The APP1 at index 0 makes the run start at index 1, and the "Adobe_CM" APP13 after it must
    // not be joined in.
    markers.AddMarker(kAPP1, "x", 1);
    for (const auto& segment : segments) markers.AddMarker(kAPP13, segment.data(), uint16_t(segment.size()));
    markers.AddMarker(kAPP13, "Adobe_CM", 8);
    int32_t count = 0;
    // The joined result must equal the original block, and count must report exactly the segments
    // consumed, not the trailing APP13.
    EXPECT_EQ(JoinPhotoshopSegments(markers, 1, count), block) << dataSize;
    EXPECT_EQ(count, int32_t(segments.size()));
  }
}

TEST(JPEGMetadataSegments, TheIPTCResourceIsReplacedAmongTheOthers) {
  const Bytes resolution = Resource(0x03ED, Bytes(16, 0x11));
  const Bytes other = Resource(0x0425, Bytes(5, 0x22));
  const Bytes oldIPTC = Resource(0x0404, Bytes(9, 0x33));
  const Bytes newIPTC = Resource(0x0404, Bytes(4, 0x44));
  // A resource signature and IPTC id with no name, size or data, cut off after six bytes.
  const Bytes damaged = ToBytes("8BIM\x04\x04");
  struct {
    const char* name;
    Bytes block, iptc, expected;
  } const cases[] = {
      {"in place", PhotoshopBlock({resolution, oldIPTC, other}), PhotoshopBlock({newIPTC}),
       PhotoshopBlock({resolution, newIPTC, other})},
      {"added", PhotoshopBlock({resolution}), PhotoshopBlock({newIPTC}), PhotoshopBlock({resolution, newIPTC})},
      {"to a new block", {}, PhotoshopBlock({newIPTC}), PhotoshopBlock({newIPTC})},
      {"removed", PhotoshopBlock({oldIPTC, other}), {}, PhotoshopBlock({other})},
      {"nothing left", PhotoshopBlock({oldIPTC}), {}, {}},
      {"before a damaged tail", [&] {
         Bytes b = PhotoshopBlock({resolution});
         b.insert(b.end(), damaged.begin(), damaged.end());
         return b;
       }(),
       PhotoshopBlock({newIPTC}), [&] {
         Bytes b = PhotoshopBlock({resolution, newIPTC});
         b.insert(b.end(), damaged.begin(), damaged.end());
         return b;
       }()},
  };
  // An existing IPTC resource is replaced where it stands; a missing one is appended; an empty
  // block gets a new signature; an empty iptc removes the resource, and a block left without
  // resources becomes empty; a damaged tail stays after the inserted resource.
  for (const auto& c : cases) EXPECT_EQ(ReplaceIPTCResource(c.block, c.iptc), c.expected) << c.name;
}

std::string Packet(size_t textLength) {
  // The title's length sets the packet size, so callers pick whether it fits one segment or needs
  // extended XMP.
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
         std::string(textLength, 't') + "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
}

TEST(JPEGMetadataSegments, AShortPacketStaysOneStandardBlock) {
  const std::string packet = Packet(1000);
  const auto segments = SaveXMPToSegments(packet);
  // A 1000-character title fits one segment, so the only segment equals what SaveXMPToBuffer gives
  // for the whole packet.
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0], SaveXMPToBuffer(packet));
  std::string read;
  EXPECT_TRUE(LoadXMPFrom(segments, read));
  EXPECT_EQ(read, packet);
}

TEST(JPEGMetadataSegments, ALongPacketGoesAsExtendedXMPNamedByItsMD5) {
  const std::string packet = Packet(150000);
  const auto segments = SaveXMPToSegments(packet);
  ASSERT_EQ(segments.size(), 4u);  // the main block and three pieces
  std::string main;
  ASSERT_TRUE(LoadXMPFromBuffer(segments[0].data(), int32_t(segments[0].size()), main));
  const size_t note = main.find("<xmpNote:HasExtendedXMP>");
  ASSERT_NE(note, std::string::npos) << main;
  // Skipping the 24 characters of "<xmpNote:HasExtendedXMP>" leaves the 32-character GUID that
  // follows it.
  const std::string guid = main.substr(note + 24, 32);

  // The GUID is the MD5 digest of the extension in upper-case hex, as an independent tool
  // computes it.
  const std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/extension.xmp", ToBytes(packet));
  std::string digest;
  // md5sum prints 32 lowercase hex digits then the file name; cut keeps the digits and tr
  // upper-cases them, and the line's newline is why the GUID is compared with "\n" appended.
  ASSERT_EQ(RunShell("md5sum '" + dir + "/extension.xmp' | cut -c1-32 | tr a-f A-F", &digest), 0);
  EXPECT_EQ(guid + "\n", digest);

  uint32_t offset = 0;
  for (size_t i = 1; i < segments.size(); ++i) {
    const auto& s = segments[i];
    ASSERT_TRUE(IsXMPExtensionSegment(s.data(), int32_t(s.size())));
    EXPECT_EQ(std::string(s.begin() + 35, s.begin() + 67), guid);
    EXPECT_EQ((uint32_t(s[67]) << 24) | (uint32_t(s[68]) << 16) | (uint32_t(s[69]) << 8) | s[70], packet.size());
    EXPECT_EQ((uint32_t(s[71]) << 24) | (uint32_t(s[72]) << 16) | (uint32_t(s[73]) << 8) | s[74], offset);
    // Each piece's data is its size minus the 75-byte header; the running sum is the offset the
    // next piece must state, and after the last it equals the packet size.
    offset += uint32_t(s.size() - kExtensionHeader);
  }
  EXPECT_EQ(offset, packet.size());

  // Read back whatever order the pieces come in.
  std::vector<std::vector<uint8_t>> shuffled = {segments[2], segments[0], segments[3], segments[1]};
  std::string read;
  // The main block comes second and the pieces out of order, so the reader has to place each piece
  // by its offset field.
  EXPECT_TRUE(LoadXMPFrom(shuffled, read));
  EXPECT_TRUE(read == packet);
}

TEST(JPEGMetadataSegments, AnIncompleteOrLyingExtensionLeavesTheMainPacket) {
  const auto segments = SaveXMPToSegments(Packet(150000));
  std::string main;
  ASSERT_TRUE(LoadXMPFromBuffer(segments[0].data(), int32_t(segments[0].size()), main));
  std::vector<uint8_t> lyingLength = segments[3];
  // Bytes 67 to 70 hold the full length; all 0xFF claims 4294967295 bytes.
  std::fill(lyingLength.begin() + 67, lyingLength.begin() + 71, 0xFF);
  std::vector<uint8_t> lyingOffset = segments[3];
  std::fill(lyingOffset.begin() + 71, lyingOffset.begin() + 75, 0xFF);
  std::vector<uint8_t> otherGuid = segments[3];
  // The GUID runs from byte 35 to 66, so byte 40 is its sixth character; swapping it between 'A'
  // and 'B', or setting it to 'A', always changes it.
  otherGuid[40] = otherGuid[40] == 'A' ? 'B' : 'A';
  const std::vector<std::pair<const char*, std::vector<std::vector<uint8_t>>>> cases = {
      {"piece missing", {segments[0], segments[1], segments[3]}},
      {"full length lies", {segments[0], segments[1], segments[2], lyingLength}},
      {"offset lies", {segments[0], segments[1], segments[2], lyingOffset}},
      {"piece of another packet", {segments[0], segments[1], segments[2], otherGuid}},
  };
  for (const auto& [name, markers] : cases) {
    std::string read;
    // In every case the reader still reports success but returns only the main packet, dropping
    // the extension whole.
    EXPECT_TRUE(LoadXMPFrom(markers, read)) << name;
    EXPECT_EQ(read, main) << name;
  }
}

// Damaged pieces and blocks are read without fault or an allocation their bytes do not carry.
TEST(JPEGMetadataSegments, DamagedPiecesAndBlocksAreReadSafely) {
  const auto segments = SaveXMPToSegments(Packet(70000));
  // A 70000-character title gives the main block and two pieces.
  ASSERT_EQ(segments.size(), 3u);
  // Damages the main block and the last piece in turn; the load's result is ignored, only reading
  // each copy to its end is required.
  for (size_t damaged : {size_t(0), size_t(2)}) {
    ForEachDamagedCopy(segments[damaged], 300, [&](const uint8_t* data, int32_t size) {
      std::vector<std::vector<uint8_t>> copy = segments;
      copy[damaged].assign(data, data + size);
      std::string read;
      LoadXMPFrom(copy, read);
    });
  }
  const Bytes block = PhotoshopBlock({Resource(0x03ED, Bytes(16, 1)), Resource(0x0404, Bytes(99, 2))});
  ForEachDamagedCopy(block, 300, [&](const uint8_t* data, int32_t size) {
    const Bytes result = ReplaceIPTCResource(Bytes(data, data + size), PhotoshopBlock({Resource(0x0404, Bytes(3, 4))}));
    // The new resource is 4 + 2 + 2 + 4 header bytes, 3 data bytes and a pad, 16 in all; with the
    // 14-byte signature that is the 30.
    EXPECT_LE(result.size(), size_t(size) + 30);  // a signature and the new resource more
  });
}

// Another writer keeps some properties in the main packet and names the extension there as an
// attribute: the extension's descriptions join the main packet's, the note goes.
TEST(JPEGMetadataSegments, AnExtensionJoinsAMainPacketWithPropertiesOfItsOwn) {
  const std::string extension = Packet(100000);
  // A GUID of 32 'F's is not the extension's MD5, so pieces have to be matched to the main packet
  // by the GUID string alone.
  const std::string guid(32, 'F');
  const std::string main =
      "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
      "xmpNote:HasExtendedXMP='" +
      guid + "' xmp:Rating='3'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  std::vector<std::vector<uint8_t>> segments = {SaveXMPToBuffer(main)};
  // Pieces of 60000 bytes are built by hand with the same 75-byte header, so the title of 100000
  // characters plus its markup takes two pieces.
  for (size_t at = 0; at < extension.size(); at += 60000) {
    std::vector<uint8_t> s = ToBytes(std::string("http://ns.adobe.com/xmp/extension/", 35) + guid);
    PutBE32(s, uint32_t(extension.size()));
    PutBE32(s, uint32_t(at));
    const std::string piece = extension.substr(at, 60000);
    s.insert(s.end(), piece.begin(), piece.end());
    segments.push_back(s);
  }
  std::string read;
  ASSERT_TRUE(LoadXMPFrom(segments, read));
  EXPECT_EQ(read.find("HasExtendedXMP"), std::string::npos) << read.substr(0, 600);
  EXPECT_NE(read.find("xmp:Rating='3'"), std::string::npos);
  EXPECT_NE(read.find("<dc:title>" + std::string(100000, 't') + "</dc:title>"), std::string::npos);
  // The main packet's own properties come before the joined extension's descriptions, and its
  // xpacket trailer is kept at the end.
  EXPECT_LT(read.find("xmp:Rating"), read.find("<dc:title>"));
  EXPECT_TRUE(read.ends_with("</rdf:RDF></x:xmpmeta><?xpacket end='w'?>")) << read.substr(read.size() - 100);
}

}  // namespace

/*
 * Tests TIETagsHandler on maker notes: recognising a maker's layout by its signature, reading a
 * note's directory from a stream, rejecting notes that are not directories, writing notes back in
 * a target file's byte order, and copying handlers. BuildNote lays out a note for one layout table
 * entry, ReadNote places it at a chosen stream position and reads it, and Decode turns the
 * handler's entries back into numbers and texts, so SameEntries can compare what was read with
 * what was built. Damaged copies and an exiftool check of a written note complete it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/metadata/maker_notes.h"
#include "imaging/base/mem_stream.h"
#include "imaging/metadata/tiff_tags.h"
#include "imaging/metadata/tiff_types.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace test_files;

namespace {

// One entry of a test note, with its values as numbers (or a text).
struct TNoteEntry {
  uint16_t tag;
  uint16_t type;
  // Numbers for non-text types; a rational takes two consecutive values, numerator then
  // denominator.
  std::vector<uint32_t> values;
  // Used only for ttASCII, where it is written with a trailing NUL.
  std::string text;

  uint32_t Count() const {
    // The count includes the NUL: "Hello" counts 6.
    if (type == ttASCII) return static_cast<uint32_t>(text.size() + 1);
    // A rational is two of the values.
    return static_cast<uint32_t>(TIFFTypeSize(type) == 8 ? values.size() / 2 : values.size());
  }
  // Encodes the values at the type's width in the given byte order: one byte as is, two bytes
  // through WriteTIFF16, anything else as 4-byte words, which writes a rational as two words.
  Bytes Encode(bool bigEndian) const {
    Bytes b;
    if (type == ttASCII) {
      b.assign(text.begin(), text.end());
      b.push_back(0);
      return b;
    }
    for (uint32_t v : values) {
      uint8_t tmp[4];
      if (TIFFTypeSize(type) == 2) {
        WriteTIFF16(tmp, static_cast<uint16_t>(v), bigEndian);
        b.insert(b.end(), tmp, tmp + 2);
      } else if (TIFFTypeSize(type) == 1) {
        b.push_back(static_cast<uint8_t>(v));
      } else {
        WriteTIFF32(tmp, v, bigEndian);
        b.insert(b.end(), tmp, tmp + 4);
      }
    }
    return b;
  }
};

// Three entries fit in the 4-byte value field (four undefined bytes, one short, two shorts) and
// three do not (two longs, "Hello" with its NUL, a rational), so both inline values and offsets
// are covered.
const std::vector<TNoteEntry> kEntries = {
    {0x0001, ttUndefined, {'0', '2', '1', '0'}, ""},
    {0x0002, ttShort, {0x1234}, ""},
    {0x0003, ttShort, {100, 200}, ""},
    {0x0004, ttLong, {0x01020304, 0x05060708}, ""},
    {0x0005, ttASCII, {}, "Hello"},
    {0x0006, ttRational, {3, 10}, ""},
};

// A note of the layout holding the entries; `notePosition` is where it will stand in the
// stream (offsets of base 0 count from stream position 0).
Bytes BuildNote(const TIEEXIFMakerNoteDeviceInfo& layout, bool fileBigEndian, int64_t notePosition,
                const std::vector<TNoteEntry>& entries = kEntries) {
  // ByteOrder 1 and 3 build the note big-endian, 0 follows the file's order, and any other value
  // builds it little-endian.
  bool bigEndian = layout.ByteOrder == 3 || (layout.ByteOrder == 0 && fileBigEndian) || layout.ByteOrder == 1;
  Bytes note(layout.Signature.begin(), layout.Signature.end());
  size_t base = 0;
  // HeaderKind 1 adds a big-endian TIFF header ("MM", 42, first directory at 8) after the
  // signature, and offsets then count from that header's first byte, so base is the signature's
  // length.
  if (layout.HeaderKind == 1) {
    base = note.size();
    Bytes header = {'M', 'M', 0, 42, 0, 0, 0, 8};
    note.insert(note.end(), header.begin(), header.end());
  } else if (layout.HeaderKind == 2) {
    // HeaderKind 2 writes a little-endian offset to the directory that starts just past these four
    // bytes: after the 8-byte "FUJIFILM" signature it holds 12.
    PutLE32(note, static_cast<uint32_t>(note.size() + 4));
  }
  uint8_t tmp[4];
  WriteTIFF16(tmp, static_cast<uint16_t>(entries.size()), bigEndian);
  note.insert(note.end(), tmp, tmp + 2);
  size_t entryPos = note.size();
  // Reserves 12 bytes per entry and the 4-byte next-directory offset, zeroed; blocks too big for
  // an entry are appended after these.
  note.resize(entryPos + 12 * entries.size() + 4, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    Bytes data = entries[i].Encode(bigEndian);
    uint8_t* e = note.data() + entryPos + 12 * i;
    WriteTIFF16(e, entries[i].tag, bigEndian);
    WriteTIFF16(e + 2, entries[i].type, bigEndian);
    WriteTIFF32(e + 4, entries[i].Count(), bigEndian);
    // Values of four bytes or fewer sit left-justified in the entry's value field.
    if (data.size() <= 4) {
      std::memcpy(e + 8, data.data(), data.size());
    } else {
      size_t at = note.size();
      // An OffsetBase of 0 counts from stream position 0, so the note's position is added: a block
      // at note byte 100 of a note placed at 40 gets 140. Otherwise it counts from base, giving
      // 100 minus base.
      uint32_t offset = layout.OffsetBase == 0 ? static_cast<uint32_t>(notePosition + at) : static_cast<uint32_t>(at - base);
      WriteTIFF32(note.data() + entryPos + 12 * i + 8, offset, bigEndian);
      note.insert(note.end(), data.begin(), data.end());
    }
  }
  return note;
}

// The handler's entries decoded back into numbers and texts.
std::vector<TNoteEntry> Decode(const TIETagsHandler& handler) {
  std::vector<TNoteEntry> out;
  bool bigEndian = !handler.ValuesLittleEndian();
  auto* directory = static_cast<const uint8_t*>(handler.TagStream()->Memory());
  for (const TIETagEntry& entry : handler.Entries()) {
    TNoteEntry decoded{entry.Tag, entry.Type, {}, ""};
    uint64_t size = TIFFDataSize(entry.Type, entry.Count);
    uint8_t inlineBytes[4];
    // An inline value is held in Value as the number its four bytes read as in the handler's
    // order, so writing it back in that order restores the bytes; a larger value's Value is an
    // offset into the tag stream's memory.
    WriteTIFF32(inlineBytes, entry.Value, bigEndian);
    const uint8_t* data = size <= 4 ? inlineBytes : directory + entry.Value;
    if (entry.Type == ttASCII) {
      // Drops the trailing NUL; a size of 0 gives an empty text.
      decoded.text.assign(reinterpret_cast<const char*>(data), size ? size - 1 : 0);
    } else {
      // A rational is read as two 4-byte words, the way Encode wrote it.
      uint32_t unit = TIFFTypeSize(entry.Type) == 8 ? 4 : TIFFTypeSize(entry.Type);
      for (uint64_t at = 0; at < size; at += unit)
        decoded.values.push_back(unit == 1 ? data[at] : unit == 2 ? ReadTIFF16(data + at, bigEndian) : ReadTIFF32(data + at, bigEndian));
    }
    out.push_back(decoded);
  }
  return out;
}

std::string MakerDescribe(const std::vector<TNoteEntry>& entries) {
  std::string text;
  for (const TNoteEntry& e : entries) {
    text += std::to_string(e.tag) + "/" + std::to_string(e.type) + ":";
    for (uint32_t v : e.values) text += " " + std::to_string(v);
    text += e.text + "; ";
  }
  return text;
}

::testing::AssertionResult SameEntries(const std::vector<TNoteEntry>& a, const std::vector<TNoteEntry>& b) {
  // Comparing the rendered lists lets a failure print both lists side by side.
  if (MakerDescribe(a) == MakerDescribe(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << MakerDescribe(a) << " <> " << MakerDescribe(b);
}

// Reads a note placed at `position` of a stream.
void ReadNote(TIETagsHandler& handler, const Bytes& note, int64_t position, bool fileLittleEndian) {
  vcl::TMemoryStream stream;
  // Filling the stream up to position first makes offsets counted from stream start land on the
  // note's bytes, as in a real file.
  stream.SetSize(position);
  stream.SetPosition(position);
  stream.WriteBuffer(note.data(), static_cast<int32_t>(note.size()));
  stream.SetPosition(position);
  // The handler is given the stream at the note's first byte and the note's exact size.
  handler.ReadFromStream(&stream, static_cast<int32_t>(note.size()), fileLittleEndian);
}

}  // namespace

TEST(MakerNotes, IdentifiesTheLayoutBySignature) {
  struct Case {
    std::string start;
    std::string signature;
  } cases[] = {
      {std::string("Nikon\0\x02\x10\0\0MM", 12), std::string("Nikon\0\x02\x10\0\0", 10)},
      {std::string("Nikon\0\x01\0\x01\0", 10), std::string("Nikon\0\x01\0", 8)},
      {"FUJIFILM\x0C\0\0\0", "FUJIFILM"},
      {"Canon has none", ""},
      // A note shorter than a signature matches on what it has.
      {"SO", std::string("SONY CAM \0\0\0", 12)},
  };
  // The matched layout's signature is expected: a note with no known signature gets the empty one,
  // and the 2-byte "SO" still picks the 12-byte SONY signature.
  for (const Case& c : cases) {
    TIETagsHandler handler;
    handler.SetRawData(Bytes(c.start.begin(), c.start.end()));
    handler.IdentifyDevice();
    EXPECT_EQ(handler.Device().Signature, c.signature) << c.start;
  }
}

TEST(MakerNotes, NikonNoteIsReadInItsHeaderOrderFromItsHeader) {
  // Table entry 2 has a 10-byte signature followed by its own TIFF header.
  const TIEEXIFMakerNoteDeviceInfo& nikon = MakerNoteLayouts()[2];
  Bytes note = BuildNote(nikon, false, 300);
  ASSERT_EQ(Bytes(note.begin() + 10, note.begin() + 18), (Bytes{'M', 'M', 0, 0x2A, 0, 0, 0, 8}));
  TIETagsHandler handler;
  ReadNote(handler, note, 300, true);
  // The note was read for a little-endian file, yet the "MM" in its header makes the values
  // big-endian.
  EXPECT_FALSE(handler.ValuesLittleEndian());
  EXPECT_EQ(handler.RawSize(), static_cast<int32_t>(note.size()));
  EXPECT_TRUE(SameEntries(Decode(handler), kEntries));
}

TEST(MakerNotes, QVCNoteIsBigEndianInsideALittleEndianFile) {
  // Built for a little-endian file, this layout's ByteOrder still makes BuildNote write it
  // big-endian, and the handler must read it so.
  Bytes note = BuildNote(MakerNoteLayouts()[3], false, 64);
  TIETagsHandler handler;
  ReadNote(handler, note, 64, true);
  EXPECT_FALSE(handler.ValuesLittleEndian());
  EXPECT_TRUE(SameEntries(Decode(handler), kEntries));
}

TEST(MakerNotes, NotesThatAreNotDirectoriesAreNotKept) {
  TIEEXIFMakerNoteDeviceInfo sony = MakerNoteLayouts()[0];
  // 300 short entries would make a directory of the SONY layout; the handler is expected to reject
  // so many.
  std::vector<TNoteEntry> many(300, TNoteEntry{1, ttShort, {1}, ""});
  struct Case {
    const char* what;
    Bytes note;
  } cases[] = {
      {"300 entries", BuildNote(sony, false, 0, many)},
      {"one byte", Bytes{0x01}},
      {"signature only", Bytes(sony.Signature.begin(), sony.Signature.end())},
      {"Nikon without its header", Bytes{'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M'}},
      {"FUJIFILM offset past the end", Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0xFF, 0, 0, 0, 0, 0}},
      {"entries past the end", Bytes{5, 0, 1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0}},
  };
  for (Case& c : cases) {
    TIETagsHandler handler;
    ReadNote(handler, c.note, 0, true);
    // A rejected note leaves nothing behind: no entries, no raw bytes, an empty tag stream, and
    // writing returns 0 without touching the output.
    EXPECT_EQ(handler.EntryCount(), 0) << c.what;
    EXPECT_EQ(handler.RawSize(), 0) << c.what;
    EXPECT_EQ(handler.TagStream()->Size(), 0) << c.what;
    vcl::TMemoryStream out;
    EXPECT_EQ(handler.WriteToStream(&out), 0) << c.what;
    EXPECT_EQ(out.Size(), 0) << c.what;
  }
}

TEST(MakerNotes, EntryWithDataOutsideTheNoteKeepsItsTagWithCountZero) {
  Bytes note = BuildNote(MakerNoteLayouts()[0], false, 0);
  // Entry 4 (the two LONGs) points far away.
  size_t entry = 12 + 2 + 12 * 3;
  WriteTIFF32(note.data() + entry + 8, 0x7FFFFFF0, false);
  TIETagsHandler handler;
  ReadNote(handler, note, 0, true);
  // The entry is kept with count and value zeroed, and the entries after it still decode, such as
  // "Hello" at index 4.
  ASSERT_EQ(handler.EntryCount(), 6);
  EXPECT_EQ(handler.Entries()[3].Tag, 4);
  EXPECT_EQ(handler.Entries()[3].Type, ttLong);
  EXPECT_EQ(handler.Entries()[3].Count, 0u);
  EXPECT_EQ(handler.Entries()[3].Value, 0u);
  EXPECT_EQ(Decode(handler)[4].text, "Hello");
}

TEST(MakerNotes, WrittenNotesReadBackTheSameInEveryLayout) {
  std::vector<TIEEXIFMakerNoteDeviceInfo> layouts = MakerNoteLayouts();
  // A default layout has no signature, so the note is a bare directory.
  layouts.push_back(TIEEXIFMakerNoteDeviceInfo{});  // unknown maker: bare directory
  for (const TIEEXIFMakerNoteDeviceInfo& layout : layouts) {
    for (bool readBigEndian : {false, true}) {
      for (bool writeBigEndian : {false, true}) {
        // Labels a case as in "Nikon II->MM": the signature's start, the order read in and the
        // order written in.
        std::string what = layout.Signature.substr(0, 5) + (readBigEndian ? " MM" : " II") + (writeBigEndian ? "->MM" : "->II");
        TIETagsHandler first;
        ReadNote(first, BuildNote(layout, readBigEndian, 40), 40, !readBigEndian);
        ASSERT_EQ(first.EntryCount(), 6) << what;

        // Written at an odd position of another file, in that file's byte order.
        vcl::TMemoryStream out;
        // Placing the written note at the odd position 51 means the read-back only succeeds if
        // offsets suit that position.
        out.SetSize(51);
        out.SetPosition(51);
        int32_t written = first.WriteToStream(&out, !writeBigEndian);
        ASSERT_GT(written, 0) << what;
        // The writer appends exactly the bytes it reports, starting at the current position.
        ASSERT_EQ(out.Size(), 51 + written) << what;
        Bytes bytes = StreamBytes(&out);
        Bytes note(bytes.begin() + 51, bytes.end());
        // The written note starts with its layout's signature unchanged.
        EXPECT_EQ(Bytes(note.begin(), note.begin() + layout.Signature.size()),
                  Bytes(layout.Signature.begin(), layout.Signature.end())) << what;

        TIETagsHandler second;
        ReadNote(second, note, 51, !writeBigEndian);
        EXPECT_TRUE(SameEntries(Decode(second), kEntries)) << what;
        EXPECT_EQ(second.Device().Signature, layout.Signature) << what;
      }
    }
  }
}

TEST(MakerNotes, WriterAlignsBlocksAndEndsTheDirectory) {
  // All three values go outside the entries; BuildNote puts "odd!" with its NUL at byte 42, so
  // "abcdefg" would start at the odd byte 47 unless the writer realigns it.
  std::vector<TNoteEntry> entries = {{1, ttASCII, {}, "odd!"}, {2, ttASCII, {}, "abcdefg"}, {3, ttLong, {1, 2}, ""}};
  TIETagsHandler handler;
  ReadNote(handler, BuildNote(TIEEXIFMakerNoteDeviceInfo{}, false, 0, entries), 0, true);
  vcl::TMemoryStream out;
  int32_t written = handler.WriteToStream(&out);
  Bytes note = StreamBytes(&out);
  ASSERT_EQ(written, static_cast<int32_t>(note.size()));
  // Read little-endian, the order the note came in, since no order is given to WriteToStream.
  ASSERT_EQ(ReadTIFF16(note.data(), false), 3);
  // The next-directory offset after the three 12-byte entries must be zero.
  EXPECT_EQ(ReadTIFF32(note.data() + 2 + 36, false), 0u);
  for (int i = 0; i < 3; ++i) {
    uint32_t offset = ReadTIFF32(note.data() + 2 + 12 * i + 8, false);
    EXPECT_EQ(offset % 2, 0u) << i;
    EXPECT_LT(offset, note.size());
  }
}

TEST(MakerNotes, NotesAbove65000BytesAreDropped) {
  // A 66000-character text makes the note larger than 65000 bytes; it is read with its one entry,
  // but writing it must produce nothing.
  std::vector<TNoteEntry> entries = {{1, ttASCII, {}, std::string(66000, 'x')}};
  TIETagsHandler handler;
  ReadNote(handler, BuildNote(TIEEXIFMakerNoteDeviceInfo{}, false, 0, entries), 0, true);
  ASSERT_EQ(handler.EntryCount(), 1);
  vcl::TMemoryStream out;
  EXPECT_EQ(handler.WriteToStream(&out), 0);
  EXPECT_EQ(out.Size(), 0);
}

TEST(MakerNotes, AssignCopiesDirectoryRawNoteAndLayout) {
  TIETagsHandler source;
  // Table entry 7 is the FUJIFILM layout, built and read here for a big-endian file.
  ReadNote(source, BuildNote(MakerNoteLayouts()[7], true, 0), 0, false);
  TIETagsHandler copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.RawData(), source.RawData());
  EXPECT_EQ(copy.Device().Signature, "FUJIFILM");
  EXPECT_EQ(StreamBytes(copy.TagStream()), StreamBytes(source.TagStream()));
  EXPECT_TRUE(SameEntries(Decode(copy), kEntries));
  copy.Assign(nullptr);
  // Unlike TIEMarkerList, Assign(nullptr) here empties the handler.
  EXPECT_EQ(copy.EntryCount(), 0);
}

TEST(MakerNotes, DamagedNotesAreReadSafely) {
  std::vector<Bytes> notes;
  // Layouts 0, 2 and 7, with layout 0 built for a big-endian file.
  for (int layout : {0, 2, 7}) notes.push_back(BuildNote(MakerNoteLayouts()[layout], layout == 0, 0));
  // A bare directory in the other byte order than the file's, and a note of no known layout
  // with a header of its own, searched for its directory.
  notes.push_back(BuildNote(TIEEXIFMakerNoteDeviceInfo{}, true, 0));
  TIEEXIFMakerNoteDeviceInfo unknown;
  // A signature no table entry matches, with ByteOrder 3 and OffsetBase 1, so the note is
  // big-endian with offsets counted from its own start.
  unknown.Signature = std::string("MRGCAM\0\0MM\x01\0", 12);
  unknown.OffsetBase = 1;
  unknown.ByteOrder = 3;
  notes.push_back(BuildNote(unknown, true, 0));
  for (const Bytes& valid : notes) {
    ForEachDamagedCopy(valid, 400, [](const uint8_t* data, int32_t size) {
      TIEMemStream stream(const_cast<uint8_t*>(data), size);
      TIETagsHandler handler;
      // The caller's size may claim more than the stream holds.
      handler.ReadFromStream(&stream, size + 16, true);
      // ReadFromStream is told 16 bytes more than the stream holds, yet RawSize must not exceed
      // what the stream actually has.
      EXPECT_LE(handler.RawSize(), size);
      vcl::TMemoryStream out;
      handler.WriteToStream(&out);
    });
  }
}

TEST(MakerNotes, AnIndependentReaderDecodesAWrittenNote) {
  if (!HaveTool("exiftool") || !HaveTool("cjpeg")) GTEST_SKIP() << "exiftool or cjpeg is not installed";
  // A camera's note, read from a little-endian file and written back in its own layout.
  std::vector<TNoteEntry> entries = {
      {0x0001, ttUndefined, {'0', '2', '1', '0'}, ""},
      {0x0002, ttShort, {0, 200}, ""},
      {0x0004, ttASCII, {}, "FINE "},
  };
  TIETagsHandler note;
  // Read for a little-endian file, then written with true, which requests the little-endian order
  // of the file it goes to.
  ReadNote(note, BuildNote(MakerNoteLayouts()[2], false, 0, entries), 0, true);
  ASSERT_EQ(note.EntryCount(), 3);
  vcl::TMemoryStream noteStream;
  ASSERT_GT(note.WriteToStream(&noteStream, true), 0);
  Bytes noteBytes = StreamBytes(&noteStream);

  // The note in the EXIF directory of an Exif block, in the APP1 marker of a small JPEG.
  TIETIFFHandler exif;
  exif.Pages().emplace_back();
  TIETIFFIFD& ifd0 = exif.Pages().back();
  // Tags 271 and 272 are the TIFF Make and Model.
  exif.AddTag(ifd0, 271, std::string("NIKON CORPORATION"), ttASCII);
  exif.AddTag(ifd0, 272, std::string("NIKON D70"), ttASCII);
  TIETIFFEntry exifIFD;
  // Tag 34665 points to the EXIF directory, written as a sub-directory of IFD0.
  exifIFD.Tag = 34665;
  exifIFD.Type = ttLong;
  exifIFD.Count = 1;
  exifIFD.IsSubIFD = true;
  TIETIFFEntry makerNote;
  // Tag 0x927C is the EXIF MakerNote, carrying the written note as undefined bytes.
  makerNote.Tag = 0x927C;
  makerNote.Type = ttUndefined;
  makerNote.Count = static_cast<uint32_t>(noteBytes.size());
  makerNote.Data = noteBytes;
  exifIFD.SubIFD.push_back(makerNote);
  ifd0.push_back(exifIFD);
  vcl::TMemoryStream tiff;
  exif.WriteToStream(&tiff, -1);
  // An Exif APP1 payload is "Exif" and two NULs followed by the TIFF data.
  Bytes app1 = ToBytes(std::string("Exif\0\0", 6));
  Bytes tiffBytes = StreamBytes(&tiff);
  app1.insert(app1.end(), tiffBytes.begin(), tiffBytes.end());

  std::string dir = MakeTempDir(), output;
  Bytes plain = SmallJPEG(dir);
  ASSERT_FALSE(plain.empty());
  WriteFileBytes(dir + "/nikon.jpg", WithMarker(plain, 0xE1, app1));

  // exiftool's -s prints short tag names padded to a column, and -warning reports any warning,
  // which must be absent.
  ASSERT_EQ(RunShell("exiftool -s -Nikon:MakerNoteVersion -Nikon:ISO -Nikon:Quality -warning '" + dir + "/nikon.jpg'", &output), 0);
  EXPECT_NE(output.find("MakerNoteVersion                : 2.10"), std::string::npos) << output;
  EXPECT_NE(output.find("ISO                             : 200"), std::string::npos) << output;
  EXPECT_NE(output.find("Quality                         : Fine"), std::string::npos) << output;
  EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
}

// A note that follows the file's byte order, moved by a program into a file of the other order
// (which leaves the note in its maker's), is read in the order its directory reads in, and
// written in the order of the file it goes to.
TEST(MakerNotes, ANoteInTheOtherByteOrderIsReadInIt) {
  for (const bool bareDirectory : {true, false}) {
    TIEEXIFMakerNoteDeviceInfo layout = bareDirectory ? TIEEXIFMakerNoteDeviceInfo{} : MakerNoteLayouts()[0];
    for (const bool noteBigEndian : {false, true}) {
      SCOPED_TRACE(std::string(bareDirectory ? "bare directory" : "SONY") + (noteBigEndian ? ", big-endian" : ", little-endian"));
      const Bytes note = BuildNote(layout, noteBigEndian, 200);
      TIETagsHandler handler;
      // The file's order passed here is always the opposite of the note's own.
      ReadNote(handler, note, 200, noteBigEndian);  // the file's order is the other one
      // The handler takes the order its directory reads in, not the file's.
      EXPECT_EQ(handler.ValuesLittleEndian(), !noteBigEndian);
      EXPECT_TRUE(SameEntries(Decode(handler), kEntries));

      vcl::TMemoryStream written;
      written.SetSize(40);
      written.SetPosition(40);
      // Written for a little-endian file, so the read-back reports little-endian values.
      const int32_t size = handler.WriteToStream(&written, true);
      ASSERT_GT(size, 0);
      TIETagsHandler back;
      written.SetPosition(40);
      back.ReadFromStream(&written, size, true);
      EXPECT_TRUE(back.ValuesLittleEndian());
      EXPECT_TRUE(SameEntries(Decode(back), kEntries));
    }
  }
}

// A note of a layout not in the table, whose directory follows a header of its own and counts
// its values' offsets from the note's start, reads the same wherever it lies: it is kept and
// written back byte for byte, in either byte order.
TEST(MakerNotes, AnUnknownNoteWithOffsetsFromItsStartIsKeptAsItsBytes) {
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    TIEEXIFMakerNoteDeviceInfo unknown;
    // The signature carries its own "MM" or "II" order mark.
    unknown.Signature = std::string("MRGCAM\0\0", 8) + (bigEndian ? "MM" : "II") + std::string("\x01\0", 2);
    unknown.OffsetBase = 1;
    unknown.ByteOrder = bigEndian ? 3 : 2;
    const Bytes note = BuildNote(unknown, bigEndian, 0);
    TIETagsHandler handler;
    // Built for position 0 but read at 500, so only offsets counted from the note's start can
    // decode it.
    ReadNote(handler, note, 500, !bigEndian);
    ASSERT_EQ(handler.RawSize(), int32_t(note.size()));
    EXPECT_TRUE(handler.Device().KeptAsBytes);
    EXPECT_TRUE(SameEntries(Decode(handler), kEntries));

    vcl::TMemoryStream written;
    written.SetSize(8);
    written.SetPosition(8);
    // Although a little-endian target is requested, the note is written back byte for byte, in
    // whichever order it was built.
    ASSERT_EQ(handler.WriteToStream(&written, true), int32_t(note.size()));
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(written.Memory()) + 8, static_cast<const uint8_t*>(written.Memory()) + 8 + note.size()),
              note);
  }
}

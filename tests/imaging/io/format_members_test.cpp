// The load and save members of the formats whose codecs also fill registry rows: each reaches
// its codec with what differs for the format (stream headers, the DCX container, TGA alpha,
// PostScript and PDF pages, DICOM resolution, the camera-raw redirect, raw samples), and the
// dispatch by name, number and content reaches the members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/hdphoto/hdphoto_codec.h"
#include "imaging/codecs/psd/psd_codec.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/file_formats.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;
using test_files::Bytes;

namespace {

using TStreamCall = void (TImageIO::*)(vcl::TStream*);
using TNameCall = void (TImageIO::*)(const std::u16string&);

// One row per format. It holds the file-type code that a save by name and any load are expected to
// record, the four members called through pointer-to-member syntax, and the tolerance given to
// Matches. A tolerance of 0 asks for identical pixels.
struct TMemberCase {
  const char* name;
  const char* extension;
  int32_t fileType;
  TNameCall saveFile;
  TStreamCall saveStream;
  TNameCall loadFile;
  TStreamCall loadStream;
  int32_t tolerance;
};

// Each row becomes one test instance named after the row. Only JP2 and J2K allow a difference of 2
// per sample; the others must read back exactly.
const TMemberCase kMemberCases[] = {
    {"PCX", ".pcx", 4, &TImageIO::SavePCXToFile, &TImageIO::SavePCXToStream, &TImageIO::LoadPCXFromFile,
     &TImageIO::LoadPCXFromStream, 0},
    {"DCX", ".dcx", 19, &TImageIO::SaveDCXToFile, &TImageIO::SaveDCXToStream, &TImageIO::LoadDCXFromFile,
     &TImageIO::LoadDCXFromStream, 0},
    {"TGA", ".tga", 11, &TImageIO::SaveTGAToFile, &TImageIO::SaveTGAToStream, &TImageIO::LoadTGAFromFile,
     &TImageIO::LoadTGAFromStream, 0},
    {"JP2", ".jp2", 13, &TImageIO::SaveJP2ToFile, &TImageIO::SaveJP2ToStream, &TImageIO::LoadJP2FromFile,
     &TImageIO::LoadJP2FromStream, 2},
    {"J2K", ".j2k", 14, &TImageIO::SaveJ2KToFile, &TImageIO::SaveJ2KToStream, &TImageIO::LoadJ2KFromFile,
     &TImageIO::LoadJ2KFromStream, 2},
    {"PSD", ".psd", 24, &TImageIO::SavePSDToFile, &TImageIO::SavePSDToStream, &TImageIO::LoadPSDFromFile,
     &TImageIO::LoadPSDFromStream, 0},
};

// The cases come from the table through GetParam. Prepare gives every row the same 23 x 11 picture
// and asks for 8 bits by 3 samples, so the formats differ only in their members.
class MemberTest : public IOTest, public ::testing::WithParamInterface<TMemberCase> {
 protected:
  static void Prepare(TImageIO& io) {
    io.IEBitmap()->Assign(Smooth(23, 11).get());
    io.Params().BitsPerSample = 8;
    io.Params().SamplesPerPixel = 3;
  }
};

// The order matters. The file saved by name feeds the load by name and the final LoadFromFileAuto.
// The stream saved afterwards feeds the stream load, the detection and the dispatched load, with a
// rewind before each use.
TEST_P(MemberTest, SavedAndLoadedByItsMembersByNameAndByStream) {
  const TMemberCase& c = GetParam();
  TImageIO writer(nullptr);
  Prepare(writer);
  const std::u16string name = File(std::string("picture") + c.extension);
  (writer.*c.saveFile)(name);
  // Assert rather than expect: every later step reads what this save wrote.
  ASSERT_FALSE(writer.Aborting());
  EXPECT_EQ(writer.Params().FileType, c.fileType);
  EXPECT_EQ(writer.Params().FileName, name);

  TImageIO byName(nullptr);
  TReports reports;
  // The reports are attached before the load, so `finished` counts this load alone; one
  // notification is expected.
  reports.Attach(byName);
  (byName.*c.loadFile)(name);
  ASSERT_FALSE(byName.Aborting());
  EXPECT_EQ(reports.finished, 1);
  EXPECT_EQ(byName.Params().FileType, c.fileType);
  EXPECT_EQ(byName.Params().FileName, name);
  EXPECT_TRUE(Matches(*byName.IEBitmap(), *writer.IEBitmap(), c.tolerance));

  // By stream, from the middle of a larger stream.
  vcl::TMemoryStream stream;
  (writer.*c.saveStream)(&stream);
  ASSERT_FALSE(writer.Aborting());
  EXPECT_EQ(writer.Params().FileName, name);  // a stream save leaves the name
  // The save leaves the position at the end of what it wrote, so the load must start again from 0.
  stream.SetPosition(0);
  TImageIO byStream(nullptr);
  (byStream.*c.loadStream)(&stream);
  ASSERT_FALSE(byStream.Aborting());
  EXPECT_EQ(byStream.Params().FileType, c.fileType);
  // A load from a stream clears the FileName left by earlier use, even on a fresh object.
  EXPECT_TRUE(byStream.Params().FileName.empty());
  EXPECT_TRUE(Matches(*byStream.IEBitmap(), *writer.IEBitmap(), c.tolerance));

  // The dispatch reaches the same members.
  TImageIO dispatched(nullptr);
  // FindStreamFormat is followed by LoadFromStream with no rewind in between. The test therefore
  // relies on detection leaving the position where it found it.
  stream.SetPosition(0);
  EXPECT_EQ(dispatched.FindStreamFormat(&stream), c.fileType);
  dispatched.LoadFromStream(&stream);
  ASSERT_FALSE(dispatched.Aborting());
  EXPECT_EQ(dispatched.Params().FileType, c.fileType);
  // LoadFromFileAuto replaces the stream result, so the last Matches checks the load by name
  // through the dispatch.
  dispatched.LoadFromFileAuto(name);
  ASSERT_FALSE(dispatched.Aborting());
  EXPECT_TRUE(Matches(*dispatched.IEBitmap(), *writer.IEBitmap(), c.tolerance));
}

// The generator returns the row's name, which gives instance names such as
// Formats/MemberTest.SavedAndLoadedByItsMembersByNameAndByStream/PCX.
INSTANTIATE_TEST_SUITE_P(Formats, MemberTest, ::testing::ValuesIn(kMemberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- PCX stream headers ----

using PCXStreamHeaderTest = IOTest;

// The optional setup runs after the defaults, so a caller can override any of them. EXPECT is used
// instead of ASSERT because gtest's ASSERT needs a void function and this one returns bytes.
Bytes HeadedPCX(const std::function<void(TImageIO&)>& setup = {}) {
  TImageIO writer(nullptr);
  writer.IEBitmap()->Assign(test_pictures::Gradient(9, 5).get());
  writer.Params().BitsPerSample = 8;
  writer.Params().SamplesPerPixel = 3;
  writer.SetStreamHeaders(true);
  if (setup) setup(writer);
  vcl::TMemoryStream stream;
  writer.SavePCXToStream(&stream);
  EXPECT_FALSE(writer.Aborting());
  return test_files::StreamBytes(&stream);
}

TEST_F(PCXStreamHeaderTest, TheSaveWritesTheHeaderAndTheLoadReadsPastIt) {
  const Bytes headed = HeadedPCX();
  // More than 12 bytes are needed so that the 12-byte header and the first PCX byte at index 12
  // can be read below.
  ASSERT_GT(headed.size(), 12u);
  EXPECT_EQ(std::string(headed.begin(), headed.begin() + 4), "PCX2");
  // OR-ing the four bytes gives 0 only if each of bytes 4 to 7 is zero.
  EXPECT_EQ(headed[4] | headed[5] | headed[6] | headed[7], 0);
  // The length is read as a little-endian 32-bit value. The top byte is widened first so the shift
  // by 24 cannot overflow int. Example: the bytes 2C 01 00 00 read as 300.
  const uint32_t length = headed[8] | headed[9] << 8 | headed[10] << 16 | uint32_t(headed[11]) << 24;
  // The length counts only what follows the 12-byte header.
  EXPECT_EQ(length, headed.size() - 12);
  EXPECT_EQ(headed[12], 0x0A);  // the PCX file itself follows

  // Followed by other data: the load ends just after the image.
  Bytes bigger = headed;
  // Five bytes of unrelated data after the image show where the load stops.
  for (char c : std::string("after")) bigger.push_back(uint8_t(c));
  // Both settings must skip the PCX2 header. Detection must also recognise the headed stream as
  // PCX (code 4) either way.
  for (bool streamHeaders : {true, false}) {
    SCOPED_TRACE(streamHeaders);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(bigger.data(), int32_t(bigger.size()));
    stream.SetPosition(0);
    TImageIO reader(nullptr);
    reader.SetStreamHeaders(streamHeaders);
    EXPECT_EQ(reader.FindStreamFormat(&stream), 4);
    reader.LoadPCXFromStream(&stream);
    ASSERT_FALSE(reader.Aborting());
    // The position ends exactly at the end of the headed image, leaving the five trailing bytes
    // unread.
    EXPECT_EQ(stream.Position(), int64_t(headed.size()));
    EXPECT_EQ(reader.IEBitmap()->Width(), 9);
    // By content as well.
    stream.SetPosition(0);
    // A fresh object loading by content must produce the same pixels as the direct member.
    TImageIO detected(nullptr);
    detected.SetStreamHeaders(streamHeaders);
    detected.LoadFromStream(&stream);
    ASSERT_FALSE(detected.Aborting());
    EXPECT_EQ(detected.Params().FileType, 4);
    EXPECT_EQ(LargestDifference(*detected.IEBitmap(), *reader.IEBitmap()), 0);
  }
}

TEST_F(PCXStreamHeaderTest, TheOlderShortHeaderAndAMissingHeader) {
  const Bytes headed = HeadedPCX();
  // The plain PCX is the same image with the 12-byte header cut off.
  const Bytes plain(headed.begin() + 12, headed.end());
  // The NUL is appended as a char, because a string literal containing it would end at it.
  Bytes shortHeaded = test_files::ToBytes(std::string("PCX") + '\0');
  shortHeaded.insert(shortHeaded.end(), plain.begin(), plain.end());

  // `data` is a reference; this works because `shortHeaded` and `plain` outlive the loop.
  struct Case {
    const char* name;
    const Bytes& data;
    bool streamHeaders;
    bool loads;
  } cases[] = {{"ShortHeader", shortHeaded, true, true},
               {"ShortHeaderWithoutStreamHeaders", shortHeaded, false, true},
               {"NoHeaderExpected", plain, false, true},
               {"NoHeaderWhereOneIsExpected", plain, true, false}};
  // Only a plain file read where a header is expected fails. The 4-byte short header loads whether
  // or not headers are expected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.data.data(), int32_t(c.data.size()));
    stream.SetPosition(0);
    TImageIO reader(nullptr);
    TReports reports;
    reports.Attach(reader);
    reader.SetStreamHeaders(c.streamHeaders);
    // The sentinel shows that a failed load leaves the bitmap untouched. A successful one replaces
    // it. Each outcome still reports finished exactly once.
    FillSentinel(*reader.IEBitmap());
    reader.LoadPCXFromStream(&stream);
    EXPECT_EQ(reader.Aborting(), !c.loads);
    EXPECT_EQ(IsSentinel(*reader.IEBitmap()), !c.loads);
    EXPECT_EQ(reports.finished, 1);
  }
}

// A depth the PCX writer refuses makes the save abort. The stream must then not begin with the
// PCX2 marker. The size check guards reading the first four bytes.
TEST_F(PCXStreamHeaderTest, AFailedSaveWritesNoHeader) {
  TImageIO writer(nullptr);
  writer.IEBitmap()->Assign(test_pictures::Gradient(9, 5).get());
  writer.Params().BitsPerSample = 16;  // no PCX depth
  writer.Params().SamplesPerPixel = 3;
  writer.SetStreamHeaders(true);
  vcl::TMemoryStream stream;
  writer.SavePCXToStream(&stream);
  EXPECT_TRUE(writer.Aborting());
  const Bytes written = test_files::StreamBytes(&stream);
  // The size test comes first so a stream shorter than four bytes is never sliced.
  EXPECT_TRUE(written.size() < 4 || std::string(written.begin(), written.begin() + 4) != "PCX2");
}

// ---- DCX ----

using DCXStreamTest = IOTest;

// The stream already holds text, and its position is at its end. If the save appended instead of
// emptying the stream, the first four bytes would still be that text.
TEST_F(DCXStreamTest, AStreamSaveEmptiesTheStreamFirst) {
  vcl::TMemoryStream stream;
  const Bytes old = test_files::ToBytes("data of something else, which no container holds");
  stream.WriteBuffer(old.data(), int32_t(old.size()));
  TImageIO writer(nullptr);
  writer.IEBitmap()->Assign(test_pictures::Gradient(9, 5).get());
  writer.Params().BitsPerSample = 8;
  writer.Params().SamplesPerPixel = 3;
  writer.SaveDCXToStream(&stream);
  ASSERT_FALSE(writer.Aborting());
  const Bytes written = test_files::StreamBytes(&stream);
  ASSERT_GE(written.size(), 4u);
  // The first four bytes, read little-endian as in the PCX test, must equal the value the DCX
  // writer puts first.
  EXPECT_EQ(written[0] | written[1] << 8 | written[2] << 16 | uint32_t(written[3]) << 24, 987654321u);
  stream.SetPosition(0);
  TImageIO reader(nullptr);
  reader.LoadDCXFromStream(&stream);
  ASSERT_FALSE(reader.Aborting());
  EXPECT_EQ(LargestDifference(*reader.IEBitmap(), *writer.IEBitmap()), 0);
}

// ---- TGA alpha ----

TEST_F(DCXStreamTest, TGAMembersCarryTheAlphaChannel) {
  // The alpha values x * 30 run from 0 to 210 in steps of 30. A format that kept only 0 and 255
  // would therefore fail SameAlpha.
  TImageIO writer(nullptr);
  writer.IEBitmap()->Assign(Smooth(8, 6).get());
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) writer.IEBitmap()->GetAlphaChannel()->SetAlphaAt(x, y, uint8_t(x * 30));
  vcl::TMemoryStream stream;
  writer.SaveTGAToStream(&stream);
  ASSERT_FALSE(writer.Aborting());
  stream.SetPosition(0);
  TImageIO reader(nullptr);
  reader.LoadTGAFromStream(&stream);
  ASSERT_FALSE(reader.Aborting());
  ASSERT_TRUE(reader.IEBitmap()->HasAlphaChannel());
  EXPECT_TRUE(SameAlpha(*reader.IEBitmap(), *writer.IEBitmap()));
}

// ---- PostScript and PDF ----

using DocumentSaveTest = IOTest;

// The document with its creation time blanked: two saves a moment apart may fall in two seconds.
Bytes WithoutCreationTime(Bytes document) {
  // Only the first occurrence of the key is blanked. Everything after it, up to a newline or ')',
  // is overwritten in place with '?', so the length stays the same and the two documents still
  // compare byte for byte. If the key is absent, the document is returned unchanged.
  static const std::string kKey = "CreationDate";
  auto at = std::search(document.begin(), document.end(), kKey.begin(), kKey.end());
  if (at == document.end()) return document;
  for (at += kKey.size(); at != document.end() && *at != '\n' && *at != ')'; ++at) *at = '?';
  return document;
}

// Each case saves the same 8-bit palette picture first to a stream and then by name. Apart from
// the creation time, the file must match the stream byte for byte.
TEST_F(DocumentSaveTest, PageSavesByNameAndStream) {
  struct Case {
    const char* file;
    TNameCall byName;
    TStreamCall byStream;
    int32_t fileType;
    const char* signature;
  } cases[] = {{"page.ps", &TImageIO::SavePSToFile, &TImageIO::SavePSToStream, 17, "%!PS"},
               {"page.pdf", &TImageIO::SavePDFToFile, &TImageIO::SavePDFToStream, 18, "%PDF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TImageIO io(nullptr);
    io.IEBitmap()->Assign(test_pictures::FewColours(20, 10, 4).get());
    io.IEBitmap()->ConvertTo(ie8p);  // written from a 24-bit copy; the image stays
    vcl::TMemoryStream stream;
    (io.*c.byStream)(&stream);
    ASSERT_FALSE(io.Aborting());
    // A stream save leaves FileType at 0 on this fresh object; only the save by name sets it to
    // the case's code.
    EXPECT_EQ(io.Params().FileType, 0);
    EXPECT_EQ(io.IEBitmap()->PixelFormat(), ie8p);
    const Bytes written = test_files::StreamBytes(&stream);
    ASSERT_GT(written.size(), 4u);
    // The first four bytes must be the format's signature text.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), c.signature);
    (io.*c.byName)(File(c.file));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FileType, c.fileType);
    EXPECT_EQ(WithoutCreationTime(test_files::ReadFileBytes(folder_.UnixFile(c.file))),
              WithoutCreationTime(written));
    // No document was left open; closing finds nothing to do.
    io.ClosePSFile();
    io.ClosePDFFile();
  }
}

// ---- DICOM ----

Bytes ElementUS(uint16_t group, uint16_t element, uint16_t value) {
  // An explicit-VR little-endian element with a short VR: group, element, "US", a 16-bit length of
  // 2 and the value, 8 bytes in all. The comma operators only sequence the two calls.
  Bytes b;
  test_files::PutLE16(b, group), test_files::PutLE16(b, element);
  b.insert(b.end(), {'U', 'S'});
  test_files::PutLE16(b, 2), test_files::PutLE16(b, value);
  return b;
}

Bytes ElementText(uint16_t group, uint16_t element, const char* vr, std::string text) {
  // Odd-length text is padded to an even length: NUL for "UI", space otherwise. Example:
  // "MONOCHROME2" has 11 characters and becomes 12 with a trailing space.
  if (text.size() % 2) text.push_back(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
  Bytes b;
  test_files::PutLE16(b, group), test_files::PutLE16(b, element);
  b.insert(b.end(), {uint8_t(vr[0]), uint8_t(vr[1])});
  // The length is written after padding, so it is always even.
  test_files::PutLE16(b, uint32_t(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// A 4 x 2 8-bit grey DICOM image, explicit little-endian, without a resolution.
Bytes SmallDICOM() {
  // A 128-byte zero preamble followed by the "DICM" marker, as the DICOM file format lays out.
  Bytes file(128, 0);
  for (char c : std::string("DICM")) file.push_back(uint8_t(c));
  auto add = [&](const Bytes& element) { file.insert(file.end(), element.begin(), element.end()); };
  add(ElementText(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1"));
  add(ElementUS(0x0028, 0x0002, 1));
  add(ElementText(0x0028, 0x0004, "CS", "MONOCHROME2"));
  add(ElementUS(0x0028, 0x0010, 2));
  add(ElementUS(0x0028, 0x0011, 4));
  add(ElementUS(0x0028, 0x0100, 8));
  add(ElementUS(0x0028, 0x0101, 8));
  add(ElementUS(0x0028, 0x0102, 7));
  add(ElementUS(0x0028, 0x0103, 0));
  // The pixel-data element uses the long form: "OB", two zero reserved bytes, then a 32-bit
  // length.
  test_files::PutLE16(file, 0x7FE0), test_files::PutLE16(file, 0x0010);
  file.insert(file.end(), {'O', 'B', 0, 0});
  test_files::PutLE32(file, 8);
  // Eight samples of one byte each fill the 4 x 2 image.
  for (uint8_t v : {0, 40, 80, 120, 160, 200, 240, 255}) file.push_back(v);
  return file;
}

using DICOMMemberTest = IOTest;

// Both members must record file type 28 and produce identical pixels from the same bytes.
TEST_F(DICOMMemberTest, LoadsByNameAndStream) {
  const Bytes dicom = SmallDICOM();
  test_files::WriteFileBytes(folder_.UnixFile("scan.dcm"), dicom);
  TImageIO byName(nullptr);
  byName.LoadDICOMFromFile(File("scan.dcm"));
  ASSERT_FALSE(byName.Aborting());
  EXPECT_EQ(byName.Params().FileType, 28);
  EXPECT_EQ(byName.IEBitmap()->Width(), 4);
  EXPECT_EQ(byName.IEBitmap()->Height(), 2);
  vcl::TMemoryStream stream;
  stream.WriteBuffer(dicom.data(), int32_t(dicom.size()));
  stream.SetPosition(0);
  TImageIO byStream(nullptr);
  byStream.LoadDICOMFromStream(&stream);
  ASSERT_FALSE(byStream.Aborting());
  EXPECT_EQ(LargestDifference(*byStream.IEBitmap(), *byName.IEBitmap()), 0);
  EXPECT_EQ(byStream.Params().FileType, 28);
}

// ---- camera raw ----

using CameraRawMemberTest = IOTest;

// The count is a global because ReadFunction is a plain function pointer with no context. It is
// reset right before the call it measures.
int32_t pluginReads = 0;
// The reader ignores the stream and its settings, and always produces a black 3 x 3 24-bit
// picture.
void PluginReader(vcl::TStream*, TIEBitmap* bitmap, TIOParamsVals&, TCodecProgress&, bool) {
  ++pluginReads;
  bitmap->Allocate(3, 3, ie24RGB);
  bitmap->Fill(0);
}

// First the member runs with the registry as it is and fails. After the format under code 20 is
// removed and a plug-in claiming extension RAW with code 90 is added, the same member reaches the
// plug-in exactly once and records its code.
TEST_F(CameraRawMemberTest, APluginThatClaimsRawFirstReadsInstead) {
  const Bytes data = test_files::ToBytes("not a camera's data, long enough to be looked at by the raw decoder");
  vcl::TMemoryStream stream;
  stream.WriteBuffer(data.data(), int32_t(data.size()));
  stream.SetPosition(0);
  TImageIO io(nullptr);
  FillSentinel(*io.IEBitmap());
  io.LoadCameraRawFromStream(&stream);
  EXPECT_TRUE(io.Aborting());  // the built-in reader finds no camera data
  EXPECT_TRUE(IsSentinel(*io.IEBitmap()));

  UnregisterFileFormat(20);
  auto plugin = std::make_unique<TIEFileFormatInfo>();
  plugin->FileType = 90;
  plugin->FullName = "Raw plug-in";
  plugin->Extensions = "RAW";
  plugin->ReadFunction = PluginReader;
  RegisterFileFormat(std::move(plugin));
  pluginReads = 0;
  // The failed first attempt has moved the position, so the stream is rewound.
  stream.SetPosition(0);
  io.LoadCameraRawFromStream(&stream);
  EXPECT_FALSE(io.Aborting());
  EXPECT_EQ(pluginReads, 1);
  EXPECT_EQ(io.Params().FileType, 90);
  EXPECT_EQ(io.IEBitmap()->Width(), 3);
}

// ---- headerless raw ----

using RawBitmapMemberTest = IOTest;

// The bitmap allocated beforehand, 2 x 2 in ie24RGB, tells the reader the size and format of the
// 12 headerless bytes.
TEST_F(RawBitmapMemberTest, TheTargetSaysWhatIsReadAndAnEmptyNameDoesNothing) {
  const Bytes samples = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};  // 2 x 2, red first
  test_files::WriteFileBytes(folder_.UnixFile("samples.raw"), samples);
  TImageIO io(nullptr);
  TReports reports;
  reports.Attach(io);
  io.IEBitmap()->Allocate(2, 2, ie24RGB);
  io.Params().RawBitmapRowAlign = 8;
  io.Params().SetDpiX(1);  // headerless data keep the resolution they are given
  // Code 21 chooses the format by number, without looking at the content.
  io.LoadFromFileFormat(File("samples.raw"), 21);
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileType, 21);
  // The first three bytes, 10, 20 and 30, become red, green and blue of pixel (0, 0).
  const TRGB first = io.IEBitmap()->GetPixel24(0, 0);
  EXPECT_EQ(first.r, 10);
  EXPECT_EQ(first.g, 20);
  EXPECT_EQ(first.b, 30);
  // The expected blue of 120, the twelfth byte, at (1, 1) shows the two 6-byte rows are read back
  // to back with no padding under this alignment.
  EXPECT_EQ(io.IEBitmap()->GetPixel24(1, 1).b, 120);
  EXPECT_EQ(reports.finished, 1);

  // With aborting already set, both loads with an empty name must leave the flag set and send no
  // finished report, so the count stays at 1.
  io.SetAborting(true);
  io.LoadFromFileFormat(u"", 21);
  io.LoadRawBitmapFromFile(u"");
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(reports.finished, 1);

  vcl::TMemoryStream stream;
  stream.WriteBuffer(samples.data(), int32_t(samples.size()));
  stream.SetPosition(0);
  TImageIO byStream(nullptr);
  // A fresh object needs its own target allocation before the stream member can read.
  byStream.IEBitmap()->Allocate(2, 2, ie24RGB);
  byStream.LoadRawBitmapFromStream(&stream);
  ASSERT_FALSE(byStream.Aborting());
  EXPECT_EQ(LargestDifference(*byStream.IEBitmap(), *io.IEBitmap()), 0);
}

// ---- HD Photo ----

TEST_F(RawBitmapMemberTest, HDPhotoMembersReachTheCodec) {
  // Data that are no HD Photo fail like any format's, whether or not the platform decodes it.
  const Bytes garbage = test_files::ToBytes("II\xBC\x01 but nothing an HD Photo decoder takes, long enough");
  vcl::TMemoryStream bad;
  bad.WriteBuffer(garbage.data(), int32_t(garbage.size()));
  bad.SetPosition(0);
  TImageIO failing(nullptr);
  TReports failed;
  failed.Attach(failing);
  FillSentinel(*failing.IEBitmap());
  // The preset 42 shows that a failed load leaves FileType as it was.
  failing.Params().FileType = 42;
  failing.LoadHDPFromStream(&bad);
  EXPECT_TRUE(failing.Aborting());
  EXPECT_TRUE(IsSentinel(*failing.IEBitmap()));
  EXPECT_EQ(failing.Params().FileType, 42);
  EXPECT_EQ(failed.finished, 1);

  TImageIO io(nullptr);
  io.IEBitmap()->Assign(Smooth(16, 8).get());
  vcl::TMemoryStream stream;
  io.SaveHDPToStream(&stream);
  // Without an encoder, the save is expected to abort, and the rest of the test is skipped after
  // that check.
  if (!IsHDPhotoEncoderAvailable()) {
    EXPECT_TRUE(io.Aborting());
    GTEST_SKIP() << "no HD Photo encoder here";
  }
  ASSERT_FALSE(io.Aborting());
  io.SaveHDPToFile(File("picture.wdp"));
  ASSERT_FALSE(io.Aborting());
  EXPECT_EQ(io.Params().FileType, 29);
  stream.SetPosition(0);
  TImageIO reader(nullptr);
  reader.LoadHDPFromStream(&stream);
  ASSERT_FALSE(reader.Aborting());
  EXPECT_EQ(reader.Params().FileType, 29);
  // A difference of up to 4 per sample is allowed on the way back through the codec.
  EXPECT_TRUE(Matches(*reader.IEBitmap(), *io.IEBitmap(), 4));
  TImageIO byName(nullptr);
  byName.LoadHDPFromFile(File("picture.wdp"));
  ASSERT_FALSE(byName.Aborting());
  EXPECT_EQ(byName.Params().FileType, 29);
}

// ---- PSD: one layer's transparency ----

using PSDMemberTest = IOTest;

// The PSD is written directly with WritePSDStream: a black 30 x 40 merged image and one white,
// fully opaque 8 x 6 layer at (10, 20). The loop loads it through the member and then through
// content dispatch.
TEST_F(PSDMemberTest, ASingleLayerGivesItsTransparencyAtItsPlace) {
  // A 30 x 40 canvas with one 8 x 6 opaque layer at (10, 20).
  TIEBitmap merged(30, 40, ie24RGB);
  merged.Fill(0);
  TPSDLayers layers(1);
  layers[0].Bitmap = std::make_unique<TIEBitmap>(8, 6, ie24RGB);
  layers[0].Bitmap->Fill(0xFFFFFF);
  layers[0].Bitmap->GetAlphaChannel()->Fill(255);
  layers[0].PosX = 10;
  layers[0].PosY = 20;
  TIOParamsVals params(nullptr);
  TCodecProgress progress;
  std::atomic<bool> aborting{false};
  // The codec reports failure through this flag, which the assert below reads.
  progress.Aborting = &aborting;
  vcl::TMemoryStream stream;
  WritePSDStream(&stream, params, progress, &merged, layers);
  ASSERT_FALSE(aborting);

  for (bool viaDispatch : {false, true}) {
    SCOPED_TRACE(viaDispatch);
    stream.SetPosition(0);
    TImageIO io(nullptr);
    if (viaDispatch)
      io.LoadFromStream(&stream);
    else
      io.LoadPSDFromStream(&stream);
    ASSERT_FALSE(io.Aborting());
    TIEBitmap* bitmap = io.IEBitmap();
    ASSERT_EQ(bitmap->Width(), 30);
    ASSERT_TRUE(bitmap->HasAlphaChannel());
    // The layer covers x 10..17 and y 20..25 (10 + 8 - 1 = 17, 20 + 6 - 1 = 25). The samples below
    // check the origin, just left of the layer, its first and last pixels, just right of it and
    // just below it.
    EXPECT_EQ(bitmap->GetAlphaAt(0, 0), 0);
    EXPECT_EQ(bitmap->GetAlphaAt(9, 20), 0);
    EXPECT_EQ(bitmap->GetAlphaAt(10, 20), 255);
    EXPECT_EQ(bitmap->GetAlphaAt(17, 25), 255);
    EXPECT_EQ(bitmap->GetAlphaAt(18, 25), 0);
    EXPECT_EQ(bitmap->GetAlphaAt(17, 26), 0);
  }
}

}  // namespace

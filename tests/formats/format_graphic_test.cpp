#include "formats/format_graphic.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "formats/autodesk/autodesk_graphic.h"
#include "formats/byte_order.h"
#include "formats/cut/cut_graphic.h"
#include "formats/file_format_list.h"
#include "formats/pcx/pcx_graphic.h"
#include "formats/png/png_graphic.h"
#include "formats/pnm/ppm_graphic.h"
#include "formats/rla/rla_graphic.h"
#include "formats/sgi/sgi_graphic.h"
#include "formats/targa/targa_graphic.h"
#include "formats/tiff/tiff_graphic.h"
#include "tests/formats/reader_checks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/tiff_strips.h"
#include "vcl/graphics/icon.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/metafile.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace formats;

namespace {

// A format of the test's own: files that start with "TF" and hold a width and a height byte.
class TTestGraphic : public TFormatGraphic {
  VCL_GRAPHIC_CLASS(TTestGraphic, TFormatGraphic)
  bool CanLoadStream(vcl::TStream* stream) override {
    const int64_t at = stream->Position();
    char magic[2] = {};
    const bool ok = stream->Size() - at > 4 && stream->Read(magic, 2) == 2 && magic[0] == 'T' && magic[1] == 'F';
    stream->SetPosition(at);
    return ok;
  }
  bool ReadImageProperties(vcl::TStream* stream, uint32_t index) override {
    inherited::ReadImageProperties(stream, index);
    uint8_t header[4] = {};
    if (stream->Read(header, 4) != 4 || header[0] != 'T' || header[1] != 'F') return false;
    ImageProps.ImageWidth = header[2];
    ImageProps.ImageHeight = header[3];
    ImageProps.Scheme = scGray;
    return true;
  }
  void LoadFromStream(vcl::TStream* stream) override {
    BeginLoad(stream, "TF");
    SetPixelFormat(vcl::pf8bit);
    SetSize(static_cast<int>(ImageProps.ImageWidth), static_cast<int>(ImageProps.ImageHeight));
    ProgressStarting(messages::gesTransfering);
    for (uint32_t y = 0; y < ImageProps.ImageHeight; ++y) ProgressRow(y);
    ProgressEnding();
  }
};

class TOtherGraphic : public TFormatGraphic {
  VCL_GRAPHIC_CLASS(TOtherGraphic, TFormatGraphic)
};

std::string WriteFile(const std::string& name, const test_files::Bytes& bytes) {
  const std::string path = test_files::MakeTempDir() + "/" + name;
  test_files::WriteFileBytes(path, bytes);
  return path;
}

std::string FormatErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(FormatGraphic, BaseClassDescribesNothing) {
  TFormatGraphic graphic;
  graphic.ImageProps.ImageWidth = 7;
  vcl::TMemoryStream stream;
  EXPECT_FALSE(graphic.ReadImageProperties(&stream, 0));
  EXPECT_EQ(0u, graphic.ImageProps.ImageWidth);
  EXPECT_EQ(1.0f, graphic.ImageProps.Gamma);
  const std::string path = WriteFile("any.bin", {'T', 'F', 1, 1, 0});
  EXPECT_FALSE(graphic.CanLoadFile(path));
  EXPECT_THROW(graphic.CanLoadFile(path + ".missing"), vcl::EFOpenError);
  TTestGraphic test;
  EXPECT_TRUE(test.CanLoadFile(path));
}

TEST(FormatGraphic, AssignTakesThePropertiesOnlyFromAFormatGraphic) {
  TTestGraphic source;
  source.SetPixelFormat(vcl::pf24bit);
  source.SetSize(3, 2);
  source.ImageProps.ImageWidth = 3;
  source.ImageProps.StripRows = {1, 2};
  TTestGraphic copy;
  copy.Assign(&source);
  EXPECT_EQ(3u, copy.ImageProps.ImageWidth);
  EXPECT_EQ(source.ImageProps.StripRows, copy.ImageProps.StripRows);
  EXPECT_EQ(3, copy.Width());
  vcl::TBitmap plain;
  plain.SetPixelFormat(vcl::pf24bit);
  plain.SetSize(5, 5);
  copy.Assign(&plain);
  EXPECT_EQ(3u, copy.ImageProps.ImageWidth);
  EXPECT_EQ(5, copy.Width());
}

TEST(FormatGraphic, ThePictureLoaderPicksARegisteredFormatByExtension) {
  TFileFormatList list;
  list.RegisterExtension("tfx", "Test format images", "", fkRaster, false, TTestGraphic::GraphicClass());
  vcl::TPicture picture;
  std::vector<int> percents;
  picture.OnProgress = [&](vcl::TObject*, vcl::TProgressStage stage, uint8_t percent, bool, const vcl::TRect&,
                           const std::string&) {
    if (stage == vcl::psRunning) percents.push_back(percent);
  };
  picture.LoadFromFile(WriteFile("picture.TFX", {'T', 'F', 4, 3}));
  auto* graphic = dynamic_cast<TTestGraphic*>(picture.Graphic());
  ASSERT_NE(nullptr, graphic);
  EXPECT_EQ(4, graphic->Width());
  EXPECT_EQ((std::vector<int>{0, 33, 66}), percents);
  // A header the class cannot load: its own message, and the picture keeps what it had.
  EXPECT_EQ("Cannot load image. Invalid or unexpected TF image format.",
            FormatErrorOf([&] { picture.LoadFromFile(WriteFile("bad.tfx", {'X', 'X', 1, 1})); }));
  EXPECT_EQ(graphic, picture.Graphic());
}

TEST(FormatGraphic, RegisteringTwiceAndReplacing) {
  TFileFormatList list;
  list.RegisterExtension("tfy", "Test images", "", fkRaster, false, TTestGraphic::GraphicClass());
  EXPECT_EQ("Attempt to register TFY twice.", FormatErrorOf([&] {
              list.RegisterExtension("TFY", "", "", fkRaster, false, TOtherGraphic::GraphicClass());
            }));
  ASSERT_EQ(1, list.ExtensionCount());
  list.RegisterExtension("tfy", "Other images", "", fkRaster, true, TOtherGraphic::GraphicClass());
  ASSERT_EQ(1, list.ExtensionCount());
  EXPECT_EQ("", list.ExtensionEntry(0).Description);
  EXPECT_EQ(fkRaster, list.ExtensionEntry(0).FormatKinds);
  EXPECT_EQ(TOtherGraphic::GraphicClass(), list.ExtensionEntry(0).ClassEntry->GraphicClass);
  // The old class had no other extension, so its entry is gone.
  ASSERT_EQ(1, list.ClassCount());
  EXPECT_EQ("Other images", list.ClassEntry(0).Description);
  vcl::TPicture picture;
  picture.LoadFromFile(WriteFile("x.tfy", {}));  // the base reads BMP data: none at all is empty
  EXPECT_NE(nullptr, dynamic_cast<TOtherGraphic*>(picture.Graphic()));
}

TEST(FormatGraphic, UnregisteringAnExtensionKeepsTheClassForItsOthers) {
  TFileFormatList list;
  list.RegisterExtension("tfa", "Test images", "", fkRaster, false, TTestGraphic::GraphicClass());
  list.RegisterExtension("tfb", "", "Second kind", fkRaster, false, TTestGraphic::GraphicClass());
  list.UnregisterExtension("tfa", TTestGraphic::GraphicClass());
  EXPECT_EQ(-1, list.IndexOfExtension("tfa"));
  EXPECT_EQ(0, list.IndexOfExtension("TFB"));
  ASSERT_EQ(1, list.ClassCount());
  EXPECT_EQ(1, list.ClassEntry(0).Count);
  // The picture loader's registration of "tfa" stays while the class keeps another extension.
  vcl::TPicture picture;
  picture.LoadFromFile(WriteFile("still.tfa", {'T', 'F', 1, 1}));
  EXPECT_NE(nullptr, dynamic_cast<TTestGraphic*>(picture.Graphic()));
  list.UnregisterExtension("", TTestGraphic::GraphicClass());
  EXPECT_EQ(0, list.ExtensionCount());
  EXPECT_EQ(0, list.ClassCount());
  EXPECT_EQ("Unknown picture file extension (.tfb)",
            FormatErrorOf([&] { picture.LoadFromFile(WriteFile("gone.tfb", {'T', 'F', 1, 1})); }));
}

TEST(FormatGraphic, StartUpRegistersThePlatformClassesOnce) {
  RegisterPictureFormats();
  RegisterPictureFormats();
  ASSERT_NE(nullptr, FileFormatList());
  EXPECT_EQ(39, FileFormatList()->ExtensionCount());
  EXPECT_EQ(17, FileFormatList()->ClassCount());
  EXPECT_GE(FileFormatList()->IndexOfExtension("JPE"), 0);
  const TExtensionEntry& emf = FileFormatList()->ExtensionEntry(FileFormatList()->IndexOfExtension("emf"));
  EXPECT_EQ("Windows enhanced meta files", emf.Description);
  EXPECT_EQ("Windows metafiles", emf.ClassEntry->Description);
  UnregisterPictureFormats();
  EXPECT_NE(nullptr, FileFormatList());
  // The last shut-down takes the listed classes out of the picture loader, the platform's own
  // included; they are put back afterwards for the other tests of this program.
  UnregisterPictureFormats();
  EXPECT_EQ(nullptr, FileFormatList());
  vcl::TPicture picture;
  EXPECT_EQ("Unknown picture file extension (.bmp)",
            FormatErrorOf([&] { picture.LoadFromFile(WriteFile("gone.bmp", {})); }));
  reader_checks::RestorePlatformFormats();
}

TEST(FormatGraphic, ByteOrderAndDifferences) {
  uint16_t shorts[2] = {0x1234, 0xABCD};
  SwapShorts(shorts, 2);
  EXPECT_EQ(0x3412, shorts[0]);
  EXPECT_EQ(0xCDAB, shorts[1]);
  uint32_t longs[1] = {0x11223344};
  SwapLongs(longs, 1);
  EXPECT_EQ(0x44332211u, longs[0]);
  uint8_t row[] = {1, 2, 3, 1, 1, 1, 250, 10, 0};
  UndoTripleDifferences(row, 2);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 2, 3, 4, 252, 13, 4}), std::vector<uint8_t>(row, row + 9));
  uint8_t bytes[] = {5, 1, 1, 255};
  UndoByteDifferences(bytes, 3);
  EXPECT_EQ((std::vector<uint8_t>{5, 6, 7, 6}), std::vector<uint8_t>(bytes, bytes + 4));
}

// Every reader takes its picture from its decode budget: the budget's counters, left behind by
// the load, hold the file's bytes and at least the picture's.
TEST(FormatGraphic, ReadersTakeTheirPictureFromTheDecodeBudget) {
  const Bytes ppm = reader_checks::MakePnm(false, 40, 30, [](int x, int y) { return uint32_t(x * 5) << 16 | uint32_t(y * 7); });
  struct Case {
    const char* command;  // from {in}, the PPM, to {out}; empty: the PPM itself
    std::function<vcl::TBitmap*()> make;
  } cases[] = {
      {"", [] { return new formats::TPPMGraphic; }},
      {"pnmtosgi -rle {in} > {out}", [] { return new formats::TSGIGraphic; }},
      {"ppmtopcx {in} > {out}", [] { return new formats::TPCXGraphic; }},
      {"ppmtotga {in} > {out}", [] { return new formats::TTargaGraphic; }},
      {"pnmtopng {in} > {out}", [] { return new formats::TPNGGraphic; }},
      {"pnmtotiff -truecolor {in} > {out}", [] { return new formats::TTIFFGraphic; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Bytes file = ppm;
    if (*c.command && !tiff_strips::RunTool(c.command, ppm, file)) continue;  // the tool is missing
    vcl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
    stream.SetPosition(0);
    std::unique_ptr<vcl::TBitmap> graphic(c.make());
    graphic->LoadFromStream(&stream);
    ASSERT_EQ(graphic->Width(), 40);
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    EXPECT_EQ(spent.InputBytes, file.size());
    EXPECT_GE(spent.PeakBytes, uint64_t{40} * 30);
    EXPECT_LE(spent.Work, spent.WorkLimit);
    EXPECT_TRUE(spent.Refusal.empty());
  }
}

namespace {

using test_files::PutBE16;
using test_files::PutBE32;
using test_files::PutLE16;

// A PCX header of one plane of 8 bits, run-length coded or raw.
Bytes HostilePcxHeader(uint16_t width, uint16_t height, uint16_t bytesPerLine) {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  b[8] = static_cast<uint8_t>(width - 1), b[9] = static_cast<uint8_t>((width - 1) >> 8);
  b[10] = static_cast<uint8_t>(height - 1), b[11] = static_cast<uint8_t>((height - 1) >> 8);
  b[65] = 1;
  b[66] = static_cast<uint8_t>(bytesPerLine), b[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  return b;
}

// 15 MB of rows declared over 300,000 literal bytes: within the 63 bytes a pair gives, beyond
// the 32 a stored byte can.
Bytes PcxOfLiteralsShortOfItsRows() {
  Bytes f = HostilePcxHeader(2000, 7500, 2000);
  f.resize(f.size() + 300000, 1);
  return f;
}

// One pixel behind 1.1 million runs of no bytes.
Bytes PcxOfEmptyRuns() {
  Bytes f = HostilePcxHeader(1, 1, 2);
  for (int i = 0; i < 1100000; ++i) f.insert(f.end(), {0xC0, 0});
  f.insert(f.end(), {0xC2, 5});
  return f;
}

// 2500 x 2000 pixels of 32 bits over 100,000 bytes of longest run packets: within 64 pixels a
// stored byte, beyond the 128 bytes one can give.
Bytes TargaOfRunsShortOfItsRows() {
  Bytes f(18, 0);
  f[2] = 10, f[12] = 2500 & 0xFF, f[13] = 2500 >> 8, f[14] = 2000 & 0xFF, f[15] = 2000 >> 8, f[16] = 32, f[17] = 0x28;
  for (int i = 0; i < 20000; ++i) f.insert(f.end(), {0xFF, 1, 2, 3, 4});
  return f;
}

// 4000 x 4000 grey whose every row names the same run of 127 samples, padded beyond what the
// rows would need if each had bytes of its own.
Bytes SgiOfRowsSharingOneRun() {
  const uint32_t side = 4000, run = 512 + side * 8;
  Bytes f(512, 0);
  f[0] = 474 >> 8, f[1] = 474 & 0xFF, f[2] = 1, f[3] = 1, f[5] = 2;
  f[6] = side >> 8, f[7] = side & 0xFF, f[8] = side >> 8, f[9] = side & 0xFF, f[11] = 1;
  for (uint32_t r = 0; r < side; ++r) PutBE32(f, run);
  for (uint32_t r = 0; r < side; ++r) PutBE32(f, 3);
  f.insert(f.end(), {0x7F, 9, 0});
  f.resize(f.size() + 250000, 0);
  return f;
}

// 2000 x 2000 RGB whose every row names the same three channels of one run, padded to what
// rows of their own would take.
Bytes RlaOfRowsSharingOneRun() {
  const uint32_t side = 2000, channels = 740 + side * 4;
  Bytes f(740, 0);
  f[2] = (side - 1) >> 8, f[3] = (side - 1) & 0xFF, f[6] = (side - 1) >> 8, f[7] = (side - 1) & 0xFF;
  f[21] = 3, f[26] = 0xFF, f[27] = 0xFE, f[659] = 8;
  std::memcpy(f.data() + 580, "rgb", 3);
  for (uint32_t r = 0; r < side; ++r) PutBE32(f, channels);
  for (int c = 0; c < 3; ++c) {
    PutBE16(f, 2);
    f.insert(f.end(), {127, static_cast<uint8_t>(c * 60)});
  }
  f.resize(740 + side * (4 + 3 * 34), 0);
  return f;
}

// One pixel whose row goes on with 1.1 million runs past it.
Bytes CutOfRunsPastThePicture() {
  Bytes f;
  PutLE16(f, 1), PutLE16(f, 1), PutLE16(f, 0), PutLE16(f, 0);
  for (int i = 0; i < 1100000; ++i) f.insert(f.end(), {0x81, 7});
  f.push_back(0);
  return f;
}

void PutPngChunk(Bytes& f, const char* type, const Bytes& data) {
  PutBE32(f, static_cast<uint32_t>(data.size()));
  const size_t at = f.size();
  f.insert(f.end(), type, type + 4);
  f.insert(f.end(), data.begin(), data.end());
  PutBE32(f, static_cast<uint32_t>(crc32(0, f.data() + at, static_cast<uInt>(f.size() - at))));
}

// One grey pixel behind 100,000 empty ancillary chunks.
Bytes PngBehindEmptyChunks() {
  Bytes f = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes header;
  PutBE32(header, 1), PutBE32(header, 1);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  PutPngChunk(f, "IHDR", header);
  for (int i = 0; i < 100000; ++i) PutPngChunk(f, "zzZZ", {});
  const Bytes row = {0, 200};
  Bytes packed(64);
  uLongf size = packed.size();
  compress(packed.data(), &size, row.data(), static_cast<uLong>(row.size()));
  packed.resize(size);
  PutPngChunk(f, "IDAT", packed);
  PutPngChunk(f, "IEND", {});
  return f;
}

}  // namespace

// Hostile files of each reader: sizes their stored data cannot fill, rows that share one run,
// runs that never reach the picture, chunks that carry nothing. Each is refused by its decode
// budget, as the budget counted it, before the picture it declares is made.
TEST(FormatGraphic, HostileFilesAreRefusedByTheirDecodeBudget) {
  struct Case {
    const char* what;
    const char* format;  // as the refusal names it
    std::function<vcl::TBitmap*()> make;
    Bytes file;
    uint64_t pictureBytes;  // the picture the file declares
  } cases[] = {
      {"PCX rows beyond what pairs can give", "PCX", [] { return new TPCXGraphic; }, PcxOfLiteralsShortOfItsRows(),
       uint64_t{2000} * 7500},
      {"PCX runs of no bytes", "PCX", [] { return new TPCXGraphic; }, PcxOfEmptyRuns(), 4},
      {"Targa packets short of the rows", "TGA", [] { return new TTargaGraphic; }, TargaOfRunsShortOfItsRows(),
       uint64_t{2500} * 2000 * 4},
      {"SGI rows sharing one run", "SGI", [] { return new TSGIGraphic; }, SgiOfRowsSharingOneRun(),
       uint64_t{4000} * 4000},
      {"RLA rows sharing one run", "RLA", [] { return new TRLAGraphic; }, RlaOfRowsSharingOneRun(),
       uint64_t{2000} * 2000 * 3},
      {"CUT runs past the picture", "CUT", [] { return new TCUTGraphic; }, CutOfRunsPastThePicture(), 4},
      {"PPM size beyond its bytes", "PBM, PGM or PPM", [] { return new TPPMGraphic; },
       Bytes{'P', '5', ' ', '5', '0', '0', '0', ' ', '5', '0', '0', '0', ' ', '2', '5', '5', '\n', 1, 2, 3},
       uint64_t{5000} * 5000},
      {"PNG behind empty chunks", "PNG", [] { return new TPNGGraphic; }, PngBehindEmptyChunks(), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vcl::TBitmap> graphic(c.make());
    const std::string error = reader_checks::ErrorLoading(*graphic, c.file);
    const std::string refused =
        std::string("EInvalidGraphic: Cannot load image. The ") + c.format + " file cannot be decoded within its bounds: ";
    EXPECT_EQ(error.substr(0, refused.size()), refused);
    EXPECT_TRUE(graphic->Empty());
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    EXPECT_FALSE(spent.Refusal.empty());
    // Refused before the picture: what it held is at most the file it read.
    EXPECT_LE(spent.PeakBytes, c.file.size());
    EXPECT_LE(spent.Work, spent.WorkLimit + (uint64_t{1} << 16));
  }
}

namespace {

// A flat RLA picture of 8-bit RGB: every channel of every row the longest runs, 128 samples
// for 2 bytes.
Bytes FlatRla(uint32_t width, uint32_t height) {
  Bytes f(740, 0);
  f[2] = uint8_t((width - 1) >> 8), f[3] = uint8_t(width - 1), f[6] = uint8_t((height - 1) >> 8),
  f[7] = uint8_t(height - 1);
  f[21] = 3, f[26] = 0xFF, f[27] = 0xFE, f[659] = 8;
  std::memcpy(f.data() + 580, "rgb", 3);
  Bytes channel;
  for (uint32_t x = 0; x < width; x += 128) channel.insert(channel.end(), {uint8_t(std::min(width - x, 128u) - 1), 90});
  const uint32_t rowBytes = 3 * (2 + static_cast<uint32_t>(channel.size()));
  for (uint32_t r = 0; r < height; ++r) PutBE32(f, 740 + height * 4 + r * rowBytes);
  for (uint32_t r = 0; r < height; ++r)
    for (int c = 0; c < 3; ++c) {
      PutBE16(f, static_cast<uint16_t>(channel.size()));
      f.insert(f.end(), channel.begin(), channel.end());
    }
  return f;
}

// A flat CUT picture: every row its byte count, runs of 127 indexes and its end byte.
Bytes FlatCut(uint32_t width, uint32_t height) {
  Bytes f;
  PutLE16(f, static_cast<uint16_t>(width)), PutLE16(f, static_cast<uint16_t>(height)), PutLE16(f, 0);
  Bytes row;
  for (uint32_t x = 0; x < width; x += 127) row.insert(row.end(), {uint8_t(0x80 | std::min(width - x, 127u)), 42});
  row.push_back(0);
  for (uint32_t r = 0; r < height; ++r) {
    PutLE16(f, static_cast<uint16_t>(row.size()));
    f.insert(f.end(), row.begin(), row.end());
  }
  return f;
}

}  // namespace

// Real pictures packed as tightly as their formats allow, one flat colour over 3000 x 3000
// pixels, written by the portable map tools or as those tools would: each loads under its
// reader's bounds, holding little beyond its picture and its file, its work within its limit.
TEST(FormatGraphic, FlatPicturesAtTheTightestPackingLoad) {
  constexpr uint32_t kSide = 3000;
  const std::string flat = "ppmmake rgb:20/40/60 3000 3000 | ";
  struct Case {
    const char* what;
    std::string command;  // the file from the tools; empty: `file` is made here
    Bytes file;
    std::function<vcl::TBitmap*()> make;
  } cases[] = {
      {"SGI runs", flat + "pnmtosgi -rle > {out}", {}, [] { return new TSGIGraphic; }},
      {"PCX runs of bit planes", flat + "ppmtopcx > {out}", {}, [] { return new TPCXGraphic; }},
      {"PCX runs of 8-bit indexes", flat + "ppmtopcx -8bit > {out}", {}, [] { return new TPCXGraphic; }},
      {"PCX runs of colour planes", flat + "ppmtopcx -24bit > {out}", {}, [] { return new TPCXGraphic; }},
      {"Targa runs", flat + "ppmtotga -rgb > {out}", {}, [] { return new TTargaGraphic; }},
      {"PNG", flat + "pnmtopng -compression 9 > {out}", {}, [] { return new TPNGGraphic; }},
      {"PBM text", "pbmmake -black 3000 3000 | pnmtoplainpnm > {out}", {}, [] { return new TPPMGraphic; }},
      {"RLA runs", "", FlatRla(kSide, kSide), [] { return new TRLAGraphic; }},
      {"CUT runs", "", FlatCut(kSide, kSide), [] { return new TCUTGraphic; }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.command.empty() && !tiff_strips::RunTool(c.command, {}, c.file)) continue;  // the tool is missing
    std::unique_ptr<vcl::TBitmap> graphic(c.make());
    EXPECT_EQ(reader_checks::ErrorLoading(*graphic, c.file), "");
    EXPECT_EQ(graphic->Width(), static_cast<int>(kSide));
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    EXPECT_TRUE(spent.Refusal.empty()) << spent.Refusal;
    EXPECT_LE(spent.Work, spent.WorkLimit);
    EXPECT_LE(spent.PeakBytes, uint64_t{kSide} * kSide * 4 + c.file.size() + (uint64_t{64} << 20));
  }
}

// A PNG whose picture is far larger than its image data is made only once the data has been
// inflated that far: 60,000 bytes that end after as many declare 8000 x 8000 grey rows, within
// what deflate could give them, and are refused before the 64 MB picture is taken.
TEST(FormatGraphic, PngDataThatEndsShortOfAHugePictureIsRefusedBeforeIt) {
  Bytes f = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes header;
  PutBE32(header, 8000), PutBE32(header, 8000);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  PutPngChunk(f, "IHDR", header);
  Bytes rows(60000);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  Bytes packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = packed.size();
  compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 0);
  packed.resize(size);
  PutPngChunk(f, "IDAT", packed);
  PutPngChunk(f, "IEND", {});
  TPNGGraphic graphic;
  EXPECT_EQ(reader_checks::ErrorLoading(graphic, f), "EInvalidGraphic: Stream read error in PNG file.");
  EXPECT_TRUE(graphic.Empty());
  EXPECT_LT(vcl::LastDecodeCounters().PeakBytes, uint64_t{1} << 20);
}

namespace {

// A little-endian TIFF of `directories` directories in a chain, directory k giving a width of
// k + 1 and a height of 1; `loop` links the last one back to the first.
Bytes TiffDirectoryChain(uint32_t directories, bool loop) {
  Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put16 = [&](uint32_t v) { PutLE16(f, static_cast<uint16_t>(v)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const uint32_t directoryBytes = 2 + 2 * 12 + 4;
  for (uint32_t k = 0; k < directories; ++k) {
    put16(2);
    put16(256), put16(4), put32(1), put32(k + 1);
    put16(257), put16(4), put32(1), put32(1);
    put32(k + 1 < directories ? 8 + (k + 1) * directoryBytes : loop ? 8 : 0);
  }
  return f;
}

}  // namespace

// A directory chain costs what its bytes allow: each directory passed over is a step of the
// decode budget's work and its bytes are counted as stored, so a chain that comes back over the
// bytes it has walked ends there, and a chain of directories each of its own is walked to its
// end however long it is.
TEST(FormatGraphic, TiffDirectoryChainsCostWhatTheirBytesAllow) {
  struct Case {
    const char* what;
    Bytes file;
    uint32_t page;
    bool found;
    uint64_t work;  // directories walked and entries read
  } cases[] = {
      {"a directory linking to itself", TiffDirectoryChain(1, true), 5000, false, 2},
      {"three directories in a ring", TiffDirectoryChain(3, true), 5000, false, 4},
      {"page 2 of a ring of three", TiffDirectoryChain(3, true), 2, true, 3 + 2},
      {"the last page of 12,000", TiffDirectoryChain(12000, false), 11999, true, 12000 + 2},
      {"past the last page of 12,000", TiffDirectoryChain(12000, false), 12000, false, 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { vcl::TDecodeBudget clear(0); }  // no earlier decode's counters
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), static_cast<int32_t>(c.file.size()));
    stream.SetPosition(0);
    TTIFFGraphic graphic;
    EXPECT_EQ(graphic.ReadImageProperties(&stream, c.page), c.found);
    if (c.found) {
      EXPECT_EQ(graphic.ImageProps.ImageWidth, c.page + 1);
    }
    const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
    EXPECT_EQ(spent.InputBytes, c.file.size());
    EXPECT_EQ(spent.Work, c.work);
    EXPECT_TRUE(spent.Refusal.empty());
  }
}

// A Targa's colour map, up to 65,535 entries of four bytes, is held from the decode budget
// while its palette is made: a picture of one pixel behind the largest map counts the map.
TEST(FormatGraphic, TargaColourMapsAreTakenFromTheBudget) {
  Bytes f = {0, 1, 1, 0, 0, 0xFF, 0xFF, 32, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0x20};
  for (uint32_t i = 0; i < 65535; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i >> 8), 7, 255});
  f.push_back(3);
  TTargaGraphic graphic;
  EXPECT_EQ(reader_checks::ErrorLoading(graphic, f), "");
  EXPECT_EQ(graphic.Width(), 1);
  const vcl::TDecodeCounters& spent = vcl::LastDecodeCounters();
  EXPECT_TRUE(spent.Refusal.empty()) << spent.Refusal;
  EXPECT_GE(spent.PeakBytes, uint64_t{65535} * 4);
  EXPECT_GE(spent.Work, uint64_t{65535});
}

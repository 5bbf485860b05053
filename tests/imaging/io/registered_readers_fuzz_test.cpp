// Every reader the I/O object can reach is fuzzed: the check walks the format registry (and the
// readers of later frames) and fails on one without a fuzz test, so that a new format cannot be
// left out of the deep runs. The frames past the first of the multi-frame readers, and the
// metafiles at their own size, are fuzzed here through the I/O object, each picture drawn once
// it loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/codecs/ico/ico_writer.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/file_formats.h"
#include "tests/imaging/io/gif_animation.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/fuzz_test_index.h"
#include "tests/support/metafile_samples.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;

namespace {

using RegisteredReadersFuzz = IOTest;

// The readers of a frame past the first: the formats whose own index SetImageIndex sets (TIFF,
// DCX, GIF, ICO, CUR) and AVI, which reads the common index.
const char* const kLaterFrameReaders[] = {"GIF frames past the first", "TIFF pages past the first",
                                          "ICO entries past the first", "CUR entries past the first",
                                          "DCX pages past the first", "AVI frames past the first"};

TEST_F(RegisteredReadersFuzz, EveryReadableFormatHasAFuzzTest) {
  std::vector<std::string> registered;
  for (int32_t i = 0; i < GetFileFormatCount(); ++i)
    if (GetFileFormatByIndex(i)->ReadFunction) registered.push_back(GetFileFormatByIndex(i)->FullName);
  // AVI is found by its content alone, with no row of its own.
  registered.push_back("AVI");
  registered.insert(registered.end(), std::begin(kLaterFrameReaders), std::end(kLaterFrameReaders));
  const std::string everyFormat = "IOFuzzTest.DamagedFilesOfEveryFormatFailCleanly";
  const std::string memberFormats = "IOFuzzTest.DamagedFilesOfTheMemberFormatsFailCleanly";
  const std::string laterFrames = "RegisteredReadersFuzz.LaterFramesLoadAndDraw";
  const fuzz::TReaderFuzzTable table = {
      {"TIFF Bitmap", {everyFormat, "IOFuzzTest.DamagedDataFailsCleanly", "CodecFuzz.TIFFFiles"}},
      {"CompuServe Bitmap", {everyFormat, "GifReader.FuzzedFiles", "CodecFuzz.GIFCodeStreams"}},
      {"JPEG Bitmap", {everyFormat, "CodecFuzz.JPEGFiles"}},
      {"PaintBrush", {memberFormats, "PcxFormat.FuzzedFiles"}},
      {"Windows Bitmap", {everyFormat, "BmpReader.FuzzedFiles"}},
      {"Raw Bitmap", {"RawBitmapReader.DamagedTextEndsWithoutFault", "ReaderFuzz.RawBitmapRecords"}},
      {"Windows Icon", {everyFormat, "IcoReader.FuzzedFiles"}},
      {"Windows Cursor", {everyFormat}},
      {"Portable Network Graphics", {everyFormat, "PngReader.FuzzedFiles"}},
      {"DICOM Bitmap", {"DicomCodec.TruncatedAndDamagedFiles"}},
      {"Windows Metafile",
       {"RegisteredReadersFuzz.MetafilesLoadAndDraw", "MetafileTest.DamagedAndLyingMetafilesImportWithinTheirBounds"}},
      {"Enhanced Windows Metafile",
       {"RegisteredReadersFuzz.MetafilesLoadAndDraw", "MetafileTest.DamagedAndLyingMetafilesImportWithinTheirBounds"}},
      {"Targa Bitmap", {memberFormats, "TgaFormat.FuzzedFiles"}},
      {"Portable Pixmap, GrayMap, BitMap", {everyFormat, "PxmReader.FuzzedFiles"}},
      {"Wireless Bitmap", {everyFormat, "WbmpCodec.DamagedFilesFailAndLeaveTheTargetAlone"}},
      {"JPEG2000",
       {"JPEG2000Fuzz.DamagedFilesEndInTheAbortingFlag", "JPXFuzz.DamagedAndCutPalettedFilesLoadOrEndInTheAbortingFlag",
        "RegisteredReadersFuzz.LocalExtendedJPEG2000Sample"}},
      {"JPEG2000 Code Stream",
       {"JPEG2000Fuzz.DamagedFilesEndInTheAbortingFlag", "JPEG2000Codec.FuzzedTiledStreamsWithHeaderLies"}},
      {"Multipage PCX", {memberFormats}},
      {"Camera RAW",
       {"CameraRaw.DamagedFilesFail", "CameraRawSizeLie.DamagedSharedTileFilesFuzz", "CiffMetadata.DamagedHeaps"}},
      {"Photoshop PSD", {memberFormats, "PsdFormat.FuzzedFiles"}},
      {"Vectorial objects", {"VectFilesTest.DamagedFilesFailCleanly", "VectStream.TruncatedAndDamagedStreamsRaiseAndLeaveTheObjects"}},
      {"Layers", {"LayersFileTest.DamagedLayerFilesFailCleanly", "LayerStream.DamagedStreamsFailAndLeaveTheLayers"}},
      {"Layers and objects", {"VectFilesTest.DamagedFilesFailCleanly"}},
      {"Microsoft HD Photo", {"HDPhotoCodec.DamagedFilesFailTheRead"}},
      {"AVI", {"AVITest.TheStructureCheckSurvivesDamagedFiles"}},
      {"GIF frames past the first", {laterFrames}},
      {"TIFF pages past the first", {laterFrames, "CodecFuzz.SecondPagesAndMetadataRewrites"}},
      {"ICO entries past the first", {laterFrames}},
      {"CUR entries past the first", {laterFrames}},
      {"DCX pages past the first", {laterFrames}},
      // Every frame the file has, up to a few, on every path the I/O object reads AVI by.
      {"AVI frames past the first", {"AVITest.TheStructureCheckSurvivesDamagedFiles"}},
  };
  EXPECT_GE(registered.size(), 29u);
  EXPECT_TRUE(fuzz::EveryReaderHasAFuzzTest(registered, table));
}

// Loads the input through the I/O object as the type, at the frame, and draws what loaded as a
// view would.
void LoadFrameAndDraw(uint8_t* data, int32_t size, int32_t fileType, int32_t index) {
  fuzz::TGuardedStream stream(data, size);
  TImageIO io(nullptr);
  FillSentinel(*io.IEBitmap());
  io.Params().SetImageIndex(index);
  io.LoadFromStreamFormat(&stream, fileType);
  if (io.Aborting()) {
    EXPECT_TRUE(IsSentinel(*io.IEBitmap()));
    return;
  }
  ASSERT_FALSE(io.IEBitmap()->IsEmpty());
  fuzz::NoteAndDraw(*io.IEBitmap());
}

// A TIFF of two pages, the second a grey one the writer inserted.
fuzz::Bytes TwoPageTIFF() {
  TImageIO io(nullptr);
  io.IEBitmap()->Assign(Smooth(12, 8).get());
  vcl::TMemoryStream stream;
  io.SaveToStream(&stream, 1);
  stream.SetPosition(0);
  TIOParamsVals second(nullptr);
  second.TIFFImageIndex = 1;
  second.TIFFCompression = 5;
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  auto grey = test_pictures::FewColours(10, 6, 5);
  WriteTIFFStream(&stream, true, grey.get(), second, progress);
  return aborting ? fuzz::Bytes() : test_files::StreamBytes(&stream);
}

// An icon of three entries: 16 x 16 in 4 bits, 24 x 24 in 8 and 32 x 32 in 32.
fuzz::Bytes ThreeEntryIcon() {
  auto picture = Smooth(32, 32);
  const TIOICOSize sizes[] = {{16, 16}, {24, 24}, {32, 32}};
  const int32_t bitCounts[] = {4, 8, 32};
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  vcl::TMemoryStream stream;
  WriteICOStream(&stream, picture.get(), params, progress, sizes, bitCounts);
  return aborting ? fuzz::Bytes() : test_files::StreamBytes(&stream);
}

// The icon as a cursor of three entries: the type word says cursor, and each entry's planes and
// depth are read as its hot spot.
fuzz::Bytes ThreeEntryCursor() {
  fuzz::Bytes cursor = ThreeEntryIcon();
  if (cursor.size() > 2) cursor[2] = 2;
  return cursor;
}

// A DCX container of two pages, the second inserted by the writer.
fuzz::Bytes TwoPageDCX() {
  vcl::TMemoryStream stream;
  for (int32_t page = 0; page < 2; ++page) {
    auto picture = page == 0 ? Smooth(14, 9) : test_pictures::FewColours(9, 7, 6);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    params.SamplesPerPixel = page == 0 ? 3 : 1;
    params.DCXImageIndex = page;
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    stream.SetPosition(0);
    WriteDCXStream(&stream, picture.get(), params, progress);
    if (aborting) return {};
  }
  return test_files::StreamBytes(&stream);
}

// The size-like fields of a file: little-endian 32-bit words at the offsets given, and 16-bit
// ones at the others.
std::vector<fuzz::TSizeField> LittleEndianFields(std::initializer_list<size_t> words, std::initializer_list<size_t> halves) {
  std::vector<fuzz::TSizeField> fields;
  for (size_t at : words) fields.push_back({at, 4, false});
  for (size_t at : halves) fields.push_back({at, 2, false});
  return fields;
}

TEST_F(RegisteredReadersFuzz, LaterFramesLoadAndDraw) {
  struct TFrameCase {
    const char* name;
    int32_t fileType;
    int32_t index;
    fuzz::Bytes sample;
    std::vector<fuzz::TSizeField> fields;
  };
  // The GIF's screen and first frame's sides; the TIFF's first directory offset; the icon's
  // count and each entry's bytes and offset (the cursor's first hot spot besides); the DCX's
  // first two page offsets.
  const fuzz::Bytes gif = gif_animation::FourFrames();
  const TFrameCase cases[] = {
      {"GIF frame 1", 2, 1, gif, LittleEndianFields({}, {6, 8})},
      {"GIF frame 3", 2, 3, gif, LittleEndianFields({}, {6, 8})},
      {"TIFF page 1", 1, 1, TwoPageTIFF(), LittleEndianFields({4}, {})},
      {"ICO entry 2", 6, 2, ThreeEntryIcon(), LittleEndianFields({14, 18, 30, 34, 46, 50}, {4})},
      {"CUR entry 2", 7, 2, ThreeEntryCursor(), LittleEndianFields({14, 18, 30, 34, 46, 50}, {4, 10, 12})},
      {"DCX page 1", 19, 1, TwoPageDCX(), LittleEndianFields({4, 8}, {})},
  };
  unsigned seed = 8300;
  for (const TFrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.sample.empty());
    {
      // The sound sample loads at the frame: the damage starts from a frame that is read.
      vcl::TMemoryStream stream;
      stream.WriteBuffer(c.sample.data(), int32_t(c.sample.size()));
      stream.SetPosition(0);
      TImageIO io(nullptr);
      io.Params().SetImageIndex(c.index);
      io.LoadFromStreamFormat(&stream, c.fileType);
      ASSERT_FALSE(io.Aborting());
    }
    fuzz::Fuzz(c.name, c.sample, seed++,
               [&](uint8_t* data, int32_t size) { LoadFrameAndDraw(data, size, c.fileType, c.index); }, c.fields);
  }
}

// The metafile readers as the I/O object reads a file of either kind, at the metafile's own
// size, each picture drawn once it loads (the import at a size of the caller's choosing is
// fuzzed beside the import's own tests).
TEST_F(RegisteredReadersFuzz, MetafilesLoadAndDraw) {
  unsigned seed = 8450;
  for (bool enhanced : {true, false}) {
    const fuzz::Bytes sample = metafile_samples::EveryKind(enhanced);
    const int32_t fileType = enhanced ? 10 : 9;
    fuzz::Fuzz(enhanced ? "emf file" : "wmf file", sample, seed++,
               [&](uint8_t* data, int32_t size) { LoadFrameAndDraw(data, size, fileType, 0); },
               enhanced ? metafile_samples::EMFSizeFields(sample) : metafile_samples::WMFSizeFields(sample));
  }
}

// A JPEG 2000 file of the extended kind kept on this machine (MERGEON_FUZZ_JPX_SAMPLE names it;
// it is never part of the sources): several code streams and compositing layers, damaged and
// cut, load or end in the aborting flag within the bounds of a deep run.
TEST_F(RegisteredReadersFuzz, LocalExtendedJPEG2000Sample) {
  const char* path = std::getenv("MERGEON_FUZZ_JPX_SAMPLE");
  const fuzz::Bytes sample = path ? test_files::ReadFileBytes(path) : fuzz::Bytes();
  if (sample.empty()) GTEST_SKIP() << "MERGEON_FUZZ_JPX_SAMPLE names no file";
  fuzz::Fuzz("local extended JPEG 2000 file", sample, 8400,
             [](uint8_t* data, int32_t size) { LoadFrameAndDraw(data, size, 13, 0); });
}

}  // namespace

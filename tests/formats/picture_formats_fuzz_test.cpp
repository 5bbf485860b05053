// Every graphic class the picture loader has registered is fuzzed: the check walks the
// registrations and fails on a class without a fuzz test, so that a new format cannot be left
// out of the deep runs. The classes no other test here feeds damaged files (the component
// library's own and the EPS preview) are fuzzed here, each picture drawn once it loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/file_format_list.h"
#include "formats/tiff/tiff_graphic.h"
#include "tests/formats/reader_checks.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/fuzz_test_index.h"
#include "tests/support/metafile_samples.h"
#include "tests/support/tiff_strips.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/icon.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/metafile.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/streams.h"

using formats::TEPSGraphic;
using reader_checks::Bytes;

namespace {

TEST(PictureFormatsFuzz, EveryRegisteredGraphicClassHasAFuzzTest) {
  formats::RegisterPictureFormats();
  std::vector<std::string> registered;
  for (int i = 0; i < formats::FileFormatList()->ClassCount(); ++i)
    registered.push_back(formats::FileFormatList()->ClassEntry(i).GraphicClass->Meta()->ClassName());
  // The component library's own registry, which a picture opens files by: every extension it
  // holds now is one of the list's, so that its class is among those checked below.
  for (const std::string& extension : fuzz::ExtensionsOfMask(vcl::GraphicFileMask(vcl::TGraphic::GraphicClass())))
    EXPECT_GE(formats::FileFormatList()->IndexOfExtension(extension), 0) << extension;
  formats::UnregisterPictureFormats();
  reader_checks::RestorePlatformFormats();
  const fuzz::TReaderFuzzTable table = {
      {"TBitmap", {"PictureFormatsFuzz.ComponentLibraryGraphicsLoadAndDraw", "BmpFiles.SurvivesDamageAndHeaderLies"}},
      {"TIcon", {"PictureFormatsFuzz.ComponentLibraryGraphicsLoadAndDraw"}},
      {"TMetafile",
       {"PictureFormatsFuzz.ComponentLibraryGraphicsLoadAndDraw",
        "MetafilePlaybackBudget.DamagedAndLyingMetafilesDrawWithinTheBudget"}},
      {"TJPEGImage", {"PictureFormatsFuzz.ComponentLibraryGraphicsLoadAndDraw", "Jpeg.FuzzedFilesWithLyingFrames"}},
      {"TTargaGraphic", {"TargaGraphic.SurvivesDamage"}},
      {"TTIFFGraphic", {"TIFFGraphic.SurvivesDamage"}},
      {"TEPSGraphic", {"PictureFormatsFuzz.EPSPreviewsLoadAndDraw"}},
      {"TPCXGraphic", {"PCXGraphic.SurvivesDamage"}},
      {"TRLAGraphic", {"RLAGraphic.SurvivesDamage"}},
      {"TSGIGraphic", {"SGIGraphic.SurvivesDamage"}},
      {"TPSDGraphic", {"PSDGraphic.SurvivesDamage"}},
      {"TPPMGraphic", {"PPMGraphic.SurvivesDamage"}},
      {"TAutodeskGraphic", {"AutodeskGraphic.SurvivesDamage"}},
      {"TPCDGraphic", {"PCDGraphic.SurvivesDamage"}},
      {"TCUTGraphic", {"CUTGraphic.SurvivesDamage"}},
      {"TPSPGraphic", {"PSPGraphic.SurvivesDamage"}},
      {"TPNGGraphic", {"PNGGraphic.SurvivesDamage", "PNGGraphic.SurvivesDamageBehindRightChecks"}},
  };
  EXPECT_GE(registered.size(), 17u);
  EXPECT_TRUE(fuzz::EveryReaderHasAFuzzTest(registered, table));
}

// Feeds the sample to a new graphic of the kind and draws what loaded, as a picture on a form
// would be drawn.
void FuzzGraphic(const char* what, const Bytes& sample, unsigned seed,
                 const std::function<vcl::TGraphic*()>& make, const std::vector<fuzz::TSizeField>& fields = {}) {
  fuzz::Fuzz(
      what, sample, seed,
      [&](uint8_t* data, int32_t size) {
        fuzz::TGuardedStream stream(data, size);
        std::unique_ptr<vcl::TGraphic> graphic(make());
        graphic->LoadFromStream(&stream);
        fuzz::NoteAndDraw(*graphic);
      },
      fields);
}

uint8_t PictureFuzzSample(int x, int y, int c) { return uint8_t(x * 29 + y * 13 + c * 71 + (x ^ y) * 3); }

std::unique_ptr<vcl::TBitmap> NoisyBitmap(vcl::TPixelFormat format, int width, int height) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  const int bytes = format == vcl::pf32bit ? 4 : format == vcl::pf24bit ? 3 : 1;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int i = 0; i < width * bytes; ++i) row[i] = PictureFuzzSample(i, y, 0);
  }
  return bitmap;
}

Bytes Saved(vcl::TGraphic& graphic) {
  vcl::TMemoryStream stream;
  graphic.SaveToStream(&stream);
  return test_files::StreamBytes(&stream);
}

// An icon file of one 32-bit picture: the directory, its entry, the picture's header (its
// height doubled for the mask), the colours and the mask.
Bytes IconFile(int side) {
  Bytes b;
  for (uint32_t v : {0u, 1u, 1u}) test_files::PutLE16(b, v);
  const uint32_t maskRow = uint32_t((side + 31) / 32 * 4);
  const uint32_t imageBytes = 40 + uint32_t(side * side * 4) + maskRow * uint32_t(side);
  b.push_back(uint8_t(side)), b.push_back(uint8_t(side)), b.push_back(0), b.push_back(0);
  test_files::PutLE16(b, 1), test_files::PutLE16(b, 32), test_files::PutLE32(b, imageBytes), test_files::PutLE32(b, 22);
  for (uint32_t v : {40u, uint32_t(side), uint32_t(side * 2)}) test_files::PutLE32(b, v);
  test_files::PutLE16(b, 1), test_files::PutLE16(b, 32);
  for (int i = 0; i < 6; ++i) test_files::PutLE32(b, 0);
  for (int i = 0; i < side * side * 4; ++i) b.push_back(PictureFuzzSample(i % (side * 4), i / (side * 4), 1));
  for (uint32_t i = 0; i < maskRow * uint32_t(side); ++i) b.push_back(uint8_t(i * 37));
  return b;
}

// The directory's count, the entry's size, depth, bytes and offset, and the picture header's
// sides, depth and sizes.
std::vector<fuzz::TSizeField> IconSizeFields() {
  return {{4, 2, false},  {6, 1, false},  {7, 1, false},  {12, 2, false}, {14, 4, false}, {18, 4, false},
          {22, 4, false}, {26, 4, false}, {30, 4, false}, {36, 2, false}, {42, 4, false}, {54, 4, false}};
}

// A bitmap file's size and offset and its header's sides, depth, data size and colour count.
std::vector<fuzz::TSizeField> BitmapSizeFields() {
  return {{2, 4, false}, {10, 4, false}, {18, 4, false}, {22, 4, false}, {28, 2, false}, {34, 4, false}, {46, 4, false}};
}

// A JPEG's marker segment lengths and its frame's sides.
std::vector<fuzz::TSizeField> JpegSizeFields(const Bytes& jpeg) {
  std::vector<fuzz::TSizeField> fields;
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    const uint8_t marker = jpeg[at + 1];
    fields.push_back({at + 2, 2, true});
    if (marker == 0xC0 || marker == 0xC2) fields.push_back({at + 5, 2, true}), fields.push_back({at + 7, 2, true});
    if (marker == 0xDA) break;
    at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return fields;
}

TEST(PictureFormatsFuzz, ComponentLibraryGraphicsLoadAndDraw) {
  unsigned seed = 8100;
  for (vcl::TPixelFormat format : {vcl::pf8bit, vcl::pf24bit, vcl::pf32bit}) {
    auto bitmap = NoisyBitmap(format, 11, 7);
    FuzzGraphic("component bitmap", Saved(*bitmap), seed++, [] { return new vcl::TBitmap; }, BitmapSizeFields());
  }
  FuzzGraphic("component icon", IconFile(8), seed++, [] { return new vcl::TIcon; }, IconSizeFields());
  for (bool enhanced : {true, false}) {
    const Bytes metafile = metafile_samples::EveryKind(enhanced);
    FuzzGraphic(enhanced ? "component EMF" : "component WMF", metafile, seed++, [] { return new vcl::TMetafile; },
                enhanced ? metafile_samples::EMFSizeFields(metafile) : metafile_samples::WMFSizeFields(metafile));
  }
  vcl::TJPEGImage jpeg;
  jpeg.Assign(NoisyBitmap(vcl::pf24bit, 19, 11).get());
  const Bytes jpegFile = Saved(jpeg);
  FuzzGraphic("component JPEG", jpegFile, seed++, [] { return new vcl::TJPEGImage; }, JpegSizeFields(jpegFile));
}

TEST(PictureFormatsFuzz, EPSPreviewsLoadAndDraw) {
  tiff_strips::TImage header;
  header.width = 9, header.height = 5, header.samplesPerPixel = 3, header.photometric = 2;
  Bytes pixels;
  for (int i = 0; i < 9 * 5 * 3; ++i) pixels.push_back(PictureFuzzSample(i % 27, i / 27, 2));
  const Bytes tiff = tiff_strips::MakeTIFF(header, pixels);
  // The EPS header: its magic, the PostScript's offset and length, the metafile's, the TIFF
  // preview's offset and length, and the checksum.
  Bytes eps;
  test_files::PutLE32(eps, 0xC6D3D0C5);
  for (uint32_t v : {0u, 0u, 0u, 0u, 30u, uint32_t(tiff.size())}) test_files::PutLE32(eps, v);
  test_files::PutLE16(eps, 0xFFFF);
  eps.insert(eps.end(), tiff.begin(), tiff.end());
  std::vector<fuzz::TSizeField> fields = {{4, 4, false}, {8, 4, false}, {12, 4, false},
                                          {16, 4, false}, {20, 4, false}, {24, 4, false}};
  for (fuzz::TSizeField field : tiff_strips::SizeFieldsOfTIFF(tiff)) {
    field.at += 30;
    fields.push_back(field);
  }
  FuzzGraphic("eps preview", eps, 8200, [] { return new TEPSGraphic; }, fields);
}

}  // namespace

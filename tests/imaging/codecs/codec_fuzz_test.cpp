// Random damage fed to the image codecs: valid samples are made here by the library's own
// writers (and by tiffcp for byte orders and layouts the writer does not make), then each
// truncation and damaged copy goes through the matching reader. Every input must end in a
// picture, a flagged failure or the reader's own exception; never in a crash, a hang, a huge
// allocation or a read past its end (see tests/support/fuzz_driver.h for a longer local run).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/arithmetic_jpeg.h"
#include "tests/support/fuzz_driver.h"
#include "imaging/codecs/tiff/exif_buffer.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/coding/lzw_coders.h"
#include "imaging/codecs/tiff/tiff_content.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/coding/zlib_streams.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "imaging/model/icc_profile.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/metadata/jpeg_markers.h"
#include "tests/support/test_pictures.h"
#include "tests/imaging/codecs/small_profile.h"
#include "tests/imaging/codecs/tiff_reader_test_util.h"
#include "tests/support/tiff_strips.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using fuzz::Bytes;
using fuzz::Fuzz;
using fuzz::TGuardedStream;
using test_pictures::Checker1Bit;
using test_pictures::FewColours;
using test_pictures::Gradient;

namespace {

// ---- pictures ----

std::unique_ptr<TIEBitmap> Grey16(int32_t w, int32_t h) {
  // The ramp x * 2500 + y * 300 spreads the samples over most of the 16-bit range, so both bytes
  // of each sample vary; the 17 x 9 sample's largest, at x = 16 and y = 8, is 40000 + 2400 =
  // 42400, which still fits in uint16_t.
  auto bitmap = std::make_unique<TIEBitmap>(w, h, ie16g);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bitmap->SetPixel16(x, y, uint16_t(x * 2500 + y * 300));
  return bitmap;
}

// Takes the bitmap, fills its alpha and hands the same bitmap back, so the layout table can wrap a
// picture maker's result in place.
std::unique_ptr<TIEBitmap> CodecWithAlpha(std::unique_ptr<TIEBitmap> bitmap) {
  // Alpha is x * 10 + y, which stays below 256 for the 16 x 8 picture used here (at most 150 + 7 =
  // 157), so no value wraps.
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) bitmap->SetAlphaAt(x, y, uint8_t(x * 10 + y));
  return bitmap;
}

using codec_profiles::SmallProfile;

// EXIF, GPS, IPTC, XMP and a colour profile, as a camera and an editor would leave them.
void AddMetadata(TIOParamsVals& params) {
  params.EXIFPresent = true;
  params.SetTIFFOrientation(1);
  params.EXIFMake = "Mergeon";
  params.EXIFModel = "Fuzz Camera";
  params.EXIFDateTime = "2026:12:10 10:11:12";
  params.EXIFXPTitle = u"Title";
  params.SetEXIFExposureTime(0.008);
  params.SetEXIFFNumber(2.8);
  params.SetEXIFFlash(16);
  params.EXIFISOSpeedRatings = {200, 0};
  params.EXIFExifVersion = "0220";
  params.EXIFDateTimeOriginal = "2026:12:09 08:00:00";
  params.EXIFUserComment = u"Hello";
  params.EXIFUserCommentCode = "ASCII";
  params.EXIFGPSVersionID = "2.2.0.0";
  params.EXIFGPSLatitudeRef = "N";
  params.EXIFGPSLatitudeDegrees = 45;
  params.EXIFGPSLatitudeMinutes = 30;
  params.EXIFGPSLongitudeRef = "W";
  params.EXIFGPSLongitudeDegrees = 7;
  params.EXIFGPSAltitude = 12.25;
  params.EXIFGPSMapDatum = "WGS-84";
  params.XMPPacket = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
  const std::string caption = "Sunset over the bay";
  // The IPTC item is given the caption's bytes and its length, so the reader has a real data set
  // to parse.
  params.IPTCInfoList.AddItem(2, 120, int32_t(caption.size()), caption.data());
  const Bytes profile = SmallProfile();
  params.GetInputICCProfile()->LoadFromBuffer(profile.data(), int32_t(profile.size()));
}

// ---- writers ----

Bytes CodecWriteTIFF(TIEBitmap* bitmap, TIOParamsVals& params) {
  // Writes to memory with an aborting flag of its own; an empty result stands for a flagged
  // failure, which the callers' ASSERT_FALSE(bytes.empty()) turns into a failed test.
  vcl::TMemoryStream stream;
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  WriteTIFFStream(&stream, false, bitmap, params, progress);
  return aborting ? Bytes() : test_files::StreamBytes(&stream);
}

// One row of the TIFF sample table: a name, a maker for its picture, and the bit depth, samples
// per pixel, photometric, compression and fill order that are copied into the writer's parameters.
struct TIFFLayout {
  const char* name;
  std::unique_ptr<TIEBitmap> (*make)();
  int32_t bits, samples;
  uint8_t photometric, compression;
  int32_t fillOrder;
};

// Builds every TIFF sample as a pair of name and bytes: one per layout row, a metadata-heavy file,
// a two-page file, and, when tiffcp is available, rewritten copies of some of them.
std::vector<std::pair<std::string, Bytes>> TIFFSamples() {
  const TIFFLayout layouts[] = {
      {"rgb", [] { return Gradient(24, 16); }, 8, 3, 2, 0, 1},
      {"rgb lzw predictor", [] { return Gradient(24, 16); }, 8, 3, 2, 5, 1},
      {"rgb packbits", [] { return Gradient(24, 16); }, 8, 3, 2, 8, 1},
      {"rgb deflate", [] { return Gradient(24, 16); }, 8, 3, 2, 9, 1},
      {"rgb deflate registered", [] { return Gradient(24, 16); }, 8, 3, 2, 10, 1},
      {"rgb jpeg", [] { return Gradient(24, 16); }, 8, 3, 2, 7, 1},
      {"rgb old-style jpeg", [] { return Gradient(24, 16); }, 8, 3, 2, 6, 1},
      {"bilevel", [] { return Checker1Bit(45, 21); }, 1, 1, 2, 0, 1},
      {"fax rle", [] { return Checker1Bit(45, 21); }, 1, 1, 2, 1, 1},
      {"fax g3 1d", [] { return Checker1Bit(45, 21); }, 1, 1, 2, 2, 1},
      {"fax g3 2d reversed", [] { return Checker1Bit(45, 21); }, 1, 1, 2, 3, 2},
      {"fax g4", [] { return Checker1Bit(45, 21); }, 1, 1, 2, 4, 1},
      {"palette8 lzw", [] { return FewColours(21, 13, 60); }, 8, 1, 2, 5, 1},
      {"palette4 packbits", [] { return FewColours(21, 13, 11); }, 4, 1, 2, 8, 1},
      {"grey deflate", [] { return test_pictures::Converted(Gradient(24, 16), ie8g); }, 8, 1, 2, 10, 1},
      {"grey4 lzw", [] { return test_pictures::Converted(Gradient(24, 16), ie8g); }, 4, 1, 2, 5, 1},
      {"grey16 lzw", [] { return Grey16(17, 9); }, 16, 1, 2, 5, 1},
      {"rgb48 packbits", [] { return test_pictures::Converted(Gradient(13, 9), ieRGB48); }, 16, 3, 2, 8, 1},
      {"cmyk lzw", [] { return test_pictures::Converted(Gradient(13, 9), ieCMYK); }, 8, 4, 5, 5, 1},
      {"cielab", [] { return Gradient(13, 9); }, 8, 3, 7, 0, 1},
      {"rgb alpha lzw", [] { return CodecWithAlpha(Gradient(16, 8)); }, 8, 3, 2, 5, 1},
  };
  std::vector<std::pair<std::string, Bytes>> samples;
  for (const TIFFLayout& layout : layouts) {
    TIOParamsVals params(nullptr);
    params.BitsPerSample = layout.bits;
    params.SamplesPerPixel = layout.samples;
    params.TIFFPhotometric = layout.photometric;
    params.TIFFCompression = layout.compression;
    params.TIFFFillOrder = layout.fillOrder;
    auto bitmap = layout.make();
    samples.emplace_back(layout.name, CodecWriteTIFF(bitmap.get(), params));
  }
  {
    TIOParamsVals params(nullptr);
    AddMetadata(params);
    samples.emplace_back("metadata", CodecWriteTIFF(Gradient(12, 8).get(), params));
  }
  {
    // The two-page sample: the one-page file is loaded into a stream and rewound to position 0,
    // then the second page is written with the append argument true (CodecWriteTIFF passes false)
    // and TIFFImageIndex 1.
    TIOParamsVals params(nullptr);
    Bytes file = CodecWriteTIFF(Gradient(12, 8).get(), params);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), int32_t(file.size()));
    stream.SetPosition(0);
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    TIOParamsVals second(nullptr);
    second.TIFFImageIndex = 1;
    second.TIFFCompression = 5;
    auto grey = test_pictures::Converted(Gradient(10, 6), ie8g);
    WriteTIFFStream(&stream, true, grey.get(), second, progress);
    samples.emplace_back("two pages", aborting ? Bytes() : test_files::StreamBytes(&stream));
  }
  // Byte orders and layouts only other writers make, when tiffcp is at hand.
  const std::pair<const char*, const char*> copies[] = {
      {"rgb lzw predictor", "-B"}, {"metadata", "-B"}, {"fax g4", "-B"}, {"rgb", "-t -w 16 -l 16"},
      {"rgb deflate", "-t -w 16 -l 16 -c zip"}, {"grey16 lzw", "-B -t -w 16 -l 16 -c lzw:2"},
      {"rgb", "-p separate -c packbits -r 5"}, {"rgb", "-c jpeg:r -r 8"}, {"rgb", "-c jpeg -t -w 16 -l 16"},
      {"rgb", "-c lzw:2 -r 3"}};
  // The inner loop walks a copy of samples because emplace_back inside it may reallocate the
  // vector being walked. A copy is added only when Tiffcp returns bytes, so without the tool these
  // entries simply do not appear.
  for (const auto& [source, options] : copies)
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>(samples))
      if (name == source) {
        Bytes copy = tiff_test::Tiffcp(bytes, options);
        if (!copy.empty()) samples.emplace_back(name + " tiffcp " + options, copy);
      }
  return samples;
}

// withHeader is forwarded to SaveExifToBuffer. The true form goes into the JPEG APP1 marker and
// LoadExifFromBuffer; the false form is read as a bare TIFF structure by ReadTIFFExif.
Bytes ExifBlock(bool withHeader) {
  TIOParamsVals params(nullptr);
  AddMetadata(params);
  params.EXIFThumbnail = Gradient(16, 12);
  std::vector<uint8_t> block;
  SaveExifToBuffer(params, block, withHeader);
  return block;
}

// Uses the same convention as CodecWriteTIFF: empty bytes mean the writer raised its aborting
// flag.
Bytes CodecWriteJPEG(TIEBitmap* bitmap, TIOParamsVals& params) {
  vcl::TMemoryStream stream;
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  WriteJPEGStream(&stream, bitmap, params, progress);
  return aborting ? Bytes() : test_files::StreamBytes(&stream);
}

// ---- readers ----

// One read of page `page`; false when the reader flagged a failure or gave no picture.
bool ReadTIFFPage(uint8_t* data, int32_t size, int32_t page, bool preview) {
  TGuardedStream stream(data, size);
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  params.TIFFImageIndex = page;
  std::atomic<bool> aborting{false};
  TCodecProgress progress;
  progress.Aborting = &aborting;
  int32_t pages = 0;
  TIEMask* mask = nullptr;
  ReadTIFFStream(&bitmap, &stream, pages, params, progress, preview, mask, false, false, false);
  delete mask;
  // Width and height are clamped at 0 before the unsigned multiply, so a negative side reports
  // zero picture bytes instead of a huge wrapped value.
  if (!preview) fuzz::NotePictureBytes(uint64_t(std::max(bitmap.Width(), 0)) * uint64_t(std::max(bitmap.Height(), 0)) * 8);
  // A preview read fills only the parameters, so it is judged by params.Width; a full read is
  // judged by the bitmap's width.
  return !aborting && (preview ? params.Width > 0 : bitmap.Width() > 0);
}

// Full read and parameters-only read of page `page`, then the content tests.
void ReadTIFF(uint8_t* data, int32_t size, int32_t page) {
  // Each content probe below runs on the same fresh stream, after both page reads.
  for (bool preview : {false, true}) ReadTIFFPage(data, size, page, preview);
  TGuardedStream stream(data, size);
  IsTIFFStream(&stream);
  IsHDPhotoStream(&stream);
  IsTIFFCameraRawStream(&stream);
}

// Both the full read and the header-only read get a new stream, because each read moves the
// stream's position.
void CodecReadJPEG(uint8_t* data, int32_t size) {
  for (bool headerOnly : {false, true}) {
    TGuardedStream stream(data, size);
    TIEBitmap bitmap;
    TIOParamsVals params(nullptr);
    params.JPEGLoadEXIFThumbnail = true;
    std::atomic<bool> aborting{false};
    TCodecProgress progress;
    progress.Aborting = &aborting;
    ReadJPEGStream(&stream, nullptr, &bitmap, params, progress, headerOnly, false, true, false, false, true, -1,
                   false);
  }
  // The length, search and profile calls share this one stream, so each one starts at the position
  // the previous call left.
  TGuardedStream stream(data, size);
  JPEGStreamLength(&stream);
  FindJPEGStream(&stream, true);
  TIOParamsVals params(nullptr);
  LoadJPEGICCProfile(&stream, params);
}

}  // namespace

// Seeds begin at 1000 and go up by one per sample, so each sample's damaged copies differ from the
// others' and can be reproduced.
TEST(CodecFuzz, TIFFFiles) {
  unsigned seed = 1000;
  for (const auto& [name, bytes] : TIFFSamples()) {
    ASSERT_FALSE(bytes.empty()) << name;
    // The valid file is copied because ReadTIFFPage takes a mutable pointer; it must load cleanly
    // before its damaged copies mean anything.
    Bytes valid = bytes;
    EXPECT_TRUE(ReadTIFFPage(valid.data(), int32_t(valid.size()), 0, false)) << name;
    Fuzz(name.c_str(), bytes, seed++, [](uint8_t* data, int32_t size) { ReadTIFF(data, size, 0); },
         tiff_strips::SizeFieldsOfTIFF(bytes));
  }
}

// Only two samples are used here: "two pages" is read at page 1, and "metadata" is rewritten into
// a memory stream with freshly added metadata.
TEST(CodecFuzz, SecondPagesAndMetadataRewrites) {
  for (const auto& [name, bytes] : TIFFSamples()) {
    if (name == "two pages")
      Fuzz("second page", bytes, 1100, [](uint8_t* data, int32_t size) { ReadTIFF(data, size, 1); });
    if (name != "metadata") continue;
    Fuzz("metadata rewrite", bytes, 1101, [](uint8_t* data, int32_t size) {
      TGuardedStream source(data, size);
      vcl::TMemoryStream target;
      TIOParamsVals params(nullptr);
      AddMetadata(params);
      RewriteTIFFMetadata(&source, &target, "", "", 0, params);
    });
  }
}

TEST(CodecFuzz, JPEGFiles) {
  const Bytes exif = ExifBlock(true);
  ASSERT_FALSE(exif.empty());
  // A profile of each file's own colour space: the writer leaves out one that does not fit.
  auto iccMarker = [](const char* colourSpace) {
    // The std::string length of 14 keeps the embedded zero and the two one bytes after
    // "ICC_PROFILE"; a plain C-string constructor would stop at the first zero.
    Bytes icc = test_files::ToBytes(std::string("ICC_PROFILE\0\1\1", 14));
    const Bytes profile = SmallProfile(164, colourSpace);
    icc.insert(icc.end(), profile.begin(), profile.end());
    return icc;
  };
  TIEIPTCInfoList iptcList;
  const std::string caption = "A caption";
  iptcList.AddItem(2, 120, int32_t(caption.size()), caption.data());
  const Bytes iptc = iptcList.SaveToBuffer(true);
  struct Case {
    const char* name;
    uint8_t colorSpace;
    bool progressive;
    const char* profileSpace;
  } cases[] = {{"baseline", 2, false, "RGB "},
               {"progressive", 2, true, "RGB "},
               {"grey", 1, false, "GRAY"},
               {"cmyk", 3, false, "CMYK"}};
  unsigned seed = 2000;
  for (const Case& c : cases) {
    TIOParamsVals params(nullptr);
    params.JPEGColorSpace = c.colorSpace;
    params.JPEGProgressive = c.progressive;
    params.JPEGQuality = 60;
    // The marker lengths are cast to uint16_t, so each block must stay under 65536 bytes or its
    // length would wrap.
    params.JPEGMarkerList.AddMarker(0xE1, exif.data(), uint16_t(exif.size()));
    const Bytes icc = iccMarker(c.profileSpace);
    params.JPEGMarkerList.AddMarker(0xE2, icc.data(), uint16_t(icc.size()));
    params.JPEGMarkerList.AddMarker(0xED, iptc.data(), uint16_t(iptc.size()));
    auto picture = Gradient(24, 16);
    const Bytes jpeg = CodecWriteJPEG(picture.get(), params);
    ASSERT_FALSE(jpeg.empty()) << c.name;
    // The check confirms the profile survived writing, since the writer drops a profile whose
    // colour space does not match the file's.
    const std::string marker = "ICC_PROFILE";
    ASSERT_NE(std::search(jpeg.begin(), jpeg.end(), marker.begin(), marker.end()), jpeg.end())
        << c.name << ": the damaged copies carry a profile to read";
    Fuzz(c.name, jpeg, seed++, &CodecReadJPEG);
  }
  // Arithmetic coding, half of its copies lying in the frame's sides.
  const Bytes arithmetic = arithmetic_jpeg::Encode(24, 16, arithmetic_jpeg::TContent::Ramp);
  // In the frame header the marker (2 bytes), length (2 bytes) and precision (1 byte) come first,
  // so height sits at frame + 5 and width at frame + 7, each two bytes big-endian.
  const size_t frame = arithmetic_jpeg::FrameAt(arithmetic);
  // A positive offset keeps the two lied fields from being written over the file's opening bytes.
  ASSERT_GT(frame, 0u);
  Fuzz("arithmetic", arithmetic, seed++, &CodecReadJPEG, {{frame + 5, 2, true}, {frame + 7, 2, true}});
}

TEST(CodecFuzz, ExifBlocks) {
  Fuzz("exif block", ExifBlock(true), 3000, [](uint8_t* data, int32_t size) {
    TIOParamsVals params(nullptr);
    LoadExifFromBuffer(data, size, params);
  });
  Fuzz("bare exif structure", ExifBlock(false), 3001, [](uint8_t* data, int32_t size) {
    TGuardedStream stream(data, size);
    TIOParamsVals params(nullptr);
    ReadTIFFExif(&stream, params);
    ReadTIFFExifWithThumbnail(&stream, params);
  });
}

// Covers every combination of 1, 4 and 8 bits with and without interlacing, six code streams,
// seeds 4000 to 4005.
TEST(CodecFuzz, GIFCodeStreams) {
  const int32_t width = 23, height = 11;
  unsigned seed = 4000;
  for (int32_t bits : {1, 4, 8})
    for (bool interlaced : {false, true}) {
      Bytes pixels(size_t(width) * height);
      // The pattern (i * 7 + i / width) modulo 2^bits uses every index the depth allows; at 1 bit
      // it alternates, shifted by one on each row.
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / width) % (1u << bits));
      vcl::TMemoryStream coded;
      GIFEncodeLZW(&coded, height, width, interlaced, pixels.data(), bits);
      Fuzz("gif lzw", test_files::StreamBytes(&coded), seed++, [&](uint8_t* data, int32_t size) {
        TGuardedStream stream(data, size);
        // The target holds exactly width * height bytes inside a guarded buffer, so any write past
        // the picture is caught.
        test_files::GuardedBuffer target(Bytes(size_t(width) * height));
        GIFDecodeLZW(&stream, height, width, interlaced, target.data());
      });
    }
}

TEST(CodecFuzz, TIFFLZWCodeStreams) {
  const int32_t rowBytes = 37, rows = 19;
  Bytes rowsData(size_t(rowBytes) * rows);
  // Row 0 is all zeros; every later row repeats a period-11 pattern scaled by its row index and
  // truncated to a byte, which gives the coder repeats to find.
  for (size_t i = 0; i < rowsData.size(); ++i) rowsData[i] = uint8_t((i % 11) * (i / rowBytes));
  vcl::TMemoryStream coded;
  void* state = nullptr;
  // state carries the encoder between rows; the call that follows, with a null buffer and length
  // 0, closes the coded stream.
  for (int32_t r = 0; r < rows; ++r) TIFFEncodeLZW(rowsData.data() + size_t(r) * rowBytes, rowBytes, &coded, state);
  TIFFEncodeLZW(nullptr, 0, &coded, state);
  for (int32_t fillOrder : {1, 2})
    Fuzz("tiff lzw", test_files::StreamBytes(&coded), 5000 + fillOrder, [&](uint8_t* data, int32_t size) {
      void* decoder = nullptr;
      for (int32_t r = 0; r < rows; ++r)
        if (!TIFFDecodeLZW(data, rowBytes, decoder, fillOrder, size)) break;
      TIFFDecodeLZW(nullptr, 0, decoder, fillOrder, 0);
    });
}

TEST(CodecFuzz, ZlibData) {
  Bytes plain(5000);
  // (i * i) >> 5, truncated to a byte, gives 5000 bytes that are neither constant nor random.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t((i * i) >> 5);
  vcl::TMemoryStream coded;
  {
    TZCompressionStream compressor(&coded, 2);
    compressor.WriteBuffer(plain.data(), int32_t(plain.size()));
  }
  Fuzz("zlib buffer", test_files::StreamBytes(&coded), 6000, [](uint8_t* data, int32_t size) {
    std::vector<uint8_t> output;
    // The last argument, 1 << 20, is handed to InflateBuffer next to the output vector.
    InflateBuffer(data, size, output, 0, 1 << 20);
  });
  Fuzz("zlib stream", test_files::StreamBytes(&coded), 6001, [](uint8_t* data, int32_t size) {
    TGuardedStream source(data, size);
    TZDecompressionStream stream(&source);
    uint8_t block[1024];
    // The loop stops once 1 MiB has been read or when Read returns zero or less, so a stream that
    // keeps producing data still ends.
    for (int32_t total = 0; total < (1 << 20);) {
      const int32_t read = stream.Read(block, sizeof block);
      if (read <= 0) break;
      total += read;
    }
  });
}

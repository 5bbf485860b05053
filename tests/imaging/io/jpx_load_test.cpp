// Extended JPEG 2000 files (the "jpx " brand, code-stream and compositing-layer header boxes,
// several code streams) through TImageIO::LoadFromFile: whole, cut after the first code stream
// or damaged, each either shows its first code stream or is refused with the aborting flag, and
// none ends the process. Each load runs in a process of its own, so that a fault fails the test
// instead of ending the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "clib/openjpeg_bridge.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using namespace io_test;
using test_files::Bytes;

namespace {

constexpr const char* kJPXChildFile = "MERGEON_JPX_CHILD_FILE";
constexpr const char* kJPXChildResult = "MERGEON_JPX_CHILD_RESULT";

void PutBE32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

Bytes Box(const char* type, const Bytes& contents) {
  Bytes box;
  PutBE32(box, uint32_t(8 + contents.size()));
  box.insert(box.end(), type, type + 4);
  box.insert(box.end(), contents.begin(), contents.end());
  return box;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A code stream of the library's own writer.
Bytes CodeStream(int32_t width, int32_t height) {
  TImageIO writer(nullptr);
  writer.IEBitmap()->Assign(Smooth(width, height).get());
  vcl::TMemoryStream stream;
  writer.SaveToStream(&stream, 14);
  return test_files::StreamBytes(&stream);
}

// A one-component code stream of indexes, x * 10 + y at (x, y), as a paletted file stores them.
Bytes IndexCodeStream(uint32_t width, uint32_t height) {
  j2k_lib_encode_params params{};
  params.format = J2K_LIB_CODESTREAM;
  params.width = width;
  params.height = height;
  params.component_count = 1;
  params.precision = 8;
  params.fill_row = [](void* user, unsigned y, int* const* rows) {
    for (uint32_t x = 0; x < *static_cast<uint32_t*>(user); ++x) rows[0][x] = int((x * 10 + y) % 256);
    return 1;
  };
  params.user = &width;
  size_t size = 0;
  unsigned char* encoded = j2k_lib_encode(&params, &size);
  Bytes bytes(encoded, encoded + size);
  j2k_lib_free(encoded);
  return bytes;
}

// The palette of the paletted file: index i is (i, 255 - i, 7).
Bytes PaletteBoxes() {
  Bytes palette = {1, 0, 3, 7, 7, 7};  // 256 entries of three 8-bit columns
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), 7});
  const Bytes mapping = {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2};  // component 0 through columns 0, 1, 2
  return Joined({Box("pclr", palette), Box("cmap", mapping)});
}

struct TJPXFile {
  Bytes bytes;
  size_t firstCodeStreamAt = 0;   // where the first code stream starts (inside its box)
  size_t secondCodeStreamAt = 0;  // where the second code stream's box starts
};

// The boxes of an extended file as such writers lay them out: the signature, a file type of
// brand "jpx " (compatible with "jp2 "), a reader requirements box, the JP2 header, then for each
// code stream its code-stream header and a compositing-layer header before its "jp2c" box.
// With `paletted`, as the solar pictures some archives publish come: the first code stream holds
// one component of indexes and the JP2 header a palette of three columns and its mapping, with
// empty code-stream and compositing-layer headers before it.
TJPXFile JPX(int32_t width, int32_t height, bool paletted = false) {
  Bytes ihdr;
  PutBE32(ihdr, uint32_t(height));
  PutBE32(ihdr, uint32_t(width));
  ihdr.insert(ihdr.end(), {0, uint8_t(paletted ? 1 : 3), 7, 7, 0, 0});
  Bytes colour = {1, 0, 0};
  PutBE32(colour, 16);  // sRGB
  const Bytes signature = Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
  Bytes fileType = test_files::ToBytes("jpx ");
  PutBE32(fileType, 0);
  for (const char* brand : {"jpx ", "jp2 ", "jpxb"}) fileType.insert(fileType.end(), brand, brand + 4);
  const Bytes requirements = {1, 0xFF, 0, 0};  // one byte masks, no features or vendors listed
  const Bytes header = Box("jp2h", Joined({Box("ihdr", ihdr), Box("colr", colour), paletted ? PaletteBoxes() : Bytes()}));
  const Bytes codeStreamHeader = Box("jpch", Box("ihdr", ihdr));
  const Bytes layerHeader = Box("jplh", Box("cgrp", Box("colr", colour)));
  TJPXFile file;
  file.bytes = Joined({signature, Box("ftyp", fileType), Box("rreq", requirements), header,
                       paletted ? Box("jpch", {}) : codeStreamHeader, paletted ? Box("jplh", {}) : layerHeader});
  file.firstCodeStreamAt = file.bytes.size() + 8;
  const Bytes first = paletted ? IndexCodeStream(uint32_t(width), uint32_t(height)) : CodeStream(width, height);
  file.bytes = Joined({file.bytes, Box("jp2c", first)});
  file.bytes = Joined({file.bytes, codeStreamHeader, layerHeader});
  file.secondCodeStreamAt = file.bytes.size();
  file.bytes = Joined({file.bytes, Box("jp2c", CodeStream(width + 8, height + 4))});
  return file;
}

// Runs this program's child test over the file; false when it did not end by itself in time.
bool LoadJPXInChild(const std::string& file, const std::string& result, DWORD& exitCode) {
  uint32_t code = 0;
  const bool ended =
      test_support::RunOwnTestInChild("JPXLoadChild.DISABLED_LoadsTheNamedFile",
                                      {{kJPXChildFile, file}, {kJPXChildResult, result}}, code);
  exitCode = code;
  return ended;
}

// What loading a file gave: its picture's size, or "refused" (the aborting flag).
constexpr const char* kJPXRefused = "refused";
constexpr const char* kJPXEither = "";  // a damaged copy may show its picture or be refused

}  // namespace

// Started by JPXLoad.WholeCutAndDamagedFilesLoadOrAreRefusedWithTheProcessAlive with the file to
// load and where to write what became of it.
TEST(JPXLoadChild, DISABLED_LoadsTheNamedFile) {
  const std::string file = test_support::ChildVariable(kJPXChildFile);
  const std::string result = test_support::ChildVariable(kJPXChildResult);
  if (file.empty() || result.empty())
    GTEST_SKIP() << "started by JPXLoad.WholeCutAndDamagedFilesLoadOrAreRefusedWithTheProcessAlive";
  imaging::ImageIOStaticInit();
  TImageIO io(nullptr);
  io.LoadFromFile(Wide(file));
  std::string text = kJPXRefused;
  if (!io.Aborting()) {
    // The size, and the colour at (1, 0) when the picture is wide enough to have it.
    TIEBitmap* picture = io.IEBitmap();
    text = std::to_string(picture->Width()) + "x" + std::to_string(picture->Height());
    if (picture->GetPixelFormat() == ie24RGB && picture->Width() > 1) {
      const auto* row = static_cast<const uint8_t*>(picture->GetScanline(0));
      text += " " + std::to_string(row[5]) + "," + std::to_string(row[4]) + "," + std::to_string(row[3]);
    }
  }
  test_files::WriteFileBytes(result, Bytes(text.begin(), text.end()));
}

using JPXLoad = IOTest;

TEST_F(JPXLoad, WholeCutAndDamagedFilesLoadOrAreRefusedWithTheProcessAlive) {
  const TJPXFile jpx = JPX(24, 16);
  struct Case {
    std::string name;
    Bytes bytes;
    std::string outcome;
  };
  std::vector<Case> cases = {
      {"whole: its first code stream shows", jpx.bytes, "24x16"},
      {"cut after its first code stream", Bytes(jpx.bytes.begin(), jpx.bytes.begin() + std::ptrdiff_t(jpx.secondCodeStreamAt)),
       "24x16"},
      {"cut inside its first code stream",
       Bytes(jpx.bytes.begin(), jpx.bytes.begin() + std::ptrdiff_t(jpx.firstCodeStreamAt + 60)), kJPXRefused},
  };
  // Paletted: the decoded picture has three components where the header showed one.
  const TJPXFile paletted = JPX(24, 16, true);
  cases.push_back({"paletted: its first code stream shows through the palette", paletted.bytes, "24x16 10,245,7"});
  cases.push_back({"paletted, cut after its first code stream",
                   Bytes(paletted.bytes.begin(), paletted.bytes.begin() + std::ptrdiff_t(paletted.secondCodeStreamAt)),
                   "24x16 10,245,7"});
  Bytes noComponents = jpx.bytes;
  noComponents[jpx.firstCodeStreamAt + 40] = noComponents[jpx.firstCodeStreamAt + 41] = 0;
  cases.push_back({"first code stream of no components", noComponents, kJPXRefused});
  // Damaged copies: a few bytes changed anywhere in the file.
  std::mt19937 random(104);
  for (const TJPXFile* file : {&jpx, &paletted}) {
    const std::string kind = file == &jpx ? "damaged copy " : "damaged paletted copy ";
    for (int copy = 0; copy < 8; ++copy) {
      Bytes damaged = file->bytes;
      for (int i = 0; i < 4; ++i) damaged[random() % damaged.size()] = uint8_t(random());
      cases.push_back({kind + std::to_string(copy), damaged, kJPXEither});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::WriteFileBytes(folder_.UnixFile("layers.jp2"), c.bytes);
    std::remove(folder_.UnixFile("outcome.txt").c_str());
    DWORD exitCode = 1;
    ASSERT_TRUE(LoadJPXInChild(folder_.File("layers.jp2"), folder_.UnixFile("outcome.txt"), exitCode));
    // A process the platform ends is seen by its missing outcome: its exit code may read 0.
    const Bytes outcome = test_files::ReadFileBytes(folder_.UnixFile("outcome.txt"));
    EXPECT_FALSE(outcome.empty()) << "the loading process ended before it had loaded the file (exit code 0x"
                                  << std::hex << exitCode << ")";
    EXPECT_EQ(exitCode, 0u);
    if (!c.outcome.empty() && !outcome.empty()) {
      // An outcome without a colour names the size alone.
      const std::string text(outcome.begin(), outcome.end());
      EXPECT_EQ(c.outcome.find(' ') == std::string::npos ? text.substr(0, text.find(' ')) : text, c.outcome);
    }
  }
}

TEST(JPXFuzz, DamagedAndCutPalettedFilesLoadOrEndInTheAbortingFlag) {
  // Read where they lie in memory, as a stream in memory is decoded: a damaged palette, mapping,
  // header or code stream shows a picture or is refused, never reads past the file.
  imaging::ImageIOStaticInit();
  fuzz::Fuzz("paletted extended file", JPX(24, 16, true).bytes, 10400, [](uint8_t* data, int32_t size) {
    fuzz::TGuardedStream stream(data, size);
    TImageIO io(nullptr);
    io.LoadFromStream(&stream);
    if (!io.Aborting()) fuzz::NoteAndDraw(*io.IEBitmap());
  });
}

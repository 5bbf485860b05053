// Loading time of a skin whose sections form one long PARENTCLASS chain (each section the
// parent of the one before, only the last writing its values), at 100, 200, 400 and 800
// sections: the whole load of the folder skin (values, inheritance, masks and the resolved
// indexes). The peer is the platform's own INI reader going over the same Options.dat, every
// key of every section once. Time per section staying flat as the chain grows shows the load
// growing linearly with the file.
//
// Then one 100 x 30 paint of the section at the start of a chain of 800 or 1,600 sections (its
// texture, gradient and border all inherited from the far end) beside the same paint of the far
// end itself: the same pixels, and as the look-ups are resolved once, the same time however long
// the chain.
//
// Then sound skins at the ceilings a skin's budget admits, as a folder and packed, each loaded
// with its hue and saturation changed, and a change of its saturation (which loads it again)
// beside the loads. Their pictures are noisy, photo-like content (random bytes where that is
// dearest to decode), each kind as large as the picture work ceiling lets it be: two BMP masks
// (24-, 32- and 8-bit, plain and run-length coded a pixel a run; one run-length BMP named by 64
// keys) and a BMP of one pixel a row; a PNG mask (RGB, random RGB, RGBA, 16-bit RGBA, palette,
// grey, interlaced RGB and 16-bit RGBA) and a PNG of one pixel a row; a JPEG pattern at the
// finest quality without subsampling (baseline, grey, progressive, arithmetic-coded, CMYK, and
// their mixes, and with as many scans as a picture may take), as tall as its coded bytes let it.
// Besides them: options at their byte ceiling in the three costliest shapes, files at theirs
// (one file that is no picture), and everything at once (the dearest options, the dearest JPEG
// or 32-bit BMPs, and files filling the rest). Skins hold no other kind of picture. The peer
// decodes the same picture files and nothing else: the platform's LoadImage for the BMP files,
// libpng and libjpeg for the others (libpng refuses a picture of more than a million rows). The
// share of the picture work ceiling each skin's pictures take, and the bytes they hold once
// loaded, are printed after the times.
//
// All rows take turns (bench/interleaved_runs.h), each the median of kLoadingRounds rounds,
// with the processor time beside the wall clock.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/skin_loading_bench.exe [ROW-NAME-PART [ROUNDS]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "clib/jpeg_bridge.h"
#include "clib/png_bridge.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_load_budget.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_packer.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace skin;

namespace {

constexpr int kSizes[] = {100, 200, 400, 800};
// Chains of 800 and 1,600 sections, the longer near the most a skin's options may hold.
constexpr int kPaintSizes[] = {800, 1600};
constexpr int kLoadingRounds = 5;

std::string TempRoot() {
  static const std::string root = [] {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string dir = std::string(path) + "mergeon-skin-loading-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
  }();
  return root;
}

std::string SkinName(int sections) { return "Chain" + std::to_string(sections); }

// The folder skin of `sections` chained sections; returns its Options.dat.
std::string WriteChainSkin(int sections) {
  const std::string folder = TempRoot() + SkinName(sections);
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string text = "[GLOBALINFO]\r\nVERSION=6.5\r\nCOLOR=15790320\r\n";
  for (int i = 0; i < sections; ++i) {
    text += "[CHAIN" + std::to_string(i) + "]\r\n";
    if (i + 1 < sections) {
      text += "PARENTCLASS=CHAIN" + std::to_string(i + 1) + "\r\n";
    } else {
      text += "COLOR=4660\r\nFONTCOLOR=255\r\nGLOW=2\r\nGRADIENTDATA=1;2;50;0;0\r\nGRADIENTPERCENT=50\r\n";
      text += "IMAGEPERCENT=50\r\nPATTERN=~0000~0000~0008~0008~01~1\r\n";
      text += "BORDERSMASK=^0000^0016^0048^0032^0004^0004^0004^0004^3^1^0^0\r\n";
    }
  }
  const std::string file = folder + "\\Options.dat";
  // Through the platform: the C++ library would take the drive-letter path for a Unix one.
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(handle);
  return file;
}

// The whole load of the chain's folder skin.
struct ChainLoadRow {
  int sections;
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  explicit ChainLoadRow(int count) : sections(count) {
    WriteChainSkin(sections);
    manager->SetSkinDirectory(TempRoot());
  }
  void Run() {
    manager->SetSkinName(SkinName(sections));
    if (manager->Sections.size() != size_t(sections) + 1)
      std::fprintf(stderr, "the skin did not load: %zu sections %s\n", manager->Sections.size(),
                   manager->LastLoadError().c_str());
  }
};

// The platform's INI reader over the same file, every key of every section once.
struct PlatformRow {
  std::string file;
  std::vector<char> names = std::vector<char>(1 << 20), keys = std::vector<char>(1 << 16);
  explicit PlatformRow(int sections) : file(WriteChainSkin(sections)) {}
  void Run() {
    const DWORD length = GetPrivateProfileSectionNamesA(names.data(), DWORD(names.size()), file.c_str());
    for (const char* name = names.data(); name < names.data() + length && *name; name += std::strlen(name) + 1)
      GetPrivateProfileSectionA(name, keys.data(), DWORD(keys.size()), file.c_str());
  }
};

// One paint of CHAIN0 (the chain's start) or of the section at its far end.
struct PaintRow {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  std::string name;
  int index = -1;
  std::unique_ptr<vcl::TBitmap> target = CreateBmp24(100, 30);
  PaintRow(int sections, bool chainStart) {
    WriteChainSkin(sections);
    manager->SetSkinDirectory(TempRoot());
    manager->SetSkinName(SkinName(sections));
    name = chainStart ? "CHAIN0" : "CHAIN" + std::to_string(sections - 1);
    index = manager->FindSectionIndex(name);
    if (index < 0) std::fprintf(stderr, "the skin did not load: %s\n", manager->LastLoadError().c_str());
  }
  void Run() {
    if (index < 0) return;
    const TsBackgroundInfo info{nullptr, 0, 0, 0xC0C0C0, false};
    PaintSectionItem(index, name, info, -1, -1, manager.get(), target.get(), vcl::TPoint{0, 0},
                     vcl::TRect{0, 0, 100, 30}, 0, true);
  }
};

// ---- Skins at the ceilings ---------------------------------------------------------------

// Removes the folder `dir` (ending in a backslash) and all it holds.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(dir + name + "\\");
      else
        DeleteFileA((dir + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(dir.c_str());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(handle);
}

// Noisy, photo-like content: a smooth picture under random noise of `noise` levels (256:
// random bytes, the worst case for an entropy decoder, which can predict none of them).
uint8_t Noisy(int x, int y, int c, int noise) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ uint32_t(c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
  const int random = int(h & 255);
  if (noise >= 256) return uint8_t(random);
  const int smooth = (x / 7 + y / 5 * (c + 1) + (x * y >> 12)) & 255;
  return uint8_t(std::clamp(smooth + (random - 128) * noise / 256, 0, 255));
}

// How far the noise goes in each kind's pictures: random bytes, except where measured dearer
// for the decoder (a PNG's inflate is dearest on literals it must decode one by one, which
// random bytes, stored as they are, never give).
constexpr int kRandom = 256, kPhotoNoise = 48;

std::string BmpFile(int width, int height, vcl::TPixelFormat format = vcl::pf24bit) {
  const int bytes = format == vcl::pf32bit ? 4 : 3;
  vcl::TBitmap bitmap;
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bytes; ++c) row[bytes * x + c] = c == 3 ? 255 : Noisy(x, y, c, kRandom);
  }
  vcl::TMemoryStream out;
  bitmap.SaveToStream(&out);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// A BMP of 8 bits (a grey palette), its rows stored as they are or run-length coded in runs
// of one pixel (two bytes of code a pixel, the most codes a picture can take).
std::string Bmp8File(int width, int height, bool runLength) {
  std::string pixels;
  for (int y = height - 1; y >= 0; --y) {
    if (!runLength) {
      for (int x = 0; x < width; ++x) pixels += char(Noisy(x, y, 0, kRandom));
      pixels.append(size_t((4 - width % 4) % 4), '\0');
      continue;
    }
    for (int x = 0; x < width; ++x) pixels += char(1), pixels += char(Noisy(x, y, 0, kRandom));
    pixels += std::string("\0\0", 2);
  }
  if (runLength) pixels += std::string("\0\1", 2);
  std::string bmp = "BM";
  const auto put16 = [&](uint32_t v) { bmp += char(v & 0xFF), bmp += char(v >> 8 & 0xFF); };
  const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const uint32_t offset = 14 + 40 + 256 * 4;
  put32(uint32_t(offset + pixels.size())), put32(0), put32(offset);
  put32(40), put32(uint32_t(width)), put32(uint32_t(height)), put16(1), put16(8);
  put32(runLength ? 1 : 0), put32(uint32_t(pixels.size())), put32(0), put32(0), put32(256), put32(0);
  for (int i = 0; i < 256; ++i) put32(uint32_t(i) * 0x010101);
  return bmp + pixels;
}

// Rows of `channels` noisy samples of `sampleBytes` bytes each (16-bit ones big-endian, as
// stored); an alpha channel is noisy too.
std::vector<uint8_t> NoisyRows(int width, int height, int channels, int sampleBytes, int noise) {
  std::vector<uint8_t> pixels(size_t(width) * height * channels * sampleBytes);
  size_t at = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        for (int b = 0; b < sampleBytes; ++b) pixels[at++] = Noisy(x, y, c * 2 + b, noise);
  return pixels;
}

int AppendBytes(void* stream, const void* buffer, int count) {
  static_cast<std::string*>(stream)->append(static_cast<const char*>(buffer), size_t(count));
  return count;
}

struct PngShape {
  int colourType = PNG_LIB_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  int noise = kPhotoNoise;
};

int PngChannels(int colourType) {
  switch (colourType) {
    case PNG_LIB_RGB: return 3;
    case PNG_LIB_RGB_ALPHA: return 4;
    case PNG_LIB_GRAY_ALPHA: return 2;
    default: return 1;
  }
}

// A PNG of noisy rows in the shape (a palette one of 256 colours), written by the PNG library
// with its own choice of filters.
std::string PngFile(int width, int height, const PngShape& shape) {
  const int channels = PngChannels(shape.colourType), sampleBytes = shape.bitDepth / 8;
  std::vector<uint8_t> pixels = NoisyRows(width, height, channels, sampleBytes, shape.noise);
  const size_t rowBytes = size_t(width) * channels * sampleBytes;
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * rowBytes;
  std::vector<unsigned char> colours(256 * 3);
  for (int i = 0; i < 256 * 3; ++i) colours[size_t(i)] = uint8_t(i / 3 ^ (i % 3) * 40);
  png_lib_write_info info{};
  info.width = unsigned(width), info.height = unsigned(height);
  info.bit_depth = shape.bitDepth, info.color_type = shape.colourType, info.interlaced = shape.interlaced;
  if (shape.colourType == PNG_LIB_PALETTE) info.palette_count = 256, info.palette = colours.data();
  info.filter = -1, info.compression_level = 6;
  std::string png;
  png_lib_write(&png, AppendBytes, &info, rows.data());
  return png;
}

// A PNG of 1 x `height` noisy RGB pixels written here, its data in stored deflate blocks: the
// PNG library refuses to write more than a million rows.
std::string TallPngFile(int height) {
  static uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  const auto big32 = [](std::string& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out += char(v >> shift & 0xFF);
  };
  std::string png("\x89PNG\r\n\x1A\n", 8);
  const auto chunk = [&](const char* type, const std::string& data) {
    big32(png, uint32_t(data.size()));
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    png += body;
    big32(png, crc ^ 0xFFFFFFFFu);
  };
  std::string header;
  big32(header, 1), big32(header, uint32_t(height));
  header += std::string("\x08\x02\0\0\0", 5);
  chunk("IHDR", header);
  std::string raw;
  raw.reserve(size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int c = -1; c < 3; ++c) raw += char(c < 0 ? 0 : Noisy(0, y, c, kRandom));
  std::string z("\x78\x01", 2);
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z += char(at + n == raw.size() ? 1 : 0);
    z += char(n & 0xFF), z += char(n >> 8), z += char(~n & 0xFF), z += char(~n >> 8 & 0xFF);
    z.append(raw, at, n);
  }
  big32(z, b << 16 | a);
  chunk("IDAT", z);
  chunk("IEND", "");
  return png;
}

int AppendJpegBytes(void* stream, const void* buffer, int count) { return AppendBytes(stream, buffer, count); }

struct JpegShape {
  int components = 3;  // 1 grey, 3 colour, 4 CMYK
  bool progressive = false;
  bool arithmetic = false;
  bool flat = false;  // one grey instead of random samples
};

// A JPEG of random samples (or of one grey) at the finest quality and no subsampling, through
// the full encoder: the most coded data a picture of that size and coding can hold.
std::string JpegFile(int width, int height, const JpegShape& shape) {
  std::string jpeg;
  jpeg_lib_writer* writer = jpeg_lib_writer_create(nullptr, AppendJpegBytes, &jpeg);
  jpeg_lib_encode_options options{};
  options.width = width, options.height = height;
  options.in_components = shape.components == 4 ? 4 : 3;
  options.jpeg_color_space =
      shape.components == 4 ? JPEG_LIB_CS_CMYK : shape.components == 1 ? JPEG_LIB_CS_GRAYSCALE : JPEG_LIB_CS_YCBCR;
  options.quality = 100, options.luma_h = 1, options.luma_v = 1;
  options.progressive = shape.progressive, options.arithmetic = shape.arithmetic;
  std::vector<unsigned char> row(size_t(width) * options.in_components);
  if (jpeg_lib_writer_start(writer, &options)) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < options.in_components; ++c)
          row[size_t(x) * options.in_components + c] = shape.flat ? 0x80 : Noisy(x, y, c, kRandom);
      if (jpeg_lib_writer_write_row(writer, row.data()) != 1) break;
    }
    jpeg_lib_writer_finish(writer);
  }
  jpeg_lib_writer_destroy(writer);
  return jpeg;
}

// The JPEG with its last scan (a refinement of every coefficient of a component) repeated until
// it has as many scans as a picture may take, each going over the whole picture again. The
// picture must be flat: the decoder refuses a refinement repeated over coefficients that noise
// has made nonzero, so a noisy one would cost nothing.
std::string MostScansJpeg(const std::string& jpeg) {
  int scans = 0;
  for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++scans;
  const size_t last = jpeg.rfind("\xFF\xDA"), end = jpeg.size() - 2;
  std::string repeated = jpeg.substr(0, end);
  for (; scans < JPEG_LIB_MEM_MAX_SCANS; ++scans) repeated += jpeg.substr(last, end - last);
  return repeated + jpeg.substr(end);
}

// The options of a skin of `bytes` (the most an options file may hold) in one of the costliest
// shapes: keys of one character and value, sections of one key, or keys each naming a picture
// file the skin does not have. `head` begins them.
std::string OptionsFile(int64_t bytes, int shape, const std::string& head) {
  std::string text = head;
  for (int i = 0;; ++i) {
    const std::string n = std::to_string(i);
    const std::string line = shape == 0 ? "K" + n + "=1\r\n"
                             : shape == 1 ? "[S" + n + "]\r\nK=1\r\n"
                                          : "K" + n + "=!M" + n + ".BMP!3!1!0\r\n";
    if (int64_t(text.size() + line.size()) > bytes) break;
    text += line;
  }
  return text;
}

// Bytes that are no picture (a key names them, so a folder skin reads them too), noisy as a
// photo's: what unpacking costs most on, short of stored blocks.
std::string JunkFile(int64_t bytes) {
  std::string junk(size_t(bytes), '\0');
  for (int64_t i = 0; i < bytes; ++i) junk[size_t(i)] = char(Noisy(int(i % 4096), int(i / 4096), 0, kPhotoNoise));
  junk[0] = 'X';  // no picture's signature
  return junk;
}

// The largest picture `make` makes, of `width` and a height found here, whose work is within the
// skin's picture ceiling (a JPEG's work grows with its coded bytes, known once it is encoded).
std::string FittedPicture(int width, const std::function<std::string(int height)>& make) {
  const auto work = [&](const std::string& file) {
    TSkinPictureCost cost;
    ReadSkinPictureCost(reinterpret_cast<const uint8_t*>(file.data()), file.size(), cost);
    return SkinPictureWork(cost);
  };
  int height = 64;
  std::string file = make(height);
  height = int(int64_t(height) * MaxSkinPictureWork / work(file)) / 8 * 8;
  for (file = make(height); work(file) > MaxSkinPictureWork; file = make(height)) height -= 8;
  return file;
}

// The skins, each at the ceiling of its kind: its options and its pictures. Every one loads,
// and is changed, with its hue and saturation turned (every pixel of its masks recoloured twice).
struct CeilingSkin {
  std::string name;
  std::string options;
  // Makes the pictures (only those of the rows run: each takes a while to encode).
  std::function<std::vector<TacPackEntry>()> make;
  std::vector<TacPackEntry> pictures = {};
};

// The rows of `width` pixels a kind's pictures have at the ceiling.
int CeilingRows(int64_t pixelWork, int width) { return int(MaxSkinPictureWork / pixelWork / width); }

std::vector<CeilingSkin>& CeilingSkins() {
  static std::vector<CeilingSkin> skins = [] {
    const int width = 2048;
    const std::string head = "[GLOBALINFO]\r\nVERSION=6.5\r\n[BUTTON]\r\n";
    const std::string bmpMasks = head + "ONE=!one.BMP!3!1!0\r\nTWO=!two.BMP!3!1!0\r\n";
    const std::string pngMask = head + "BIG=!big.PNG!3!1!0\r\n";
    const std::string pattern = head + "PATTERN=big.jpg\r\n";
    std::vector<CeilingSkin> all;
    const int bmpRows = CeilingRows(SkinBmpPixelWork, width);
    const auto bmpPair = [&](const std::string& name, const std::function<std::string(int)>& file) {
      all.push_back({name, bmpMasks, [=] {
                       return std::vector<TacPackEntry>{{"one.bmp", file(bmpRows / 2)},
                                                        {"two.bmp", file(bmpRows - bmpRows / 2)}};
                     }});
    };
    bmpPair("Bmp", [&](int h) { return BmpFile(width, h); });
    bmpPair("Bmp32", [&](int h) { return BmpFile(width, h, vcl::pf32bit); });
    bmpPair("Bmp8", [&](int h) { return Bmp8File(width, h, false); });
    bmpPair("Bmp8Rle", [&](int h) { return Bmp8File(width, h, true); });
    all.push_back({"BmpTall", head + "TALL=!tall.BMP!3!1!0\r\n", [] {
                     return std::vector<TacPackEntry>{{"tall.bmp", BmpFile(1, CeilingRows(SkinBmpPixelWork, 1))}};
                   }});
    std::string manyKeys = head;
    for (int i = 0; i < 64; ++i) manyKeys += "KEY" + std::to_string(i) + "=!one.BMP!3!1!0\r\n";
    all.push_back({"Bmp8RleManyKeys", manyKeys, [h = bmpRows / 64] {
                     return std::vector<TacPackEntry>{{"one.bmp", Bmp8File(width, h, true)}};
                   }});
    const struct {
      const char* name;
      PngShape shape;
    } pngs[] = {
        {"Png", {}},
        {"PngRandom", {PNG_LIB_RGB, 8, false, kRandom}},
        {"PngAlpha", {PNG_LIB_RGB_ALPHA, 8}},
        {"PngAlpha16", {PNG_LIB_RGB_ALPHA, 16}},
        {"PngPalette", {PNG_LIB_PALETTE, 8}},
        {"PngGrey", {PNG_LIB_GRAY, 8}},
        {"PngInterlaced", {PNG_LIB_RGB, 8, true}},
        {"PngAlpha16Interlaced", {PNG_LIB_RGB_ALPHA, 16, true}},
    };
    for (const auto& png : pngs)
      all.push_back({png.name, pngMask, [h = CeilingRows(SkinPngPixelWork, width), shape = png.shape] {
                       return std::vector<TacPackEntry>{{"big.png", PngFile(width, h, shape)}};
                     }});
    all.push_back({"PngTall", pngMask, [] {
                     return std::vector<TacPackEntry>{{"big.png", TallPngFile(CeilingRows(SkinPngPixelWork, 1))}};
                   }});
    const struct {
      const char* name;
      JpegShape shape;
    } jpegs[] = {
        {"Jpeg", {}},
        {"JpegGrey", {1}},
        {"JpegProgressive", {3, true}},
        {"JpegArithmetic", {3, false, true}},
        {"JpegProgressiveArithmetic", {3, true, true}},
        {"JpegCmyk", {4}},
        {"JpegCmykProgressive", {4, true}},
        {"JpegCmykProgressiveArithmetic", {4, true, true}},
    };
    for (const auto& jpeg : jpegs)
      all.push_back({jpeg.name, pattern, [shape = jpeg.shape] {
                       return std::vector<TacPackEntry>{
                           {"big.jpg", FittedPicture(width, [&](int h) { return JpegFile(width, h, shape); })}};
                     }});
    all.push_back({"JpegMostScans", pattern, [] {
                     return std::vector<TacPackEntry>{{"big.jpg", FittedPicture(width, [](int h) {
                                                         return MostScansJpeg(JpegFile(width, h, {3, true, false, true}));
                                                       })}};
                   }});
    for (int shape = 0; shape < 3; ++shape)
      all.push_back({std::string("Options") + (shape == 0 ? "Keys" : shape == 1 ? "Sections" : "MissingPictures"),
                     OptionsFile(MaxSkinOptionsBytes, shape, head), [] { return std::vector<TacPackEntry>{}; }});
    // Files at their ceiling: the options and one file of bytes that are no picture.
    const std::string junkOptions = head + "JUNK=!junk.BMP!3!1!0\r\n";
    all.push_back({"Files", junkOptions, [n = int64_t(junkOptions.size())] {
                     return std::vector<TacPackEntry>{{"junk.bmp", JunkFile(MaxSkinFileBytes - n)}};
                   }});
    // Everything at once: the dearest options, one of the dearest pictures at the work ceiling
    // (an arithmetic-coded progressive CMYK JPEG, or a pair of 32-bit BMPs), and the files
    // filled to theirs.
    const std::string junkLine = "JUNK=!junk.BMP!3!1!0\r\n";
    const auto everything = [&](const std::string& name, const std::string& pictureKeys,
                                const std::function<std::vector<TacPackEntry>()>& pictures) {
      const std::string options = OptionsFile(MaxSkinOptionsBytes, 2, pictureKeys + junkLine);
      all.push_back({name, options, [n = int64_t(options.size()), pictures] {
                       std::vector<TacPackEntry> files = pictures();
                       int64_t left = MaxSkinFileBytes - n;
                       for (const TacPackEntry& file : files) left -= int64_t(file.Data.size());
                       files.push_back({"junk.bmp", JunkFile(left)});
                       return files;
                     }});
    };
    everything("EverythingJpeg", pattern, [] {
      return std::vector<TacPackEntry>{
          {"big.jpg", FittedPicture(width, [](int h) { return JpegFile(width, h, {4, true, true}); })}};
    });
    everything("EverythingBmp", bmpMasks, [=] {
      return std::vector<TacPackEntry>{{"one.bmp", BmpFile(width, bmpRows / 2, vcl::pf32bit)},
                                       {"two.bmp", BmpFile(width, bmpRows - bmpRows / 2, vcl::pf32bit)}};
    });
    return all;
  }();
  return skins;
}

std::string CeilingSkinName(const CeilingSkin& skin, bool packed) {
  return std::string("Ceiling") + skin.name + (packed ? "Packed" : "Folder");
}

// Writes every ceiling skin whose rows run, as a folder and as a packed file.
void WriteCeilingSkins(const bench::TInterleavedRuns& runs) {
  for (CeilingSkin& skin : CeilingSkins()) {
    if (!runs.Wanted("Ceiling" + skin.name)) continue;
    skin.pictures = skin.make();
    std::vector<TacPackEntry> entries{{"Options.dat", skin.options}};
    entries.insert(entries.end(), skin.pictures.begin(), skin.pictures.end());
    const std::string folder = TempRoot() + CeilingSkinName(skin, false);
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const TacPackEntry& entry : entries) WriteBytes(folder + "\\" + entry.Name, entry.Data);
    vcl::TMemoryStream packed;
    PackSkin(entries, &packed);
    WriteBytes(TempRoot() + CeilingSkinName(skin, true) + ".asz",
               std::string(static_cast<const char*>(packed.Memory()), size_t(packed.Size())));
  }
}

int64_t BitmapBytes(const vcl::TBitmap& bitmap) {
  const int bits = bitmap.PixelFormat() == vcl::pf32bit ? 32 : bitmap.PixelFormat() == vcl::pf8bit ? 8 : 24;
  return (int64_t(bitmap.Width()) * bits + 31) / 32 * 4 * bitmap.Height();
}

// The bytes the model's pictures hold: masks' own images, the master image, the patterns.
int64_t HeldBytes(TsSkinManager& manager) {
  int64_t bytes = BitmapBytes(*manager.MasterBitmap());
  for (const TsMaskData& mask : manager.Masks)
    if (mask.Image) bytes += BitmapBytes(*mask.Image);
  for (const TsPatternData& pattern : manager.Patterns)
    if (pattern.Image) {
      vcl::TBitmap decoded;
      decoded.Assign(pattern.Image.get());
      vcl::TMemoryStream file;  // a JPEG keeps its file beside its pixels
      pattern.Image->SaveToStream(&file);
      bytes += BitmapBytes(decoded) + file.Size();
    }
  return bytes;
}

constexpr int kCeilingHue = 40, kCeilingSaturation = 40;

struct CeilingLoadRow {
  const CeilingSkin& skin;
  bool packed;
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  CeilingLoadRow(size_t skinIndex, bool isPacked) : skin(CeilingSkins()[skinIndex]), packed(isPacked) {
    manager->SetSkinDirectory(TempRoot());
    manager->SetHueOffset(kCeilingHue);
    manager->SetSaturation(kCeilingSaturation);
  }
  void Run() {
    try {
      manager->SetSkinName(CeilingSkinName(skin, packed));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the skin did not load: %s\n", e.what());
    }
  }
};

// A change of the loaded skin's saturation (its hue turned too), to and fro: each reloads it and
// recolours every pixel of its masks twice.
struct CeilingChangeRow {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  bool loaded = false, toggle = false;
  explicit CeilingChangeRow(size_t skinIndex) {
    manager->SetSkinDirectory(TempRoot());
    manager->SetHueOffset(kCeilingHue);
    manager->SetSaturation(kCeilingSaturation);
    try {
      manager->SetSkinName(CeilingSkinName(CeilingSkins()[skinIndex], true));
      loaded = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the skin did not load: %s\n", e.what());
    }
  }
  void Run() {
    if (!loaded) return;
    toggle = !toggle;
    manager->SetSaturation(toggle ? kCeilingSaturation + 20 : kCeilingSaturation);
  }
};

int ReadBytes(void* stream, void* buffer, int count) {
  auto* source = static_cast<std::pair<const std::string*, size_t>*>(stream);
  const int n = int(std::min<size_t>(size_t(count), source->first->size() - source->second));
  std::memcpy(buffer, source->first->data() + source->second, size_t(n));
  source->second += size_t(n);
  return n;
}

// The peer: the same picture files decoded into pixels, and nothing more.
void PeerDecode(const TacPackEntry& picture, const std::string& path) {
  if (picture.Name.find(".bmp") != std::string::npos) {
    HANDLE image = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    DeleteObject(image);
  } else if (picture.Name.find(".png") != std::string::npos) {
    std::pair<const std::string*, size_t> source{&picture.Data, 0};
    png_lib_reader* reader = png_lib_reader_create(&source, ReadBytes);
    png_lib_info info;
    size_t rowBytes = 0;
    int channels = 0;
    if (png_lib_read_info(reader, &info) && png_lib_start_image(reader, PNG_LIB_BGR, &rowBytes, &channels)) {
      std::vector<unsigned char> pixels(rowBytes * info.height);
      std::vector<unsigned char*> rows(info.height);
      for (unsigned y = 0; y < info.height; ++y) rows[y] = pixels.data() + y * rowBytes;
      png_lib_read_image(reader, rows.data());
    }
    png_lib_reader_destroy(reader);
  } else {
    const auto* data = reinterpret_cast<const unsigned char*>(picture.Data.data());
    jpeg_lib_mem_decode_options options{};
    options.scale_denom = 1;
    jpeg_lib_mem_info info;
    jpeg_lib_mem_read_info(data, picture.Data.size(), &options, &info);
    std::vector<unsigned char> pixels(size_t(info.width) * info.height * 3);
    jpeg_lib_mem_decode(data, picture.Data.size(), &options, &info, pixels.data(), ptrdiff_t(info.width) * 3);
  }
}

void CeilingPeer(size_t skinIndex) {
  const CeilingSkin& skin = CeilingSkins()[skinIndex];
  const std::string folder = TempRoot() + CeilingSkinName(skin, false) + "\\";
  for (const TacPackEntry& picture : skin.pictures) PeerDecode(picture, folder + picture.Name);
}

}  // namespace

int main(int argc, char** argv) {
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::vector<std::unique_ptr<ChainLoadRow>> loads;
  std::vector<std::unique_ptr<PlatformRow>> platforms;
  for (int sections : kSizes) {
    loads.push_back(std::make_unique<ChainLoadRow>(sections));
    runs.Add("Ours/" + std::to_string(sections), [row = loads.back().get()] { row->Run(); });
    platforms.push_back(std::make_unique<PlatformRow>(sections));
    runs.Add("Platform/" + std::to_string(sections), [row = platforms.back().get()] { row->Run(); });
  }
  std::vector<std::unique_ptr<PaintRow>> paints;
  for (int sections : kPaintSizes)
    for (bool chainStart : {true, false}) {
      paints.push_back(std::make_unique<PaintRow>(sections, chainStart));
      runs.Add(std::string(chainStart ? "PaintChainStart/" : "PaintFarEnd/") + std::to_string(sections),
               [row = paints.back().get()] { row->Run(); });
    }
  WriteCeilingSkins(runs);
  std::vector<std::unique_ptr<CeilingLoadRow>> ceilings;
  std::vector<std::unique_ptr<CeilingChangeRow>> changes;
  for (size_t i = 0; i < CeilingSkins().size(); ++i) {
    const std::string name = "Ceiling" + CeilingSkins()[i].name;
    if (!runs.Wanted(name)) continue;
    for (bool packed : {false, true}) {
      ceilings.push_back(std::make_unique<CeilingLoadRow>(i, packed));
      runs.Add(name + (packed ? "Packed" : "Folder"), [row = ceilings.back().get()] { row->Run(); });
    }
    changes.push_back(std::make_unique<CeilingChangeRow>(i));
    runs.Add(name + "Change", [row = changes.back().get()] { row->Run(); });
    if (!CeilingSkins()[i].pictures.empty()) runs.Add(name + "Peer", [i] { CeilingPeer(i); });
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kLoadingRounds;
  runs.Run(rounds);
  runs.Print();
  std::printf("\nA chain of PARENTCLASS sections loaded whole; microseconds per section (processor time, medians of "
              "%d interleaved rounds)\n",
              rounds);
  std::printf("%10s %10s %10s\n", "sections", "ours", "platform");
  for (int sections : kSizes) {
    const double ours = runs.Medians("Ours/" + std::to_string(sections)).processCpuMs;
    const double platform = runs.Medians("Platform/" + std::to_string(sections)).processCpuMs;
    if (ours > 0 && platform > 0)
      std::printf("%10d %10.1f %10.1f\n", sections, 1e3 * ours / sections, 1e3 * platform / sections);
  }
  std::printf("\nSkins at the ceilings: their picture files, and the share of the picture work ceiling they take\n");
  for (const CeilingSkin& skin : CeilingSkins()) {
    if (skin.pictures.empty()) continue;
    int64_t bytes = 0, work = 0;
    for (const TacPackEntry& picture : skin.pictures) {
      TSkinPictureCost cost;
      bytes += int64_t(picture.Data.size());
      if (ReadSkinPictureCost(reinterpret_cast<const uint8_t*>(picture.Data.data()), picture.Data.size(), cost))
        work += SkinPictureWork(cost);
    }
    std::printf("%-44s %8.2f MiB %6.1f%%\n", skin.name.c_str(), double(bytes) / (1 << 20),
                100.0 * double(work) / double(MaxSkinPictureWork));
  }
  std::printf("\nSkins at the ceilings: the bytes their pictures hold once loaded (times above)\n");
  for (const auto& row : ceilings)
    std::printf("%-44s %8.1f MiB\n", CeilingSkinName(row->skin, row->packed).c_str(),
                double(HeldBytes(*row->manager)) / (1 << 20));
  RemoveTree(TempRoot());
  return 0;
}

// Loading time of a skin whose sections form one long PARENTCLASS chain (each section the
// parent of the one before, only the last writing its values), at 100, 200, 400 and 800
// sections: the whole load of the folder skin (values, inheritance, masks and the resolved
// indexes). The peer is the platform's own INI reader going over the same Options.dat, every
// key of every section once. Time per section staying flat as the chain grows shows the load
// growing linearly with the file.
//
// Then one 100 x 30 paint of the section at the start of the chain (its texture, gradient and
// border all inherited from the far end) beside the same paint of the far end itself: the same
// pixels, and as the look-ups are resolved once, the same time however long the chain.
//
// Then sound skins at the ceilings a skin's budget admits, as a folder and packed: two BMP
// masks (24- and 32-bit), a PNG mask (RGB, RGBA, 16-bit RGBA, and recoloured by a hue offset)
// and a progressive JPEG pattern (as written, and with as many scans as a picture may take)
// whose pictures together have the most pixels a skin may; besides them every other kind a skin
// may hold at that ceiling: BMP masks of 8 bits, plain and run-length, and one run-length BMP
// named by 64 keys, palette and grey PNGs, a PNG of 1 x 8,388,608, an arithmetic-coded
// progressive JPEG and a CMYK one, and the saturation changed on a BMP and a PNG (and with
// the hue on the tall PNG). The peer decodes the same picture files and nothing else: the platform's
// LoadImage for the BMP files, libpng and libjpeg for the others. The processor time of a
// load and the bytes the loaded skin's pictures hold are printed after them.
//
// All rows take turns (bench/interleaved_runs.h), each the median of kLoadingRounds rounds,
// with the processor time beside the wall clock.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/skin_loading_bench.exe [ROW-NAME-PART]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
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
constexpr int kPaintSizes[] = {800, 12800};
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

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(handle);
}

// A picture with smooth runs and some detail, as skin images have: compressible, not flat.
uint8_t Sample(int x, int y, int c) { return uint8_t(((x * 3 + y * (c + 1)) >> 2) ^ ((x >> 4) & (y >> 4) & 7)); }

std::string BmpFile(int width, int height, vcl::TPixelFormat format = vcl::pf24bit) {
  const int bytes = format == vcl::pf32bit ? 4 : 3;
  vcl::TBitmap bitmap;
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < bytes; ++c) row[bytes * x + c] = c == 3 ? 255 : Sample(x, y, c);
  }
  vcl::TMemoryStream out;
  bitmap.SaveToStream(&out);
  return std::string(static_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// A BMP of 8 bits (a grey palette), its rows stored as they are or run-length coded in runs
// of eight pixels.
std::string Bmp8File(int width, int height, bool runLength) {
  std::string pixels;
  for (int y = height - 1; y >= 0; --y) {
    if (!runLength) {
      for (int x = 0; x < width; ++x) pixels += char(Sample(x / 8 * 8, y, 0));
      pixels.append(size_t((4 - width % 4) % 4), '\0');
      continue;
    }
    for (int x = 0; x < width; x += 8) pixels += char(std::min(8, width - x)), pixels += char(Sample(x, y, 0));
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

// Rows of `channels` samples of `sampleBytes` bytes each (16-bit ones big-endian, as stored).
std::vector<uint8_t> SampleRows(int width, int height, int channels = 3, int sampleBytes = 1) {
  std::vector<uint8_t> pixels(size_t(width) * height * channels * sampleBytes);
  size_t at = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        for (int b = 0; b < sampleBytes; ++b) pixels[at++] = c == 3 ? 255 - uint8_t(b) : Sample(x, y, c);
  return pixels;
}

std::vector<uint8_t> RgbRows(int width, int height) { return SampleRows(width, height); }

int AppendBytes(void* stream, const void* buffer, int count) {
  static_cast<std::string*>(stream)->append(static_cast<const char*>(buffer), size_t(count));
  return count;
}

// An RGB PNG, or RGBA, of 8 or 16 bits a sample.
std::string PngFile(int width, int height, bool alpha = false, int bitDepth = 8) {
  const int channels = alpha ? 4 : 3, sampleBytes = bitDepth / 8;
  std::vector<uint8_t> pixels = SampleRows(width, height, channels, sampleBytes);
  const size_t rowBytes = size_t(width) * channels * sampleBytes;
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * rowBytes;
  png_lib_write_info info{};
  info.width = unsigned(width), info.height = unsigned(height);
  info.bit_depth = bitDepth, info.color_type = alpha ? PNG_LIB_RGB_ALPHA : PNG_LIB_RGB;
  info.filter = -1, info.compression_level = 6;
  std::string png;
  png_lib_write(&png, AppendBytes, &info, rows.data());
  return png;
}

// A palette (the sample's grey levels as 256 colours) or grey PNG of 8 bits.
std::string PngIndexedFile(int width, int height, bool palette) {
  std::vector<uint8_t> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = Sample(x, y, 0);
  std::vector<unsigned char*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * width;
  std::vector<unsigned char> colours(256 * 3);
  for (int i = 0; i < 256 * 3; ++i) colours[size_t(i)] = uint8_t(i / 3 ^ (i % 3) * 40);
  png_lib_write_info info{};
  info.width = unsigned(width), info.height = unsigned(height);
  info.bit_depth = 8, info.color_type = palette ? PNG_LIB_PALETTE : PNG_LIB_GRAY;
  if (palette) info.palette_count = 256, info.palette = colours.data();
  info.filter = -1, info.compression_level = 6;
  std::string png;
  png_lib_write(&png, AppendBytes, &info, rows.data());
  return png;
}

// A PNG of 1 x `height` RGB pixels written here, its data in stored deflate blocks: the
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
  for (int y = 0; y < height; ++y) raw += char(0), raw += char(Sample(0, y, 0)), raw += char(Sample(0, y, 1)), raw += char(Sample(0, y, 2));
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

// A progressive JPEG of the sample picture through the full encoder: arithmetic-coded, or of
// four CMYK components.
std::string CodedJpegFile(int width, int height, bool cmyk, bool arithmetic) {
  std::string jpeg;
  jpeg_lib_writer* writer = jpeg_lib_writer_create(nullptr, AppendJpegBytes, &jpeg);
  jpeg_lib_encode_options options{};
  options.width = width, options.height = height;
  options.in_components = cmyk ? 4 : 3;
  options.jpeg_color_space = cmyk ? JPEG_LIB_CS_CMYK : JPEG_LIB_CS_YCBCR;
  options.quality = 90, options.progressive = 1, options.arithmetic = arithmetic;
  std::vector<unsigned char> row(size_t(width) * options.in_components);
  if (jpeg_lib_writer_start(writer, &options)) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < options.in_components; ++c) row[size_t(x) * options.in_components + c] = Sample(x, y, c);
      if (jpeg_lib_writer_write_row(writer, row.data()) != 1) break;
    }
    jpeg_lib_writer_finish(writer);
  }
  jpeg_lib_writer_destroy(writer);
  return jpeg;
}

// A progressive JPEG of the sample picture, or of one flat colour (whose scans, every block
// alike, decode as well however often one is repeated).
std::string JpegFile(int width, int height, bool flat = false) {
  std::vector<uint8_t> pixels = flat ? std::vector<uint8_t>(size_t(width) * height * 3, 0x80) : RgbRows(width, height);
  jpeg_lib_mem_encode_options options{90, 1, 0, 0};
  unsigned char* out = nullptr;
  size_t size = 0;
  jpeg_lib_mem_encode(pixels.data(), ptrdiff_t(width) * 3, width, height, 3, &options, &out, &size);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  jpeg_lib_mem_free(out);
  return jpeg;
}

// The JPEG with its last scan repeated until it has as many scans as a picture may take, each
// going over the whole picture again.
std::string MostScansJpeg(const std::string& jpeg) {
  int scans = 0;
  for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++scans;
  const size_t last = jpeg.rfind("\xFF\xDA"), end = jpeg.size() - 2;
  std::string repeated = jpeg.substr(0, end);
  for (; scans < JPEG_LIB_MEM_MAX_SCANS; ++scans) repeated += jpeg.substr(last, end - last);
  return repeated + jpeg.substr(end);
}

// The skins, each at the pixel ceiling: its options and its pictures, and the hue offset
// it is loaded with (every pixel of its masks recoloured).
struct CeilingSkin {
  const char* name;
  std::string options;
  std::vector<TacPackEntry> pictures;
  int hue = 0;
  int saturation = 0;
};

const std::vector<CeilingSkin>& CeilingSkins() {
  static const std::vector<CeilingSkin> skins = [] {
    const int width = 4096, height = int(MaxSkinImagePixels / width);
    const std::string head = "[GLOBALINFO]\r\nVERSION=6.5\r\n[BUTTON]\r\n";
    const std::string bmpMasks = head + "ONE=!one.BMP!3!1!0\r\nTWO=!two.BMP!3!1!0\r\n";
    const std::string pngMask = head + "BIG=!big.PNG!3!1!0\r\n";
    std::string manyKeys = head;
    for (int i = 0; i < 64; ++i) manyKeys += "KEY" + std::to_string(i) + "=!one.BMP!3!1!0\r\n";
    return std::vector<CeilingSkin>{
        {"Bmp", bmpMasks, {{"one.bmp", BmpFile(width, height / 2)}, {"two.bmp", BmpFile(width, height - height / 2)}}},
        {"Bmp32", bmpMasks,
         {{"one.bmp", BmpFile(width, height / 2, vcl::pf32bit)},
          {"two.bmp", BmpFile(width, height - height / 2, vcl::pf32bit)}}},
        {"Png", pngMask, {{"big.png", PngFile(width, height)}}},
        {"PngAlpha", pngMask, {{"big.png", PngFile(width, height, true)}}},
        {"PngAlpha16", pngMask, {{"big.png", PngFile(width, height, true, 16)}}},
        {"PngHue", pngMask, {{"big.png", PngFile(width, height)}}, 40},
        {"PngAlpha16Hue", pngMask, {{"big.png", PngFile(width, height, true, 16)}}, 40},
        {"Jpeg", head + "PATTERN=big.jpg\r\n", {{"big.jpg", JpegFile(width, height)}}},
        {"JpegMostScans", head + "PATTERN=big.jpg\r\n", {{"big.jpg", MostScansJpeg(JpegFile(width, height, true))}}},
        {"Bmp8", bmpMasks,
         {{"one.bmp", Bmp8File(width, height / 2, false)}, {"two.bmp", Bmp8File(width, height - height / 2, false)}}},
        {"Bmp8Rle", bmpMasks,
         {{"one.bmp", Bmp8File(width, height / 2, true)}, {"two.bmp", Bmp8File(width, height - height / 2, true)}}},
        {"Bmp8RleManyKeys", manyKeys, {{"one.bmp", Bmp8File(width, height / 64, true)}}},
        {"PngPalette", pngMask, {{"big.png", PngIndexedFile(width, height, true)}}},
        {"PngGrey", pngMask, {{"big.png", PngIndexedFile(width, height, false)}}},
        {"PngTall", pngMask, {{"big.png", TallPngFile(int(MaxSkinImagePixels))}}},
        {"PngTallHue", pngMask, {{"big.png", TallPngFile(int(MaxSkinImagePixels))}}, 40, 40},
        {"JpegArithmetic", head + "PATTERN=big.jpg\r\n", {{"big.jpg", CodedJpegFile(width, height, false, true)}}},
        {"JpegCmyk", head + "PATTERN=big.jpg\r\n", {{"big.jpg", CodedJpegFile(width, height, true, false)}}},
        {"BmpSaturation", bmpMasks,
         {{"one.bmp", BmpFile(width, height / 2)}, {"two.bmp", BmpFile(width, height - height / 2)}}, 0, 40},
        {"PngSaturation", pngMask, {{"big.png", PngFile(width, height)}}, 0, 40},
    };
  }();
  return skins;
}

std::string CeilingSkinName(const CeilingSkin& skin, bool packed) {
  return std::string("Ceiling") + skin.name + (packed ? "Packed" : "Folder");
}

// Writes every ceiling skin once, as a folder and as a packed file.
void WriteCeilingSkins() {
  static bool written = false;
  if (written) return;
  written = true;
  for (const CeilingSkin& skin : CeilingSkins()) {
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

std::map<std::string, double> heldMiB;

struct CeilingLoadRow {
  const CeilingSkin& skin;
  bool packed;
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  CeilingLoadRow(size_t skinIndex, bool isPacked) : skin(CeilingSkins()[skinIndex]), packed(isPacked) {
    manager->SetSkinDirectory(TempRoot());
    manager->SetHueOffset(skin.hue);
    manager->SetSaturation(skin.saturation);
  }
  void Run() {
    try {
      manager->SetSkinName(CeilingSkinName(skin, packed));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the skin did not load: %s\n", e.what());
      return;
    }
    heldMiB[CeilingSkinName(skin, packed)] = double(HeldBytes(*manager)) / (1 << 20);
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
  WriteCeilingSkins();
  std::vector<std::unique_ptr<CeilingLoadRow>> ceilings;
  for (size_t i = 0; i < CeilingSkins().size(); ++i) {
    const std::string name = CeilingSkins()[i].name;
    for (bool packed : {false, true}) {
      ceilings.push_back(std::make_unique<CeilingLoadRow>(i, packed));
      runs.Add("Ceiling" + name + (packed ? "Packed" : "Folder"), [row = ceilings.back().get()] { row->Run(); });
    }
    runs.Add("CeilingPeer" + name, [i] { CeilingPeer(i); });
  }
  runs.Run(kLoadingRounds);
  runs.Print();
  std::printf("\nA chain of PARENTCLASS sections loaded whole; microseconds per section (processor time, medians of "
              "%d interleaved rounds)\n",
              kLoadingRounds);
  std::printf("%10s %10s %10s\n", "sections", "ours", "platform");
  for (int sections : kSizes) {
    const double ours = runs.Medians("Ours/" + std::to_string(sections)).processCpuMs;
    const double platform = runs.Medians("Platform/" + std::to_string(sections)).processCpuMs;
    if (ours > 0 && platform > 0)
      std::printf("%10d %10.1f %10.1f\n", sections, 1e3 * ours / sections, 1e3 * platform / sections);
  }
  std::printf("\nSkins at the ceilings: the bytes their pictures hold once loaded (times above)\n");
  for (const auto& [name, mib] : heldMiB) std::printf("%-22s %8.1f MiB\n", name.c_str(), mib);
  return 0;
}

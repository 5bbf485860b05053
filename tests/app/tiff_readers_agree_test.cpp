// What one TIFF reader reads, the other reads: files the TIFF writers of other programs make
// (tiffcp with each packing it offers, ImageMagick's convert, libvips' tiffsave), colour and
// grey, of 8 and 16 bits, in strips and in tiles, in both byte orders, each loaded through the
// image library (TImageIO, as the view loads) and through the picture formats (TPicture, as the
// slots load), and both equal to libtiff's decode as tifftopnm gives it.
//
// The cases are made at run time: by default the rows that hold every pair of values of two
// axes together; MERGEON_TIFF_READERS_EVERY_CASE=1 runs their whole cross product. One shell
// makes every file and its decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "tests/support/file_helpers.h"
#include "tests/support/file_variants.h"
#include "tests/support/independent_decode.h"
#include "tests/support/temp_folder.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/sysutils.h"

using file_variants::TValues;
using independent_decode::TDecodedPicture;

namespace {

constexpr int kAgreeWidth = 160, kAgreeHeight = 120;

// Runs, ramps and noise, so that the coders' tables fill and clear; at 16 bits the low byte
// varies on its own.
test_files::Bytes AgreeSource(bool grey, bool sixteen) {
  const int maxval = sixteen ? 65535 : 255;
  std::string header = std::string(grey ? "P5" : "P6") + "\n" + std::to_string(kAgreeWidth) + " " +
                       std::to_string(kAgreeHeight) + "\n" + std::to_string(maxval) + "\n";
  test_files::Bytes pnm(header.begin(), header.end());
  uint32_t noise = 12345;
  for (int y = 0; y < kAgreeHeight; ++y)
    for (int x = 0; x < kAgreeWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      const uint8_t rgb[3] = {uint8_t(x < 40 ? 200 : x * 3 + y), uint8_t(y < 30 ? 17 : y * 2),
                              uint8_t(x > 120 ? noise >> 24 : (x * y) >> 3)};
      for (int k = 0; k < (grey ? 1 : 3); ++k) {
        pnm.push_back(rgb[k]);
        if (sixteen) pnm.push_back(uint8_t(x * 29 + y * 7 + k));
      }
    }
  return pnm;
}

std::vector<file_variants::TAxis> AgreeAxes() {
  return {{"maker", {"tiffcp", "convert", "vips"}},
          {"compress", {"none", "lzw", "lzw:2", "zip", "packbits", "jpeg"}},
          {"depth", {"8", "16"}},
          {"model", {"rgb", "grey"}},
          {"layout", {"strips", "tiles"}},
          {"order", {"big", "little"}}};
}

// JPEG holds 8-bit samples only; libvips writes the machine's byte order.
bool AgreeCaseValid(const TValues& v) {
  if (v.at("compress") == "jpeg" && v.at("depth") != "8") return false;
  if (v.at("maker") == "vips" && v.at("order") != "little") return false;
  return true;
}

std::vector<TValues> EveryAgreeCase(const std::vector<file_variants::TAxis>& axes) {
  std::vector<TValues> rows(1);
  for (const file_variants::TAxis& axis : axes) {
    std::vector<TValues> longer;
    for (const TValues& row : rows)
      for (const std::string& value : axis.values) {
        longer.push_back(row);
        longer.back()[axis.name] = value;
      }
    rows = std::move(longer);
  }
  std::vector<TValues> valid;
  for (const TValues& row : rows)
    if (AgreeCaseValid(row)) valid.push_back(row);
  return valid;
}

std::string DescribeAgreeCase(const TValues& v) {
  std::string text;
  for (const auto& [axis, value] : v) text += (text.empty() ? "" : " ") + axis + "=" + value;
  return text;
}

// The shell line writing the case's file `out` from the source picture `source`.
std::string AgreeWriter(const TValues& v, const std::string& source, const std::string& base, const std::string& out) {
  const std::string& compress = v.at("compress");
  const bool tiles = v.at("layout") == "tiles", big = v.at("order") == "big";
  if (v.at("maker") == "tiffcp")
    return "tiffcp -c " + compress + (tiles ? " -t -w 16 -l 16" : " -r 16") + (big ? " -B " : " -L ") + base + " " + out;
  if (v.at("maker") == "convert") {
    static const std::map<std::string, std::string> names = {{"none", "None"}, {"lzw", "LZW"}, {"lzw:2", "LZW"},
                                                             {"zip", "Zip"},   {"packbits", "RLE"}, {"jpeg", "JPEG"}};
    return "convert " + source + " -compress " + names.at(compress) +
           (compress == "lzw:2" ? " -define tiff:predictor=2" : "") +
           (tiles ? " -define tiff:tile-geometry=16x16" : " -define tiff:rows-per-strip=16") +
           (big ? " -endian MSB " : " -endian LSB ") + "tiff:" + out;
  }
  static const std::map<std::string, std::string> names = {
      {"none", "none"}, {"lzw", "lzw --predictor none"}, {"lzw:2", "lzw --predictor horizontal"},
      {"zip", "deflate --predictor none"}, {"packbits", "packbits"}, {"jpeg", "jpeg"}};
  return "vips tiffsave " + source + " " + out + " --compression " + names.at(compress) +
         (tiles ? " --tile --tile-width 16 --tile-height 16" : "");
}

TDecodedPicture DecodedOfBitmap(imaging::TIEBitmap& bitmap) {
  TDecodedPicture d;
  d.width = bitmap.Width(), d.height = bitmap.Height();
  for (int32_t y = 0; y < d.height; ++y)
    for (int32_t x = 0; x < d.width; ++x) {
      const imaging::TRGB c = bitmap.GetPixelRGB(x, y);
      d.rgba.insert(d.rgba.end(), {c.r, c.g, c.b, 255});
    }
  return d;
}

// The picture the picture formats load from the file, with the class that read it.
TDecodedPicture DecodedOfPicture(const std::string& path, std::string& reader) {
  TDecodedPicture d;
  vcl::TPicture picture;
  try {
    picture.LoadFromFile(path);
  } catch (const vcl::Exception& e) {
    reader = "refused: " + e.Message();
    return d;
  }
  auto* bitmap = dynamic_cast<vcl::TBitmap*>(picture.Graphic());
  if (!bitmap) return d;
  reader = bitmap->ClassName();
  vcl::TBitmap copy;
  copy.Assign(bitmap);
  copy.SetPixelFormat(vcl::pf24bit);
  d.width = copy.Width(), d.height = copy.Height();
  for (int y = 0; y < d.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(copy.ScanLine(y));
    for (int x = 0; x < d.width; ++x) d.rgba.insert(d.rgba.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 255});
  }
  return d;
}

}  // namespace

TEST(TIFFReadersAgree, EachToolsFileReadsInBothReadersAsLibtiffDecodesIt) {
  for (const char* tool : {"tiffcp", "tifftopnm", "pnmtotiff", "convert"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  std::vector<file_variants::TAxis> axes = AgreeAxes();
  // Without libvips' tools (tools/install-deps installs them) the other writers' files still count.
  for (file_variants::TAxis& axis : axes)
    if (axis.name == "maker" && !test_files::HaveTool("vips")) std::erase(axis.values, "vips");
  const char* every = std::getenv("MERGEON_TIFF_READERS_EVERY_CASE");
  const std::vector<TValues> cases =
      every && std::string(every) == "1" ? EveryAgreeCase(axes) : file_variants::Pairwise(axes, AgreeCaseValid);
  TestTempFolder folder;
  // The sources and tiffcp's uncompressed bases, then each case's file and libtiff's decode of
  // it. tifftopnm reads tiles through a path of its own, which puts the pixels of 16-bit grey
  // tiles one place off, and refuses YCbCr: tiffcp lays such files out in plain RGB strips for
  // it first.
  std::string script = "cd '" + folder.UnixFile("") + "' || exit 1\n";
  for (const char* model : {"rgb", "grey"})
    for (const char* depth : {"8", "16"}) {
      const std::string name = std::string("source-") + model + depth;
      const std::string extension = std::string(model) == "grey" ? ".pgm" : ".ppm";
      test_files::WriteFileBytes(folder.UnixFile(name + extension),
                                 AgreeSource(std::string(model) == "grey", std::string(depth) == "16"));
      script += "pnmtotiff " + std::string(std::string(model) == "rgb" ? "-truecolor " : "") + name + extension +
                " > " + name + ".tif 2>/dev/null\n";
    }
  for (size_t i = 0; i < cases.size(); ++i) {
    const TValues& v = cases[i];
    const std::string source = "source-" + v.at("model") + v.at("depth");
    const std::string out = "case" + std::to_string(i) + ".tif", decoded = "case" + std::to_string(i) + ".pnm";
    const std::string read = v.at("layout") == "tiles" || v.at("compress") == "jpeg"
                                 ? "tiffcp -s -c none " + out + " strips-" + out + " && tifftopnm strips-" + out
                                 : "tifftopnm " + out;
    script += AgreeWriter(v, source + (v.at("model") == "grey" ? ".pgm" : ".ppm"), source + ".tif", out) +
              " > /dev/null && " + read + " 2>/dev/null | pamdepth 255 > " + decoded + "\n";
  }
  test_files::WriteFileBytes(folder.UnixFile("make.sh"), test_files::ToBytes(script));
  // A case the tool cannot write shows as one without a decode, with what the tools said.
  std::string said;
  test_files::RunShell("sh '" + folder.UnixFile("make.sh") + "'", &said);

  app::StartLibraries();
  std::vector<std::string> wrong;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TValues& v = cases[i];
    const std::string what = DescribeAgreeCase(v);
    const TDecodedPicture libtiff =
        independent_decode::ParsePortableMap(test_files::ReadFileBytes(folder.UnixFile("case" + std::to_string(i) + ".pnm")));
    if (!libtiff.Valid()) {
      wrong.push_back(what + ": the tool wrote no file libtiff decodes");
      continue;
    }
    // 16-bit samples come to 8 bits by their high byte, tifftopnm's by rounding.
    const int32_t tolerance = v.at("depth") == "16" ? 1 : 0;
    const std::string file = "case" + std::to_string(i) + ".tif";
    imaging::TImageIO io(nullptr);
    io.LoadFromFile(vcl::AnsiToUtf16(folder.File(file)));
    const std::string library = io.Aborting() ? "refused"
                                              : file_variants::Difference(libtiff, DecodedOfBitmap(*io.IEBitmap()),
                                                                          tolerance, 0);
    if (!library.empty()) wrong.push_back(what + ": the image library: " + library);
    std::string reader;
    const std::string formats = file_variants::Difference(libtiff, DecodedOfPicture(folder.File(file), reader), tolerance, 0);
    if (reader != "TTIFFGraphic") wrong.push_back(what + ": the picture formats: read by " + reader);
    else if (!formats.empty()) wrong.push_back(what + ": the picture formats: " + formats);
  }
  app::StopLibraries();
  std::string list;
  for (const std::string& line : wrong) list += "\n  " + line;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << cases.size() << " cases read otherwise:" << list
                             << "\nThe tools said:\n" << said;
}

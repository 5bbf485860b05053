// Every writer as a calling program uses it (the I/O object's SaveToStream), over its parameter
// sets and a range of small source pictures; each file is judged only by programs that are not
// this project's: the format's checker must take it, and an independent decoder must give the
// picture back, exactly for lossless layouts (alpha included where the layout keeps it), grey
// within half a step of the levels a palette holds, and lossy layouts close.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "imaging/params/io_settings.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/independent_decode.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;
using independent_decode::TDecodedPicture;

namespace {

// ---- source pictures ----

enum class TSourceKind { Core, Extra, Large };

struct TWriterSource {
  const char* name;
  std::function<std::unique_ptr<TIEBitmap>()> make;
  // Core pictures go through every set; the extra ones through each format's sets marked full;
  // the 1001 x 601 ones through the sets where strips, runs and fax coding matter.
  TSourceKind kind;
};

// An ie8p picture using `colours` palette entries of distinct colours.
std::unique_ptr<TIEBitmap> Paletted(int32_t width, int32_t height, int32_t colours) {
  auto bitmap = std::make_unique<TIEBitmap>(width, height, ie8p);
  for (int32_t i = 0; i < 256; ++i)
    bitmap->SetPaletteColor(i, MakeRGB(uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 91)));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->SetPixel8(x, y, uint8_t((y * width + x) % colours));
  return bitmap;
}

std::unique_ptr<TIEBitmap> Grey8(int32_t width, int32_t height, const std::function<uint8_t(int32_t, int32_t)>& level) {
  auto bitmap = std::make_unique<TIEBitmap>(width, height, ie8g);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap->SetPixel8(x, y, level(x, y));
  return bitmap;
}

// The nine colours of 13 x 7 with alpha 0 in column 0, 255 in column 12 and graded between.
std::unique_ptr<TIEBitmap> GradedAlpha() {
  auto bitmap = test_pictures::FewColours(13, 7, 9);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) bitmap->SetAlphaAt(x, y, x == 0 ? 0 : x == 12 ? 255 : uint8_t((19 * x + 7 * y) & 255));
  return bitmap;
}

// The nine colours of 13 x 7 as inks: CMYK writers keep them as they are, the others convert.
std::unique_ptr<TIEBitmap> NineColoursInInks() {
  auto colours = test_pictures::FewColours(13, 7, 9);
  auto bitmap = std::make_unique<TIEBitmap>(13, 7, ieCMYK);
  bitmap->CopyAndConvertFormat(colours.get());
  return bitmap;
}

const std::vector<TWriterSource>& Sources() {
  static const std::vector<TWriterSource> sources = {
      {"nine colours 13x7", [] { return test_pictures::FewColours(13, 7, 9); }, TSourceKind::Core},
      {"1x1", [] { return test_pictures::Gradient(1, 1); }, TSourceKind::Core},
      {"gradient 33x17", [] { return test_pictures::Gradient(33, 17); }, TSourceKind::Extra},
      {"graded alpha 13x7", GradedAlpha, TSourceKind::Core},
      {"palette of 2", [] { return Paletted(9, 4, 2); }, TSourceKind::Extra},
      {"palette of 16", [] { return Paletted(16, 3, 16); }, TSourceKind::Core},
      {"palette of 256", [] { return Paletted(16, 16, 256); }, TSourceKind::Extra},
      {"grey ramp 16x16", [] { return Grey8(16, 16, [](int32_t x, int32_t y) { return uint8_t(16 * y + x); }); }, TSourceKind::Core},
      // Sixteen levels off every even ramp: a 16-entry palette must hold them exactly.
      {"16 grey levels", [] { return Grey8(16, 4, [](int32_t x, int32_t) { return uint8_t(3 + 16 * x); }); }, TSourceKind::Core},
      {"checker 19x5", [] { return test_pictures::Checker1Bit(19, 5); }, TSourceKind::Core},
      {"CMYK 13x7", NineColoursInInks, TSourceKind::Core},
      {"grey 16 bits 11x3",
       [] {
         auto bitmap = std::make_unique<TIEBitmap>(11, 3, ie16g);
         for (int32_t y = 0; y < 3; ++y)
           for (int32_t x = 0; x < 11; ++x) bitmap->SetPixel16(x, y, uint16_t((x * 23 + y * 80) << 8 | (x * 7 + y + 1)));
         return bitmap;
       },
       TSourceKind::Extra},
      {"rgb 48 bits 11x3",
       [] {
         auto bitmap = std::make_unique<TIEBitmap>(11, 3, ieRGB48);
         for (int32_t y = 0; y < 3; ++y)
           for (int32_t x = 0; x < 11; ++x)
             bitmap->SetPixel48(x, y, {uint16_t((x * 23) << 8 | (x + 1)), uint16_t((y * 80) << 8 | (y + 5)),
                                       uint16_t((x * y * 9) << 8 | (x * 3 + 2))});
         return bitmap;
       },
       TSourceKind::Extra},
      {"colour 1001x601", [] { return test_pictures::Gradient(1001, 601); }, TSourceKind::Large},
      {"bilevel 1001x601", [] { return test_pictures::Checker1Bit(1001, 601); }, TSourceKind::Large},
      {"grey 1001x601", [] { return Grey8(1001, 601, [](int32_t x, int32_t y) { return uint8_t((x / 4 + y / 8) & 255); }); }, TSourceKind::Large},
  };
  return sources;
}

// ---- writers and their parameter sets ----

enum class TAlphaKept { None, Binary, Exact };

struct TWriterSet {
  const char* name;
  int32_t fileType;
  const char* extension;
  std::function<void(TIOParamsVals&)> set;
  // Shell commands over the file {f} (and {a}, a grey map of alpha some decoders write beside).
  const char* checker;
  const char* decoder;  // nullptr: the format has no independent decoder here (checked only)
  int32_t entries;      // palette entries of the layout; 2 bilevel; 0 full colour
  TAlphaKept alpha;
  double lossyMean;  // > 0: a lossy layout, compared by its mean sample error
  bool large;        // also over the large sources
  bool evenGrey = false;  // grey pictures go as grey samples on an even ramp, not through a palette
  bool full = false;      // also over the extra sources
  bool fullChroma = false;  // a lossy layout that keeps every colour sample: colour pictures are compared too
  bool inks = false;        // colour goes as inks, which each reader turns back with its own rounding
};

void Layout(TIOParamsVals& p, int32_t bits, int32_t samples) {
  p.BitsPerSample = bits;
  p.SamplesPerPixel = samples;
}

const std::vector<TWriterSet>& WriterSets() {
  constexpr const char* kTIFFCheck = "tiffinfo -D {f}";
  constexpr const char* kTIFFDecode = "tifftopnm -quiet {f}";
  // ImageMagick hands CMYK files over as inks unless asked for colour.
  constexpr const char* kMagickDecodeColour = "convert '{f}[0]' -colorspace sRGB pam:-";
  static const std::vector<TWriterSet> sets = {
      // TIFF
      {"TIFF rgb", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3); }, kTIFFCheck, kTIFFDecode, 0, TAlphaKept::None, 0, false, false, true},
      {"TIFF rgb lzw", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFCompression = 5; }, kTIFFCheck, kTIFFDecode, 0,
       TAlphaKept::None, 0, true},
      {"TIFF rgb packbits", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFCompression = 8; }, kTIFFCheck, kTIFFDecode,
       0, TAlphaKept::None, 0, false},
      // tifftopnm misreads unassociated alpha: ImageMagick reads these.
      {"TIFF rgb deflate", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFCompression = 10; }, kTIFFCheck,
       kMagickDecodeColour, 0, TAlphaKept::Exact, 0, false},
      {"TIFF 8 bits of one sample", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 1); }, kTIFFCheck, kTIFFDecode, 256,
       TAlphaKept::None, 0, true, true, true},
      {"TIFF 4 bits lzw", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 4, 1), p.TIFFCompression = 5; }, kTIFFCheck, kTIFFDecode,
       16, TAlphaKept::None, 0, false, true},
      {"TIFF 2 bits", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 2, 1); }, kTIFFCheck, kTIFFDecode, 4, TAlphaKept::None, 0,
       false, true},
      {"TIFF bilevel", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 1, 1); }, kTIFFCheck, kTIFFDecode, 2, TAlphaKept::None, 0,
       false},
      {"TIFF G4", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 1, 1), p.TIFFCompression = 4; }, kTIFFCheck, kTIFFDecode, 2,
       TAlphaKept::None, 0, true},
      {"TIFF G3 2-D", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 1, 1), p.TIFFCompression = 3; }, kTIFFCheck, kTIFFDecode, 2,
       TAlphaKept::None, 0, false},
      // tifftopnm takes no YCbCr: libtiff's RGBA reader gives these.
      {"TIFF jpeg", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFCompression = 7; }, kTIFFCheck,
       "tiff2rgba -c none {f} {f}.rgba.tif && tifftopnm -quiet {f}.rgba.tif", 0,
       TAlphaKept::None, 12, false},
      {"TIFF cmyk", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFPhotometric = 5; }, kTIFFCheck, kTIFFDecode, 0,
       TAlphaKept::None, 0, false, false, false, false, true},
      {"TIFF cmyk lzw", 1, ".tif", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFPhotometric = 5, p.TIFFCompression = 5; },
       kTIFFCheck, kTIFFDecode, 0, TAlphaKept::None, 0, false, false, false, false, true},
      {"TIFF cmyk jpeg", 1, ".tif",
       [](TIOParamsVals& p) { Layout(p, 8, 3), p.TIFFCompression = 7, p.TIFFJPEGColorSpace = 3, p.TIFFJPEGQuality = 95; },
       kTIFFCheck, "tiff2rgba -c none {f} {f}.rgba.tif && tifftopnm -quiet {f}.rgba.tif", 0, TAlphaKept::None, 12, false,
       false, false, true},
      // GIF
      {"GIF 8 bits", 2, ".gif", [](TIOParamsVals& p) { Layout(p, 8, 1); }, "gifsicle --info {f}",
       "giftopnm -alphaout={a} {f}", 255, TAlphaKept::Binary, 0, false, false, true},
      {"GIF 4 bits", 2, ".gif", [](TIOParamsVals& p) { Layout(p, 4, 1); }, "gifsicle --info {f}", "giftopnm {f}", 16,
       TAlphaKept::None, 0, false},
      {"GIF 1 bit", 2, ".gif", [](TIOParamsVals& p) { Layout(p, 1, 1); }, "gifsicle --info {f}", "giftopnm {f}", 2,
       TAlphaKept::None, 0, false},
      // JPEG
      {"JPEG", 3, ".jpg", [](TIOParamsVals& p) { Layout(p, 8, 3), p.JPEGQuality = 90; }, "jpeginfo -c {f}", "djpeg -pnm {f}",
       0, TAlphaKept::None, 12, false, false, true},
      // jpeginfo refuses CMYK: ImageMagick checks these.
      {"JPEG cmyk", 3, ".jpg", [](TIOParamsVals& p) { Layout(p, 8, 3), p.JPEGColorSpace = 3, p.JPEGQuality = 95; },
       "identify {f}", "djpeg -pnm {f}", 0, TAlphaKept::None, 12, false, false, false, true},
      // PCX
      {"PCX 24 bits", 4, ".pcx", [](TIOParamsVals& p) { Layout(p, 8, 3); }, "identify {f}", "pcxtoppm {f}", 0,
       TAlphaKept::None, 0, true, false, true},
      {"PCX 24 bits raw", 4, ".pcx", [](TIOParamsVals& p) { Layout(p, 8, 3), p.PCXCompression = 0; }, "identify {f}",
       "pcxtoppm {f}", 0, TAlphaKept::None, 0, false},
      {"PCX 8 bits", 4, ".pcx", [](TIOParamsVals& p) { Layout(p, 8, 1); }, "identify {f}", "pcxtoppm {f}", 256,
       TAlphaKept::None, 0, false, false, true},
      {"PCX 4 bits", 4, ".pcx", [](TIOParamsVals& p) { Layout(p, 4, 1); }, "identify {f}", "pcxtoppm {f}", 16,
       TAlphaKept::None, 0, false},
      {"PCX 1 bit", 4, ".pcx", [](TIOParamsVals& p) { Layout(p, 1, 1); }, "identify {f}", "pcxtoppm {f}", 2,
       TAlphaKept::None, 0, true},
      // BMP
      {"BMP 24 bits", 5, ".bmp", [](TIOParamsVals& p) { Layout(p, 8, 3); }, "identify {f}", "bmptopnm {f}", 0,
       TAlphaKept::None, 0, false, false, true},
      {"BMP core header", 5, ".bmp", [](TIOParamsVals& p) { Layout(p, 8, 3), p.BMPVersion = 2; }, "identify {f}",
       "bmptopnm {f}", 0, TAlphaKept::None, 0, false},
      {"BMP 8 bits rle", 5, ".bmp", [](TIOParamsVals& p) { Layout(p, 8, 1), p.BMPCompression = 1; }, "identify {f}",
       "bmptopnm {f}", 256, TAlphaKept::None, 0, true, false, true},
      {"BMP 4 bits", 5, ".bmp", [](TIOParamsVals& p) { Layout(p, 4, 1); }, "identify {f}", "bmptopnm {f}", 16,
       TAlphaKept::None, 0, false},
      {"BMP 1 bit", 5, ".bmp", [](TIOParamsVals& p) { Layout(p, 1, 1); }, "identify {f}", "bmptopnm {f}", 2,
       TAlphaKept::None, 0, false},
      // ICO (the picture's own size, one entry)
      {"ICO 32 bits", 6, ".ico", [](TIOParamsVals& p) { p.ICOWriteBitCounts[0] = 32; }, "identify {f}", "winicontopam {f}", 0,
       TAlphaKept::Exact, 0, false, false, true},
      {"ICO 8 bits", 6, ".ico", [](TIOParamsVals& p) { p.ICOWriteBitCounts[0] = 8; }, "identify {f}", "winicontopam {f}", 255,
       TAlphaKept::None, 0, false},
      {"ICO 4 bits", 6, ".ico", [](TIOParamsVals& p) { p.ICOWriteBitCounts[0] = 4; }, "identify {f}", "winicontopam {f}", 15,
       TAlphaKept::None, 0, false},
      // PNG
      {"PNG rgb", 8, ".png", [](TIOParamsVals& p) { Layout(p, 8, 3); }, "pngcheck -q {f}", "pngtopam -alphapam {f}", 0,
       TAlphaKept::Exact, 0, false, false, true},
      {"PNG 8 bits of one sample", 8, ".png", [](TIOParamsVals& p) { Layout(p, 8, 1); }, "pngcheck -q {f}",
       "pngtopam -alphapam {f}", 256, TAlphaKept::Exact, 0, false, false, true},
      {"PNG 4 bits of one sample", 8, ".png", [](TIOParamsVals& p) { Layout(p, 4, 1); }, "pngcheck -q {f}",
       "pngtopam -alphapam {f}", 256, TAlphaKept::Exact, 0, false},
      {"PNG 1 bit", 8, ".png", [](TIOParamsVals& p) { Layout(p, 1, 1); }, "pngcheck -q {f}", "pngtopam -alphapam {f}", 2,
       TAlphaKept::None, 0, false},
      // TGA
      {"TGA 24 bits rle", 11, ".tga", [](TIOParamsVals& p) { Layout(p, 8, 3); }, "identify {f}",
       "tgatoppm -alphaout={a} {f}", 0, TAlphaKept::Exact, 0, true, false, true},
      {"TGA 24 bits raw", 11, ".tga", [](TIOParamsVals& p) { Layout(p, 8, 3), p.TGACompressed = false; }, "identify {f}",
       "tgatoppm {f}", 0, TAlphaKept::None, 0, false},
      {"TGA 8 bits", 11, ".tga", [](TIOParamsVals& p) { Layout(p, 8, 1); }, "identify {f}", "tgatoppm {f}", 256,
       TAlphaKept::None, 0, false, false, true},
      {"TGA 4 bits", 11, ".tga", [](TIOParamsVals& p) { Layout(p, 4, 1); }, "identify {f}", "tgatoppm {f}", 16,
       TAlphaKept::None, 0, false},
      {"TGA 1 bit", 11, ".tga", [](TIOParamsVals& p) { Layout(p, 1, 1); }, "identify {f}", "tgatoppm {f}", 2,
       TAlphaKept::None, 0, true},
      // PNM
      {"PNM colour", 12, ".ppm", [](TIOParamsVals& p) { Layout(p, 8, 3); }, "pamfile {f}", "pamtopam < {f}", 0,
       TAlphaKept::None, 0, false, false, true},
      {"PNM bilevel", 12, ".pbm", [](TIOParamsVals& p) { Layout(p, 1, 1); }, "pamfile {f}", "pamtopam < {f}", 2,
       TAlphaKept::None, 0, false},
      // WBMP
      {"WBMP", 16, ".wbmp", [](TIOParamsVals&) {}, "identify 'wbmp:{f}'", "wbmptopbm {f}", 2, TAlphaKept::None, 0, false, false, true},
      // JPEG 2000, file and code stream
      {"JP2", 13, ".jp2", [](TIOParamsVals&) {}, "opj_dump -i {f}",
       "opj_decompress -quiet -i {f} -o {f}.pnm >/dev/null && cat {f}.pnm", 0, TAlphaKept::None, 6, false, false, true},
      {"J2K", 14, ".j2k", [](TIOParamsVals&) {}, "opj_dump -i {f}",
       "opj_decompress -quiet -i {f} -o {f}.pnm >/dev/null && cat {f}.pnm", 0, TAlphaKept::None, 6, false},
      // PostScript: rendered by Ghostscript, which must take it without an error.
      {"PS", 17, ".ps", [](TIOParamsVals&) {}, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage {f}", nullptr, 0,
       TAlphaKept::None, 0, false},
      // PDF: the page's image as pdfimages takes it out.
      {"PDF", 18, ".pdf", [](TIOParamsVals&) {}, "qpdf --check {f}", "pdfimages -png {f} {f}.image && pngtopam {f}.image-000.png",
       0, TAlphaKept::None, 0, false, false, true},
      {"DCX", 19, ".dcx", [](TIOParamsVals& p) { Layout(p, 8, 3); }, "identify {f}", "convert 'dcx:{f}[0]' pam:-", 0,
       TAlphaKept::None, 0, false, false, true},
      {"PSD", 24, ".psd", [](TIOParamsVals&) {}, "identify {f}", kMagickDecodeColour, 0, TAlphaKept::None, 0, false, false, true},
      // The reference decoder checks the file by decoding it, just before its decoder runs in the
      // same script: the picture it wrote is read, not decoded a second time.
      {"HD Photo lossless", 29, ".wdp", [](TIOParamsVals& p) { p.HDPLossless = true; }, "JxrDecApp -i {f} -o {f}.check.tif",
       "tifftopnm -quiet {f}.check.tif", 0, TAlphaKept::None, 0, false, false, true},
  };
  return sets;
}

std::string Substituted(std::string command, const std::string& file, const std::string& alpha) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{f}", file}, {"{a}", alpha}})
    for (size_t at = command.find(key); at != std::string::npos; at = command.find(key, at + value.size()))
      command.replace(at, key.size(), value);
  return command;
}

// What the saved source is expected to look like through the layout: the colour error allowed
// (largest, or mean for lossy and reduced colour layouts; < 0 no comparison of pixels) and the
// alpha kept.
struct TExpectation {
  int32_t largest = 0;
  double mean = -1;
  TAlphaKept alpha = TAlphaKept::None;
};

// A grey picture, which chroma subsampling leaves alone and palettes take as levels (inks count as
// colour here, though the bitmap calls every format but RGB and palettes grey).
bool GreyPicture(TIEBitmap& source) { return source.PixelFormat() != ieCMYK && source.IsGrayScale(); }

TExpectation Expect(const TWriterSet& set, TIEBitmap& source) {
  TExpectation e;
  e.alpha = source.HasAlphaChannel() ? set.alpha : TAlphaKept::None;
  // Lossy layouts are judged on grey pictures, which chroma subsampling leaves alone.
  if (set.lossyMean > 0) return {-1, GreyPicture(source) || set.fullChroma ? set.lossyMean : -1, e.alpha};
  // 16-bit samples are rounded to 8 bits where GetPixelRGB takes the high byte; inks kept as
  // inks are turned into colour by each reader's own rounding.
  const bool deep = source.PixelFormat() == ie16g || source.PixelFormat() == ieRGB48;
  if (set.entries == 0) return {deep || set.inks || source.PixelFormat() == ieCMYK ? 1 : 0, -1, e.alpha};
  const int32_t colours = independent_decode::ColourCount(source, set.entries);
  if (set.entries == 2) {
    // Bilevel layouts keep black and white; other pictures are thresholded (only read).
    const bool blackAndWhite = source.PixelFormat() == ie1g;
    return {blackAndWhite ? 0 : -1, -1, e.alpha};
  }
  // A grey picture errs by at most half a step of an even ramp (grey samples always take the
  // ramp); colours are quantized, which is only judged roughly.
  const bool grey = GreyPicture(source);
  if (colours <= set.entries && !(grey && set.evenGrey)) return {deep ? 1 : 0, -1, e.alpha};
  if (grey) return {std::max(1, int32_t(255.0 / (set.entries - 1) / 2)), -1, e.alpha};
  return {-1, set.entries <= 4 ? 64.0 : set.entries <= 16 ? 40.0 : 16.0, e.alpha};
}

class WritersTable : public IOTest {};

// One saved file and what judges it.
struct TWrittenRow {
  const TWriterSet* set;
  size_t source;
  std::string file;
  bool decoded;             // an independent decoder read it
  std::string checkBatch;   // the batch its checker took it in (empty: checked alone)
  std::string decodeBatch;  // the batch its decoder took it in (empty: decoded alone)
};

// Checkers that take many files in one start and exit non-zero when any of them is bad, wherever
// it stands among them, printing each file's warnings as a run of its own would. A start costs
// far more than the check of one small file, so a script hands each of these its files at once.
bool TakesManyFiles(const std::string& checker) {
  for (const char* tool : {"identify ", "tiffinfo ", "pngcheck ", "gifsicle ", "jpeginfo ", "pamfile ", "gs "})
    if (checker.rfind(tool, 0) == 0) return true;
  return false;
}

// What names one file in a batch of the checker: the file's part of its command, the last word.
// Ghostscript runs each file inside a save and restore of its own, so that nothing a file defines
// is left for the next one to use, as none is in a start of its own; a file that leaves the
// interpreter unable to restore fails the batch.
std::string BatchPart(const std::string& checker, const std::string& file) {
  if (checker.rfind("gs ", 0) == 0) return "-c '/batchjob save def' -f " + file + " -c 'batchjob restore'";
  return Substituted(checker.substr(checker.rfind(' ') + 1), file, "");
}

// ImageMagick decodes many files in one start, each written where a run of its own would print
// it (the same bytes), and exits non-zero when any of them fails: decoders of the form
// "convert INPUT OPERATIONS pam:-" take their files so.
constexpr const char* kMagickStart = "convert ";
constexpr const char* kMagickEnd = " pam:-";
bool DecodesManyFiles(const std::string& decoder) {
  const std::string end = kMagickEnd;
  return decoder.rfind(kMagickStart, 0) == 0 && decoder.size() > end.size() &&
         decoder.compare(decoder.size() - end.size(), end.size(), end) == 0;
}

// The files one checker or decoder takes at once in one script.
struct TToolBatch {
  std::string command;  // over one file {f}
  std::string name;
  std::vector<std::string> files;
};

// The batch of `command` in the script's batches, made when there is none yet.
TToolBatch& BatchOf(std::vector<TToolBatch>& batches, const std::string& command, const std::string& name) {
  for (TToolBatch& batch : batches)
    if (batch.command == command) return batch;
  batches.push_back({command, name, {}});
  return batches.back();
}

// Runs a checker alone on a file, leaving its words and exit status beside it. A brace group
// rather than a subshell: the shell redirects it without a fork of its own.
std::string CheckedAlone(const std::string& checker, const std::string& file) {
  return "{ " + Substituted(checker, file, "") + "; } > " + file + ".check 2>&1; echo $? > " + file + ".check.rc\n";
}

// Runs the batch's checker once over all its files (the file's part of the command repeated for
// each). Only a batch that fails or warns runs again one file at a time, so that each file's own
// run names the one at fault; every file is held to its exit status and to no warning either way.
std::string CheckedInBatch(const TToolBatch& batch) {
  std::string command = batch.command.substr(0, batch.command.rfind(' '));
  for (const std::string& file : batch.files) command += " " + BatchPart(batch.command, file);
  std::string script = "{ " + command + "; } > " + batch.name + ".check 2>&1; status=$?; echo $status > " + batch.name +
                       ".check.rc\nif [ $status -ne 0 ] || grep -q arning " + batch.name + ".check; then\n";
  for (const std::string& file : batch.files) script += CheckedAlone(batch.command, file);
  return script + "fi\n";
}

// Runs a decoder alone on a file: its picture, error output and exit status beside it.
std::string DecodedAlone(const std::string& decoder, const std::string& file) {
  return "{ " + Substituted(decoder, file, file + ".alpha.pgm") + "; } > " + file + ".decoded 2> " + file +
         ".log; echo $? > " + file + ".decoded.rc\n";
}

// Runs ImageMagick once over the batch's files, each read, converted and written on its own
// before the next is read. A batch that fails decodes each file alone, so that each file's own
// exit status tells.
std::string DecodedInBatch(const TToolBatch& batch) {
  const std::string start = kMagickStart, end = kMagickEnd;
  const std::string perFile = batch.command.substr(start.size(), batch.command.size() - start.size() - end.size());
  std::string command = "convert";
  for (size_t i = 0; i < batch.files.size(); ++i)
    command += (i ? " +delete " : " ") + Substituted(perFile, batch.files[i], "") + " -write 'pam:" + batch.files[i] +
               ".decoded'";
  std::string script = "{ " + command + " null:; } > /dev/null 2> " + batch.name + ".log; status=$?; echo $status > " +
                       batch.name + ".decoded.rc\nif [ $status -ne 0 ]; then\n";
  for (const std::string& file : batch.files) script += DecodedAlone(batch.command, file);
  return script + "fi\n";
}

std::string ReadText(const std::string& file) { return test_files::ToText(test_files::ReadFileBytes(file)); }

// The checker's and the decoder's exit status, as the script left them.
int32_t StatusIn(const std::string& file) {
  const std::string text = ReadText(file);
  return text.empty() ? -1 : std::atoi(text.c_str());
}

}  // namespace

TEST_F(WritersTable, EveryFileTakenByItsCheckerAndDecodedByAnIndependentReader) {
  // One shell looks for every tool: a shell started from the test costs as much as a small check.
  std::string missing;
  if (test_files::RunShell("for tool in tiffinfo tifftopnm tiff2rgba gifsicle giftopnm jpeginfo djpeg pcxtoppm bmptopnm "
                           "winicontopam pngcheck pngtopam tgatoppm pamfile wbmptopbm opj_dump opj_decompress gs qpdf "
                           "pdfimages identify JxrDecApp; do command -v $tool > /dev/null || "
                           "{ echo $tool; exit 1; }; done",
                           &missing) != 0)
    GTEST_SKIP() << missing << " is needed (tools/install-deps)";
  // Independent readers turn inks into colour arithmetically, without a profile: so does the
  // library here, from the making of the CMYK source to each writer's conversion.
  IEUseCMYKProfile = false;
  std::vector<std::unique_ptr<TIEBitmap>> sources;
  for (const TWriterSource& source : Sources()) sources.push_back(source.make());

  // Every file is saved first, then all are judged by one script: a process started from the
  // test costs far more than the tools' own work on these small files.
  std::vector<TWrittenRow> rows;
  std::vector<std::string> scripts(3);
  std::vector<std::vector<TToolBatch>> checkBatches(scripts.size()), decodeBatches(scripts.size());
  for (const TWriterSet& set : WriterSets()) {
    for (size_t s = 0; s < sources.size(); ++s) {
      const TSourceKind kind = Sources()[s].kind;
      if ((kind == TSourceKind::Large && !set.large) || (kind == TSourceKind::Extra && !set.full)) continue;
      TIEBitmap& source = *sources[s];
      SCOPED_TRACE(std::string(set.name) + ", " + Sources()[s].name);
      TImageIO io(nullptr);
      io.IEBitmap()->Assign(&source);
      io.Params().ICOWriteSizes[0] = TIOICOSize{source.Width(), source.Height()};
      set.set(io.Params());
      vcl::TMemoryStream stream;
      io.SaveToStream(&stream, set.fileType);
      EXPECT_FALSE(io.Aborting());
      if (io.Aborting()) continue;
      const std::string file = folder_.UnixFile("row" + std::to_string(rows.size()) + set.extension);
      test_files::WriteFileBytes(file, test_files::StreamBytes(&stream));
      const size_t scriptIndex = rows.size() % scripts.size();
      std::string& script = scripts[scriptIndex];
      // ImageMagick refuses indexed PSD files, its own too: exiftool tells the file's kind.
      const bool indexedPSD = set.fileType == 24 && source.PixelFormat() == ie8p;
      const std::string checker = indexedPSD ? "exiftool -s3 -FileType {f} | grep -x PSD" : set.checker;
      const std::string batchName = folder_.UnixFile("batch" + std::to_string(scriptIndex) + "-");
      std::string checkBatch, decodeBatch;
      if (TakesManyFiles(checker)) {
        std::vector<TToolBatch>& batches = checkBatches[scriptIndex];
        TToolBatch& batch = BatchOf(batches, checker, batchName + "check" + std::to_string(batches.size()));
        batch.files.push_back(file);
        checkBatch = batch.name;
      } else {
        script += CheckedAlone(checker, file);
      }
      const bool decoded = set.decoder && !indexedPSD;
      if (decoded && DecodesManyFiles(set.decoder)) {
        std::vector<TToolBatch>& batches = decodeBatches[scriptIndex];
        TToolBatch& batch = BatchOf(batches, set.decoder, batchName + "decode" + std::to_string(batches.size()));
        batch.files.push_back(file);
        decodeBatch = batch.name;
      } else if (decoded) {
        script += DecodedAlone(set.decoder, file);
      }
      rows.push_back({&set, s, file, decoded, checkBatch, decodeBatch});
    }
  }
  for (size_t i = 0; i < scripts.size(); ++i) {
    for (const TToolBatch& batch : checkBatches[i]) scripts[i] += CheckedInBatch(batch);
    for (const TToolBatch& batch : decodeBatches[i]) scripts[i] += DecodedInBatch(batch);
  }
  // Three scripts side by side, rows dealt round: the tools start slowly on a busy machine.
  std::string run;
  for (size_t i = 0; i < scripts.size(); ++i) {
    const std::string name = folder_.UnixFile("judge" + std::to_string(i) + ".sh");
    test_files::WriteFileBytes(name, test_files::ToBytes(scripts[i]));
    run += "sh " + name + " & ";
  }
  ASSERT_EQ(test_files::RunShell(run + "wait"), 0);

  for (const TWrittenRow& row : rows) {
    const TWriterSet& set = *row.set;
    TIEBitmap& source = *sources[row.source];
    SCOPED_TRACE(std::string(set.name) + ", " + Sources()[row.source].name + " (" + row.file + ")");
    // A file its batch's checker passed has no run of its own: the batch's status and words judge it.
    const bool checkedAlone = row.checkBatch.empty() || !ReadText(row.file + ".check.rc").empty();
    const std::string checkedAs = checkedAlone ? row.file : row.checkBatch;
    const std::string checked = ReadText(checkedAs + ".check");
    EXPECT_EQ(StatusIn(checkedAs + ".check.rc"), 0) << checked;
    EXPECT_EQ(checked.find("arning"), std::string::npos) << checked;
    if (!row.decoded) continue;
    // Likewise a file its batch's decoder took: its picture is its own, the status the batch's.
    const bool decodedAlone = row.decodeBatch.empty() || !ReadText(row.file + ".decoded.rc").empty();
    const std::string decodedAs = decodedAlone ? row.file : row.decodeBatch;
    EXPECT_EQ(StatusIn(decodedAs + ".decoded.rc"), 0) << ReadText(decodedAs + ".log");
    TDecodedPicture decoded = independent_decode::ParsePortableMap(test_files::ReadFileBytes(row.file + ".decoded"));
    EXPECT_TRUE(decoded.Valid()) << ReadText(decodedAs + ".log");
    if (!decoded.Valid()) continue;
    const test_files::Bytes alphaMap = test_files::ReadFileBytes(row.file + ".alpha.pgm");
    if (!alphaMap.empty()) {
      EXPECT_TRUE(independent_decode::TakeAlphaMap(decoded, alphaMap));
    }
    const TExpectation expected = Expect(set, source);
    // Where alpha is not kept the picture may be laid on a background: opaque pixels are compared.
    const int32_t clearBelow = expected.alpha == TAlphaKept::Exact ? 1 : 255;
    const auto difference = independent_decode::Compare(decoded, source, clearBelow, expected.alpha == TAlphaKept::Binary);
    EXPECT_TRUE(difference.sameSize) << decoded.width << "x" << decoded.height;
    if (!difference.sameSize) continue;
    if (expected.largest >= 0) {
      EXPECT_LE(difference.largest, expected.largest) << difference.firstLargest;
    }
    if (expected.mean >= 0) {
      EXPECT_LE(difference.mean, expected.mean) << difference.firstLargest;
    }
    if (expected.alpha != TAlphaKept::None) {
      EXPECT_EQ(difference.largestAlpha, 0) << difference.firstLargest;
    }
  }
}

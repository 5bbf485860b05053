// A picture of every format the picture loader opens reads back from form data: every published
// picture the class registry finds (TImage.Picture among them) loaded from a small file of each
// registered extension (a colour one, and a 1-bit and a grey one where the format holds such
// pictures), the form written, read into a fresh form and written again keeps its graphic
// class, size and pixels, and the second text equals the first. Most format classes have no
// writer of their own, so what they store must be something they read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "skin/engine/png/png_graphic.h"
#include "skin/engine/png/png_registration.h"
#include "tests/support/file_helpers.h"
#include "tests/support/magick_files.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/metafile.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/extctrls.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kSampleWidth = 7, kSampleHeight = 5;

// The pictures each format is tried with: colour, and 1-bit and grey where the format holds them.
enum class TSampleKind { Colour, Bilevel, Grey };

const char* KindName(TSampleKind kind) {
  return kind == TSampleKind::Colour ? "colour" : kind == TSampleKind::Bilevel ? "1-bit" : "grey";
}

// A binary PPM of the sample: every pixel its own colour.
Bytes SamplePpm() {
  const std::string header = "P6\n7 5\n255\n";
  Bytes f(header.begin(), header.end());
  for (int y = 0; y < kSampleHeight; ++y)
    for (int x = 0; x < kSampleWidth; ++x)
      f.insert(f.end(), {uint8_t(x * 36), uint8_t(y * 60), uint8_t(200 - x * 10 - y * 20)});
  return f;
}

// The grey sample: every pixel its own level.
uint8_t GreyLevel(int x, int y) { return uint8_t(20 + 6 * (y * kSampleWidth + x)); }

// The 1-bit sample: white, with black pixels in a pattern that no shift or mirror keeps.
bool BilevelWhite(int x, int y) { return (x * x + y) % 3 != 0; }

// A binary PPM whose every pixel is grey: the grey sample, or the 1-bit one in black and white.
Bytes GreyPpm(bool bilevel) {
  const std::string header = "P6\n7 5\n255\n";
  Bytes f(header.begin(), header.end());
  for (int y = 0; y < kSampleHeight; ++y)
    for (int x = 0; x < kSampleWidth; ++x) {
      const uint8_t v = bilevel ? (BilevelWhite(x, y) ? 255 : 0) : GreyLevel(x, y);
      f.insert(f.end(), {v, v, v});
    }
  return f;
}

// The rows of the 1-bit sample, most significant bit first, padded to `rowBytes`.
Bytes BilevelRows(size_t rowBytes) {
  Bytes rows;
  for (int y = 0; y < kSampleHeight; ++y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < kSampleWidth; ++x)
      if (BilevelWhite(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

// The rows of the grey sample, one byte a pixel, padded to `rowBytes`.
Bytes GreyRows(size_t rowBytes) {
  Bytes rows;
  for (int y = 0; y < kSampleHeight; ++y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < kSampleWidth; ++x) row[size_t(x)] = GreyLevel(x, y);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

// An icon of 256 greys (ImageMagick writes a grey picture as a 32-bit icon): the colour rows
// bottom up after the palette, then a mask that hides nothing.
Bytes SampleGreyIcon() {
  constexpr uint32_t kColourRow = 8, kMaskRow = 4;
  const Bytes grey = GreyRows(kColourRow);
  Bytes image;
  test_files::PutLE32(image, 40);
  test_files::PutLE32(image, kSampleWidth);
  test_files::PutLE32(image, kSampleHeight * 2);  // the colour rows and the mask
  test_files::PutLE16(image, 1);
  test_files::PutLE16(image, 8);
  image.resize(image.size() + 24, 0);
  for (int i = 0; i < 256; ++i) image.insert(image.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  for (int y = kSampleHeight - 1; y >= 0; --y)
    image.insert(image.end(), grey.begin() + y * kColourRow, grey.begin() + (y + 1) * kColourRow);
  image.resize(image.size() + kSampleHeight * kMaskRow, 0);
  Bytes f;
  test_files::PutLE16(f, 0);
  test_files::PutLE16(f, 1);  // an icon
  test_files::PutLE16(f, 1);  // one picture
  f.insert(f.end(), {kSampleWidth, kSampleHeight, 0, 0});
  test_files::PutLE16(f, 1);
  test_files::PutLE16(f, 8);
  test_files::PutLE32(f, static_cast<uint32_t>(image.size()));
  test_files::PutLE32(f, 22);
  f.insert(f.end(), image.begin(), image.end());
  return f;
}

// ZSoft Paintbrush with one plane, run-length coded, which ImageMagick writes only in colour:
// 1 bit a pixel, or 8 bits with a grey palette after the pixels.
Bytes SamplePcx(bool bilevel) {
  const uint16_t rowBytes = bilevel ? 2 : 8;  // even, as the format asks
  Bytes f(128, 0);
  f[0] = 10, f[1] = 5, f[2] = 1, f[3] = bilevel ? 1 : 8;
  auto put16 = [&](size_t at, uint32_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  put16(8, kSampleWidth - 1), put16(10, kSampleHeight - 1), put16(12, 72), put16(14, 72);
  f[19] = f[20] = f[21] = 255;  // the second of the 16 colours white
  f[65] = 1;
  put16(66, rowBytes);
  put16(68, bilevel ? 1 : 2);  // colour, or a grey palette
  // Each byte alone; a byte that reads as a run's count takes a run of one.
  for (const uint8_t b : bilevel ? BilevelRows(rowBytes) : GreyRows(rowBytes)) {
    if (b >= 0xC0) f.push_back(0xC1);
    f.push_back(b);
  }
  if (!bilevel) {
    f.push_back(12);
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  }
  return f;
}

// Autodesk cel: an 8-bit picture after a 6-bit palette of 256 entries.
Bytes SampleCel() {
  Bytes f;
  test_files::PutLE16(f, 0x9119);
  test_files::PutLE16(f, kSampleWidth);
  test_files::PutLE16(f, kSampleHeight);
  f.resize(10, 0);
  f.insert(f.end(), {8, 0});
  f.resize(32, 0);
  for (int i = 0; i < 256; ++i) f.insert(f.end(), {uint8_t(i % 64), uint8_t(63 - i % 64), uint8_t(i / 4 % 64)});
  for (int i = 0; i < kSampleWidth * kSampleHeight; ++i) f.push_back(uint8_t(i * 7));
  return f;
}

// Dr. Halo cut: each row a run of three pixels and four literal ones.
Bytes SampleCut() {
  Bytes f;
  test_files::PutLE16(f, kSampleWidth);
  test_files::PutLE16(f, kSampleHeight);
  test_files::PutLE16(f, 0);
  for (int y = 0; y < kSampleHeight; ++y) {
    const Bytes row = {0x83, uint8_t(40 + y * 30), 4, 10, 90, 170, 250, 0};
    test_files::PutLE16(f, static_cast<uint32_t>(row.size()));
    f.insert(f.end(), row.begin(), row.end());
  }
  return f;
}

// Alias/Wavefront: 8-bit RGB rows, each channel one run of a value of its own.
Bytes SampleRla() {
  Bytes f(740, 0);
  auto put16 = [&](size_t at, uint32_t v) { f[at] = uint8_t(v >> 8), f[at + 1] = uint8_t(v); };
  put16(2, kSampleWidth - 1), put16(4, 0), put16(6, kSampleHeight - 1);
  put16(20, 3), put16(22, 0), put16(26, 0xFFFE), put16(658, 8);
  std::memcpy(f.data() + 580, "rgb", 3);
  const size_t table = f.size();
  f.resize(table + kSampleHeight * 4);
  for (int r = 0; r < kSampleHeight; ++r) {
    const auto at = static_cast<uint32_t>(f.size());
    for (int k = 0; k < 4; ++k) f[table + r * 4 + k] = uint8_t(at >> (24 - 8 * k));
    for (int c = 0; c < 3; ++c) {
      test_files::PutBE16(f, 2);
      f.push_back(kSampleWidth - 1);
      f.push_back(uint8_t(c * 70 + r * 30));
    }
  }
  return f;
}

// A block of a Paint Shop Pro file: its marker, id and length, then the body.
void AppendPspBlock(Bytes& f, uint16_t id, const Bytes& body) {
  f.insert(f.end(), {'~', 'B', 'K', 0});
  test_files::PutLE16(f, id);
  test_files::PutLE32(f, static_cast<uint32_t>(body.size()));
  f.insert(f.end(), body.begin(), body.end());
}

// Paint Shop Pro 5: one raster layer, raw: three colour channels, one grey channel, or one
// channel of 1-bit indexes into a palette of two colours.
Bytes SamplePsp(TSampleKind kind) {
  Bytes f(32, 0);
  std::memcpy(f.data(), "Paint Shop Pro Image File\n\x1a", 27);
  test_files::PutLE16(f, 5);
  test_files::PutLE16(f, 0);
  Bytes attributes;
  test_files::PutLE32(attributes, 46);
  test_files::PutLE32(attributes, kSampleWidth);
  test_files::PutLE32(attributes, kSampleHeight);
  attributes.resize(attributes.size() + 9, 0);
  test_files::PutLE16(attributes, 0);  // raw
  test_files::PutLE16(attributes, kind == TSampleKind::Colour ? 24 : kind == TSampleKind::Grey ? 8 : 1);
  attributes.resize(attributes.size() + 21, 0);
  attributes[attributes.size() - 15] = kind == TSampleKind::Grey;  // the greyscale flag
  AppendPspBlock(f, 0, attributes);
  if (kind == TSampleKind::Bilevel) {
    Bytes palette;
    test_files::PutLE32(palette, 8);
    test_files::PutLE32(palette, 2);
    palette.insert(palette.end(), {160, 40, 30, 0, 20, 200, 240, 0});
    AppendPspBlock(f, 2, palette);
  }
  Bytes layer;
  test_files::PutLE32(layer, 4 + 2 + 1 + 115);
  test_files::PutLE16(layer, 1);
  layer.push_back('n');
  layer.resize(layer.size() + 115, 0);
  const uint16_t channels = kind == TSampleKind::Colour ? 3 : 1;
  test_files::PutLE32(layer, 8);
  test_files::PutLE16(layer, 1);
  test_files::PutLE16(layer, channels);
  for (uint16_t c = 0; c < channels; ++c) {
    // The colour planes are red, green and blue (types 1 to 3); one plane is the composite (0).
    const uint16_t type = kind == TSampleKind::Colour ? c + 1 : 0;
    Bytes plane;
    if (kind == TSampleKind::Colour)
      for (int i = 0; i < kSampleWidth * kSampleHeight; ++i) plane.push_back(uint8_t(type * 40 + i * 5));
    else
      plane = kind == TSampleKind::Grey ? GreyRows(kSampleWidth) : BilevelRows(1);
    Bytes channel;
    test_files::PutLE32(channel, 16);
    test_files::PutLE32(channel, static_cast<uint32_t>(plane.size()));
    test_files::PutLE32(channel, static_cast<uint32_t>(plane.size()));
    test_files::PutLE16(channel, 0);
    test_files::PutLE16(channel, type);
    channel.insert(channel.end(), plane.begin(), plane.end());
    AppendPspBlock(layer, 5, channel);
  }
  Bytes start;
  AppendPspBlock(start, 4, layer);
  AppendPspBlock(f, 3, start);
  return f;
}

// An EPS file with a binary header whose preview is the TIFF file.
Bytes SampleEps(const Bytes& tiff) {
  const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 7 5\n";
  Bytes f;
  test_files::PutLE32(f, 0xC6D3D0C5);
  test_files::PutLE32(f, 30);
  test_files::PutLE32(f, static_cast<uint32_t>(postScript.size()));
  test_files::PutLE32(f, 0);
  test_files::PutLE32(f, 0);
  test_files::PutLE32(f, static_cast<uint32_t>(30 + postScript.size()));
  test_files::PutLE32(f, static_cast<uint32_t>(tiff.size()));
  test_files::PutLE16(f, 0xFFFF);
  f.insert(f.end(), postScript.begin(), postScript.end());
  f.insert(f.end(), tiff.begin(), tiff.end());
  return f;
}

// A metafile of the sample's size: two filled rectangles.
Bytes SampleMetafile(bool enhanced) {
  vcl::TMetafile metafile;
  metafile.SetEnhanced(enhanced);
  metafile.SetWidth(kSampleWidth);
  metafile.SetHeight(kSampleHeight);
  {
    vcl::TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(vcl::clRed);
    canvas.FillRect(vcl::Rect(0, 0, 4, 5));
    canvas.Brush()->SetColor(vcl::clBlue);
    canvas.FillRect(vcl::Rect(4, 0, 7, 5));
  }
  vcl::TMemoryStream stream;
  metafile.SaveToStream(&stream);
  const auto* data = static_cast<const uint8_t*>(stream.Memory());
  return Bytes(data, data + stream.Size());
}

// The sample files of each extension, by kind.
using TSampleFiles = std::map<std::string, std::map<TSampleKind, Bytes>>;

// Files ImageMagick writes of one picture, each step's file named with the extensions listed
// for it.
struct TMagickSamples {
  TSampleKind kind;
  magick_files::TMagickSource source;
  std::vector<std::vector<std::string>> extensionsOfSteps;
};

std::vector<TMagickSamples> MagickSamples() {
  std::vector<TMagickSamples> samples;
  const std::vector<std::pair<std::vector<std::string>, std::string>> colour = {
      {{"bmp", "rle", "dib"}, "bmp3"}, {{"ico"}, "ico"},
      {{"jpg", "jpe", "jpeg", "jfif"}, "jpeg"}, {{"tga", "win", "vst", "vda", "icb"}, "tga"},
      {{"pcx", "pcc", "scr"}, "pcx"}, {{"sgi", "rgb", "rgba", "bw"}, "sgi"}, {{"psd", "pdd"}, "psd"},
      {{"ppm"}, "ppm"}, {{"png"}, "png"}, {{"pcd"}, "pcd"},
      // Last: its option holds for the steps after it.
      {{"tif", "tiff", "fax"}, "tiff"}};
  samples.push_back({TSampleKind::Colour, {SamplePpm(), "ppm", "", {}}, {}});
  for (const auto& [extensions, format] : colour) {
    samples.back().source.steps.push_back({format == "tiff" ? "-compress none" : "", format});
    samples.back().extensionsOfSteps.push_back(extensions);
  }
  // The grey and bitmap maps are written from the colour picture too, on their own: each turns
  // the picture it writes grey or black and white for the steps after it. They are the
  // family's grey and 1-bit samples.
  samples.push_back({TSampleKind::Colour, {SamplePpm(), "ppm", "", {{"", "pgm"}, {"", "pbm"}}}, {{"pgm"}, {"pbm"}}});
  const std::vector<std::string> bmp = {"bmp", "rle", "dib"}, tiff = {"tif", "tiff", "fax"};
  const std::vector<std::string> psd = {"psd", "pdd"}, png = {"png"};
  // A grey bitmap has a palette of greys only when asked for one: else it is written in 24 bits.
  samples.push_back({TSampleKind::Grey, {GreyPpm(false), "ppm", "", {{"-alpha off -type palette", "bmp3"}}}, {bmp}});
  samples.push_back({TSampleKind::Grey,
                     {GreyPpm(false), "ppm", "", {{"-type grayscale", "jpeg"}, {"", "tga"}, {"", "sgi"}, {"", "psd"},
                                                  {"", "png"}, {"-compress none", "tiff"}}},
                     {{"jpg", "jpe", "jpeg", "jfif"}, {"tga", "win", "vst", "vda", "icb"}, {"sgi", "rgb", "rgba", "bw"},
                      psd, png, tiff}});
  // The PNG writer leaves the picture at 8 bits: the TIFF step asks for 1 again.
  samples.push_back({TSampleKind::Bilevel,
                     {GreyPpm(true), "ppm", "",
                      {{"-type bilevel -depth 1", "bmp3"}, {"", "psd"}, {"", "png"}, {"-compress none -depth 1", "tiff"}}},
                     {bmp, psd, png, tiff}});
  // A black and white (or grey) icon is written in 32 bits: two colours of the colour picture
  // make a 1-bit one.
  samples.push_back({TSampleKind::Bilevel, {SamplePpm(), "ppm", "", {{"-alpha off -colors 2 -type palette", "ico"}}}, {{"ico"}}});
  return samples;
}

// The files of each format: ImageMagick writes those it has a writer for, the test builds the
// others. A 1-bit and a grey file are tried where the format holds such pictures; none is
// for the colour-only formats (the pixel map's P6, Photo CD, Alias/Wavefront as read here), the
// ones without 1-bit pictures (JPEG, Targa, SGI), Autodesk's palettes, Dr. Halo's pictures
// (grey already, without a palette file beside them) and metafiles.
TSampleFiles MakeSampleFiles() {
  const std::vector<TMagickSamples> magick = MagickSamples();
  std::vector<magick_files::TMagickSource> sources;
  for (const TMagickSamples& samples : magick) sources.push_back(samples.source);
  const std::vector<std::vector<Bytes>> written = magick_files::MagickWriteEach(sources);
  TSampleFiles files;
  for (size_t i = 0; i < magick.size(); ++i)
    for (size_t step = 0; step < magick[i].extensionsOfSteps.size(); ++step)
      for (const std::string& extension : magick[i].extensionsOfSteps[step])
        files[extension][magick[i].kind] = written[i][step];
  for (const TSampleKind kind : {TSampleKind::Colour, TSampleKind::Bilevel, TSampleKind::Grey}) {
    files["eps"][kind] = SampleEps(files["tif"][kind]);
    files["psp"][kind] = SamplePsp(kind);
  }
  for (const char* extension : {"pcx", "pcc", "scr"}) {
    files[extension][TSampleKind::Bilevel] = SamplePcx(true);
    files[extension][TSampleKind::Grey] = SamplePcx(false);
  }
  files["ico"][TSampleKind::Grey] = SampleGreyIcon();
  files["cel"][TSampleKind::Colour] = files["pic"][TSampleKind::Colour] = SampleCel();
  files["cut"][TSampleKind::Colour] = SampleCut();
  files["rpf"][TSampleKind::Colour] = files["rla"][TSampleKind::Colour] = SampleRla();
  files["wmf"][TSampleKind::Colour] = SampleMetafile(false);
  files["emf"][TSampleKind::Colour] = SampleMetafile(true);
  return files;
}

// Made once for the program: a start of convert costs more than the round trips.
const TSampleFiles& SampleFiles() {
  static const TSampleFiles files = MakeSampleFiles();
  return files;
}

// The extensions the picture loader has registered, from its own file mask ("*.bmp;*.ico").
std::vector<std::string> RegisteredExtensions() {
  std::vector<std::string> extensions;
  std::set<std::string> seen;
  const std::string mask = vcl::GraphicFileMask(vcl::TGraphic::GraphicClass());
  size_t start = 0;
  while (start < mask.size()) {
    size_t end = mask.find(';', start);
    if (end == std::string::npos) end = mask.size();
    std::string extension = mask.substr(start, end - start);
    if (extension.rfind("*.", 0) == 0) extension.erase(0, 2);
    if (!extension.empty() && seen.insert(extension).second) extensions.push_back(extension);
    start = end + 1;
  }
  return extensions;
}

// What a picture shows: its class, size, and its pixels drawn onto white.
struct TShownPicture {
  std::string className;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

TShownPicture Show(vcl::TPicture* picture) {
  TShownPicture shown;
  vcl::TGraphic* graphic = picture->Graphic();
  if (!graphic) return shown;
  shown.className = graphic->ClassName();
  shown.width = graphic->Width();
  shown.height = graphic->Height();
  if (shown.width <= 0 || shown.height <= 0 || shown.width > 1024 || shown.height > 1024) return shown;
  vcl::TBitmap canvas;
  canvas.SetPixelFormat(vcl::pf32bit);
  canvas.SetSize(shown.width, shown.height);
  canvas.Canvas()->Brush()->SetColor(vcl::clWhite);
  canvas.Canvas()->FillRect(vcl::Rect(0, 0, shown.width, shown.height));
  canvas.Canvas()->Draw(0, 0, graphic);
  GdiFlush();
  for (int y = 0; y < shown.height; ++y) {
    const auto* row = static_cast<const uint32_t*>(canvas.ScanLine(y));
    for (int x = 0; x < shown.width; ++x) shown.pixels.push_back(row[x] & 0xFFFFFF);
  }
  return shown;
}

// A published picture of a class: its path from the component ("Picture", "Glyph.Picture").
struct TPictureProperty {
  const vcl::TMetaClass* cls = nullptr;
  std::string path;
};

// The picture a path leads to from an object, or nullptr.
vcl::TPicture* PictureAt(vcl::TObject* object, const std::string& path) {
  size_t start = 0;
  while (object) {
    const size_t dot = path.find('.', start);
    const vcl::TPropInfo* prop = vcl::GetPropInfo(object, path.substr(start, dot - start));
    if (!prop || prop->Kind != vcl::tkClass || prop->IsReference) return nullptr;
    object = prop->GetObject(object);
    if (dot == std::string::npos) return dynamic_cast<vcl::TPicture*>(object);
    start = dot + 1;
  }
  return nullptr;
}

// The paths of the pictures an object publishes, its sub-objects' included.
void CollectPicturePaths(vcl::TObject* object, const std::string& prefix, int depth, std::vector<std::string>& paths) {
  for (const vcl::TPropInfo* prop : vcl::GetPropList(object)) {
    if (prop->Kind != vcl::tkClass || prop->IsReference) continue;
    vcl::TObject* value = prop->GetObject(object);
    if (dynamic_cast<vcl::TPicture*>(value)) paths.push_back(prefix + prop->Name);
    else if (value && depth < 2 && !dynamic_cast<vcl::TComponent*>(value))
      CollectPicturePaths(value, prefix + prop->Name + ".", depth + 1, paths);
  }
}

// A form holding one component of the class, with windows, as a program holds one; empty,
// for reading into.
struct TPictureForm {
  vcl::TForm form{nullptr};
  vcl::TComponent* component = nullptr;
  explicit TPictureForm(const vcl::TMetaClass* cls = nullptr) {
    form.SetName("PictureForm");
    if (cls) {
      component = vcl::CreateComponent(cls, &form);
      component->SetName("Holder");
      if (auto* control = dynamic_cast<vcl::TControl*>(component)) control->SetParent(&form);
    }
    form.HandleNeeded();
  }
};

// Every published picture of the creatable classes that a form can hold, found through the
// class registry.
std::vector<TPictureProperty> PictureProperties() {
  std::vector<TPictureProperty> found;
  for (const vcl::TMetaClass* cls : vcl::CreatableClasses()) {
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    try {
      TPictureForm probe(cls);
      std::vector<std::string> paths;
      CollectPicturePaths(probe.component, "", 0, paths);
      for (const std::string& path : paths) found.push_back({cls, path});
    } catch (const vcl::Exception&) {
      // A class a form cannot hold (a frame's part) has its pictures on the frame's classes.
    }
  }
  return found;
}

std::string FormText(vcl::TComponent* form) {
  vcl::TStringStream written("");
  vcl::WriteComponent(&written, form);
  return written.DataString();
}

// One sample file loaded into the picture, the form written, read back and written again; the
// failures, each naming the sample. False when the sample does not load.
bool RoundTripSample(const Bytes& sample, const std::string& extension, TSampleKind kind, const TPictureProperty& target,
                     TestTempFolder& folder, std::vector<std::string>& failed) {
  const std::string owner = std::string(target.cls->ClassName()) + "." + target.path + " ";
  const std::string name = owner + "." + extension + " " + KindName(kind);
  test_files::WriteFileBytes(folder.UnixFile("sample." + extension), sample);
  TPictureForm source(target.cls);
  vcl::TPicture* picture = PictureAt(source.component, target.path);
  try {
    picture->LoadFromFile(folder.File("sample." + extension));
  } catch (const vcl::Exception& e) {
    failed.push_back(name + ": the sample does not load: " + e.Message());
    return false;
  }
  const TShownPicture loaded = Show(picture);
  const std::string where = name + " (" + loaded.className + " " + std::to_string(loaded.width) + " x " +
                            std::to_string(loaded.height) + ")";
  const std::string first = FormText(&source.form);
  TPictureForm copy;
  try {
    vcl::TStringStream stream(first);
    vcl::ReadComponent(&stream, &copy.form);
  } catch (const vcl::Exception& e) {
    failed.push_back(where + ": not read back: " + e.Message());
    return true;
  }
  vcl::TComponent* component = copy.form.FindComponent("Holder");
  vcl::TPicture* readPicture = component ? PictureAt(component, target.path) : nullptr;
  if (!readPicture) {
    failed.push_back(where + ": the picture is missing after reading");
    return true;
  }
  const TShownPicture read = Show(readPicture);
  if (read.className != loaded.className) failed.push_back(where + ": read back as " + read.className);
  else if (read.width != loaded.width || read.height != loaded.height)
    failed.push_back(where + ": read back " + std::to_string(read.width) + " x " + std::to_string(read.height));
  else if (read.pixels != loaded.pixels) failed.push_back(where + ": other pixels read back");
  else if (loaded.width != kSampleWidth && extension != "pcd" && extension.find("mf") == std::string::npos)
    failed.push_back(where + ": the sample loaded at another size");
  if (FormText(&copy.form) != first) failed.push_back(where + ": the second text differs from the first");
  return true;
}

// Each sample of each extension through the picture; the failures, each naming its sample.
std::vector<std::string> RoundTripFormats(const TSampleFiles& samples, const std::vector<std::string>& extensions,
                                          int& tried,
                                          const TPictureProperty& target = {vcl::TImage::StaticClass(), "Picture"}) {
  std::vector<std::string> failed;
  TestTempFolder folder;
  for (const std::string& extension : extensions) {
    const auto found = samples.find(extension);
    if (found == samples.end() || !found->second.contains(TSampleKind::Colour)) {
      failed.push_back("." + extension + ": no sample file of the format");
      continue;
    }
    for (const auto& [kind, sample] : found->second) {
      if (sample.empty()) failed.push_back("." + extension + " " + KindName(kind) + ": ImageMagick wrote nothing");
      else if (RoundTripSample(sample, extension, kind, target, folder, failed)) ++tried;
    }
  }
  return failed;
}

// The sample files of the extensions, counted.
size_t SampleCount(const TSampleFiles& samples, const std::vector<std::string>& extensions) {
  size_t count = 0;
  for (const std::string& extension : extensions)
    if (const auto found = samples.find(extension); found != samples.end()) count += found->second.size();
  return count;
}

TEST(PictureFormData, EveryRegisteredFormatReadsBackWithItsClassSizeAndPixels) {
  app::StartLibraries();
  const TSampleFiles& samples = SampleFiles();
  int tried = 0;
  const std::vector<std::string> extensions = RegisteredExtensions();
  const std::vector<TPictureProperty> pictures = PictureProperties();
  std::vector<std::string> failed;
  for (const TPictureProperty& picture : pictures) {
    const std::vector<std::string> failures = RoundTripFormats(samples, extensions, tried, picture);
    failed.insert(failed.end(), failures.begin(), failures.end());
  }
  const size_t registered = extensions.size();
  app::StopLibraries();
  EXPECT_GE(registered, 39u);
  std::vector<std::string> names;
  for (const TPictureProperty& picture : pictures) names.push_back(std::string(picture.cls->ClassName()) + "." + picture.path);
  EXPECT_NE(std::find(names.begin(), names.end(), "TImage.Picture"), names.end()) << ::testing::PrintToString(names);
  // Every sample loads: a 1-bit or grey one as well as the colour one.
  EXPECT_EQ(static_cast<size_t>(tried), SampleCount(samples, extensions) * pictures.size()) << ::testing::PrintToString(names);
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << tried << ":\n" << ::testing::PrintToString(failed);
}

// The skin's own PNG class, where a program registers it, keeps its pictures too (32-bit ones
// with their alpha, 1-bit and grey ones).
TEST(PictureFormData, TheSkinsPngClassReadsBack) {
  app::StartLibraries();
  skin::png::RegisterSkinPngFormat();
  const TSampleFiles& samples = SampleFiles();
  {
    TestTempFolder folder;
    test_files::WriteFileBytes(folder.UnixFile("probe.png"), samples.at("png").at(TSampleKind::Colour));
    TPictureForm probe(vcl::TImage::StaticClass());
    vcl::TPicture* picture = PictureAt(probe.component, "Picture");
    picture->LoadFromFile(folder.File("probe.png"));
    EXPECT_NE(dynamic_cast<skin::png::TPNGGraphic*>(picture->Graphic()), nullptr);
  }
  int tried = 0;
  const std::vector<std::string> failed = RoundTripFormats(samples, {"png"}, tried);
  skin::png::UnregisterSkinPngFormat();
  app::StopLibraries();
  EXPECT_EQ(tried, 3);
  EXPECT_TRUE(failed.empty()) << ::testing::PrintToString(failed);
}

}  // namespace

#include "formats/tiff/tiff_graphic.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "formats/decoders/ccitt_decoders.h"
#include "formats/decoders/lz77_decoder.h"
#include "formats/decoders/run_length_decoders.h"
#include "formats/decoders/thunder_decoder.h"
#include "formats/decoders/tiff_lzw_decoder.h"
#include "formats/decoders/tiff_jpeg_decoder.h"
#include "vcl/runtime/associated_alpha.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace formats {

namespace {

constexpr const char* kName = "TIF/TIFF";

[[noreturn]] void RaiseInvalidTIFF() { RaiseGraphicErrorFmt(messages::gesInvalidImage, kName); }
// Chunks read piecewise are read and converted in pieces of about this many bytes.
constexpr uint64_t kTIFFPieceBytes = uint64_t{256} << 10;

// Bits of one pixel of the bitmap in a pixel format the reader sets.
uint64_t TIFFTargetPixelBits(vcl::TPixelFormat format) {
  switch (format) {
    case vcl::pf1bit: return 1;
    case vcl::pf4bit: return 4;
    case vcl::pf8bit: return 8;
    case vcl::pf15bit:
    case vcl::pf16bit: return 16;
    case vcl::pf24bit: return 24;
    default: return 32;
  }
}

[[noreturn]] void RaiseUnsupported() {
  RaiseGraphicErrorFmt(messages::gesUnsupportedFeature, messages::gesCompressionScheme, kName);
}

// Sound files this reader has no pixels for are refused in words that say so, not as damaged.
constexpr const char* kTIFFBigFormat = "The BigTIFF layout is";
constexpr const char* kTIFFFloatSamples = "Floating-point samples are";

// A BigTIFF header: version 43, offsets of 8 bytes, a reserved 0.
bool IsBigTIFFHeader(const uint8_t* b, size_t size) {
  if (size < 8 || !((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) return false;
  const bool motorola = b[0] == 'M';
  auto word = [&](const uint8_t* p) { return motorola ? vcl::be::U16(p) : vcl::le::U16(p); };
  return word(b + 2) == 43 && word(b + 4) == 8 && word(b + 6) == 0;
}

uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

struct TTIFFEntry {
  uint16_t type = 0;
  uint32_t count = 0;
  const uint8_t* values = nullptr;  // inside the file, bounds checked
};

// A TIFF file held in memory: the header, one directory and its value lists.
class TTiffFile {
 public:
  TTiffFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Motorola() const { return motorola_; }
  uint16_t U16(const uint8_t* p) const { return motorola_ ? vcl::be::U16(p) : vcl::le::U16(p); }
  uint32_t U32(const uint8_t* p) const { return motorola_ ? vcl::be::U32(p) : vcl::le::U32(p); }

  // The header and the directory `index` of the chain; false when either is not there. Every
  // directory passed over and every entry read is a step of `budget`'s work, and the bytes of
  // each directory passed over are counted as stored: one that brings none the chain has not
  // already walked (a chain that loops back) ends it, so the walk takes at most a step a byte.
  bool Open(uint32_t index, vcl::TDecodeBudget& budget) {
    if (size_ < 8 || !((data_[0] == 'I' && data_[1] == 'I') || (data_[0] == 'M' && data_[1] == 'M'))) return false;
    motorola_ = data_[0] == 'M';
    if (U16(data_ + 2) != 42) return false;
    uint64_t offset = U32(data_ + 4);
    for (uint32_t i = 0;; ++i) {
      if (offset < 8 || offset + 2 > size_) return false;
      const uint32_t count = U16(data_ + offset);
      const uint64_t directoryBytes = 2 + uint64_t{count} * 12 + 4;
      if (offset + directoryBytes > size_) return false;
      budget.Spend(1);
      if (i == index) return ReadEntries(data_ + offset + 2, count, budget);
      if (budget.CountStored(offset, directoryBytes) == 0) return false;
      offset = U32(data_ + offset + 2 + count * 12);
    }
  }

  bool Has(uint16_t tag) const { return DirEntries.count(tag) != 0; }
  uint32_t Count(uint16_t tag) const { return Has(tag) ? DirEntries.at(tag).count : 0; }
  // Value `i` of an integer list, or `fallback`.
  uint32_t TagValue(uint16_t tag, uint32_t fallback, uint32_t i = 0) const {
    auto it = DirEntries.find(tag);
    if (it == DirEntries.end() || i >= it->second.count) return fallback;
    const TTIFFEntry& e = it->second;
    switch (e.type) {
      case 1: case 6: case 7: return e.values[i];
      case 3: case 8: return U16(e.values + i * 2);
      case 4: case 9: return U32(e.values + i * 4);
      default: return fallback;
    }
  }
  // The whole integer list (empty when the tag is absent).
  std::vector<uint32_t> TagCardinals(uint16_t tag) const {
    std::vector<uint32_t> out(Count(tag));
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = TagValue(tag, 0, i);
    return out;
  }
  // Value `i` as a number: integers, rationals (both parts unsigned) and floats; or `fallback`.
  float TagFloat(uint16_t tag, float fallback, uint32_t i = 0) const {
    auto it = DirEntries.find(tag);
    if (it == DirEntries.end() || i >= it->second.count) return fallback;
    const TTIFFEntry& e = it->second;
    if (e.type == 5 || e.type == 10) {
      const uint32_t d = U32(e.values + i * 8 + 4);
      return d ? static_cast<float>(U32(e.values + i * 8)) / static_cast<float>(d) : fallback;
    }
    if (e.type == 11) {
      const uint32_t bits = U32(e.values + i * 4);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    return static_cast<float>(TagValue(tag, 0, i));
  }
  const TTIFFEntry* FindDirEntry(uint16_t tag) const {
    auto it = DirEntries.find(tag);
    return it == DirEntries.end() ? nullptr : &it->second;
  }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  bool ReadEntries(const uint8_t* p, uint32_t count, vcl::TDecodeBudget& budget) {
    budget.Spend(count);
    for (uint32_t i = 0; i < count; ++i, p += 12) {
      TTIFFEntry e;
      e.type = U16(p + 2);
      e.count = U32(p + 4);
      const uint64_t bytes = uint64_t{TypeSize(e.type)} * e.count;
      if (TypeSize(e.type) == 0) continue;  // a type this reader does not know
      if (bytes <= 4) {
        e.values = p + 8;
      } else {
        const uint32_t offset = U32(p + 8);
        // Every list must lie inside the file.
        if (offset + bytes > size_) return false;
        e.values = data_ + offset;
      }
      DirEntries[U16(p)] = e;
    }
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  bool motorola_ = false;
  std::map<uint16_t, TTIFFEntry> DirEntries;  // by tag, each list checked to lie in the file
};

TPackingKind PackingOf(uint32_t compression) {
  switch (compression) {
    case 1: return pkNone;
    case 2: return pkModifiedHuffman;
    case 3: return pkFax3;
    case 4: return pkFax4;
    case 5: return pkLZW;
    case 6: return pkOldJPEG;
    case 7: return pkJPEG;
    case 8: case 32946: return pkDeflate;
    case 32766: return pkNeXT;
    case 32771: return pkModifiedHuffmanW;
    case 32773: return pkPackBits;
    case 32809: return pkThunderScan;
    case 32895: return pkIT8CTPad;
    case 32896: return pkIT8LW;
    case 32897: return pkIT8MP;
    case 32898: return pkIT8BL;
    case 32908: return pkPixarFilm;
    case 32909: return pkPixarLog;
    case 32947: return pkDCS;
    case 34661: return pkJBIG;
    default: return pkUnknown;
  }
}

TColorSchemeKind SchemeOf(uint32_t photometric, uint32_t samples) {
  switch (photometric) {
    case 0: case 1: return samples >= 2 ? scGrayAlpha : scGray;
    case 2: return samples >= 4 ? scRGBA : scRGB;
    case 3: return scIndexed;
    case 5: return scCMYK;
    case 6: return scYCbCr;
    case 8: return scCIELab;
    default: return scUnknown;
  }
}

bool IsFax(TPackingKind packing) {
  return packing == pkFax3 || packing == pkFax4 || packing == pkModifiedHuffman || packing == pkModifiedHuffmanW;
}

uint8_t ReversedByte(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Horizontal differencing undone on one row of `count` pixels of `samples` samples.
void UndoPredictor(uint8_t* row, uint32_t count, uint32_t samples, uint32_t bits, bool motorola) {
  if (bits == 8) {
    for (uint32_t i = samples; i < count * samples; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - samples]);
    return;
  }
  auto get = [&](uint32_t i) {
    return motorola ? vcl::be::U16(row + i * 2) : vcl::le::U16(row + i * 2);
  };
  for (uint32_t i = samples; i < count * samples; ++i) {
    const auto v = static_cast<uint16_t>(get(i) + get(i - samples));
    row[i * 2] = static_cast<uint8_t>(motorola ? v >> 8 : v);
    row[i * 2 + 1] = static_cast<uint8_t>(motorola ? v : v >> 8);
  }
}

// Colour samples stored multiplied by their alpha (associated alpha) divided out again, in the
// file's byte order: `count` pixels, whose colour and alpha samples lie `step` samples apart.
void DivideByAssociatedAlpha(uint8_t* colour, const uint8_t* alpha, uint32_t count, uint32_t step, uint32_t bits,
                             bool motorola) {
  if (bits == 8) {
    for (uint64_t i = 0; i < uint64_t{count} * step; i += step) colour[i] = vcl::UnassociatedSample8(colour[i], alpha[i]);
    return;
  }
  auto get = [&](const uint8_t* p) { return motorola ? vcl::be::U16(p) : vcl::le::U16(p); };
  for (uint64_t i = 0; i < uint64_t{count} * step * 2; i += uint64_t{step} * 2) {
    const uint16_t v = vcl::UnassociatedSample16(get(colour + i), get(alpha + i));
    colour[i] = static_cast<uint8_t>(motorola ? v >> 8 : v);
    colour[i + 1] = static_cast<uint8_t>(motorola ? v : v >> 8);
  }
}

}  // namespace

TTIFFGraphic::TTIFFGraphic() = default;
TTIFFGraphic::~TTIFFGraphic() = default;

bool TTIFFGraphic::CanLoadStream(vcl::TStream* stream) {
  const int64_t at = stream->Position();
  uint8_t b[8];
  bool ok = stream->Size() - at > 8 && stream->Read(b, 8) == 8;
  if (ok) {
    TTiffFile file(b, 8);
    const bool motorola = b[0] == 'M' && b[1] == 'M';
    ok = ((b[0] == 'I' && b[1] == 'I') || motorola);
    if (ok) {
      const uint16_t version = motorola ? vcl::be::U16(b + 2) : vcl::le::U16(b + 2);
      const uint32_t first = motorola ? vcl::be::U32(b + 4) : vcl::le::U32(b + 4);
      // A BigTIFF is claimed too, so that loading it says what is not supported.
      ok = (version == 42 && first < stream->Size() - at) || IsBigTIFFHeader(b, 8);
    }
  }
  stream->SetPosition(at);
  return ok;
}

bool TTIFFGraphic::ReadImageProperties(vcl::TStream* stream, uint32_t imageIndex) {
  inherited::ReadImageProperties(stream, imageIndex);
  const int64_t start = stream->Position();
  const int64_t size = stream->Size() - start;
  if (size < 8 || size > 0x7FFFFFFF) return false;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (stream->Read(data.data(), static_cast<int32_t>(size)) != size) return false;
  TTiffFile f(data.data(), data.size());
  vcl::TDecodeBudget walk(data.size());
  if (!f.Open(imageIndex, walk)) return false;
  if (f.Motorola()) ImageProps.ImageFlags.Include(ifMotorola);
  ImageProps.FileVersion = 42;
  ImageProps.FirstDirOffset = f.U32(data.data() + 4);
  ImageProps.ImageWidth = f.TagValue(256, 0);
  ImageProps.ImageHeight = f.TagValue(257, 0);
  ImageProps.SampleBits = static_cast<uint8_t>(std::min<uint32_t>(f.TagValue(258, 1), 255));
  ImageProps.SampleCount = static_cast<uint8_t>(std::min<uint32_t>(f.TagValue(277, 1), 255));
  ImageProps.Packing = PackingOf(f.TagValue(259, 1));
  const uint32_t photometric = f.TagValue(262, 0);
  ImageProps.Scheme = SchemeOf(photometric, ImageProps.SampleCount);
  if (photometric == 0) ImageProps.ImageFlags.Include(ifMinIsWhite);
  if (f.TagValue(266, 1) == 2) ImageProps.ImageFlags.Include(ifReversedBits);
  ImageProps.PixelBits = static_cast<uint8_t>(std::min<uint32_t>(ImageProps.SampleBits * ImageProps.SampleCount, 255));
  const float unit = f.TagValue(296, 2) == 3 ? 2.54f : 1.0f;
  ImageProps.DpiX = f.TagFloat(282, 0) * unit;
  ImageProps.DpiY = f.TagFloat(283, 0) * unit;
  ImageProps.PlanarMode = f.TagValue(284, 1);
  ImageProps.PredictorKind = f.TagValue(317, 1);
  ImageProps.TileCols = f.TagValue(322, 0);
  ImageProps.TileRows = f.TagValue(323, 0);
  if (ImageProps.TileCols && ImageProps.TileRows) ImageProps.ImageFlags.Include(ifTiled);
  const std::vector<uint32_t> extra = f.TagCardinals(338);
  ImageProps.AlphaPresent = !extra.empty() && std::all_of(extra.begin(), extra.end(), [](uint32_t v) { return v <= 2; });
  const uint32_t rows = f.TagValue(278, 0xFFFFFFFF);
  ImageProps.StripRows = {rows == 0xFFFFFFFF || rows == 0 ? ImageProps.ImageHeight : rows};
  ImageProps.ChromaSubsampling = {static_cast<uint8_t>(f.TagValue(530, 2, 0)), static_cast<uint8_t>(f.TagValue(530, 2, 1))};
  ImageProps.JpegColourMode = 0;
  ImageProps.JpegTableMode = 3;
  if (const TTIFFEntry* tables = f.FindDirEntry(347))
    ImageProps.JpegTableData.assign(tables->values, tables->values + tables->count * TypeSize(tables->type));
  return ImageProps.ImageWidth > 0 && ImageProps.ImageHeight > 0 && ImageProps.ImageWidth <= 0x7FFFFFF &&
         ImageProps.ImageHeight <= 0x7FFFFFF;
}

// What one load's steps share: the directory, the layout of the image's strips or tiles, the
// colour conversion chosen for it and the image data gathered from them.
struct TTIFFGraphic::TTIFFLoad {
  explicit TTIFFLoad(const std::vector<uint8_t>& file) : Data(file), File(file.data(), file.size()), Budget(file.size()) {}

  const std::vector<uint8_t>& Data;
  TTiffFile File;
  vcl::TDecodeBudget Budget;
  uint32_t Width = 0, Height = 0, Bits = 0, Samples = 0;
  bool Motorola = false, Planar = false, Tiled = false, Jpeg = false, Subsampled = false;
  TColorSchemeKind Target = scUnknown;
  uint32_t SourceCount = 0;
  // The sample that holds associated alpha (the colours before it were stored multiplied by
  // it), or 0 when the colours are stored as they are.
  uint32_t AssociatedAlphaSample = 0;
  vcl::TPixelFormat Format = vcl::pfDevice;
  // The colour map: 2^bits entries of red, then green, then blue, in host order.
  std::vector<uint8_t> ColourMapWords;
  // The chunks (strips or tiles), plane after plane when the samples are in planes.
  uint32_t ChunkWidth = 0, ChunkHeight = 0, Across = 0, Down = 0, Planes = 1, ChunkSamples = 0;
  std::vector<uint32_t> Offsets, Counts;
  uint64_t ChunkTotal = 0;
  // The rows of a chunk, and the most bytes of one chunk the picture needs: a strip or tile
  // larger than the picture is decoded only as far as the picture reaches.
  uint64_t ChunkRowBytes = 0, UnitRowBytes = 0, MostNeededBytes = 0;
  uint32_t UnitRows = 1;
  // The rows of the whole image, per plane, as the file holds them: what the directory declares.
  uint64_t PlaneRowBytes = 0, PlaneBytes = 0;
  // Raw, deflated, LZW and (samples side by side) JPEG chunks are read and converted a piece of
  // rows at a time; the others whole.
  bool Piecewise = false;
  // Per plane: the rows of the chunk being read (of its piece, when piecewise), and, piecewise,
  // where its packed bytes go on and how many are left.
  std::vector<std::vector<uint8_t>> Rows;
  std::vector<const uint8_t*> Packed;
  std::vector<uint64_t> PackedLeft;
  std::vector<std::unique_ptr<TDecoder>> Decoders;

  // Depths, sample counts and schemes the bitmap has pixels for; others raise.
  void CheckLayout(const TImageProperties& p) const {
    if (File.TagValue(339, 1) == 3) RaiseGraphicErrorFmt(messages::gesUnsupportedFeature, kTIFFFloatSamples, kName);
    if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16)
      RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
    if (Samples == 0 || Samples > 4 || p.Scheme == scUnknown ||
        (Bits < 8 && (Samples > 1 || p.Scheme == scYCbCr)) || (Planar && (Bits < 8 || Subsampled)) ||
        (p.Scheme == scRGB && Samples < 3) || (p.Scheme == scCMYK && Samples < 4) ||
        (p.Scheme == scCIELab && Samples < 3) || (p.Scheme == scYCbCr && Samples != 3) ||
        (p.Scheme == scIndexed && (Samples != 1 || Bits > 8)) || (Subsampled && Tiled))
      RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
    if (p.PredictorKind != 1 && (p.PredictorKind != 2 || Bits < 8)) RaiseUnsupported();
  }

  // The converter from the file's samples to the bitmap's pixels, and the pixel format.
  void PrepareColourConverter(TColorManager* cm, const TImageProperties& p) {
    cm->SourceOptions = Motorola ? TColorOptions{cvoSwapBytes} : TColorOptions{};
    cm->TargetOptions = TColorOptions{};
    cm->SetSourceBitsPerSample(static_cast<uint8_t>(Jpeg ? 8 : Bits));
    cm->SetTargetBitsPerSample(static_cast<uint8_t>(Bits == 16 || Jpeg ? 8 : Bits == 2 ? 4 : Bits));
    TColorSchemeKind source = p.Scheme;
    Target = p.Scheme;
    SourceCount = Samples;
    uint32_t targetCount = Samples;
    switch (p.Scheme) {
      case scGrayAlpha: Target = scGray, SourceCount = targetCount = 1; break;
      case scRGB: Target = scBGR; break;
      case scRGBA: Target = scBGRA; break;
      case scCMYK: Target = scBGR, targetCount = 3; break;
      case scCIELab:
        Target = scBGR, SourceCount = targetCount = 3;
        cm->SourceOptions.Include(cvoLabByteRange);
        break;
      case scYCbCr: Target = scBGR; break;
      default: break;
    }
    if (Jpeg) {
      // The JPEG decoder hands over grey or blue, green, red rows.
      if (p.Scheme != scGray && p.Scheme != scRGB && p.Scheme != scYCbCr)
        RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
      source = p.Scheme == scGray ? scGray : scBGR;
      Target = p.Scheme == scGray ? scGray : scBGR;
    }
    cm->SetSourceScheme(source);
    cm->SetTargetScheme(Target);
    cm->SetSourceSampleCount(static_cast<uint8_t>(SourceCount));
    cm->SetTargetSampleCount(static_cast<uint8_t>(targetCount));
    if (p.Scheme == scYCbCr && !Jpeg) {
      const float ChromaCoefficients[3] = {File.TagFloat(529, 0.299f, 0), File.TagFloat(529, 0.587f, 1),
                                           File.TagFloat(529, 0.114f, 2)};
      try {
        cm->SetYCbCrSettings(ChromaCoefficients, p.ChromaSubsampling[0], p.ChromaSubsampling[1]);
      } catch (const EColorConversionError&) {
        RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
      }
    }
    Format = p.Scheme == scGrayAlpha ? vcl::pf8bit : cm->PixelFormatForTarget();
    if (Format == vcl::pfCustom) RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
  }

  // ColorMap: exactly 3 x 2^bits 16-bit values, or the palette is invalid.
  void ReadColourMap() {
    const TTIFFEntry* map = File.FindDirEntry(320);
    const uint32_t entries = 1u << Bits;
    if (!map || map->count != entries * 3 || TypeSize(map->type) != 2)
      RaiseGraphicErrorFmt(messages::gesInvalidPalette, kName);
    for (uint32_t i = 0; i < map->count; ++i) {
      const uint16_t v = File.U16(map->values + i * 2);
      ColourMapWords.push_back(static_cast<uint8_t>(v));
      ColourMapWords.push_back(static_cast<uint8_t>(v >> 8));
    }
  }

  // Strips or tiles: their size, where they lie, and the bytes of a chunk and of the image;
  // lists that do not cover the image, and sizes beyond what the file could hold, raise.
  void MeasureChunks(TImageProperties& p, const TColorManager* cm) {
    ChunkWidth = Tiled ? p.TileCols : Width;
    ChunkHeight = Tiled ? p.TileRows : std::max<uint32_t>(1, std::min(p.StripRows[0], Height));
    Across = (Width + ChunkWidth - 1) / ChunkWidth;
    Down = (Height + ChunkHeight - 1) / ChunkHeight;
    Planes = Planar ? Samples : 1;
    ChunkSamples = Planar ? 1 : Samples;
    Offsets = File.TagCardinals(Tiled ? 324 : 273);
    Counts = File.TagCardinals(Tiled ? 325 : 279);
    ChunkTotal = uint64_t{Across} * Down * Planes;
    if (Offsets.size() < ChunkTotal || (p.Packing != pkNone && Counts.size() < ChunkTotal)) RaiseInvalidTIFF();
    p.StripTotal = static_cast<uint32_t>(ChunkTotal);
    // Rows of a chunk: pixels of its width in the samples it holds; subsampled YCbCr in data units.
    ChunkRowBytes = (uint64_t{ChunkWidth} * Bits * ChunkSamples + 7) / 8;
    UnitRows = Subsampled ? p.ChromaSubsampling[1] : 1;
    UnitRowBytes = Subsampled ? cm->UnitRowBytes(ChunkWidth) : ChunkRowBytes;
    MostNeededBytes = NeededBytes(std::min(ChunkHeight, Height));
    PlaneRowBytes = (uint64_t{Width} * Bits * ChunkSamples + 7) / 8;
    PlaneBytes = Subsampled ? UnitRowBytes * ((Height + UnitRows - 1) / UnitRows) : PlaneRowBytes * Height;
    if (p.Packing == pkNone && PlaneBytes * Planes > Data.size()) RaiseInvalidTIFF();
    CheckDataFillsImage(p);
  }

  // The rows of the chunks at place `within` (counted across, then down) inside the picture.
  uint32_t RowsOfPlace(uint32_t within) const { return std::min(ChunkHeight, Height - (within / Across) * ChunkHeight); }
  // The bytes of a chunk's first `rows` rows, in whole data units.
  uint64_t NeededBytes(uint32_t rows) const { return UnitRowBytes * ((uint64_t{rows} + UnitRows - 1) / UnitRows); }
  // The packed bytes of chunk `c` the file holds, as the chunk reader takes them: a missing
  // count stands for what the chunk needs.
  uint64_t StoredBytesOf(uint64_t c, uint64_t wanted) const {
    const uint64_t offset = Offsets[c];
    const uint64_t available = offset < Data.size() ? Data.size() - offset : 0;
    return std::min<uint64_t>(c < Counts.size() ? Counts[c] : wanted, available);
  }

  // Decoded bytes one stored byte can give at most, per packing: a PackBits run makes 128
  // bytes of two, an LZW code of at least 9 bits stands for at most 4096 bytes, deflate expands
  // at most 1032 times, and a ThunderScan run code repeats at most 63 pixels of 4 bits. Each
  // 8 x 8 block of each JPEG component takes at least a bit, so a stored byte gives at most 512
  // samples, each of which a pixel of the chunk's samples can hold at most once. 0 for the
  // packings without such a bound; fax codings count in rows instead.
  uint64_t MostExpansion(TPackingKind packing) const {
    switch (packing) {
      case pkNone: return 1;
      case pkPackBits: return vcl::kPackBitsMostBytesPerStoredByte;
      case pkLZW: return vcl::kLZWMostBytesPerStoredByte;
      case pkDeflate: return vcl::kDeflateMostBytesPerStoredByte;
      case pkThunderScan: return 32;
      case pkJPEG: return vcl::kJPEGMostPixelsPerStoredByte * ChunkSamples;
      default: return 0;
    }
  }

  // Whether the strips or tiles, with the bytes the file really holds for them, can give the
  // rows the picture needs from them; each stored byte counts once, however many chunks name
  // it. A file of a hundred bytes declaring a picture of hundreds of megabytes, or strips that
  // all point at one stream, is refused before anything is allocated.
  void CheckDataFillsImage(const TImageProperties& p) {
    const bool fax = IsFax(p.Packing);
    const uint64_t expansion = MostExpansion(p.Packing);
    if (!fax && expansion == 0) return;  // a packing without a decoder, refused as such
    const uint64_t places = uint64_t{Across} * Down;
    uint64_t needed = 0, deliverable = 0;
    for (uint64_t c = 0; c < ChunkTotal; ++c) {
      const uint32_t rows = RowsOfPlace(static_cast<uint32_t>(c % places));
      const uint64_t wanted = NeededBytes(rows);
      const uint64_t fresh = Budget.CountStored(Offsets[c], StoredBytesOf(c, wanted));
      // A fax row takes at least one bit, whatever its width.
      const uint64_t gives = fax ? std::min<uint64_t>(rows, vcl::TDecodeBudget::MostFrom(fresh, 8)) * ChunkRowBytes
                                 : std::min(wanted, vcl::TDecodeBudget::MostFrom(fresh, expansion));
      needed = std::min(needed + wanted, uint64_t{1} << 62);
      deliverable = std::min(deliverable + gives, uint64_t{1} << 62);
    }
    Budget.CheckFilled(needed, deliverable, "the image data of its strips or tiles");
  }

  // The decoders of the packing; kinds without one raise "not supported". Raw, deflated, LZW
  // and JPEG chunks with their samples side by side are read piece by piece, each plane with a
  // decoder of its own. JPEG planes stay whole: the decoder lays out their subsampled colour
  // planes in lines of their own width.
  void CreateDecoders(TImageProperties& p) {
    const bool reversed = p.ImageFlags.Contains(ifReversedBits);
    const uint32_t t4 = File.TagValue(292, 0), t6 = File.TagValue(293, 0);
    const int32_t columns = static_cast<int32_t>(ChunkWidth);
    Piecewise = p.Packing == pkNone || p.Packing == pkDeflate || p.Packing == pkLZW || (p.Packing == pkJPEG && !Planar);
    const uint32_t count = p.Packing == pkNone ? 0 : Piecewise ? Planes : 1;
    for (uint32_t i = 0; i < count; ++i) {
      switch (p.Packing) {
        case pkPackBits: Decoders.push_back(std::make_unique<TPackbitsRLEDecoder>()); break;
        case pkFax3: Decoders.push_back(std::make_unique<TCCITTFax3Decoder>(t4, reversed, false, columns)); break;
        case pkFax4: Decoders.push_back(std::make_unique<TCCITTFax4Decoder>(t6, reversed, false, columns)); break;
        case pkModifiedHuffman:
          Decoders.push_back(std::make_unique<TCCITTMHDecoder>(0, reversed, false, columns));
          break;
        case pkModifiedHuffmanW:
          Decoders.push_back(std::make_unique<TCCITTMHDecoder>(0, reversed, true, columns));
          break;
        // One zlib stream a chunk, fed in pieces: a short one raises where it ends.
        case pkDeflate: Decoders.push_back(std::make_unique<TLZ77Decoder>(1, false)); break;
        // One LZW stream a chunk, fed in pieces: past its end of information it reads as zero.
        case pkLZW: Decoders.push_back(std::make_unique<TTIFFLZWStripDecoder>()); break;
        case pkJPEG: Decoders.push_back(std::make_unique<TTIFFJPEGDecoder>(&p)); break;
        case pkThunderScan: Decoders.push_back(std::make_unique<TThunderDecoder>(columns)); break;
        default: RaiseUnsupported();
      }
    }
    if (IsFax(p.Packing) && (Bits != 1 || Samples != 1))
      RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
    if (p.Packing == pkThunderScan && (Bits != 4 || Samples != 1)) RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, kName);
  }

  // FillOrder 2: the chunks' stored bytes are bit-reversed in place before any decoding, for
  // every packing and depth, so the decoders see the usual bit order. The fax decoders read
  // either order themselves, and a JPEG stream is written in its own order whatever the tag
  // says: both are left the stored bytes. Chunks that share bytes have them reversed once.
  void ReverseStoredBits(const TImageProperties& p, std::vector<uint8_t>& file) const {
    if (!p.ImageFlags.Contains(ifReversedBits) || IsFax(p.Packing) || p.Packing == pkJPEG) return;
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [start, end) in the file
    const uint64_t places = uint64_t{Across} * Down;
    for (uint64_t c = 0; c < ChunkTotal; ++c) {
      const uint64_t stored = StoredBytesOf(c, NeededBytes(RowsOfPlace(static_cast<uint32_t>(c % places))));
      if (stored) spans.emplace_back(Offsets[c], Offsets[c] + stored);
    }
    std::sort(spans.begin(), spans.end());
    uint64_t done = 0;
    for (const auto& [start, end] : spans) {
      for (uint64_t i = std::max(start, done); i < end; ++i) file[i] = ReversedByte(file[i]);
      done = std::max(done, end);
    }
  }

  // Decoders kept per plane: a chunk read piece by piece keeps its decoder's state between
  // pieces, and the planes' chunks of one place are read side by side.
  TDecoder* DecoderOfPlane(uint32_t plane) const {
    return Decoders.empty() ? nullptr : Decoders[Piecewise ? plane : 0].get();
  }

  // Where chunk `c` stands: its packed bytes (a missing count stands for what the chunk needs,
  // as far as the file holds them) and the bytes it decodes to.
  void LocateChunk(uint64_t c, uint32_t rows, const uint8_t*& packed, uint64_t& stored, uint64_t& wanted) const {
    // Only the rows inside the picture: strips end with it, and a tile's rows past it are
    // never decoded.
    wanted = NeededBytes(rows);
    stored = StoredBytesOf(c, wanted);
    packed = Data.data() + (Offsets[c] < Data.size() ? Offsets[c] : 0);
  }

  // A chunk to be read piecewise started: its packed bytes, and its decoder's start (each
  // chunk is a stream of its own).
  void BeginPieces(TImageProperties& p, uint32_t plane, uint64_t c, uint32_t y0, const uint8_t* packed,
                   uint64_t stored, uint64_t wanted) {
    Packed[plane] = packed;
    PackedLeft[plane] = stored;
    TDecoder* decoder = DecoderOfPlane(plane);
    if (!decoder) return;
    if (!Jpeg) return decoder->DecodeInit();
    // The JPEG decoder checks the strip's size against the rows still to come.
    p.RowIndex = y0;
    p.StripIndex = static_cast<uint32_t>(c);
    try {
      static_cast<TTIFFJPEGDecoder*>(decoder)->BeginStrip(packed, static_cast<int32_t>(stored),
                                                          static_cast<int32_t>(wanted));
    } catch (const EGraphicCompression&) {
      RaiseGraphicErrorFmt(messages::gesCompression, kName);
    }
  }

  // The next `bytes` of a chunk read piecewise into the plane's rows: copied, decoded as JPEG
  // lines, or inflated or LZW-decoded from where the last piece stopped. Inflated data that end
  // before the chunk is whole raise; JPEG lines past the strip's end stay black, as when read whole.
  void ReadPiece(uint32_t plane, uint64_t bytes) {
    uint8_t* t = Rows[plane].data();
    std::fill(t, t + bytes, 0);
    const uint8_t*& s = Packed[plane];
    if (Jpeg) {
      try {
        static_cast<TTIFFJPEGDecoder*>(DecoderOfPlane(plane))->ReadStripBytes(t, static_cast<int64_t>(bytes));
      } catch (const EGraphicCompression&) {
        RaiseGraphicErrorFmt(messages::gesCompression, kName);
      }
      return;
    }
    if (TDecoder* decoder = DecoderOfPlane(plane)) {
      const uint8_t* const from = s;
      uint8_t* const into = t;
      try {
        decoder->Decode(s, t, static_cast<int32_t>(PackedLeft[plane]), static_cast<int32_t>(bytes));
      } catch (const EGraphicCompression&) {
        RaiseGraphicErrorFmt(messages::gesCompression, kName);
      }
      PackedLeft[plane] -= static_cast<uint64_t>(s - from);
      if (static_cast<uint64_t>(t - into) != bytes) RaiseGraphicErrorFmt(messages::gesCompression, kName);
      return;
    }
    const uint64_t copied = std::min(bytes, PackedLeft[plane]);
    std::memcpy(t, s, static_cast<size_t>(copied));
    s += copied;
    PackedLeft[plane] -= copied;
  }

  // A whole chunk decoded (or copied) into the plane's rows.
  void ReadWholeChunk(TImageProperties& p, uint32_t plane, uint32_t y0, const uint8_t* s, uint64_t stored,
                      uint64_t wanted) {
    std::fill(Rows[plane].begin(), Rows[plane].end(), 0);
    uint8_t* t = Rows[plane].data();
    if (TDecoder* decoder = DecoderOfPlane(plane)) {
      // The decoders that need it (JPEG) size a strip by the rows still to come.
      p.RowIndex = y0;
      try {
        decoder->Decode(s, t, static_cast<int32_t>(stored), static_cast<int32_t>(wanted));
      } catch (const EGraphicCompression&) {
        RaiseGraphicErrorFmt(messages::gesCompression, kName);
      }
    } else {
      std::memcpy(t, s, static_cast<size_t>(std::min(stored, wanted)));
    }
  }
};

void TTIFFGraphic::LoadFromStream(vcl::TStream* stream) {
  try {
    LoadWithinBudget(stream);
  } catch (const vcl::EDecodeBudget& refusal) {
    SetHandle(nullptr);
    RaiseDecodeBudgetError(refusal, kName);
  }
}

void TTIFFGraphic::LoadWithinBudget(vcl::TStream* stream) {
  uint8_t head[8] = {};
  const int64_t headAt = stream->Position();
  const bool big = stream->Read(head, 8) == 8 && IsBigTIFFHeader(head, 8);
  stream->SetPosition(headAt);
  if (big) {
    SetHandle(nullptr);
    RaiseGraphicErrorFmt(messages::gesUnsupportedFeature, kTIFFBigFormat, kName);
  }
  BeginLoad(stream, kName);
  const int64_t size = stream->Size() - StartOffset;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream->SetPosition(StartOffset);
  stream->ReadBuffer(data.data(), static_cast<int32_t>(size));
  TTIFFLoad load(data);
  load.Budget.Take(data.size(), "the file");
  if (!load.File.Open(0, load.Budget)) RaiseInvalidTIFF();
  TImageProperties& p = ImageProps;
  load.Width = p.ImageWidth, load.Height = p.ImageHeight;
  load.Bits = p.SampleBits, load.Samples = p.SampleCount;
  load.Motorola = p.ImageFlags.Contains(ifMotorola);
  load.Planar = p.PlanarMode == 2 && load.Samples > 1;
  load.Tiled = p.ImageFlags.Contains(ifTiled);
  load.Jpeg = p.Packing == pkJPEG;
  load.Subsampled = p.Scheme == scYCbCr && !load.Jpeg && (p.ChromaSubsampling[0] != 1 || p.ChromaSubsampling[1] != 1);
  ProgressArea = vcl::Rect(0, 0, static_cast<int>(load.Width), 1);
  ProgressStarting(messages::gesPreparing);

  load.CheckLayout(p);
  if ((p.Scheme == scRGBA || p.Scheme == scGrayAlpha) && load.File.TagValue(338, 0) == 1)
    load.AssociatedAlphaSample = p.Scheme == scRGBA ? 3 : 1;
  TColorManager* cm = ColourConverter();
  load.PrepareColourConverter(cm, p);
  if (p.Scheme == scIndexed) load.ReadColourMap();
  load.MeasureChunks(p, cm);
  load.CreateDecoders(p);
  load.ReverseStoredBits(p, data);

  try {
    SetPixelFormat(load.Format);
    if (p.Scheme == scIndexed) {
      const uint32_t entries = 1u << load.Bits;
      const TColorOptions options = cm->SourceOptions;
      cm->SourceOptions.Exclude(cvoSwapBytes);  // the map is in host order already
      const uint8_t* words = load.ColourMapWords.data();
      const void* maps[] = {words, words + entries * 2, words + entries * 4};
      SetPalette(cm->BuildColorPalette(maps, plPlanar16x3, entries, false));
      cm->SourceOptions = options;
    } else if (load.Target == scGray) {
      SetPalette(cm->BuildGrayPalette(p.ImageFlags.Contains(ifMinIsWhite)));
    }
    load.Budget.SetOutputPixels(uint64_t{load.Width} * load.Height);
    load.Budget.Take(((uint64_t{load.Width} * TIFFTargetPixelBits(load.Format) + 31) / 32) * 4 * load.Height,
                     "the picture");
    SetSize(static_cast<int>(load.Width), static_cast<int>(load.Height));
    ProgressEnding();
    ProgressStarting(messages::gesTransfering);
    ReadChunks(load);
    ProgressEnding();
  } catch (...) {
    SetHandle(nullptr);
    throw;
  }
}

void TTIFFGraphic::ReadChunks(TTIFFLoad& load) {
  TImageProperties& p = ImageProps;
  const uint64_t pieceUnits =
      load.Piecewise ? std::max<uint64_t>(1, kTIFFPieceBytes / std::max<uint64_t>(1, load.UnitRowBytes)) : 0;
  const uint64_t rowsBytes =
      load.Piecewise ? std::min(load.MostNeededBytes, pieceUnits * load.UnitRowBytes) : load.MostNeededBytes;
  // A chunk's rows are decoded whole, however far past the picture it reaches.
  load.Budget.TakeScratch(rowsBytes * load.Planes, load.PlaneRowBytes * load.Planes * std::min(load.ChunkHeight, load.Height),
                          "the rows of a strip or tile");
  load.Rows.assign(load.Planes, std::vector<uint8_t>(static_cast<size_t>(rowsBytes)));
  load.Packed.assign(load.Planes, nullptr);
  load.PackedLeft.assign(load.Planes, 0);
  for (auto& decoder : load.Decoders) decoder->DecodeInit();
  const uint32_t places = load.Across * load.Down;
  for (uint32_t within = 0; within < places; ++within) {
    const uint32_t x0 = (within % load.Across) * load.ChunkWidth, y0 = (within / load.Across) * load.ChunkHeight;
    const uint32_t rows = std::min(load.ChunkHeight, load.Height - y0);
    load.Budget.Spend(1);
    uint64_t wanted = 0;
    for (uint32_t plane = 0; plane < load.Planes; ++plane) {
      const uint64_t c = uint64_t{plane} * places + within;
      // The decoders that need it (JPEG) tell the planes apart by the chunk's index.
      p.StripIndex = static_cast<uint32_t>(c);
      const uint8_t* packed = nullptr;
      uint64_t stored = 0;
      load.LocateChunk(c, rows, packed, stored, wanted);
      if (load.Piecewise) {
        load.BeginPieces(p, plane, c, y0, packed, stored, wanted);
      } else {
        load.Budget.Spend(wanted);
        load.ReadWholeChunk(p, plane, y0, packed, stored, wanted);
      }
    }
    const uint64_t units = wanted / std::max<uint64_t>(1, load.UnitRowBytes);
    const uint64_t step = load.Piecewise ? pieceUnits : units;
    for (uint64_t first = 0; first < units; first += step) {
      const uint64_t count = std::min(step, units - first);
      if (load.Piecewise) {
        load.Budget.Spend(count * load.UnitRowBytes * load.Planes);
        for (uint32_t plane = 0; plane < load.Planes; ++plane) load.ReadPiece(plane, count * load.UnitRowBytes);
      }
      load.Budget.Spend(count * load.UnitRows * std::min(load.ChunkWidth, load.Width - x0));
      TransferRows(load, x0, y0, rows, static_cast<uint32_t>(first), static_cast<uint32_t>(count));
    }
  }
  for (auto& decoder : load.Decoders) decoder->DecodeEnd();
}

void TTIFFGraphic::TransferRows(TTIFFLoad& load, uint32_t x0, uint32_t y0, uint32_t rows, uint32_t firstUnit,
                                uint32_t units) {
  TColorManager* cm = ColourConverter();
  // Only the rows and columns inside the image: tiles keep their full size past its edges.
  const uint32_t columns = std::min(load.ChunkWidth, load.Width - x0);
  const uint64_t targetBits = uint64_t{x0} * TIFFTargetPixelBits(load.Format);
  if (targetBits % 8 != 0) RaiseInvalidTIFF();  // a tile that does not start on a byte
  const bool lastAcross = x0 + columns == load.Width;
  const uint32_t v = load.UnitRows;
  for (uint32_t u = 0; u < units; ++u) {
    const uint32_t y = (firstUnit + u) * v;
    if (y >= rows) break;
    const uint32_t n = std::min(v, rows - y);
    if (load.Subsampled) {
      void* targets[4] = {};
      for (uint32_t k = 0; k < n; ++k) targets[k] = ScanLine(static_cast<int>(y0 + y + k));
      cm->ConvertUnitRow(load.Rows[0].data() + uint64_t{u} * load.UnitRowBytes, targets, n, load.Width);
    } else {
      uint8_t* sources[4] = {};
      for (uint32_t k = 0; k < load.Planes; ++k) {
        uint8_t* row = load.Rows[k].data() + uint64_t{u} * load.ChunkRowBytes;
        if (ImageProps.PredictorKind == 2) UndoPredictor(row, load.ChunkWidth, load.ChunkSamples, load.Bits, load.Motorola);
        sources[k] = row;
      }
      if (const uint32_t a = load.AssociatedAlphaSample) {
        const uint32_t sampleBytes = load.Bits / 8;
        for (uint32_t c = 0; c < a; ++c) {
          if (load.Planar)
            DivideByAssociatedAlpha(sources[c], sources[a], load.ChunkWidth, 1, load.Bits, load.Motorola);
          else
            DivideByAssociatedAlpha(sources[0] + c * sampleBytes, sources[0] + a * sampleBytes, load.ChunkWidth,
                                    load.Samples, load.Bits, load.Motorola);
        }
      }
      uint8_t* line = static_cast<uint8_t*>(ScanLine(static_cast<int>(y0 + y))) + targetBits / 8;
      if (load.Planar) {
        const uint32_t used = std::min<uint32_t>(load.Planes, load.SourceCount == 1 ? 1 : load.Planes);
        const void* planes[4] = {sources[0], sources[1], sources[2], sources[3]};
        cm->ConvertLine(std::span<const void* const>(planes, used), line, columns);
      } else {
        cm->ConvertLine(sources[0], line, columns);
      }
    }
    if (lastAcross)
      for (uint32_t k = 0; k < n; ++k) ProgressRow(y0 + y + k);
  }
  ImageProps.RowIndex = y0 + std::min(rows, (firstUnit + units) * v);
}

// ---- EPS ------------------------------------------------------------------------------------

namespace {

constexpr int kEpsHeaderSize = 30;
constexpr uint32_t kEpsMagic = 0xC6D3D0C5;

}  // namespace

TEPSGraphic::TEPSGraphic() = default;
TEPSGraphic::~TEPSGraphic() = default;

bool TEPSGraphic::CanLoadStream(vcl::TStream* stream) {
  const int64_t at = stream->Position();
  uint8_t b[kEpsHeaderSize];
  const bool ok = stream->Size() - at > kEpsHeaderSize && stream->Read(b, kEpsHeaderSize) == kEpsHeaderSize &&
                  vcl::le::U32(b) == kEpsMagic && vcl::le::U32(b + 20) >= kEpsHeaderSize && vcl::le::U32(b + 24) > 0 &&
                  uint64_t{vcl::le::U32(b + 20)} + vcl::le::U32(b + 24) <= static_cast<uint64_t>(stream->Size() - at);
  stream->SetPosition(at);
  return ok;
}

void TEPSGraphic::LoadFromStream(vcl::TStream* stream) {
  const int64_t at = stream->Position();
  uint8_t b[kEpsHeaderSize];
  if (stream->Read(b, kEpsHeaderSize) != kEpsHeaderSize || vcl::le::U32(b) != kEpsMagic || vcl::le::U32(b + 20) < kEpsHeaderSize ||
      vcl::le::U32(b + 24) == 0 || uint64_t{vcl::le::U32(b + 20)} + vcl::le::U32(b + 24) > static_cast<uint64_t>(stream->Size() - at))
    RaiseGraphicErrorFmt(messages::gesInvalidImage, "EPS");
  // The preview, read as a TIFF file of its own.
  vcl::TMemoryStream preview;
  stream->SetPosition(at + vcl::le::U32(b + 20));
  preview.CopyFrom(stream, static_cast<int64_t>(vcl::le::U32(b + 24)));
  preview.SetPosition(0);
  inherited::LoadFromStream(&preview);
}

}  // namespace formats

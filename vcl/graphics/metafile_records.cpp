/*
 * Checks the records of an enhanced (EMF) or Windows (WMF) metafile held in memory, so that every
 * size, count and offset a record carries stays inside that record. EnhancedRecordsValid and
 * WindowsRecordsValid walk the records one by one, bounding each record by the bytes left, and
 * hand each one, as a Record view, to a per-type checker. The header's handle or object count is
 * passed along, so that object indexes can be compared against it. Bitmap-carrying records are
 * measured by MeasureDib from their own header fields. The first bad record makes the whole answer
 * false, and so does running out of bytes before the end record.
 */
#include "vcl/graphics/metafile_records.h"

#include <algorithm>

#include "vcl/runtime/byte_order.h"

namespace vcl::metafile_records {

namespace {

using le::I32;
using le::U16;
using le::U32;

// Record types of an EMF whose contents are checked.
enum : uint32_t {
  kHeader = 1, kPolyBezier = 2, kPolyLineTo = 6, kPolyPolyline = 7, kPolyPolygon = 8, kEOF = 14,
  kSelectObject = 37, kCreatePen = 38, kCreateBrushIndirect = 39, kDeleteObject = 40, kSelectPalette = 48,
  kCreatePalette = 49, kSetPaletteEntries = 50, kResizePalette = 51, kPolyDraw = 56, kGdiComment = 70,
  kFillRgn = 71, kFrameRgn = 72, kInvertRgn = 73, kPaintRgn = 74, kExtSelectClipRgn = 75, kBitBlt = 76,
  kStretchBlt = 77, kMaskBlt = 78, kPlgBlt = 79, kSetDIBitsToDevice = 80, kStretchDIBits = 81,
  kExtCreateFontIndirectW = 82, kExtTextOutA = 83, kExtTextOutW = 84, kPolyBezier16 = 85, kPolyLineTo16 = 89,
  kPolyPolyline16 = 90, kPolyPolygon16 = 91, kPolyDraw16 = 92, kCreateMonoBrush = 93,
  kCreateDIBPatternBrushPt = 94, kExtCreatePen = 95, kPolyTextOutA = 96, kPolyTextOutW = 97,
  kCreateColorSpace = 99, kSetColorSpace = 100, kDeleteColorSpace = 101, kSmallTextOut = 108, kAlphaBlend = 114,
  kTransparentBlt = 116, kGradientFill = 118, kCreateColorSpaceW = 122,
};

// A select record whose index has this top bit set is accepted without comparing it to the handle
// count.
constexpr uint32_t kStockObjectFlag = 0x80000000;
constexpr uint32_t kPalColours = 1;  // DIB_PAL_COLORS: the colour table holds 16-bit indexes

// One record; every field is read only after Has says it lies inside.
struct Record {
  const uint8_t* data;
  size_t size;
  // The length is compared with size - offset only after offset <= size, so the subtraction cannot
  // wrap. For example, with size 20, offset 16 and length 8, the test is 8 <= 4, which is false.
  // The 64-bit parameters let callers pass products such as count * 8 without 32-bit overflow.
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // Unchecked little-endian read; RecordValid makes sure the record reaches FixedSize before any
  // fixed-offset read.
  uint32_t At(size_t offset) const { return U32(data + offset); }
};

// The size of the fixed fields the system reads from a record of this type.
size_t FixedSize(uint32_t type) {
  // The minimum record size per type, which RecordValid requires before reading fields at fixed
  // offsets. For example, 28 bytes reach the point count at 24 read for the poly records.
  switch (type) {
    case kHeader: return 88;
    case kEOF: return 20;
    case kPolyPolyline: case kPolyPolygon: case kPolyPolyline16: case kPolyPolygon16: return 32;
    case kSelectObject: case kDeleteObject: case kSelectPalette: case kGdiComment: case kCreateColorSpace:
    case kCreateColorSpaceW:
      return 12;
    case kCreatePalette: case kResizePalette: return 16;
    case kSetPaletteEntries: return 20;
    case kCreatePen: return 28;
    case kCreateBrushIndirect: return 24;
    case kFillRgn: return 32;
    case kFrameRgn: return 40;
    case kInvertRgn: case kPaintRgn: return 28;
    case kExtSelectClipRgn: return 16;
    case kBitBlt: return 100;
    case kStretchBlt: case kAlphaBlend: case kTransparentBlt: return 108;
    case kMaskBlt: return 128;
    case kPlgBlt: return 140;
    case kSetDIBitsToDevice: return 76;
    case kStretchDIBits: return 80;
    case kExtCreateFontIndirectW: return 104;
    case kExtTextOutA: case kExtTextOutW: return 76;
    case kCreateMonoBrush: case kCreateDIBPatternBrushPt: return 32;
    case kExtCreatePen: return 52;
    case kPolyTextOutA: case kPolyTextOutW: return 40;
    case kSmallTextOut: return 36;
    case kGradientFill: return 36;
    // State and drawing records of fixed size: numbers, points and rectangles.
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 24: case 25: case 34: case 57: case 58:
    case 67: case 98: case kSetColorSpace: case kDeleteColorSpace: case 115:
      return 12;
    case 9: case 10: case 11: case 12: case 13: case 26: case 27: case 54: return 16;
    case 15: return 20;
    case 29: case 30: case 31: case 32: case 42: case 43: case 53: case 62: case 63: case 64: return 24;
    case 41: return 28;
    case 23: case 35: case 44: return 32;
    case 36: return 36;
    case 45: case 46: case 47: case 55: return 40;
    default:
      // These ranges also take in the unnamed types between the named ends.
      if ((type >= kPolyBezier && type <= kPolyLineTo) || type == kPolyDraw) return 28;
      if ((type >= kPolyBezier16 && type <= kPolyLineTo16) || type == kPolyDraw16) return 28;
      // For any type not listed, only the 8 bytes of type and size are required.
      return 8;
  }
}

// What a bitmap header asks for: the bytes of the header with its colour table, and of the
// pixels (at most `rows` rows are read: SetDIBitsToDevice's scan count). False when the header,
// of at most `available` bytes, is not one the system can read safely.
struct DibNeeds {
  uint64_t infoBytes = 0;
  uint64_t pixelBytes = 0;
};

// A 12-byte header has 16-bit width and height and 3-byte colour entries. Any other header must be
// at least 40 bytes, fit in `available`, and has signed 32-bit width and height and 4-byte
// entries. For a 12-byte header, the available >= 12 test alone covers every field read.
bool MeasureDib(const uint8_t* h, uint64_t available, uint32_t usage, uint32_t rows, DibNeeds& needs) {
  if (available < 12) return false;
  const uint32_t headerSize = U32(h);
  int64_t width, height;
  uint32_t bitCount, compression = 0, sizeImage = 0, coloursUsed = 0, entrySize;
  if (headerSize == 12) {
    width = U16(h + 4), height = U16(h + 6), bitCount = U16(h + 10), entrySize = 3;
  } else {
    if (headerSize < 40 || headerSize > available) return false;
    width = I32(h + 4), height = I32(h + 8), bitCount = U16(h + 14);
    compression = U32(h + 16), sizeImage = U32(h + 20), coloursUsed = U32(h + 32), entrySize = 4;
  }
  // With palette-index usage, each entry is a 2-byte index whatever the header kind.
  if (usage == kPalColours) entrySize = 2;
  // A negative height is accepted and measured by its size.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  if (height < 0) height = -height;
  uint64_t tableBytes = 0;
  // Only 1 to 8 bits per pixel carry a table: coloursUsed entries when nonzero and below
  // 2^bitCount, else all 2^bitCount. For example, 8 bits with coloursUsed 16 and 4-byte entries
  // give 64 bytes, and with coloursUsed 0 they give 1024.
  if (bitCount >= 1 && bitCount <= 8) {
    const uint32_t full = 1u << bitCount;
    tableBytes = uint64_t(coloursUsed && coloursUsed < full ? coloursUsed : full) * entrySize;
  }
  // With bit-field compression (3 or 6), a 40-byte header is followed by 12 bytes of masks, which
  // are counted with the table.
  const bool bitFields = compression == 3 || compression == 6;
  if (bitFields && headerSize == 40) tableBytes += 12;
  needs.infoBytes = headerSize + tableBytes;
  if (compression == 0 || bitFields) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
      return false;
    // Rows are padded to whole 32-bit words. For example, width 3 at 24 bits gives (72 + 31) / 32
    // * 4 = 12 bytes, and 10 rows need 120 bytes. The 64-bit product cannot overflow for any
    // 32-bit width.
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    needs.pixelBytes = stride * uint64_t(std::min<int64_t>(height, rows));
  } else {
    // For other compressions, the header's own image size is the pixel byte count.
    needs.pixelBytes = sizeImage;
  }
  return true;
}

// A bitmap inside a record: its header and colour table in the first range, its pixels in
// the second.
bool BitmapValid(const Record& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits, uint32_t usage,
                 uint32_t rows = UINT32_MAX) {
  // Both ranges must lie in the record, then the header's measured needs must fit the sizes the
  // record declares for them.
  if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return false;
  DibNeeds needs;
  return MeasureDib(r.data + offBmi, cbBmi, usage, rows, needs) && needs.infoBytes <= cbBmi &&
         needs.pixelBytes <= cbBits;
}

// Whether the source rectangle at (x, y) of width x height (either may be negative, mirroring
// the picture) lies inside the bitmap whose header is at `offBmi`: the system stretches from
// the record's pixels without looking, and a source reaching outside them read far past the
// record. A record without a bitmap has no source to check.
bool SourceWithinBitmap(const Record& r, uint32_t offBmi, int64_t x, int64_t y, int64_t width, int64_t height) {
  // No bitmap: the offset is 0 and so is the 32-bit field at 88, where the blit records keep the
  // header size.
  if (offBmi == 0 && r.At(88) == 0) return true;
  // Twelve bytes cover a 12-byte header's 16-bit sizes; other headers need 16 bytes for the 32-bit
  // width and height.
  if (!r.Has(offBmi, 12)) return false;
  const uint8_t* h = r.data + offBmi;
  int64_t bitmapWidth, bitmapHeight;
  if (U32(h) == 12) {
    bitmapWidth = U16(h + 4), bitmapHeight = U16(h + 6);
  } else {
    if (!r.Has(offBmi, 16)) return false;
    bitmapWidth = I32(h + 4), bitmapHeight = I32(h + 8);
  }
  bitmapHeight = bitmapHeight < 0 ? -bitmapHeight : bitmapHeight;
  // The span from start to start + extent, whichever way it runs, must lie in [0, size]. For
  // example, start 10 with extent -4 covers 6..10. An extent of 0 only needs start itself in
  // range.
  auto within = [](int64_t start, int64_t extent, int64_t size) {
    const int64_t low = std::min(start, start + extent), high = std::max(start, start + extent);
    return low >= 0 && high <= size;
  };
  return within(x, width, bitmapWidth) && within(y, height, bitmapHeight);
}

// StretchDIBits' source rectangle inside its bitmap (which the record always carries).
bool StretchSourceValid(const Record& r) {
  // The source x, y, width and height are at 32 to 44. Requiring a nonzero header offset at 48
  // keeps the check off the no-bitmap shortcut.
  return r.At(48) != 0 &&
         SourceWithinBitmap(r, r.At(48), I32(r.data + 32), I32(r.data + 36), I32(r.data + 40), I32(r.data + 44));
}

// A packed bitmap (header, colour table, pixels) from `at` to the end of the record.
bool PackedBitmapValid(const Record& r, size_t at, uint32_t usage, uint32_t rows = UINT32_MAX) {
  // The header, its table and its pixels must fit together in the bytes left after `at`.
  if (at > r.size) return false;
  DibNeeds needs;
  return MeasureDib(r.data + at, r.size - at, usage, rows, needs) && needs.infoBytes + needs.pixelBytes <= r.size - at;
}

// A bitmap that a record may leave out (offset and size 0).
bool OptionalBitmapValid(const Record& r, size_t at, uint32_t usage) {
  // When both the offset and the size of the header are 0, there is nothing to check. Otherwise
  // the four fields at `at` (header offset and size, pixel offset and size) are all read.
  if (r.At(at) == 0 && r.At(at + 4) == 0) return true;
  return BitmapValid(r, r.At(at), r.At(at + 4), r.At(at + 8), r.At(at + 12), usage);
}

// A text (EMRTEXT) at `at`: its characters and, when given, its advances.
bool TextValid(const Record& r, size_t at, uint32_t charSize) {
  // The text's fields are read at their fixed places in the 40 bytes. Its string and advance
  // offsets count from the record start. For example, 5 wide characters need 10 bytes of string
  // and 20 bytes of advances, or 40 with ETO_PDY. An advance offset of 0 means there are no
  // advances.
  if (!r.Has(at, 40)) return false;
  const uint64_t chars = r.At(at + 8), offString = r.At(at + 12), options = r.At(at + 16), offDx = r.At(at + 36);
  if (chars && !r.Has(offString, chars * charSize)) return false;
  const uint64_t dxBytes = chars * 4 * ((options & 0x2000) ? 2 : 1);  // ETO_PDY: x and y advances
  return offDx == 0 || r.Has(offDx, dxBytes);
}

// Region data (RGNDATA) of `bytes` at `at`.
bool RegionValid(const Record& r, size_t at, uint32_t bytes) {
  // A 32-byte header whose count at +8 gives 16-byte rectangles. For example, a count of 3 needs
  // at least 80 bytes.
  if (!r.Has(at, bytes) || bytes < 32) return false;
  return 32 + uint64_t(r.At(at + 8)) * 16 <= bytes;
}

bool HandleValid(uint32_t index, uint32_t handles) { return index < handles; }
bool SelectableValid(uint32_t index, uint32_t handles) {
  return (index & kStockObjectFlag) || index < handles;
}

// Polygons: `polys` counts at `at`, then `points` points of `pointSize` bytes; the counts
// may not ask for more points than there are.
bool PolyPolyValid(const Record& r, uint32_t pointSize) {
  // The polygon and point counts are at 24 and 28, then one 4-byte count per polygon from 32, then
  // the points. For example, counts of 3 and 4 need at least 7 points. The Has check comes first,
  // so the loop only reads counts inside the record.
  const uint64_t polys = r.At(24), points = r.At(28);
  if (!r.Has(32, polys * 4 + points * pointSize)) return false;
  uint64_t total = 0;
  for (uint64_t i = 0; i < polys; ++i) total += r.At(32 + 4 * i);
  return total <= points;
}

bool RecordValid(const Record& r, uint32_t type, uint32_t handles) {
  // Every case below reads its fixed fields freely, because this test comes first.
  if (r.size < FixedSize(type)) return false;
  switch (type) {
    case kHeader: {
      // The description is counted in UTF-16 characters, 2 bytes each.
      const uint64_t chars = r.At(60), offDescription = r.At(64);
      if (chars && !r.Has(offDescription, chars * 2)) return false;
      // A header of at least 100 bytes also carries a range whose size is at 88 and offset at 92;
      // it is checked only when the size is nonzero.
      if (r.size >= 100 && r.At(88) && !r.Has(r.At(92), r.At(88))) return false;
      return true;
    }
    // An end record may carry 4-byte palette entries, with their count at 8 and offset at 12.
    case kEOF: return r.At(8) == 0 || r.Has(r.At(12), uint64_t(r.At(8)) * 4);
    case kPolyPolyline: case kPolyPolygon: return PolyPolyValid(r, 8);
    case kPolyPolyline16: case kPolyPolygon16: return PolyPolyValid(r, 4);
    // Each point takes 8 bytes plus one type byte; in the 16-bit form it takes 4 plus one.
    case kPolyDraw: return r.Has(28, uint64_t(r.At(24)) * 9);
    case kPolyDraw16: return r.Has(28, uint64_t(r.At(24)) * 5);
    // Selecting may name a stock object; creating and deleting must name a slot below the header's
    // handle count.
    case kSelectObject: case kSelectPalette: case kSetColorSpace: return SelectableValid(r.At(8), handles);
    case kDeleteObject: case kCreatePen: case kCreateBrushIndirect: case kResizePalette:
    case kExtCreateFontIndirectW: case kDeleteColorSpace: case kCreateColorSpace: case kCreateColorSpaceW:
      return HandleValid(r.At(8), handles);
    // The entry count is a 16-bit field at 14, with 4-byte entries from 16.
    case kCreatePalette: return HandleValid(r.At(8), handles) && r.Has(16, uint64_t(U16(r.data + 14)) * 4);
    case kSetPaletteEntries: return HandleValid(r.At(8), handles) && r.Has(20, uint64_t(r.At(16)) * 4);
    case kGdiComment: return r.Has(12, r.At(8));
    case kFillRgn: case kFrameRgn:
      // The region's size is at 24 and the brush index at 28. The region data starts at 32 for
      // FillRgn and at 40 for FrameRgn.
      return HandleValid(r.At(28), handles) && RegionValid(r, type == kFillRgn ? 32 : 40, r.At(24));
    case kInvertRgn: case kPaintRgn: return RegionValid(r, 28, r.At(24));
    // A region size of 0 selects no region, so there is nothing to measure.
    case kExtSelectClipRgn: return r.At(8) == 0 || RegionValid(r, 16, r.At(8));
    case kBitBlt:
      // The source position is at 44 and 48. A plain BitBlt copies without scaling, so its
      // destination extent at 32 and 36 is also the source extent.
      return OptionalBitmapValid(r, 84, r.At(80)) &&
             SourceWithinBitmap(r, r.At(84), I32(r.data + 44), I32(r.data + 48), I32(r.data + 32), I32(r.data + 36));
    case kStretchBlt: case kAlphaBlend: case kTransparentBlt:
      return OptionalBitmapValid(r, 84, r.At(80)) &&
             SourceWithinBitmap(r, r.At(84), I32(r.data + 44), I32(r.data + 48), I32(r.data + 100), I32(r.data + 104));
    case kMaskBlt:
      // The mask bitmap's four fields start at 112, with its usage at 108.
      return OptionalBitmapValid(r, 84, r.At(80)) && OptionalBitmapValid(r, 112, r.At(108)) &&
             SourceWithinBitmap(r, r.At(84), I32(r.data + 44), I32(r.data + 48), I32(r.data + 32), I32(r.data + 36));
    case kPlgBlt: return OptionalBitmapValid(r, 96, r.At(92)) && OptionalBitmapValid(r, 124, r.At(120));
    // The scan count at 72 limits the rows measured. For example, a 1000-row header with a scan
    // count of 10 needs only 10 rows of pixels.
    case kSetDIBitsToDevice: return BitmapValid(r, r.At(48), r.At(52), r.At(56), r.At(60), r.At(64), r.At(72));
    case kStretchDIBits:
      return BitmapValid(r, r.At(48), r.At(52), r.At(56), r.At(60), r.At(64)) &&
             StretchSourceValid(r);
    case kCreateMonoBrush: case kCreateDIBPatternBrushPt:
      return HandleValid(r.At(8), handles) && BitmapValid(r, r.At(16), r.At(20), r.At(24), r.At(28), r.At(12));
    case kExtCreatePen:
      // The pen's style entries (count at 48, 4 bytes each) follow the 52 fixed bytes. Its bitmap
      // fields are at 12, measured with usage 0.
      return HandleValid(r.At(8), handles) && r.Has(52, uint64_t(r.At(48)) * 4) && OptionalBitmapValid(r, 12, 0);
    case kExtTextOutA: return TextValid(r, 36, 1);
    case kExtTextOutW: return TextValid(r, 36, 2);
    case kPolyTextOutA: case kPolyTextOutW: {
      const uint64_t count = r.At(36);
      // The count at 36 gives 40-byte texts from 40, and each text's own string and advances are
      // checked too.
      if (!r.Has(40, count * 40)) return false;
      for (uint64_t i = 0; i < count; ++i)
        if (!TextValid(r, size_t(40 + 40 * i), type == kPolyTextOutA ? 1 : 2)) return false;
      return true;
    }
    case kSmallTextOut: {
      const uint32_t options = r.At(20);
      // Without ETO_NO_RECT, a 16-byte clip rectangle puts the characters at 52. ETO_SMALL_CHARS
      // makes them 1 byte each. For example, 10 characters with neither flag need 20 bytes from
      // 52.
      const uint64_t textAt = (options & 0x100) ? 36 : 52;  // ETO_NO_RECT leaves out the clip
      return r.Has(textAt, uint64_t(r.At(16)) * ((options & 0x200) ? 1 : 2));  // ETO_SMALL_CHARS
    }
    case kGradientFill: {
      const uint64_t vertices = r.At(24), shapes = r.At(28), mode = r.At(32);
      // Vertices take 16 bytes each. Shapes take 12 bytes in mode 2 (triangles) and 8 bytes
      // otherwise.
      return r.Has(36, vertices * 16 + shapes * (mode == 2 ? 12 : 8));
    }
    default:
      // The point count is at 24, with 8-byte points, or 4-byte points in the 16-bit forms.
      if ((type >= kPolyBezier && type <= kPolyLineTo)) return r.Has(28, uint64_t(r.At(24)) * 8);
      if ((type >= kPolyBezier16 && type <= kPolyLineTo16)) return r.Has(28, uint64_t(r.At(24)) * 4);
      return true;
  }
}

// Record functions of a WMF whose contents are checked. Parameters are 16-bit words after
// the six bytes of size and function.
enum : uint16_t {
  kWmfSelectClipRegion = 0x012C, kWmfSelectObject = 0x012D, kWmfInvertRegion = 0x012A, kWmfPaintRegion = 0x012B,
  kWmfDeleteObject = 0x01F0, kWmfSelectPalette = 0x0234, kWmfFillRegion = 0x0228, kWmfFrameRegion = 0x0429,
  kWmfPolygon = 0x0324, kWmfPolyline = 0x0325, kWmfPolyPolygon = 0x0538, kWmfTextOut = 0x0521,
  kWmfExtTextOut = 0x0A32, kWmfEscape = 0x0626, kWmfDibBitBlt = 0x0940, kWmfDibStretchBlt = 0x0B41,
  kWmfStretchDib = 0x0F43, kWmfSetDibToDev = 0x0D33, kWmfDibCreatePatternBrush = 0x0142,
  kWmfCreatePalette = 0x00F7, kWmfCreateRegion = 0x06FF,
};

// A record whose `count` words of parameters are all there.
bool HasWords(const Record& r, uint64_t count) { return r.Has(6, count * 2); }
// Parameter word `index`, read only after HasWords has covered it.
uint32_t Word(const Record& r, size_t index) { return U16(r.data + 6 + 2 * index); }

bool WindowsRecordValid(const Record& r, uint16_t function, uint32_t objects) {
  switch (function) {
    case kWmfSelectClipRegion: case kWmfSelectObject: case kWmfInvertRegion: case kWmfPaintRegion:
    case kWmfDeleteObject: case kWmfSelectPalette:
      // The first parameter must be an object index below the header's object count.
      return HasWords(r, 1) && Word(r, 0) < objects;
    case kWmfFillRegion: case kWmfFrameRegion:
      return HasWords(r, 2) && Word(r, 0) < objects && Word(r, 1) < objects;
    // A point count, then two words per point. For example, a count of 4 needs 9 words.
    case kWmfPolygon: case kWmfPolyline: return HasWords(r, 1) && HasWords(r, 1 + 2 * uint64_t(Word(r, 0)));
    case kWmfPolyPolygon: {
      if (!HasWords(r, 1)) return false;
      const uint64_t polys = Word(r, 0);
      // The polygon count and per-polygon point counts come first, then two words per point. For
      // example, polygons of 3 and 5 points need 1 + 2 + 16 = 19 words.
      if (!HasWords(r, 1 + polys)) return false;
      uint64_t points = 0;
      for (uint64_t i = 0; i < polys; ++i) points += Word(r, size_t(1 + i));
      return HasWords(r, 1 + polys + 2 * points);
    }
    // The length word, the string padded to whole words, then two more words. For example, a
    // length of 5 needs 1 + 3 + 2 = 6 words.
    case kWmfTextOut: return HasWords(r, 1) && HasWords(r, 1 + (uint64_t(Word(r, 0)) + 1) / 2 + 2);
    case kWmfExtTextOut: {
      if (!HasWords(r, 4)) return false;
      const uint64_t chars = Word(r, 2);
      const bool rect = Word(r, 3) & 0x0006;  // ETO_OPAQUE or ETO_CLIPPED: a rectangle follows
      // Four words of position, length and options come first, then the string padded to whole
      // words. For example, 3 characters with a rectangle need 4 + 4 + 2 = 10 words.
      return HasWords(r, 4 + (rect ? 4 : 0) + (chars + 1) / 2);
    }
    // The byte count in word 1 is measured from byte 10, right after it.
    case kWmfEscape: return HasWords(r, 2) && r.Has(10, Word(r, 1));
    case kWmfDibBitBlt: return r.size <= 24 || PackedBitmapValid(r, 22, 0);  // 24 bytes: no bitmap
    case kWmfDibStretchBlt: return r.size <= 28 || PackedBitmapValid(r, 26, 0);  // 28 bytes: no bitmap
    // Usage is in word 2 and the bitmap starts at byte 28. For the next record, usage is word 0,
    // the scan count is word 1 and the bitmap starts at byte 24.
    case kWmfStretchDib: return HasWords(r, 11) && PackedBitmapValid(r, 28, Word(r, 2));
    case kWmfSetDibToDev: return HasWords(r, 9) && PackedBitmapValid(r, 24, Word(r, 0), Word(r, 1));
    case kWmfDibCreatePatternBrush: return HasWords(r, 2) && PackedBitmapValid(r, 10, Word(r, 1));
    // The entry count is in word 1, and each entry takes two words.
    case kWmfCreatePalette: return HasWords(r, 2) && HasWords(r, 2 + 2 * uint64_t(Word(r, 1)));
    case kWmfCreateRegion: return HasWords(r, 10) && r.size >= 26;
    default: return true;
  }
}

}  // namespace

bool EnhancedRecordsValid(const std::vector<uint8_t>& data) {
  // The handle count is a 16-bit field at 56 of the first record.
  if (data.size() < 88) return false;
  const uint32_t handles = U16(&data[56]);
  size_t at = 0;
  while (at + 8 <= data.size()) {
    const uint32_t type = U32(&data[at]), size = U32(&data[at + 4]);
    // A size of at least 8 also makes the walk always move forward; a size of 0 would loop
    // forever.
    if (size < 8 || size % 4 != 0 || size > data.size() - at) return false;
    if (!RecordValid(Record{&data[at], size}, type, handles)) return false;
    at += size;
    // Bytes after the end record are never read. Running out of bytes without one gives false.
    if (type == kEOF) return true;
  }
  return false;
}

bool WindowsRecordsValid(const std::vector<uint8_t>& data, size_t headerSize) {
  if (data.size() < headerSize || headerSize < 12) return false;
  // The object count is a 16-bit field at 10 of the header.
  const uint32_t objects = U16(&data[10]);
  size_t at = headerSize;
  while (at + 6 <= data.size()) {
    // Sizes are counted in 16-bit words. For example, a size field of 5 means a 10-byte record.
    const uint64_t size = uint64_t(U32(&data[at])) * 2;
    const uint16_t function = U16(&data[at + 4]);
    // The 6-byte minimum covers the size and function fields and keeps the walk moving forward.
    if (size < 6 || size > data.size() - at) return false;
    // Function 0 ends the records, once its size has passed the check above.
    if (function == 0) return true;
    if (!WindowsRecordValid(Record{&data[at], size_t(size)}, function, objects)) return false;
    at += size_t(size);
  }
  return false;
}

}  // namespace vcl::metafile_records

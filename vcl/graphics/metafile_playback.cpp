#include "vcl/graphics/metafile_playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vcl/graphics/curve_work.h"
#include "vcl/runtime/byte_order.h"

namespace vcl {

namespace {

// ---- fonts and pens far larger than the target ---------------------------------------------------

// The platform's rasteriser spends time on the whole of a glyph or of a wide stroke, however
// little of it lands in the target: a font tens of thousands of pixels high takes about a
// second a glyph, and a pen millions of pixels wide stalls for minutes. A picture whose font
// or pen would be larger on the device than a few times the target (never less than a few
// thousand pixels) is drawn with that font or pen shrunk to the limit; anything smaller is
// drawn untouched. The upper cap keeps pen widths where the rasteriser stays quick even for
// huge targets. A glyph is held whole while it is drawn, four bytes a pixel: its side is
// held to what 64 MiB take, whatever the target.
constexpr double kLargestDeviceSizeFloor = 4096;
constexpr double kLargestDeviceSizeCap = 1 << 20;
constexpr double kLargestGlyphSide = 4096;
constexpr double kTargetSidesAllowed = 4;

double LargestDeviceSize(const RECT& target) {
  const double side = std::max(std::abs(double(target.right) - target.left),
                               std::abs(double(target.bottom) - target.top));
  return std::clamp(side * kTargetSidesAllowed, kLargestDeviceSizeFloor, kLargestDeviceSizeCap);
}

// The transform from the logical coordinates of the record being played to device pixels: the
// world transform, then the window-to-viewport mapping.
struct TPlaybackMapping {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  void Apply(double x, double y, double& outX, double& outY) const {
    outX = x * m11 + y * m21 + dx;
    outY = x * m12 + y * m22 + dy;
  }
  // How many device pixels one logical unit spans at most along either axis.
  double Unit() const { return std::max(std::hypot(m11, m12), std::hypot(m21, m22)); }
};

TPlaybackMapping PlaybackMappingOf(HDC dc) {
  XFORM world{1, 0, 0, 1, 0, 0};
  GetWorldTransform(dc, &world);
  SIZE window{1, 1}, viewport{1, 1};
  POINT windowOrigin{0, 0}, viewportOrigin{0, 0};
  GetWindowExtEx(dc, &window);
  GetViewportExtEx(dc, &viewport);
  GetWindowOrgEx(dc, &windowOrigin);
  GetViewportOrgEx(dc, &viewportOrigin);
  const double sx = window.cx ? double(viewport.cx) / window.cx : 1;
  const double sy = window.cy ? double(viewport.cy) / window.cy : 1;
  TPlaybackMapping m;
  m.m11 = world.eM11 * sx;
  m.m12 = world.eM12 * sy;
  m.m21 = world.eM21 * sx;
  m.m22 = world.eM22 * sy;
  m.dx = (world.eDx - windowOrigin.x) * sx + viewportOrigin.x;
  m.dy = (world.eDy - windowOrigin.y) * sy + viewportOrigin.y;
  return m;
}

// `value` shrunk by `factor`, keeping its sign and at least one unit.
LONG Shrunk(LONG value, double factor) {
  if (value == 0) return 0;
  const double magnitude = std::isfinite(factor) ? std::max(1.0, std::trunc(std::abs(double(value)) * factor)) : 1;
  return LONG(value < 0 ? -magnitude : magnitude);
}

// The device size of the font's glyphs (its height or width, the larger), `unit` device pixels
// a logical unit; a font of no size is taken at an ordinary one.
double GlyphSide(const LOGFONTW& description, double unit) {
  constexpr double kOrdinaryFontHeight = 16;
  const double size = std::max(std::abs(double(description.lfHeight)), std::abs(double(description.lfWidth)));
  return (size > 0 ? size : kOrdinaryFontHeight) * unit;
}

// A copy of the font shrunk to `limit` device pixels, or nullptr when it fits.
HFONT FontWithin(const LOGFONTW& font, double unit, double limit) {
  const double size = GlyphSide(font, unit);
  if (size <= limit) return nullptr;
  LOGFONTW description = font;
  const double factor = limit / size;  // NaN-safe: Shrunk takes a non-finite factor as "smallest"
  description.lfHeight = Shrunk(description.lfHeight, factor);
  description.lfWidth = Shrunk(description.lfWidth, factor);
  return CreateFontIndirectW(&description);
}

// The selected pen's width in device pixels (at least 1); `plain` receives its description
// when it is a pen of the plain kind.
double PenSide(HDC dc, double unit, LOGPEN* plain) {
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  if (!pen) return 1;
  if (GetObjectType(pen) == OBJ_PEN) {
    LOGPEN description{};
    if (GetObjectW(pen, sizeof description, &description) != sizeof description) return 1;
    if (plain) *plain = description;
    return std::max(1.0, std::abs(double(description.lopnWidth.x)) * unit);
  }
  EXTLOGPEN extended{};
  if (GetObjectW(pen, sizeof extended, &extended) < int(offsetof(EXTLOGPEN, elpNumEntries))) return 1;
  return std::max(1.0, double(extended.elpWidth) * unit);
}

// A copy of the pen narrowed to `limit` device pixels, or nullptr when it fits. Only pens of
// the plain description can be huge: the platform records extended pens as plain ones and
// makes no pen from a picture's extended-pen record.
HPEN PenWithin(const LOGPEN& pen, double side, double limit) {
  if (side <= limit) return nullptr;
  LOGPEN description = pen;
  description.lopnWidth.x = Shrunk(description.lopnWidth.x, limit / side);
  return CreatePenIndirect(&description);
}

bool DrawsText(DWORD type) {
  switch (type) {
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: case EMR_SMALLTEXTOUT:
      return true;
    default:
      return false;
  }
}

// Records that stroke with the selected pen (WIDENPATH turns the pen's outline into a path).
bool StrokesWithPen(DWORD type) {
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_ANGLEARC: case EMR_ELLIPSE: case EMR_RECTANGLE:
    case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_LINETO: case EMR_ARCTO:
    case EMR_POLYDRAW: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_WIDENPATH: case EMR_POLYBEZIER16:
    case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: case EMR_POLYDRAW16:
      return true;
    default:
      return false;
  }
}

// ---- the work of one record ----------------------------------------------------------------------

// Work units, each about one device pixel filled. Playing any record, even one that draws
// nothing, costs about a microsecond, and making a font tens; each point is transformed and
// clipped; each row a filled edge crosses adds a span to a region (the platform builds the
// region of the whole shape, however little of it the area shows), and each rectangle of a
// region given whole is transformed and merged.
constexpr uint64_t kRecordWork = 4096;
constexpr uint64_t kFontRecordWork = 65536;
constexpr uint64_t kPointWork = 16;
constexpr uint64_t kEdgeRowWork = 512;
constexpr uint64_t kRegionRectangleWork = 16384;
// A pen wider than a pixel strokes a line by merging a region of each segment into the region
// of the whole line, however little of it the area shows: each costs the rows of rectangles of
// both. A curve is stepped out over its whole width and height (CurveWork).
constexpr uint64_t kWideRowWork = 40;
// A flood fill walks its area several times.
constexpr uint64_t kFloodFillPasses = 4;

// A rectangle of device pixels, in doubles: transformed coordinates may lie far outside int.
struct TDeviceBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
  void Add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
      // A non-finite coordinate may land anywhere: count the whole area.
      left = top = -1e300;
      right = bottom = 1e300;
      empty = false;
      return;
    }
    if (empty) {
      left = right = x;
      top = bottom = y;
      empty = false;
      return;
    }
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// The region a wide pen's line builds, segment by segment, over the whole line (the platform
// does not clip it to the area). Each segment's region is merged into it at the cost of both
// regions' rows of rectangles. Its size is followed on a grid over the line's box: each cell
// a segment passes through adds the rows of the cell once.
class TWideLineRegion {
 public:
  TWideLineRegion(const TDeviceBox& box, double pen)
      : pen_(pen), left_(box.left - pen), top_(box.top - pen),
        cellWidth_(std::max(1.0, (box.right - box.left + 2 * pen) / kCells)),
        cellHeight_(std::max(1.0, (box.bottom - box.top + 2 * pen) / kCells)) {}

  // The work of merging the segment's region; the cells it passes through join the region.
  double Merge(double x0, double y0, double x1, double y1) {
    const double work = (std::abs(y1 - y0) + pen_ + size_) * kWideRowWork;
    const int steps = int(std::clamp(std::max(std::abs(x1 - x0) / cellWidth_, std::abs(y1 - y0) / cellHeight_), 1.0,
                                     double(2 * kCells)));
    for (int i = 0; i <= steps; ++i) {
      const double t = double(i) / steps;
      const int column = std::clamp(int((x0 + (x1 - x0) * t - left_) / cellWidth_), 0, kCells - 1);
      const int row = std::clamp(int((y0 + (y1 - y0) * t - top_) / cellHeight_), 0, kCells - 1);
      uint64_t& cells = occupied_[row];
      if (cells & (uint64_t{1} << column)) continue;
      cells |= uint64_t{1} << column;
      size_ += cellHeight_ + pen_;
    }
    return work;
  }

 private:
  static constexpr int kCells = 64;
  double pen_, left_, top_, cellWidth_, cellHeight_;
  double size_ = 0;  // rows of rectangles of the region so far
  uint64_t occupied_[kCells] = {};
};

// One playback: the area it reaches, the budget, the limit of fonts and pens, and whether a
// path is being recorded (its edges are filled later) or the budget refused a record.
struct TPlaybackState {
  RECT area;
  TDecodeBudget* budget;
  double limit;
  bool inPath = false;
  bool refused = false;
};

class TRecordCost {
 public:
  TRecordCost(HDC dc, const TPlaybackState& state, const ENHMETARECORD* record)
      : dc_(dc), state_(state), data_(reinterpret_cast<const uint8_t*>(record)), size_(record->nSize) {
    mapping_ = PlaybackMappingOf(dc);
  }
  const TPlaybackMapping& Mapping() const { return mapping_; }

  // A point of the record on the device. The platform draws in 32-bit device coordinates with
  // products of them: a point far past the largest picture overflowed its stretches into a
  // division by zero, its polygons into faults and endless loops. Such a record counts as past
  // every bound.
  void Apply(double x, double y, double& outX, double& outY) const {
    constexpr double kFarthestDevicePixel = 1 << 27;
    mapping_.Apply(x, y, outX, outY);
    if (!(std::abs(outX) <= kFarthestDevicePixel && std::abs(outY) <= kFarthestDevicePixel)) far_ = true;
  }
  bool Far() const { return far_; }

  bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  uint32_t U32At(size_t offset) const { return Has(offset, 4) ? le::U32(data_ + offset) : 0; }
  int32_t I32At(size_t offset) const { return int32_t(U32At(offset)); }
  int32_t I16At(size_t offset) const { return Has(offset, 2) ? int16_t(le::U16(data_ + offset)) : 0; }

  // The device pixels of `box`, grown by `pad` on every side, that fall inside the area.
  double Area(const TDeviceBox& box, double pad = 0) const {
    if (box.empty) return 0;
    const RECT& a = state_.area;
    const double w = std::min(box.right + pad + 1, double(a.right)) - std::max(box.left - pad, double(a.left));
    const double h = std::min(box.bottom + pad + 1, double(a.bottom)) - std::max(box.top - pad, double(a.top));
    return w > 0 && h > 0 ? w * h : 0;
  }
  double WholeArea() const {
    const RECT& a = state_.area;
    return std::max(0.0, double(a.right) - a.left) * std::max(0.0, double(a.bottom) - a.top);
  }
  TDeviceBox BoxOfLogical(double left, double top, double right, double bottom) const {
    TDeviceBox box;
    double x, y;
    for (int corner = 0; corner < 4; ++corner) {
      Apply(corner & 1 ? right : left, corner & 2 ? bottom : top, x, y);
      box.Add(x, y);
    }
    return box;
  }
  TDeviceBox BoxOfRect(size_t at) const {
    return BoxOfLogical(I32At(at), I32At(at + 4), I32At(at + 8), I32At(at + 12));
  }

  // A shape in `box`: its inside filled, its outline stroked with the pen.
  double Shape(const TDeviceBox& box, double pen, bool curved) const {
    const double pad = pen / 2 + 1;
    const double perimeter = 2 * ((box.right - box.left) + (box.bottom - box.top));
    double work = Area(box, pad) + std::min(Area(box, pad), (perimeter + pen + 2) * (pen + 2));
    const double steps = (box.right - box.left) + (box.bottom - box.top) + pen;
    if (curved) work += CurveWork(steps, pen);
    return work;
  }

  // Points of a polyline or polygon, 32-bit (8 bytes) or 16-bit (4 bytes), from `at`;
  // `from`, when given, is where the line starts (the current position). Adds the pixels its
  // strokes may touch and, when `filled`, the rows its edges cross.
  double Points(size_t at, uint64_t count, bool wide, bool filled, double pen, const POINT* from = nullptr) {
    const size_t step = wide ? 8 : 4;
    count = std::min<uint64_t>(count, Has(at, 0) ? (size_t(size_) - at) / step : 0);
    auto point = [&](uint64_t i, double& x, double& y) {
      const size_t p = at + size_t(i) * step;
      Apply(wide ? I32At(p) : I16At(p), wide ? I32At(p + 4) : I16At(p + 2), x, y);
    };
    double work = double(count) * kPointWork;
    TDeviceBox box;
    double firstX = 0, firstY = 0, lastX = 0, lastY = 0, x, y;
    if (from) Apply(from->x, from->y, firstX, firstY), box.Add(firstX, firstY);
    for (uint64_t i = 0; i < count; ++i) point(i, x, y), box.Add(x, y);
    if (box.empty) return work;
    TWideLineRegion region(box, pen);
    bool any = false;
    if (from) lastX = firstX, lastY = firstY, any = true;
    for (uint64_t i = 0; i < count; ++i) {
      point(i, x, y);
      if (any) work += Segment(lastX, lastY, x, y, pen, filled, region);
      else firstX = x, firstY = y;
      lastX = x, lastY = y;
      any = true;
    }
    if (filled) {
      work += Segment(lastX, lastY, firstX, firstY, pen, true, region);
      work += Area(box, pen / 2 + 1);
    }
    return work;
  }

  // One segment: the pixels a pen of `pen` pixels may touch along it inside the area, the rows
  // it crosses when it bounds a filled shape, and with a wide pen the merging of its region
  // into the line's.
  double Segment(double x0, double y0, double x1, double y1, double pen, bool filled, TWideLineRegion& region) const {
    TDeviceBox box;
    box.Add(x0, y0);
    box.Add(x1, y1);
    const double length = std::hypot(x1 - x0, y1 - y0);
    double work = std::min(Area(box, pen / 2 + 1), (length + pen + 2) * (pen + 2));
    if (filled) work += (box.bottom - box.top + 1) * kEdgeRowWork;
    if (pen > 1) work += region.Merge(x0, y0, x1, y1);
    return work;
  }

  // The rectangles of region data at `at`: each adds to a region, and the bounds are filled.
  double Region(size_t at, bool fills) const {
    if (!Has(at, 32)) return 0;
    double work = double(U32At(at + 8)) * kRegionRectangleWork;
    if (fills) work += 2 * Area(BoxOfRect(at + 16));
    return work;
  }

  // The glyphs of `chars` characters in the selected font.
  double Glyphs(uint64_t chars) const {
    LOGFONTW font{};
    HGDIOBJ selected = GetCurrentObject(dc_, OBJ_FONT);
    if (!selected || GetObjectW(selected, sizeof font, &font) != sizeof font) return double(chars) * 256;
    const double unit = mapping_.Unit();
    if (unit > state_.limit) return 0;  // left out
    const double side = std::max(1.0, std::min(GlyphSide(font, unit), std::min(state_.limit, kLargestGlyphSide)));
    return double(chars) * side * side;
  }

  // A blit's destination of width x height at (x, y).
  double Destination(size_t x, size_t y, size_t width, size_t height) const {
    const double left = I32At(x), top = I32At(y);
    return Area(BoxOfLogical(left, top, left + I32At(width), top + I32At(height)));
  }

  // Gradient shapes: each fills the box of its vertices.
  double Gradient() const {
    const uint64_t vertices = U32At(24), shapes = U32At(28);
    const bool triangles = U32At(32) == GRADIENT_FILL_TRIANGLE;
    const size_t vertexAt = 36, shapeAt = size_t(std::min<uint64_t>(vertexAt + vertices * 16, size_));
    const size_t shapeSize = triangles ? 12 : 8;
    double work = double(vertices + shapes) * kPointWork;
    for (uint64_t s = 0; s < shapes && Has(shapeAt + s * shapeSize, shapeSize); ++s) {
      TDeviceBox box;
      for (size_t corner = 0; corner < shapeSize / 4; ++corner) {
        const uint64_t index = U32At(shapeAt + size_t(s) * shapeSize + corner * 4);
        if (index >= vertices || !Has(vertexAt + index * 16, 8)) continue;
        double x, y;
        Apply(I32At(vertexAt + size_t(index) * 16), I32At(vertexAt + size_t(index) * 16 + 4), x, y);
        box.Add(x, y);
      }
      work += Area(box);
    }
    return work;
  }

 private:
  HDC dc_;
  const TPlaybackState& state_;
  const uint8_t* data_;
  uint64_t size_;
  TPlaybackMapping mapping_;
  mutable bool far_ = false;
};

// The device work of the record about to play, besides kRecordWork, measured by `r`.
double RecordWorkOf(HDC dc, TPlaybackState& state, const ENHMETARECORD* record, TRecordCost& r) {
  const DWORD type = record->iType;
  switch (type) {
    case EMR_BEGINPATH: state.inPath = true; return 0;
    case EMR_ENDPATH: case EMR_ABORTPATH: state.inPath = false; return 0;
    default: break;
  }
  const double unit = r.Mapping().Unit();
  const double pen = StrokesWithPen(type) ? std::min(PenSide(dc, unit, nullptr), state.limit) : 1;
  const bool path = state.inPath;
  POINT current{};
  switch (type) {
    case EMR_POLYGON: return r.Points(28, r.U32At(24), true, true, pen);
    case EMR_POLYGON16: return r.Points(28, r.U32At(24), false, true, pen);
    case EMR_POLYBEZIER: case EMR_POLYLINE: return r.Points(28, r.U32At(24), true, path, pen);
    case EMR_POLYBEZIER16: case EMR_POLYLINE16: return r.Points(28, r.U32At(24), false, path, pen);
    case EMR_POLYDRAW: return r.Points(28, r.U32At(24), true, path, pen);
    case EMR_POLYDRAW16: return r.Points(28, r.U32At(24), false, path, pen);
    case EMR_POLYBEZIERTO: case EMR_POLYLINETO: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16: {
      GetCurrentPositionEx(dc, &current);
      const bool wide = type == EMR_POLYBEZIERTO || type == EMR_POLYLINETO;
      return r.Points(28, r.U32At(24), wide, path, pen, &current);
    }
    case EMR_LINETO:
      GetCurrentPositionEx(dc, &current);
      return r.Points(8, 1, true, path, pen, &current);
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      const bool wide = type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYGON;
      const bool filled = path || type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
      const uint64_t polys = r.U32At(24), points = r.U32At(28);
      if (!r.Has(32, polys * 4)) return 0;
      size_t at = size_t(32 + polys * 4);
      double work = 0;
      uint64_t left = points;
      for (uint64_t i = 0; i < polys && left > 0; ++i) {
        const uint64_t count = std::min<uint64_t>(r.U32At(size_t(32 + i * 4)), left);
        work += r.Points(at, count, wide, filled, pen) + kPointWork;
        at += size_t(count * (wide ? 8 : 4));
        left -= count;
      }
      return work;
    }
    case EMR_RECTANGLE: case EMR_ELLIPSE: case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE:
    case EMR_ARCTO: {
      const TDeviceBox box = r.BoxOfRect(8);
      return r.Shape(box, pen, type != EMR_RECTANGLE) + (path ? (box.bottom - box.top + 1) * 2 * kEdgeRowWork : 0);
    }
    case EMR_ANGLEARC: {
      const double x = r.I32At(8), y = r.I32At(12), radius = r.U32At(16);
      const TDeviceBox box = r.BoxOfLogical(x - radius, y - radius, x + radius, y + radius);
      return r.Shape(box, pen, true);
    }
    case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_WIDENPATH: case EMR_SELECTCLIPPATH:
      return r.WholeArea();
    case EMR_EXTFLOODFILL: return r.WholeArea() * kFloodFillPasses;
    case EMR_FILLRGN: case EMR_PAINTRGN: case EMR_INVERTRGN: case EMR_FRAMERGN:
      return r.Region(type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28, true);
    case EMR_EXTSELECTCLIPRGN: return r.Region(16, false);
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT:
      return r.Destination(24, 28, 32, 36) + double(record->nSize);
    case EMR_PLGBLT: {
      TDeviceBox box;
      for (size_t corner = 0; corner < 3; ++corner) {
        double x, y;
        r.Apply(r.I32At(24 + corner * 8), r.I32At(28 + corner * 8), x, y);
        box.Add(x, y);
      }
      // The fourth corner of the parallelogram.
      double x, y;
      r.Apply(double(r.I32At(32)) + r.I32At(40) - r.I32At(24), double(r.I32At(36)) + r.I32At(44) - r.I32At(28),
                        x, y);
      box.Add(x, y);
      return r.Area(box) + double(record->nSize);
    }
    case EMR_SETDIBITSTODEVICE: return r.Destination(24, 28, 40, 44) + double(record->nSize);
    case EMR_STRETCHDIBITS: return r.Destination(24, 28, 72, 76) + double(record->nSize);
    case EMR_GRADIENTFILL: return r.Gradient();
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: {
      double work = r.Glyphs(r.U32At(44));
      if (r.U32At(52) & ETO_OPAQUE) work += r.Area(r.BoxOfRect(56));
      return work;
    }
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
      double work = 0;
      const uint64_t texts = r.U32At(36);
      for (uint64_t i = 0; i < texts && r.Has(40 + i * 40, 40); ++i) {
        const size_t at = size_t(40 + i * 40);
        work += r.Glyphs(r.U32At(at + 8)) + kPointWork;
        if (r.U32At(at + 16) & ETO_OPAQUE) work += r.Area(r.BoxOfRect(at + 20));
      }
      return work;
    }
    case EMR_SMALLTEXTOUT: return r.Glyphs(r.U32At(16));
    case EMR_EXTCREATEFONTINDIRECTW: return kFontRecordWork;
    default: return 0;
  }
}

// The device work of the record about to play, besides kRecordWork; infinite for a record
// whose points lie too far for the platform.
double RecordWork(HDC dc, TPlaybackState& state, const ENHMETARECORD* record) {
  TRecordCost r(dc, state, record);
  const double work = RecordWorkOf(dc, state, record, r);
  return r.Far() ? std::numeric_limits<double>::infinity() : work;
}

// Plays one record, with the selected font or pen swapped for a smaller copy while it draws
// when it is too large for the target, or leaves out text that no font could draw small
// enough. The swap is checked when the record draws, not when the object is made, since the
// picture may change its transform in between.
void PlayWithinLimits(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, double limit) {
  HGDIOBJ replacement = nullptr;
  if (DrawsText(record->iType)) {
    // A font cannot shrink below one logical unit. Where one unit is already over the limit,
    // every glyph would still cost hundreds of megabytes and seconds to rasterise, to show a
    // sliver of one glyph's inside in the target: such text is left out.
    const double unit = PlaybackMappingOf(dc).Unit();
    if (unit > limit) return;
    LOGFONTW font{};
    HGDIOBJ selected = GetCurrentObject(dc, OBJ_FONT);
    if (selected && GetObjectW(selected, sizeof font, &font) == sizeof font)
      replacement = FontWithin(font, unit, std::min(limit, kLargestGlyphSide));
  } else if (StrokesWithPen(record->iType)) {
    LOGPEN plain{};
    const double side = PenSide(dc, PlaybackMappingOf(dc).Unit(), &plain);
    if (GetObjectType(GetCurrentObject(dc, OBJ_PEN)) == OBJ_PEN) replacement = PenWithin(plain, side, limit);
  }
  HGDIOBJ original = replacement ? SelectObject(dc, replacement) : nullptr;
  PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
  if (replacement) {
    SelectObject(dc, original);
    DeleteObject(replacement);
  }
}

// Called by the platform for each record; nothing may unwind into it.
int CALLBACK PlayBudgetedRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
  auto& state = *reinterpret_cast<TPlaybackState*>(data);
  try {
    const double work = RecordWork(dc, state, record);
    state.budget->Spend(kRecordWork);
    state.budget->SpendEstimate(work);
    PlayWithinLimits(dc, table, record, handles, state.limit);
    return 1;
  } catch (const EDecodeBudget&) {
    state.refused = true;
    return 0;  // stop drawing: the records after it are left out
  } catch (...) {
    return 0;  // stop drawing rather than unwind
  }
}

}  // namespace

TDecodeCeilings MetafilePlaybackCeilings() {
  TDecodeCeilings ceilings;
  ceilings.BaseWork = uint64_t{1} << 29;
  ceilings.WorkPerInputByte = 2048;
  ceilings.WorkPerPixel = 4;
  return ceilings;
}

RECT DeviceAreaOf(HDC dc) {
  RECT clip{};
  if (GetClipBox(dc, &clip) == ERROR) return clip;
  const TPlaybackMapping mapping = PlaybackMappingOf(dc);
  TDeviceBox box;
  double x, y;
  for (int corner = 0; corner < 4; ++corner) {
    mapping.Apply(corner & 1 ? clip.right : clip.left, corner & 2 ? clip.bottom : clip.top, x, y);
    box.Add(x, y);
  }
  auto side = [](double v) { return LONG(std::clamp(std::floor(v), -1e9, 1e9)); };
  return RECT{side(box.left), side(box.top), side(std::ceil(box.right)), side(std::ceil(box.bottom))};
}

uint64_t MetafileBytes(HENHMETAFILE metafile) { return metafile ? GetEnhMetaFileBits(metafile, 0, nullptr) : 0; }

bool PlayMetafileWithinBudget(HDC dc, HENHMETAFILE metafile, const RECT& rect, const RECT& deviceArea,
                              TDecodeBudget& budget) {
  TPlaybackState state{deviceArea, &budget, LargestDeviceSize(rect)};
  EnumEnhMetaFile(dc, metafile, &PlayBudgetedRecord, &state, &rect);
  return !state.refused;
}

}  // namespace vcl

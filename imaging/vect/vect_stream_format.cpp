/*
 * Writes and reads the IEV stream's object records field by field in little-endian order; on
 * reading, the version byte v decides which fields an older stream holds, and the template or
 * fixed defaults fill the rest. Every value read is checked against a range, and each allocation
 * is charged to the read budget (object and point allowances, decode memory) before its data is
 * read; any refusal raises EVectStreamError through Corrupt. A record of kind vkNone is a group
 * whose member records follow it, and those members are read recursively into the same flat
 * output. The writer and the reader must keep the same field order for each kind. Embedded PNG or
 * BMP images and the inverted alpha block are read here too.
 */
#include "imaging/vect/vect_stream_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/base/string_stream_helpers.h"
#include "imaging/coding/zlib_streams.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

// Bytes allocates at most this much ahead of data actually read.
constexpr int32_t kReadChunk = 65536;
// A PNG chunk, or a BMP file, larger than this is no image a vector file holds.
constexpr uint32_t kMaxEmbeddedImage = 0x7FFFFFF0u;

// Every refusal carries the same prefix and one exception type, so the caller catches a single
// error.
[[noreturn]] void Corrupt(const std::string& what) { throw EVectStreamError("Corrupt vector stream: " + what); }

// Little-endian values on a stream; a short read raises EReadError.
class TWriter {
 public:
  explicit TWriter(vcl::TStream* s) : s_(s) {}
  void Byte(uint8_t v) { s_->WriteBuffer(&v, 1); }
  void Int32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    // Explicit byte order independent of the host: 0x01020304 is written as 04 03 02 01.
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    s_->WriteBuffer(b, 4);
  }
  void Double(double v) {
    uint8_t b[8];
    // Doubles are stored as the host's in-memory bytes, which TReader::Double reads back
    // unchanged.
    std::memcpy(b, &v, 8);
    s_->WriteBuffer(b, 8);
  }
  void String(const std::string& text) { WriteStringToStream(s_, text); }
  void Bytes(const void* data, size_t n) {
    if (n) s_->WriteBuffer(data, static_cast<int32_t>(n));
  }
  void Font(const std::optional<LOGFONTA>& font) {
    // A flag byte, then, only when the font is present, the whole LOGFONTA as raw bytes.
    Byte(font ? 1 : 0);
    if (font) Bytes(&*font, sizeof(LOGFONTA));
  }

 private:
  vcl::TStream* s_;
};

class TReader {
 public:
  explicit TReader(vcl::TStream* s) : s_(s) {}
  uint8_t Byte() {
    uint8_t v;
    s_->ReadBuffer(&v, 1);
    return v;
  }
  int32_t Int32() {
    uint8_t b[4];
    s_->ReadBuffer(b, 4);
    // Reassembles the writer's order: the bytes 04 03 02 01 give 0x01020304.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  // A count may be anything a damaged file says; it must at least not be negative.
  int32_t Count(const char* what) {
    const int32_t n = Int32();
    if (n < 0) Corrupt(std::string("negative ") + what);
    return n;
  }
  // A value that must lie within -limit .. limit.
  int32_t Within(int32_t limit, const char* what) {
    const int32_t v = Int32();
    // The range is symmetric and inclusive: a limit of 100 accepts −100 through 100.
    if (v < -limit || v > limit) Corrupt(std::string(what) + " out of range");
    return v;
  }
  int32_t Coordinate(const char* what) { return Within(kMaxStoredCoordinate, what); }
  POINT Point(const char* what) {
    POINT p;
    // The comma operator reads x before y, matching the order the writer uses.
    p.x = Coordinate(what), p.y = Coordinate(what);
    return p;
  }
  double Double() {
    double v;
    s_->ReadBuffer(&v, 8);
    return v;
  }
  double Finite(const char* what) {
    const double v = Double();
    // NaN and both infinities are refused.
    if (!std::isfinite(v)) Corrupt(std::string(what) + " is not a number");
    return v;
  }
  double FiniteCoordinate(const char* what) {
    const double v = Finite(what);
    if (std::abs(v) > kMaxStoredCoordinate) Corrupt(std::string(what) + " out of range");
    return v;
  }
  std::string String() {
    std::string text;
    ReadStringFromStream(s_, text);
    return text;
  }
  // Grows with the bytes that arrive, so that a claimed size cannot reserve memory the stream
  // does not hold.
  std::vector<uint8_t> Bytes(int32_t n) {
    std::vector<uint8_t> data;
    // Example: n = 200000 reads 65536, 65536, 65536 and then 3392 bytes. A claimed size beyond the
    // stream fails in ReadBuffer after at most one chunk past the real data.
    while (static_cast<int32_t>(data.size()) < n) {
      const int32_t want = std::min(kReadChunk, n - static_cast<int32_t>(data.size()));
      const size_t old = data.size();
      data.resize(old + want);
      s_->ReadBuffer(data.data() + old, want);
    }
    return data;
  }
  std::optional<LOGFONTA> Font() {
    if (Byte() == 0) return std::nullopt;
    LOGFONTA log{};
    s_->ReadBuffer(&log, sizeof(log));
    log.lfFaceName[LF_FACESIZE - 1] = 0;  // a face name that fills the field gets its end
    // The font is checked after its name is closed off, before the record keeps it.
    CheckStoredFont(log);
    return log;
  }
  vcl::TStream* Stream() { return s_; }

 private:
  vcl::TStream* s_;
};

// Takes `n` of what the stream may still hold, or refuses the stream.
void Spend(int32_t& left, int32_t n, const char* what) {
  // Example: with left 10, spending 4 leaves 6; spending 11 refuses the stream.
  if (n > left) Corrupt(std::string("more ") + what + " than a vector stream may hold");
  left -= n;
}

// Memory of `bytes` for `what` taken from the decode budget before it is read, whose records
// need at least `recordBytes` of the unpacked block: the stored block must be able to unpack
// to every record taken so far. A refusal is the stream's own error.
void TakeRead(TVectReadBudget& budget, uint64_t bytes, uint64_t recordBytes, const char* what) {
  // Without a decode budget, nothing is charged or checked.
  if (!budget.Decode) return;
  try {
    // The charges run in order: record the least unpacked size, check it against the block, take
    // the memory, then spend the record bytes. Any EDecodeBudget is turned into the stream's own
    // corruption error.
    budget.Needed += recordBytes;
    budget.Decode->CheckFilled(budget.Needed, budget.Unpackable, what);
    budget.Decode->Take(bytes, what);
    budget.Decode->Spend(recordBytes + 1);
  } catch (const vcl::EDecodeBudget& refusal) {
    Corrupt(refusal.Message());
  }
}

// The least bytes an object's record takes unpacked: its corners, kind, name, colours and styles.
constexpr uint64_t kLeastObjectRecordBytes = 40;

// The kinds whose records carry the text, alignment, font and curve fields.
bool HasText(uint8_t kind) { return kind == vkText || kind == vkLineLabel || kind == vkExtended; }

// Keeps the template's font settings when there is one, but always forces the given height and the
// face "Arial".
LOGFONTA DefaultFont(const TIEVectorObject* tmpl, int32_t height) {
  LOGFONTA log{};
  if (tmpl && tmpl->Font) log = *tmpl->Font;
  log.lfHeight = height;
  std::strcpy(log.lfFaceName, "Arial");
  return log;
}

// Writes every memo field the newest reader expects, so its order must match ReadMemo for the
// newest version.
void WriteMemo(TWriter& w, const TIEVectorObject& r) {
  w.String(r.Text);
  w.Font(r.Font);
  const bool indexed = !r.CharFormatIndex.empty();
  w.Byte(indexed ? 1 : 0);
  if (indexed)
    for (size_t i = 0; i < r.Text.size(); ++i) w.Int32(i < r.CharFormatIndex.size() ? r.CharFormatIndex[i] : 0);
  w.Int32(static_cast<int32_t>(r.CharFormats.size()));
  uint8_t format[kCharFormatSize];
  for (const auto& f : r.CharFormats) {
    std::memset(format, 0, sizeof(format));
    // Each format is padded with zeros or cut to exactly kCharFormatSize bytes, the fixed size the
    // reader takes.
    std::memcpy(format, f.data(), std::min(f.size(), sizeof(format)));
    w.Bytes(format, sizeof(format));
  }
  w.Byte(r.SingleFormat);
  w.Byte(r.AutoSize);
  w.Int32(r.LineSpacing);
  w.Int32(static_cast<int32_t>(r.BorderColor));
  w.Byte(r.BorderStyle);
  w.Byte(r.TextAlign);
  w.Int32(r.FixedLineHeight);
  w.Byte(r.HasBackground);
  if (r.HasBackground) {
    w.Int32(r.BitmapIndex);
    w.Byte(r.BitmapBorder);
  }
  for (double m : r.Margins) w.Double(m);
  w.Byte(r.TextBackStyle);
}

void ReadMemo(TReader& in, uint8_t v, TVectReadBudget& budget, TIEVectorObject& r) {
  r.Text = in.String();
  // The text is already read when this is charged, but the charge still happens before any index
  // or format is allocated.
  TakeRead(budget, r.Text.size(), r.Text.size(), "memo text");
  r.Font = in.Font();
  // Streams before 'C' have no flag, and their index list is always present.
  const bool indexed = v >= 'C' ? in.Byte() != 0 : true;
  r.CharFormatIndex.clear();
  if (indexed) {
    TakeRead(budget, r.Text.size() * sizeof(int32_t), r.Text.size() * 4, "memo format indices");
    for (size_t i = 0; i < r.Text.size(); ++i) r.CharFormatIndex.push_back(in.Int32());
  }
  const int32_t f = in.Count("format count");
  // The memory charge adds each vector's own overhead, while the record charge counts only the
  // payload bytes.
  TakeRead(budget, uint64_t(f) * (kCharFormatSize + sizeof(std::vector<uint8_t>)), uint64_t(f) * kCharFormatSize,
           "memo formats");
  r.CharFormats.clear();
  for (int32_t i = 0; i < f; ++i) {
    std::vector<uint8_t> format = in.Bytes(static_cast<int32_t>(kCharFormatSize));
    r.CharFormats.push_back(std::move(format));
  }
  // Every character must name a format of the list: the editor and the drawing index it.
  for (int32_t index : r.CharFormatIndex)
    if (index < 0 || index >= f) Corrupt("character format index outside the list");
  r.SingleFormat = in.Byte();
  r.AutoSize = in.Byte();
  r.LineSpacing = in.Coordinate("memo line spacing");
  r.BorderColor = in.Int32();
  r.BorderStyle = in.Byte();
  r.TextAlign = in.Byte();
  r.FixedLineHeight = in.Coordinate("memo line height");
  r.HasBackground = 0;
  r.BitmapIndex = -1;
  if (v >= 'I') {
    r.HasBackground = in.Byte();
    if (r.HasBackground) {
      r.BitmapIndex = in.Int32();
      r.BitmapBorder = in.Byte();
    }
  }
  // Streams before 'H' store no margins, so all four are 0.
  for (double& m : r.Margins) m = v >= 'H' ? in.FiniteCoordinate("memo margin") : 0.0;
  r.TextBackStyle = v >= 'L' ? in.Byte() : 0;
  // Rewrites each format's use count from the indices just read, so the stored counts are never
  // trusted.
  RecountCharFormats(r);
}

}  // namespace

// Stores in the first four bytes of each format, little-endian, how many characters use it. With
// no index list, every character counts for format 0. Indices outside the list are ignored, and a
// format shorter than kCharFormatSize is padded first. Example: text "abc" with indices {0,1,1}
// and two formats gives counts 1 and 2.
void RecountCharFormats(TIEVectorObject& r) {
  std::vector<int32_t> counts(r.CharFormats.size(), 0);
  if (r.CharFormatIndex.empty()) {
    if (!counts.empty()) counts[0] = static_cast<int32_t>(r.Text.size());
  } else {
    for (int32_t index : r.CharFormatIndex)
      if (index >= 0 && index < static_cast<int32_t>(counts.size())) ++counts[index];
  }
  for (size_t i = 0; i < counts.size(); ++i) {
    std::vector<uint8_t>& f = r.CharFormats[i];
    if (f.size() < kCharFormatSize) f.resize(kCharFormatSize, 0);
    const uint32_t c = static_cast<uint32_t>(counts[i]);
    f[0] = static_cast<uint8_t>(c), f[1] = static_cast<uint8_t>(c >> 8);
    f[2] = static_cast<uint8_t>(c >> 16), f[3] = static_cast<uint8_t>(c >> 24);
  }
}

// Writes the full current layout of one record; ReadObjectRecords takes the same fields in the
// same order for the newest version.
void WriteObjectRecord(vcl::TStream* stream, int32_t handle, const TIEVectorObject& r) {
  TWriter w(stream);
  w.Int32(handle);
  w.Int32(r.X1), w.Int32(r.Y1), w.Int32(r.X2), w.Int32(r.Y2);
  w.Byte(r.Kind);
  w.Byte(r.KeepAspect);
  w.Byte(r.BlendOp);
  w.Byte(r.SoftShadow.Enabled);
  w.Double(r.SoftShadow.Radius);
  w.Int32(r.SoftShadow.OffsetX), w.Int32(r.SoftShadow.OffsetY);
  w.Int32(r.SoftShadow.Intensity);
  w.Byte(r.SoftShadow.ShadowB), w.Byte(r.SoftShadow.ShadowG), w.Byte(r.SoftShadow.ShadowR);
  w.String(r.Name);
  w.Int32(r.Tag);
  w.Int32(static_cast<int32_t>(r.PenColor));
  w.Byte(r.PenStyle);
  w.Int32(r.PenWidth);
  w.Int32(static_cast<int32_t>(r.BrushColor));
  w.Byte(r.BrushStyle);
  w.Byte(r.Style);
  // Written as a 32-bit value; the reader clamps it to 0–255.
  w.Int32(r.Transparency);
  w.Byte(r.Highlight);
  w.Byte(r.TextQuality);
  w.Int32(static_cast<int32_t>(r.UserData.size()));
  w.Bytes(r.UserData.data(), r.UserData.size());
  if (r.Kind == vkLineLabel) {
    w.Int32(static_cast<int32_t>(r.LabelBrushColor));
    w.Byte(r.LabelBrushStyle), w.Byte(r.LabelPosition), w.Byte(r.LabelBorder);
  }
  if (r.Kind == vkLine || r.Kind == vkLineLabel) {
    w.Byte(r.StartShape), w.Byte(r.EndShape);
    w.Int32(r.ShapeWidth), w.Int32(r.ShapeLength);
  }
  if (r.Kind == vkArc) w.Double(r.ArcStart), w.Double(r.ArcEnd);
  if (r.Kind == vkBitmap) {
    w.Int32(r.BitmapIndex);
    w.Byte(r.BitmapBorder);
    // An empty string fills the slot that readers from 'F' on read and drop.
    w.String(std::string());
  }
  if (HasText(r.Kind)) {
    w.Byte(r.TextAlign);
    w.Byte(r.AutoSize);
    w.String(r.Text);
    w.Font(r.Font);
    w.Int32(r.CurveCount());
    if (r.CurveCount() > 0) {
      for (const TIEDPoint& p : r.CurvePoints) w.Double(p.x), w.Double(p.y);
      // The character angle is written only when curve points exist, as the reader expects.
      w.Int32(r.CurveCharAngle);
    }
  }
  if (r.Kind == vkMemo) WriteMemo(w, r);
  w.Byte(r.TextEditable);
  if (r.Kind == vkRuler) {
    w.Byte(r.RulerUnit), w.Byte(r.RulerType);
    w.Font(r.Font);
  }
  if (r.Kind == vkPolyline) {
    w.Int32(r.PointCount());
    for (const POINT& p : r.Points) w.Int32(p.x), w.Int32(p.y);
    w.Int32(r.BaseRect.left), w.Int32(r.BaseRect.top), w.Int32(r.BaseRect.right), w.Int32(r.BaseRect.bottom);
    w.Byte(r.Closed);
  }
  if (r.Kind == vkAngle) {
    for (const POINT& p : r.AnglePoints) w.Int32(p.x), w.Int32(p.y);
    w.Font(r.Font);
  }
  if (r.Kind == vkExtended) {
    w.Byte(r.Extended ? 1 : 0);
    if (r.Extended) {
      // The class name lets the reader find the registered factory; the object's own data follows
      // with no stored length.
      w.String(r.Extended->ClassName());
      r.Extended->SaveToStream(stream);
    }
  }
}

void CheckStoredFont(const LOGFONTA& f) {
  // Character sets the platform defines.
  static constexpr uint8_t kKnownCharSets[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161,
                                               162, 163, 177, 178, 186, 204, 222, 238, 255};
  // The character set must be one of the listed values; anything else is refused.
  const bool knownCharSet =
      std::find(std::begin(kKnownCharSets), std::end(kKnownCharSets), f.lfCharSet) != std::end(kKnownCharSets);
  // Escapement and orientation may be any angle: the platform turns them modulo a full turn.
  // The style bytes (italic, underline, strike-out) are true when not zero.
  if (f.lfHeight < -kMaxStoredFontSize || f.lfHeight > kMaxStoredFontSize) Corrupt("font height out of range");
  if (f.lfWidth < -kMaxStoredFontSize || f.lfWidth > kMaxStoredFontSize) Corrupt("font width out of range");
  // The weight must lie in the platform's range of 0 to 1000.
  if (f.lfWeight < 0 || f.lfWeight > 1000) Corrupt("font weight out of range");
  if (!knownCharSet) Corrupt("unknown font character set");
  if (f.lfOutPrecision > OUT_PS_ONLY_PRECIS) Corrupt("unknown font output precision");
  if (f.lfQuality > CLEARTYPE_NATURAL_QUALITY) Corrupt("unknown font quality");
  // A pitch value of 3 in the low two bits is undefined, and the family nibble may go no higher
  // than FF_DECORATIVE's.
  if ((f.lfPitchAndFamily & 3) == 3 || (f.lfPitchAndFamily >> 4) > (FF_DECORATIVE >> 4))
    Corrupt("unknown font pitch or family");
}

// Reads one record. A group (kind vkNone) instead reads its members recursively into the same out,
// so groups are flattened away and only leaf objects are kept.
void ReadObjectRecords(vcl::TStream* stream, uint8_t v, const TVectReadDefaults& defaults, TVectReadBudget& budget,
                       std::vector<TIEVectorObject>& out, int32_t depth) {
  if (depth > kMaxGroupDepth) Corrupt("groups nested too deeply");
  // Every record, whether group or leaf, costs one from the objects allowance, so nested empty
  // groups are bounded too.
  Spend(budget.Objects, 1, "objects");
  // The record's memory is charged before any of its fields are read.
  TakeRead(budget, sizeof(TIEVectorObject), kLeastObjectRecordBytes, "an object");
  TReader in(stream);
  const TIEVectorObject* tmpl = defaults.Template;
  TIEVectorObject r;
  // What an old version does not store comes from the template.
  if (tmpl) {
    r.RulerUnit = tmpl->RulerUnit, r.RulerType = tmpl->RulerType;
    std::copy(std::begin(tmpl->AnglePoints), std::end(tmpl->AnglePoints), std::begin(r.AnglePoints));
    r.TextAlign = tmpl->TextAlign, r.AutoSize = tmpl->AutoSize;
    r.LabelBorder = tmpl->LabelBorder;
    r.CurveCharAngle = tmpl->CurveCharAngle;
  }
  // The stored handle is read and dropped.
  if (v >= '<') in.Int32();  // the handle when written; objects are numbered anew
  r.X1 = in.Coordinate("corner"), r.Y1 = in.Coordinate("corner");
  r.X2 = in.Coordinate("corner"), r.Y2 = in.Coordinate("corner");
  r.Kind = in.Byte();
  // The kind is checked before any kind-dependent field is read.
  if (r.Kind > kLastVectorKind) Corrupt("unknown object kind " + std::to_string(r.Kind));
  r.KeepAspect = v >= 'M' ? in.Byte() : 0;
  r.BlendOp = v >= 'R' ? in.Byte() : 0;
  TIEVSoftShadow shadow;
  // Streams before '=' store no shadow, and their offsets default to 2 pixels.
  shadow.OffsetX = shadow.OffsetY = 2;
  if (v >= '=') {
    shadow.Enabled = in.Byte();
    shadow.Radius = in.Double();
    // The blur's work grows with the radius: a value no editor sets would stall the drawing.
    if (!std::isfinite(shadow.Radius) || shadow.Radius < 0 || shadow.Radius > kMaxShadowRadius) Corrupt("shadow radius");
    shadow.OffsetX = in.Coordinate("shadow offset"), shadow.OffsetY = in.Coordinate("shadow offset");
    if (v >= 'O') {
      shadow.Intensity = in.Int32();
      shadow.ShadowB = in.Byte(), shadow.ShadowG = in.Byte(), shadow.ShadowR = in.Byte();
    }
  }
  r.SoftShadow = shadow;
  r.Name = in.String();
  TakeRead(budget, r.Name.size(), r.Name.size(), "an object's name");
  r.Tag = in.Int32();
  r.PenColor = in.Int32();
  r.PenStyle = in.Byte();
  r.PenWidth = in.Int32();
  if (r.PenWidth < 0 || r.PenWidth > kMaxStoredPenWidth) Corrupt("pen width out of range");
  r.BrushColor = in.Int32();
  r.BrushStyle = in.Byte();
  r.Style = in.Byte();
  // Example: a stored 300 becomes 255 and −5 becomes 0; streams before '=' are fully opaque.
  r.Transparency = v >= '=' ? static_cast<uint8_t>(std::clamp(in.Int32(), 0, 255)) : 255;
  r.Highlight = v >= '@' ? in.Byte() : 0;
  r.TextQuality = v >= 'Q' ? in.Byte() : 0;
  if (v >= 'I') {
    const int32_t userBytes = in.Count("user data length");
    TakeRead(budget, uint64_t(userBytes), uint64_t(userBytes), "user data");
    r.UserData = in.Bytes(userBytes);
  }
  int32_t members = 0;
  // Only the member count is read here; the members themselves follow the group's remaining fields
  // and are read at the end of this call.
  if (r.Kind == vkNone) members = in.Count("group size");
  if (r.Kind == vkLineLabel) {
    r.LabelBrushColor = in.Int32();
    r.LabelBrushStyle = in.Byte(), r.LabelPosition = in.Byte();
    if (v >= 'P') r.LabelBorder = in.Byte();
  }
  if (r.Kind == vkLine || r.Kind == vkLineLabel) {
    r.StartShape = in.Byte(), r.EndShape = in.Byte();
    r.ShapeWidth = in.Coordinate("line end shape"), r.ShapeLength = in.Coordinate("line end shape");
  }
  if (r.Kind == vkArc) r.ArcStart = in.Finite("arc angle"), r.ArcEnd = in.Finite("arc angle");
  if (r.Kind == vkBitmap) {
    r.BitmapIndex = in.Int32();
    r.BitmapBorder = v >= 'B' ? in.Byte() : 0;
    // The string is read only to move past it.
    if (v >= 'F') in.String();  // a bitmap has no text
  }
  if (HasText(r.Kind)) {
    if (v >= '4') r.TextAlign = in.Byte();
    if (v >= '9') r.AutoSize = in.Byte();
    r.Text = in.String();
    TakeRead(budget, r.Text.size(), r.Text.size(), "text");
    r.Font = in.Font();
    if (v >= '?') {
      const int32_t curve = in.Count("curve point count");
      // Curve points count against both the points allowance and decode memory, 16 unpacked bytes
      // each.
      Spend(budget.Points, curve, "points");
      TakeRead(budget, uint64_t(curve) * sizeof(TIEDPoint), uint64_t(curve) * 16, "curve points");
      for (int32_t i = 0; i < curve; ++i) {
        TIEDPoint p;
        p.x = in.FiniteCoordinate("curve point"), p.y = in.FiniteCoordinate("curve point");
        r.CurvePoints.push_back(p);
      }
      // The character angle is present only after at least one point, as the writer stores it.
      if (curve > 0) r.CurveCharAngle = in.Int32();
    }
  }
  if (r.Kind == vkMemo) ReadMemo(in, v, budget, r);
  // Streams before 'J' make every text editable.
  r.TextEditable = v >= 'J' ? in.Byte() : 1;
  if (r.Kind == vkRuler) {
    if (v >= '5') r.RulerUnit = in.Byte(), r.RulerType = in.Byte();
    if (v >= 'A') r.Font = in.Font();
    // A ruler always ends with a font: the stored one, or the template's settings in Arial at
    // height 12.
    if (!r.Font) r.Font = DefaultFont(tmpl, 12);
  }
  // Polylines from streams before '8' keep no points.
  if (r.Kind == vkPolyline && v >= '8') {
    const int32_t points = in.Count("point count");
    Spend(budget.Points, points, "points");
    TakeRead(budget, uint64_t(points) * sizeof(POINT), uint64_t(points) * 8, "polyline points");
    for (int32_t i = 0; i < points; ++i) r.Points.push_back(in.Point("polyline point"));
    r.BaseRect.left = in.Coordinate("polyline base"), r.BaseRect.top = in.Coordinate("polyline base");
    r.BaseRect.right = in.Coordinate("polyline base"), r.BaseRect.bottom = in.Coordinate("polyline base");
    r.Closed = v >= ';' ? in.Byte() : 0;
  }
  if (r.Kind == vkAngle) {
    if (v >= ':')
      for (POINT& p : r.AnglePoints) p = in.Point("angle point");
    if (v >= 'K') r.Font = in.Font();
    if (!r.Font) r.Font = DefaultFont(tmpl, 10);
  }
  if (r.Kind == vkExtended && v >= 'N' && in.Byte() != 0) {
    const std::string className = in.String();
    std::unique_ptr<TIEVectExtendedObject> object = CreateVectExtendedObject(className);
    // The object's own data has no stored length, so an unknown class cannot be skipped.
    if (!object) Corrupt("extended object class \"" + className + "\" is not registered");
    // The owner is set and Initialize runs before the object reads its own data.
    object->SetOwner(defaults.Owner);
    object->Initialize();
    object->LoadFromStream(stream);
    r.Extended = std::move(object);
  }
  // Texts are drawn with a font: one stored without takes the template's.
  if ((HasText(r.Kind) || r.Kind == vkMemo) && !r.Font && tmpl) r.Font = tmpl->Font;

  // A group adds no record of its own; each member is read one level deeper, up to kMaxGroupDepth.
  if (r.Kind == vkNone) {
    for (int32_t i = 0; i < members; ++i) ReadObjectRecords(stream, v, defaults, budget, out, depth + 1);
    return;
  }
  out.push_back(std::move(r));
  if (out.back().Extended) out.back().Extended->SetRecord(&out.back());
}

vcl::TDecodeCeilings VectStreamCeilings() {
  vcl::TDecodeCeilings ceilings;
  // The same cap that limits how far the object block may inflate.
  ceilings.MaxBytes = uint64_t(kMaxInflatedObjectBytes);
  return ceilings;
}

// Validates the image's framing, copies exactly its bytes into a memory stream, and decodes them
// as BMP or PNG according to bmp.
std::unique_ptr<TIEBitmap> ReadEmbeddedImage(vcl::TStream* stream, bool bmp) {
  TReader in(stream);
  const int64_t remaining = stream->Size() - stream->Position();
  vcl::TMemoryStream image;
  if (bmp) {
    uint8_t header[14];
    stream->ReadBuffer(header, sizeof(header));
    if (header[0] != 'B' || header[1] != 'M') Corrupt("bitmap without its signature");
    // The BMP file size is bytes 2–5, little-endian, and includes the 14-byte file header; the
    // smallest accepted is that header plus a 12-byte core info header.
    const uint32_t size = static_cast<uint32_t>(header[2]) | static_cast<uint32_t>(header[3]) << 8 |
                          static_cast<uint32_t>(header[4]) << 16 | static_cast<uint32_t>(header[5]) << 24;
    if (size < 14 + 12 || size > kMaxEmbeddedImage || size > remaining) Corrupt("bitmap size");
    image.WriteBuffer(header, sizeof(header));
    // What is left of the file after the 14 header bytes already copied.
    const std::vector<uint8_t> rest = in.Bytes(static_cast<int32_t>(size - 14));
    image.WriteBuffer(rest.data(), static_cast<int32_t>(rest.size()));
  } else {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t signature[8];
    stream->ReadBuffer(signature, sizeof(signature));
    if (std::memcmp(signature, kSignature, 8) != 0) Corrupt("image without the PNG signature");
    image.WriteBuffer(signature, sizeof(signature));
    for (;;) {
      uint8_t head[8];
      stream->ReadBuffer(head, sizeof(head));
      const uint32_t length = static_cast<uint32_t>(head[0]) << 24 | static_cast<uint32_t>(head[1]) << 16 |
                              static_cast<uint32_t>(head[2]) << 8 | static_cast<uint32_t>(head[3]);
      // PNG chunk lengths are big-endian and exclude the type and CRC. The cap keeps length + 4
      // from wrapping in 32 bits.
      if (length > kMaxEmbeddedImage || length + 4 > stream->Size() - stream->Position())
        Corrupt("PNG chunk length");
      image.WriteBuffer(head, sizeof(head));
      const std::vector<uint8_t> body = in.Bytes(static_cast<int32_t>(length + 4));  // data and CRC
      image.WriteBuffer(body.data(), static_cast<int32_t>(body.size()));
      // Chunks are copied verbatim, CRC included, and the loop ends once the IEND chunk is copied.
      if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    }
  }
  image.SetPosition(0);
  auto bitmap = std::make_unique<TIEBitmap>();
  auto io = TImageIO::CreateFromBitmap(bitmap.get());
  if (bmp)
    io->LoadBMPFromStream(&image);
  else
    io->LoadPNGFromStream(&image);
  // An aborted decode or an image with no width or height refuses the stream.
  if (io->Aborting() || bitmap->Width() <= 0 || bitmap->Height() <= 0) Corrupt("shared bitmap cannot be decoded");
  return bitmap;
}

void WriteEmbeddedPNG(vcl::TStream* stream, TIEBitmap* bitmap) {
  auto io = TImageIO::CreateFromBitmap(bitmap);
  io->SavePNGToStream(stream);
  // A failed save raises EWriteError rather than leaving a partial image unreported.
  if (io->Aborting()) throw vcl::EWriteError("The shared bitmap cannot be written as PNG");
}

// Reads a count-prefixed zlib block and inflates it to exactly RowLen × Height bytes of the alpha
// channel.
void ReadAlphaBlock(vcl::TStream* stream, TIEBitmap* bitmap) {
  TReader in(stream);
  const int32_t n = in.Count("alpha block size");
  // The claimed size must fit in what the stream still holds before any byte is read.
  if (n > stream->Size() - stream->Position()) Corrupt("alpha block size");
  const std::vector<uint8_t> packed = in.Bytes(n);
  TIEBitmap* alpha = bitmap->GetAlphaChannel();
  const int32_t rowLen = alpha->RowLen(), height = alpha->Height();
  const int64_t expected = static_cast<int64_t>(rowLen) * height;
  std::vector<uint8_t> rows;
  InflateBuffer(packed.data(), n, rows, 0, expected);
  // The inflated data must match the alpha channel's size exactly.
  if (static_cast<int64_t>(rows.size()) != expected) Corrupt("alpha block does not fit the bitmap");
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(alpha->Scanline(height - 1 - y), rows.data() + static_cast<size_t>(y) * rowLen, rowLen);
}

}  // namespace imaging

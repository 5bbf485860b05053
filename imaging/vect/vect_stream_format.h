// The record layer of the IEV vector stream: one object record written in the current version,
// and read in every version from '1' to 'R', with every count, index and size checked against
// the data before it is followed. The view puts these records behind its header and bitmap table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/vect/vect_object.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"

namespace vcl {
class TStream;
}

namespace imaging {

class TIEBitmap;

constexpr char kIEVMagic[3] = {'I', 'E', 'V'};
constexpr uint8_t kIEVFirstVersion = '1';
constexpr uint8_t kIEVCurrentVersion = 'R';
// Bytes of one memo character format (its layout belongs to the text editor).
constexpr size_t kCharFormatSize = 280;
// Groups of old versions nest records in records; deeper nesting than this is no file a
// writer made and would only exhaust the stack.
constexpr int32_t kMaxGroupDepth = 16;

// What a stored object may hold. No editing gesture makes more, and more would end or stall
// the drawing or take memory the file does not justify: a stream that stores more is refused.
// Corners, points, end shapes, shadow offsets, memo spacing and margins lie within this many
// pixels of the origin.
constexpr int32_t kMaxStoredCoordinate = 1 << 24;
constexpr int32_t kMaxStoredPenWidth = 1 << 14;
// The height and width of a stored font, in pixels either way.
constexpr int32_t kMaxStoredFontSize = 1 << 14;
// Objects (and the groups of old versions) in one stream.
constexpr int32_t kMaxStoredObjects = 100000;
// Polyline points and curve points in one stream, all objects together.
constexpr int32_t kMaxStoredPoints = 1 << 22;
// Bytes the compressed object block of one stream may inflate to.
constexpr int64_t kMaxInflatedObjectBytes = int64_t(1) << 28;

// Raised for values no writer produces (an unknown kind, an index past its table, a count
// that does not fit the data, an unregistered extended class).
class EVectStreamError : public vcl::EReadError {
  VCL_CLASS(EVectStreamError, vcl::EReadError)
  using EReadError::EReadError;
};

void WriteObjectRecord(vcl::TStream* stream, int32_t handle, const TIEVectorObject& record);

// Defaults for fields an old version does not store.
struct TVectReadDefaults {
  const TIEVectorObject* Template = nullptr;
  TImageVect* Owner = nullptr;  // the owner of extended objects read
};

// What the records of one stream may still hold: each record read takes one object (a group
// too), each polyline or curve point one point. A stream that asks for more is refused.
// With a decode budget, the memory of every object, point, character, format and user byte is
// taken from it before it is read, and must be what the stored object block can unpack to;
// its refusal becomes EVectStreamError.
struct TVectReadBudget {
  int32_t Objects = kMaxStoredObjects;
  int32_t Points = kMaxStoredPoints;
  vcl::TDecodeBudget* Decode = nullptr;
  // The bytes the stored object block can unpack to at most, and the bytes of records that
  // what was taken so far needs at least.
  uint64_t Unpackable = 0;
  uint64_t Needed = 0;
};

// What reading one stream may cost: at most as much memory as its object block may unpack to.
vcl::TDecodeCeilings VectStreamCeilings();

// Reads one record (a group of an old version yields its members) and appends the objects to
// `out`. Memo use counts are recomputed from the index array: stored counts are not trusted.
void ReadObjectRecords(vcl::TStream* stream, uint8_t version, const TVectReadDefaults& defaults,
                       TVectReadBudget& budget, std::vector<TIEVectorObject>& out, int32_t depth = 0);

// Refuses (EVectStreamError) a stored font the platform would not take as it stands, or one so
// large that drawing it would stall.
void CheckStoredFont(const LOGFONTA& font);

// The use count (first four bytes) of each format rebuilt from the per-character indices; no
// index array means every character uses format 0.
void RecountCharFormats(TIEVectorObject& record);

// A PNG image written whole at the stream's position (or a BMP file for the first versions):
// its extent is found from its own chunk lengths or header, checked against the stream, and
// only those bytes go to the decoder. A damaged image raises EVectStreamError.
std::unique_ptr<TIEBitmap> ReadEmbeddedImage(vcl::TStream* stream, bool bmp);
void WriteEmbeddedPNG(vcl::TStream* stream, TIEBitmap* bitmap);
// The alpha block of versions '7' to '<': an int32 size, then zlib data that inflates to the
// alpha rows, last row first.
void ReadAlphaBlock(vcl::TStream* stream, TIEBitmap* bitmap);

}  // namespace imaging

/*
 * Loads, saves and draws Windows metafiles, holding every picture as an enhanced metafile handle
 * whatever format it came from. Reading from a stream peeks at four bytes to choose a placeable
 * Windows metafile or an EMF. Both paths read the whole file into memory and check its header and
 * records before the platform parses them, then end in Install, which owns the handle and signals
 * a change. width_ and height_ count inch_ units per inch, or hundredths of a millimetre when
 * inch_ is 0, and the size accessors convert those to and from screen pixels. Drawing plays the
 * records under a work budget, and TMetafileCanvas records a new EMF that it installs when it is
 * destroyed.
 */
#include "vcl/graphics/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/graphics/metafile_playback.h"
#include "vcl/graphics/metafile_records.h"
#include "vcl/runtime/streams.h"

namespace vcl {

namespace {

using le::I32;
using le::Put16;
using le::U16;
using le::U32;

// The first four bytes of a placeable file, read little-endian: LoadFromStream chooses its loader
// by them, and SavePlaceable writes them as two 16-bit halves, low half first.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Ten 16-bit words covered by the checksum, then the checksum itself at offset 20.
constexpr size_t kPlaceableHeaderSize = 22;
constexpr size_t kMetaHeaderSize = 18;
// The smallest EMF header whose fields LoadEnhanced reads: the frame at 24 to 39, the signature at
// 40 and the total byte count at 48.
constexpr size_t kEnhHeaderMinSize = 88;
constexpr uint32_t kEnhSignature = 0x464D4520;  // " EMF"
constexpr int kHundredthMMPerInch = 2540;

[[noreturn]] void InvalidMetafile() { throw EInvalidGraphic("Metafile is not valid"); }


// Reads `count` more bytes onto the end of `data`, or raises the metafile error.
void ReadMore(TStream* stream, std::vector<uint8_t>& data, size_t count) {
  // The vector grows first, so the read lands after what is already held; a count of 0 makes no
  // read.
  size_t have = data.size();
  data.resize(have + count);
  if (count && stream->Read(data.data() + have, int32_t(count)) != int32_t(count)) InvalidMetafile();
}

}  // namespace

TMetafile::~TMetafile() {
  if (handle_) DeleteEnhMetaFile(handle_);
}

// Takes ownership of `metafile`; the old handle is deleted unless it is the same one, so
// installing the current handle again does not free it.
void TMetafile::Install(HENHMETAFILE metafile, int width, int height, int inch, bool enhanced) {
  if (handle_ && handle_ != metafile) DeleteEnhMetaFile(handle_);
  handle_ = metafile;
  width_ = width;
  height_ = height;
  inch_ = inch;
  enhanced_ = enhanced;
  Changed(this);
}

// Keeps enhanced_, so the next picture is saved in the same format as before.
void TMetafile::Clear() { Install(nullptr, 0, 0, 0, enhanced_); }

// The EMF frame is in hundredths of a millimetre, so inch_ becomes 0. An unreadable header throws
// before ownership passes, and a null handle gives zero sizes from the zeroed header.
void TMetafile::SetHandle(HENHMETAFILE metafile) {
  ENHMETAHEADER header{};
  if (metafile && !GetEnhMetaFileHeader(metafile, sizeof header, &header)) InvalidMetafile();
  Install(metafile, header.rclFrame.right - header.rclFrame.left, header.rclFrame.bottom - header.rclFrame.top, 0,
          enhanced_);
}

HENHMETAFILE TMetafile::ReleaseHandle() {
  HENHMETAFILE metafile = handle_;
  // Nulled before Clear, so Install does not delete the handle that is returned to the caller.
  handle_ = nullptr;
  Clear();
  return metafile;
}

void TMetafile::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TMetafile*>(source);
  if (!other) return inherited::Assign(source);
  if (other == this) return;
  // Each metafile owns its own handle, so the source's handle is copied, never shared.
  HENHMETAFILE copy = other->handle_ ? CopyEnhMetaFileA(other->handle_, nullptr) : nullptr;
  Install(copy, other->width_, other->height_, other->inch_, other->enhanced_);
}

// ---- size --------------------------------------------------------------------------------------

int TMetafile::Width() const {
  // For example, width_ 2540 with inch_ 0 on a 96 pixels-per-inch screen gives MulDiv(2540, 96,
  // 2540) = 96 pixels.
  return MulDiv(width_, ScreenPixelsPerInch(), inch_ ? inch_ : kHundredthMMPerInch);
}

int TMetafile::Height() const {
  return MulDiv(height_, ScreenPixelsPerInch(), inch_ ? inch_ : kHundredthMMPerInch);
}

void TMetafile::SetWidth(int width) {
  // The inverse of Width: 96 pixels at inch_ 1440 on a 96 pixels-per-inch screen stores MulDiv(96,
  // 1440, 96) = 1440.
  width_ = MulDiv(width, inch_ ? inch_ : kHundredthMMPerInch, ScreenPixelsPerInch());
  Changed(this);
}

void TMetafile::SetHeight(int height) {
  height_ = MulDiv(height, inch_ ? inch_ : kHundredthMMPerInch, ScreenPixelsPerInch());
  Changed(this);
}

// For example, width_ 1440 at inch_ 1440 is 2540 hundredths of a millimetre.
int TMetafile::MMWidth() const { return inch_ ? MulDiv(width_, kHundredthMMPerInch, inch_) : width_; }
int TMetafile::MMHeight() const { return inch_ ? MulDiv(height_, kHundredthMMPerInch, inch_) : height_; }

void TMetafile::SetMMWidth(int value) {
  width_ = inch_ ? MulDiv(value, inch_, kHundredthMMPerInch) : value;
  Changed(this);
}

void TMetafile::SetMMHeight(int value) {
  height_ = inch_ ? MulDiv(value, inch_, kHundredthMMPerInch) : value;
  Changed(this);
}

void TMetafile::SetInch(int value) {
  // Only the unit changes: width_ and height_ keep their numbers, so the size in pixels changes
  // with it. A negative value is ignored.
  if (value < 0 || value == inch_) return;
  inch_ = value;
  Changed(this);
}

std::string TMetafile::CreatedBy() const {
  if (!handle_) return {};
  // The description holds two null-terminated texts. A length of 0 gives a buffer of one byte,
  // which is taken as no description; the first text ends at its null.
  std::vector<char> text(GetEnhMetaFileDescriptionA(handle_, 0, nullptr) + 1, '\0');
  if (text.size() < 2) return {};
  GetEnhMetaFileDescriptionA(handle_, UINT(text.size()), text.data());
  return std::string(text.data());
}

std::string TMetafile::Description() const {
  if (!handle_) return {};
  std::vector<char> text(GetEnhMetaFileDescriptionA(handle_, 0, nullptr) + 1, '\0');
  if (text.size() < 2) return {};
  GetEnhMetaFileDescriptionA(handle_, UINT(text.size()), text.data());
  // The second text starts after the first one's null and is empty when the first fills the
  // buffer.
  size_t first = std::strlen(text.data());
  return first + 1 < text.size() ? std::string(text.data() + first + 1) : std::string();
}

// ---- streams -----------------------------------------------------------------------------------

void TMetafile::LoadFromStream(TStream* stream) {
  const int64_t start = stream->Position();
  uint8_t key[4];
  if (stream->Read(key, 4) != 4) InvalidMetafile();
  // The position is restored so that either loader reads its header from the start.
  stream->SetPosition(start);
  if (U32(key) == kPlaceableKey) LoadPlaceable(stream);
  else LoadEnhanced(stream);
}

void TMetafile::LoadEnhanced(TStream* stream) {
  // Measured before reading, so the declared size can be checked against what the stream actually
  // holds.
  const int64_t available = stream->Size() - stream->Position();
  std::vector<uint8_t> data;
  ReadMore(stream, data, kEnhHeaderMinSize);
  uint32_t headerSize = U32(&data[4]), bytes = U32(&data[48]);
  if (U32(&data[0]) != EMR_HEADER || headerSize < kEnhHeaderMinSize || U32(&data[40]) != kEnhSignature ||
      bytes < headerSize || bytes > available)
    InvalidMetafile();
  // The checks above ensure bytes is at least 88, so this subtraction cannot wrap.
  ReadMore(stream, data, bytes - kEnhHeaderMinSize);
  if (!metafile_records::EnhancedRecordsValid(data)) InvalidMetafile();
  HENHMETAFILE metafile = SetEnhMetaFileBits(bytes, data.data());
  if (!metafile) InvalidMetafile();
  // The frame is in hundredths of a millimetre.
  Install(metafile, I32(&data[32]) - I32(&data[24]), I32(&data[36]) - I32(&data[28]), 0, true);
}

void TMetafile::LoadPlaceable(TStream* stream) {
  const int64_t available = stream->Size() - stream->Position();
  std::vector<uint8_t> header;
  ReadMore(stream, header, kPlaceableHeaderSize);
  uint16_t checksum = 0;
  // The checksum is the XOR of the first ten 16-bit words.
  for (size_t i = 0; i < 20; i += 2) checksum ^= U16(&header[i]);
  // The bounding box is made of signed 16-bit values, in `inch` units per inch.
  const int left = int16_t(U16(&header[6])), top = int16_t(U16(&header[8]));
  const int right = int16_t(U16(&header[10])), bottom = int16_t(U16(&header[12]));
  const int inch = U16(&header[14]);
  if (checksum != U16(&header[20]) || inch == 0 || right <= left || bottom <= top) InvalidMetafile();

  std::vector<uint8_t> data;
  ReadMore(stream, data, kMetaHeaderSize);
  // The size is counted in 16-bit words and doubled to bytes in 64 bits, so it cannot overflow. It
  // must lie between the header and the bytes left after the placeable header.
  uint64_t bytes = uint64_t(U32(&data[6])) * 2;
  if (U16(&data[2]) != 9 || bytes < kMetaHeaderSize || bytes > uint64_t(available) - kPlaceableHeaderSize)
    InvalidMetafile();
  ReadMore(stream, data, size_t(bytes) - kMetaHeaderSize);
  if (!metafile_records::WindowsRecordsValid(data, kMetaHeaderSize)) InvalidMetafile();
  // The frame is converted to hundredths of a millimetre: for example, 1440 units at 1440 per inch
  // gives 2540.
  METAFILEPICT picture{MM_ANISOTROPIC, MulDiv(right - left, kHundredthMMPerInch, inch),
                       MulDiv(bottom - top, kHundredthMMPerInch, inch), nullptr};
  HENHMETAFILE metafile = SetWinMetaFileBits(UINT(bytes), data.data(), nullptr, &picture);
  if (!metafile) InvalidMetafile();
  // The system may rebuild the picture from an EMF carried in the file's comments: check what
  // it made, as an EMF file would be checked.
  std::vector<uint8_t> converted(GetEnhMetaFileBits(metafile, 0, nullptr));
  GetEnhMetaFileBits(metafile, UINT(converted.size()), converted.data());
  if (!metafile_records::EnhancedRecordsValid(converted)) {
    DeleteEnhMetaFile(metafile);
    InvalidMetafile();
  }
  // The size is kept in the file's own units, with its inch, so a placeable save writes the box
  // back unchanged.
  Install(metafile, right - left, bottom - top, inch, false);
}

void TMetafile::SaveToStream(TStream* stream) {
  if (!handle_) return;
  // A picture not loaded as an EMF is written back as a placeable file.
  if (!enhanced_) return SavePlaceable(stream);
  std::vector<uint8_t> data(GetEnhMetaFileBits(handle_, 0, nullptr));
  GetEnhMetaFileBits(handle_, UINT(data.size()), data.data());
  if (!data.empty()) stream->WriteBuffer(data.data(), int32_t(data.size()));
}

void TMetafile::SavePlaceable(TStream* stream) {
  // A size kept in hundredths of a millimetre is written in twips.
  const int inch = inch_ ? inch_ : 1440;
  // Clamped to the 16-bit range of the header. For example, width_ 2540 hundredths of a millimetre
  // with inch 1440 is written as 1440.
  const int width = std::clamp(inch_ ? width_ : MulDiv(width_, inch, kHundredthMMPerInch), 0, 32767);
  const int height = std::clamp(inch_ ? height_ : MulDiv(height_, inch, kHundredthMMPerInch), 0, 32767);
  HDC screen = GetDC(nullptr);
  std::vector<uint8_t> bits(GetWinMetaFileBits(handle_, 0, nullptr, MM_ANISOTROPIC, screen));
  GetWinMetaFileBits(handle_, UINT(bits.size()), bits.data(), MM_ANISOTROPIC, screen);
  ReleaseDC(nullptr, screen);

  std::vector<uint8_t> header;
  // The header layout: the key, a handle word, then left and top as 0, right and bottom as the
  // size, the inch, two reserved words and the checksum.
  Put16(header, kPlaceableKey & 0xFFFF);
  Put16(header, kPlaceableKey >> 16);
  Put16(header, 0);  // no handle
  Put16(header, 0);
  Put16(header, 0);
  Put16(header, uint32_t(width));
  Put16(header, uint32_t(height));
  Put16(header, uint32_t(inch));
  Put16(header, 0);
  Put16(header, 0);
  uint16_t checksum = 0;
  for (size_t i = 0; i < 20; i += 2) checksum ^= U16(&header[i]);
  Put16(header, checksum);
  stream->WriteBuffer(header.data(), int32_t(header.size()));
  if (!bits.empty()) stream->WriteBuffer(bits.data(), int32_t(bits.size()));
}

// ---- the clipboard and drawing -----------------------------------------------------------------

void TMetafile::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE) {
  if (!data) InvalidMetafile();
  HENHMETAFILE metafile = nullptr;
  bool enhanced = true;
  if (format == CF_ENHMETAFILE) {
    // Copied, so the clipboard keeps ownership of its own handle.
    metafile = CopyEnhMetaFileA(static_cast<HENHMETAFILE>(data), nullptr);
  } else if (format == CF_METAFILEPICT) {
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(data));
    if (!picture) InvalidMetafile();
    std::vector<uint8_t> bits(GetMetaFileBitsEx(picture->hMF, 0, nullptr));
    if (!bits.empty()) GetMetaFileBitsEx(picture->hMF, UINT(bits.size()), bits.data());
    if (!bits.empty()) metafile = SetWinMetaFileBits(UINT(bits.size()), bits.data(), nullptr, picture);
    // Unlocked before the result is checked, so a failed conversion does not leave the global
    // memory locked.
    GlobalUnlock(data);
    // Marked as not enhanced, so it is saved as a placeable file.
    enhanced = false;
  } else {
    throw EInvalidGraphic("Unsupported clipboard format");
  }
  if (!metafile) InvalidMetafile();
  ENHMETAHEADER header{};
  // The size comes from the frame in hundredths of a millimetre, which is why inch is 0.
  GetEnhMetaFileHeader(metafile, sizeof header, &header);
  Install(metafile, header.rclFrame.right - header.rclFrame.left, header.rclFrame.bottom - header.rclFrame.top, 0,
          enhanced);
}

void TMetafile::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  format = CF_ENHMETAFILE;
  // The caller owns the copy; a format is always named, even when there is no picture.
  data = handle_ ? CopyEnhMetaFileA(handle_, nullptr) : nullptr;
  palette = nullptr;
}

// ---- playback ----------------------------------------------------------------------------------

// Played within the playback budget: a picture whose records would cost more than it allows
// is drawn up to the record that passes it (the refusal stays in LastDecodeCounters()).
void TMetafile::Draw(TCanvas* canvas, const TRect& rect) {
  if (!handle_) return;
  HDC dc = canvas->Handle();
  const RECT area = DeviceAreaOf(dc);
  TDecodeBudget budget(MetafileBytes(handle_), MetafilePlaybackCeilings());
  // A device of no bounds (a metafile being recorded) is counted as one of a large picture.
  constexpr uint64_t kMostPlayedPixels = uint64_t{1} << 28;
  // The budget's output is the device area's pixels: for example, a 1920 by 1080 area gives
  // 2,073,600 pixels.
  budget.SetOutputPixels(std::min(kMostPlayedPixels, uint64_t(std::max<LONG>(0, area.right - area.left)) *
                                                         uint64_t(std::max<LONG>(0, area.bottom - area.top))));
  PlayMetafileWithinBudget(dc, handle_, rect, area, budget);
}

// ---- TMetafileCanvas ---------------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice)
    : TMetafileCanvas(metafile, referenceDevice, std::string(), std::string()) {}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice, const std::string& createdBy,
                                 const std::string& description)
    : metafile_(metafile) {
  // Without a reference device the screen's is used, and it is released once the metafile is
  // created.
  HDC reference = referenceDevice ? referenceDevice : GetDC(nullptr);
  RECT frame{0, 0, metafile->MMWidth(), metafile->MMHeight()};
  if (frame.right <= 0 || frame.bottom <= 0)
    frame = RECT{0, 0, GetDeviceCaps(reference, HORZSIZE) * 100, GetDeviceCaps(reference, VERTSIZE) * 100};
  // Two texts, each ending in a null, and one more null after them.
  std::string text;
  // The description text is passed only when at least one of the two texts is given.
  if (!createdBy.empty() || !description.empty()) text = createdBy + '\0' + description + '\0';
  HDC dc = CreateEnhMetaFileA(reference, nullptr, &frame, text.empty() ? nullptr : text.c_str());
  if (!referenceDevice) ReleaseDC(nullptr, reference);
  if (!dc) throw EOutOfResources("Out of system resources");
  SetHandle(dc);
}

TMetafileCanvas::~TMetafileCanvas() {
  if (!HandleAllocated()) return;
  HDC dc = Handle();
  // Detached before closing, so the canvas no longer holds a handle that CloseEnhMetaFile ends.
  SetHandle(nullptr);
  HENHMETAFILE recorded = CloseEnhMetaFile(dc);
  // A destructor must not throw: the metafile's change handlers are given no way to.
  try {
    metafile_->SetHandle(recorded);
  } catch (...) {
    // If the handle was installed before the throw, the metafile owns it; otherwise it is deleted
    // here.
    if (metafile_->Handle() != recorded) DeleteEnhMetaFile(recorded);
  }
}

}  // namespace vcl

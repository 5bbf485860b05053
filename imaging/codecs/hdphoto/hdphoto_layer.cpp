#include "imaging/codecs/hdphoto/hdphoto_layer.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/helper_job.h"
#include "imaging/metadata/tiff_types.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

struct TLayout {
  int32_t pixels;  // the helper's layout
  TIEPixelFormat format;
  int32_t bits;
};

constexpr TLayout kLayouts[] = {
    {CODEC_HELPER_BLACK_WHITE, ie1g, 1}, {CODEC_HELPER_GREY8, ie8g, 8},    {CODEC_HELPER_GREY16, ie16g, 16},
    {CODEC_HELPER_BGR24, ie24RGB, 24},   {CODEC_HELPER_RGB48, ieRGB48, 48}, {CODEC_HELPER_CMYK32, ieCMYK, 32},
};

const TLayout* LayoutOfPixels(int32_t pixels) {
  for (const TLayout& layout : kLayouts)
    if (layout.pixels == pixels) return &layout;
  return nullptr;
}

const TLayout* LayoutOfFormat(TIEPixelFormat format) {
  for (const TLayout& layout : kLayouts)
    if (layout.format == format) return &layout;
  return nullptr;
}

// The format a picture the encoder cannot take is saved in: colour that shows the same, float
// grey with sixteen of its bits.
TIEPixelFormat WritableFormatOf(TIEPixelFormat format) {
  switch (format) {
    case ie32f: return ie16g;
    case ie8p:
    case ie32RGB:
    case ieCIELab: return ie24RGB;
    default: return format;
  }
}

int64_t RowBytes(const TLayout& layout, int32_t width) { return (int64_t(width) * layout.bits + 7) / 8; }

void Invert(uint8_t* bytes, int64_t count) {
  for (int64_t i = 0; i < count; ++i) bytes[i] = uint8_t(255 - bytes[i]);
}

// Reads `count` bytes at `offset` from the file's start, in pieces a stream read takes; false
// when the file ends first.
bool ReadHDPhotoBytesAt(vcl::TStream* stream, int64_t start, uint64_t offset, uint8_t* buffer, uint64_t count) {
  stream->SetPosition(start + int64_t(offset));
  for (uint64_t done = 0; done < count;) {
    const int32_t piece = int32_t(std::min<uint64_t>(count - done, uint64_t{1} << 30));
    if (stream->Read(buffer + done, piece) != piece) return false;
    done += uint64_t(piece);
  }
  return true;
}

// A chain of directories longer than this loops.
constexpr int32_t kMostHDPhotoDirectories = 1024;

// How many bytes from the file's start the decoder needs for frame `index`: the directories up
// to the frame's, the values they hold outside themselves, and the frame's coded image and alpha
// planes; 0 when the signature is wrong or the directories or planes are not inside the file.
// Only the header and the directories are read: data of another kind, or a file cut short (the
// commonest damage), is refused here before the file is read whole or the decoding process
// started.
uint64_t HDPhotoFrameExtent(vcl::TStream* stream, int64_t start, uint64_t size, int32_t index, uint64_t& imageOffset,
                            uint64_t& imageBytes) {
  uint8_t header[8];
  if (size < 8 || !ReadHDPhotoBytesAt(stream, start, 0, header, 8) || header[0] != 'I' || header[1] != 'I' ||
      header[2] != 0xBC)
    return 0;
  uint64_t directory = vcl::le::U32(header + 4);
  uint64_t extent = 8;
  std::vector<uint8_t> entries;
  for (int32_t frame = 0; frame < kMostHDPhotoDirectories; ++frame) {
    uint8_t countBytes[2];
    if (directory < 8 || directory + 2 > size || !ReadHDPhotoBytesAt(stream, start, directory, countBytes, 2))
      return 0;
    const uint64_t count = vcl::le::U16(countBytes);
    // The entries, then the offset of the next directory.
    const uint64_t end = directory + 2 + count * 12 + 4;
    if (end > size) return 0;
    entries.resize(size_t(count * 12 + 4));
    if (!ReadHDPhotoBytesAt(stream, start, directory + 2, entries.data(), entries.size())) return 0;
    extent = std::max(extent, end);
    if (frame < index) {
      directory = vcl::le::U32(entries.data() + count * 12);
      continue;
    }
    uint64_t alphaOffset = 0, alphaBytes = 0;
    imageOffset = imageBytes = 0;
    for (uint64_t e = 0; e < count; ++e) {
      const uint8_t* entry = entries.data() + e * 12;
      const uint32_t tag = vcl::le::U16(entry), type = vcl::le::U16(entry + 2);
      // Values of more than four bytes lie elsewhere; the decoder reads those it knows, so
      // they are handed over too, as far as the file holds them.
      const uint64_t valueBytes = TIFFDataSize(uint16_t(type), vcl::le::U32(entry + 4));
      if (valueBytes > 4) extent = std::max(extent, std::min(size, vcl::le::U32(entry + 8) + valueBytes));
      // Offsets and counts are a short or a long held in the entry itself.
      const uint64_t value = type == 3 ? vcl::le::U16(entry + 8) : vcl::le::U32(entry + 8);
      if (tag == 0xBCC0) imageOffset = value;
      if (tag == 0xBCC1) imageBytes = value;
      if (tag == 0xBCC2) alphaOffset = value;
      if (tag == 0xBCC3) alphaBytes = value;
    }
    if (imageBytes == 0 || imageOffset + imageBytes > size) return 0;
    extent = std::max(extent, imageOffset + imageBytes);
    if (alphaOffset == 0 && alphaBytes == 0) return extent;
    // The reference encoder writes the size of the whole file as the alpha plane's byte count, and
    // decoders read the plane up to the end of the file: only where it starts must be inside.
    return alphaOffset < size && alphaBytes > 0 ? size : 0;
  }
  return 0;
}

// The sides the coded image plane at `plane` declares, as the decoder takes them: after its
// eight-byte signature and three bytes of flags, a short header holds each side less one in 16
// bits, a long one in 32 (big-endian). False when the plane is no coded image.
bool DeclaredHDPhotoSides(const std::vector<uint8_t>& file, uint64_t plane, uint64_t& width, uint64_t& height) {
  static constexpr uint8_t kSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};
  if (plane > file.size() || file.size() - plane < 20 || std::memcmp(file.data() + plane, kSignature, 8) != 0)
    return false;
  const uint8_t* sides = file.data() + plane + 12;
  if (file[size_t(plane) + 10] & 0x80) {
    width = uint64_t(vcl::be::U16(sides)) + 1;
    height = uint64_t(vcl::be::U16(sides + 2)) + 1;
  } else {
    width = uint64_t(vcl::be::U32(sides)) + 1;
    height = uint64_t(vcl::be::U32(sides + 4)) + 1;
  }
  return true;
}

}  // namespace

bool DecodeHDPhotoFrame(vcl::TStream* stream, int32_t index, bool native, TIEBitmap* bitmap, THDPhotoFrame& frame) {
  if (index < 0) return false;
  const int64_t start = stream->Position();
  const uint64_t size = uint64_t(std::max<int64_t>(0, stream->Size() - start));
  uint64_t imageOffset = 0, imageBytes = 0;
  const uint64_t extent = HDPhotoFrameExtent(stream, start, size, index, imageOffset, imageBytes);
  std::vector<uint8_t> file;
  if (extent > 0) {
    file.resize(size_t(extent));
    if (!ReadHDPhotoBytesAt(stream, start, 0, file.data(), extent)) file.clear();
  }
  stream->SetPosition(start);
  uint64_t width = 0, height = 0;
  if (file.empty() || !DeclaredHDPhotoSides(file, imageOffset, width, height)) return false;
  // The decoder fills what its data lacks, so the sides its header declares are held to what the
  // stored image plane can code before the helper is asked, and its answer is taken from the
  // budget at the bytes it holds.
  vcl::TDecodeBudget budget(size);
  codec_helper_request request{};
  request.job = CODEC_HELPER_HDP_DECODE;
  request.frame = index;
  THelperAnswer answer;
  try {
    const uint64_t pixels = vcl::TDecodeBudget::MostFrom(width, height);
    const uint64_t stored = budget.CountStored(imageOffset, imageBytes);
    budget.CheckFilled(vcl::TDecodeBudget::MostFrom(pixels, 3), vcl::TDecodeBudget::MostFrom(stored, vcl::kHDPhotoMostPixelsPerStoredByte * 3),
                       "The HD Photo picture");
    budget.SetOutputPixels(pixels);
    BoundHelperDecode(request, pixels, file.size());
    if (!RunHelperJob(request, file.data(), file.size(), nullptr, answer)) return false;
    const codec_helper_reply& reply = answer.Reply();
    const TLayout* layout = LayoutOfPixels(reply.pixels);
    if (!layout || reply.width <= 0 || reply.height <= 0 || uint64_t(reply.width) * uint64_t(reply.height) > pixels ||
        reply.stride < RowBytes(*layout, reply.width) ||
        reply.data_size != uint64_t(reply.stride) * uint64_t(reply.height) || !answer.Answer.data)
      return false;
    budget.Take(reply.data_size, "The HD Photo answer");
    budget.Take(uint64_t(RowBytes(*layout, reply.width)) * uint64_t(reply.height), "The HD Photo picture");
  } catch (const vcl::EDecodeBudget&) {
    return false;
  }
  const codec_helper_reply& reply = answer.Reply();
  const TLayout* layout = LayoutOfPixels(reply.pixels);
  TIEBitmap decoded;
  if (!decoded.Allocate(reply.width, reply.height, layout->format)) return false;
  const int64_t rowBytes = RowBytes(*layout, reply.width);
  if (rowBytes > decoded.RowLen()) return false;
  for (int32_t y = 0; y < reply.height; ++y) {
    auto* row = static_cast<uint8_t*>(decoded.GetScanline(y));
    std::memcpy(row, answer.Answer.data + int64_t(y) * reply.stride, size_t(rowBytes));
    // The library keeps CMYK inverted.
    if (layout->format == ieCMYK) Invert(row, rowBytes);
  }
  if (!native && layout->format != ie1g && layout->format != ie24RGB) {
    decoded.ConvertTo(ie24RGB);
    if (decoded.PixelFormat() != ie24RGB) return false;
  }
  frame.Width = reply.width;
  frame.Height = reply.height;
  frame.DpiX = reply.dpi_x;
  frame.DpiY = reply.dpi_y;
  if (bitmap->Location() == ieTBitmap)
    bitmap->Assign(&decoded);
  else
    decoded.MoveContentTo(bitmap);
  return true;
}

bool EncodeHDPhoto(TIEBitmap* bitmap, double dpiX, double dpiY, double quality, bool lossless,
                   std::vector<uint8_t>& file) {
  if (bitmap->IsEmpty()) return false;
  // A copy in a format the encoder takes; the caller's picture stays as it is.
  TIEBitmap converted;
  const TIEPixelFormat writable = WritableFormatOf(bitmap->PixelFormat());
  if (writable != bitmap->PixelFormat()) {
    converted.Assign(bitmap);
    converted.ConvertTo(writable);
    if (converted.PixelFormat() != writable) return false;
    bitmap = &converted;
  }
  const TLayout* layout = LayoutOfFormat(bitmap->PixelFormat());
  if (!layout) return false;
  const int32_t width = bitmap->Width(), height = bitmap->Height();
  const int64_t rowBytes = RowBytes(*layout, width);
  if (rowBytes > INT32_MAX || rowBytes > bitmap->RowLen()) return false;
  std::vector<uint8_t> pixels(size_t(rowBytes * height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels.data() + int64_t(y) * rowBytes;
    std::memcpy(row, bitmap->GetScanline(y), size_t(rowBytes));
    if (layout->format == ieCMYK) Invert(row, rowBytes);
  }
  codec_helper_request request{};
  request.job = CODEC_HELPER_HDP_ENCODE;
  request.width = width;
  request.height = height;
  request.pixels = layout->pixels;
  request.stride = int32_t(rowBytes);
  request.dpi_x = float(dpiX);
  request.dpi_y = float(dpiY);
  // The platform encoder's own default when no quality is given.
  request.quality = quality < 0 ? 0.9f : float(quality);
  request.lossless = lossless ? 1 : 0;
  THelperAnswer answer;
  if (!RunHelperJob(request, pixels.data(), pixels.size(), nullptr, answer) || !answer.Answer.data ||
      answer.Reply().data_size == 0)
    return false;
  file.assign(answer.Answer.data, answer.Answer.data + answer.Reply().data_size);
  return true;
}

}  // namespace imaging

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/codec_budget.h"
#include "imaging/codecs/gif/gif_coded_pixels.h"
#include "imaging/coding/lzw_coders.h"
#include "imaging/coding/lzw_procs.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "imaging/params/io_settings.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

// A colour table as the reader keeps it: always 256 entries (the ones the file leaves out are
// black), so that no index from the file can reach past it.
struct TColourTable {
  TRGB entries[256] = {};
  int32_t bits = 0;  // 2^bits entries came from the file; 0: no table
};

bool ReadTable(vcl::TStream* stream, TColourTable& table, int32_t sizeField) {
  const int32_t count = 1 << (sizeField + 1);
  uint8_t raw[768];
  if (stream->Read(raw, count * 3) != count * 3) return false;
  for (int32_t i = 0; i < count; ++i) table.entries[i] = TRGB{raw[i * 3 + 2], raw[i * 3 + 1], raw[i * 3]};
  table.bits = sizeField + 1;
  return true;
}

// Skips data sub-blocks up to their terminator, each one unit of the budget's work; false when
// the stream ends first.
bool SkipSubBlocks(vcl::TStream* stream, vcl::TDecodeBudget& budget) {
  const int64_t size = stream->Size();
  uint8_t count = 0;
  for (;;) {
    budget.Spend(1);
    if (stream->Read(&count, 1) != 1) return false;
    if (count == 0) return true;
    if (stream->Position() + count > size) return false;
    stream->Seek(count, vcl::soCurrent);
  }
}

// The bytes of LZW data a frame holds (code-size byte and sub-blocks), the stream restored;
// -1 when the data runs past the end of the stream.
int64_t ImageDataLength(vcl::TStream* stream, vcl::TDecodeBudget& budget) {
  const int64_t start = stream->Position();
  uint8_t codeSize = 0;
  int64_t length = -1;
  if (stream->Read(&codeSize, 1) == 1 && SkipSubBlocks(stream, budget)) length = stream->Position() - start;
  stream->SetPosition(start);
  return length;
}

// The header and the global colour table; false when the stream is no GIF or ends there.
bool ReadScreen(vcl::TStream* Stream, TIOParamsVals& Params, TColourTable& global) {
  uint8_t header[13];
  if (Stream->Read(header, 13) != 13 || std::memcmp(header, "GIF", 3) != 0) return false;
  Params.GIFVersion.assign(reinterpret_cast<const char*>(header), 6);
  Params.GIFScreenWidth = vcl::le::U16(header + 6);
  Params.GIFScreenHeight = vcl::le::U16(header + 8);
  Params.GIFAspectByte = header[12];
  Params.SetDpiX(IEDefaultDpiX);
  Params.SetDpiY(IEDefaultDpiY);
  Params.SamplesPerPixel = 1;
  if (header[10] & 0x80) {
    if (!ReadTable(Stream, global, header[10] & 7)) return false;
    Params.GIFBackground = global.entries[header[11]];
  }
  return Stream->Position() < Stream->Size();
}

// One extension after its introducer: the wanted frame's graphic control, comments, the rest
// skipped. False when the stream ends inside it.
bool ReadExtension(vcl::TStream* Stream, bool wantedFrameNext, uint8_t* control, TIOParamsVals& Params,
                   vcl::TDecodeBudget& budget) {
  uint8_t label = 0;
  if (Stream->Read(&label, 1) != 1) return false;
  if (label == 0xF9 && wantedFrameNext) {
    // Only the first 4 bytes mean anything; a longer block is skipped to its terminator.
    uint8_t size = 0;
    if (Stream->Read(&size, 1) != 1) return false;
    uint8_t data[255];
    if (Stream->Read(data, size) != size) return false;
    std::memset(control, 0, 4);
    std::memcpy(control, data, std::min<uint8_t>(size, 4));
    return size == 0 || SkipSubBlocks(Stream, budget);
  }
  if (label == 0xFE) {
    for (;;) {
      budget.Spend(1);
      uint8_t size = 0;
      if (Stream->Read(&size, 1) != 1) return false;
      if (size == 0) return true;
      char text[256];
      if (Stream->Read(text, size) != size) return false;
      const std::string entry(text, strnlen(text, size));
      if (!entry.empty()) Params.GIFComments.Add(entry);
    }
  }
  return SkipSubBlocks(Stream, budget);
}

// The wanted frame's fields of the parameter block, from its descriptor, graphic control and
// colour table.
void SetFrameParams(const uint8_t* descriptor, const uint8_t* control, const TColourTable& table,
                    TIOParamsVals& Params) {
  Params.GIFTransparentColor = table.entries[control[3]];
  Params.GIFLeft = vcl::le::U16(descriptor);
  Params.GIFTop = vcl::le::U16(descriptor + 2);
  Params.Width = Params.StoredWidth = vcl::le::U16(descriptor + 4);
  Params.Height = Params.StoredHeight = vcl::le::U16(descriptor + 6);
  Params.GIFDelayTime = vcl::le::U16(control + 1);
  Params.GIFHasTransparentColor = (control[0] & 1) != 0;
  Params.GIFInterlaced = (descriptor[8] & 0x40) != 0;
  Params.GIFDisposal = uint8_t((control[0] >> 2) & 7);
  Params.FreeColorMap();
  Params.BitsPerSample = table.bits;
  Params.ColorMapCount = 1 << table.bits;
  Params.ColorMap.assign(table.entries, table.entries + Params.ColorMapCount);
}

// The decoded frame and its transparency.
struct TGIFFrame {
  TIEBitmap& work;
  std::unique_ptr<TIEMask>& mask;
};

// How a frame is kept: its pixel format, and whether the library's own decoder writes its
// indexes straight into the bitmap's rows.
struct TGIFFrameLayout {
  TGIFLZWDecompressProc decode = nullptr;
  TIEPixelFormat format = ie24RGB;
  bool direct = false;
};

TGIFFrameLayout FrameLayout(const TColourTable& table, const TIOParamsVals& Params) {
  TGIFFrameLayout layout;
  layout.decode = Params.GIFLZWDecompress ? Params.GIFLZWDecompress : IEGIFLZWDecompressProc;
  const bool bilevel = table.bits == 1 && table.entries[0].r == 0 && table.entries[0].g == 0 &&
                       table.entries[0].b == 0 && table.entries[1].r == 255 && table.entries[1].g == 255 &&
                       table.entries[1].b == 255;
  layout.format = bilevel ? ie1g : Params.KeepNativePixelFormat ? ie8p : ie24RGB;
  // Indexes go straight into the bitmap's rows when the library's own decoder does the work:
  // kept as they are, or into the last third of a colour row, from where each row is spread
  // out in place. Others go through a buffer of indexes, which would be fresh memory of the
  // picture's size on every load.
  layout.direct = (layout.format == ie8p || layout.format == ie24RGB) && layout.decode == GIFDecodeLZW;
  return layout;
}

// Decodes the wanted frame's image data into `frame` (the stream is at its code-size byte and
// ends after the data's terminator). False on damage.
bool DecodeFrame(vcl::TStream* Stream, int32_t width, int32_t height, bool interlaced, int64_t dataLength,
                 const TColourTable& table, uint8_t transparentIndex, bool transparent, const TGIFFrameLayout& layout,
                 bool IgnoreAlpha, TGIFFrame frame) {
  const TGIFLZWDecompressProc decode = layout.decode;
  if (!decode) return false;
  const TIEPixelFormat format = layout.format;
  const bool direct = layout.direct;
  const size_t indexOffset = format == ie24RGB ? size_t(width) * 2 : 0;
  TIEBitmap& work = frame.work;
  std::vector<uint8_t> indices;
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  if (direct) {
    // The decoder sets the pixels the data does not reach to 0, as they are in the buffer.
    if (!work.AllocateToOverwrite(width, height, format)) return false;
    for (int32_t y = 0; y < height; ++y) rows[y] = static_cast<uint8_t*>(work.GetScanline(y)) + indexOffset;
  } else {
    indices.assign(size_t(width) * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y) rows[y] = indices.data() + size_t(y) * width;
  }
  const int64_t before = Stream->Position();
  if (direct)
    GIFDecodeLZWRows(Stream, height, width, interlaced, rows.data());
  else
    decode(Stream, height, width, interlaced, indices.data());
  if (Stream->Position() == before) return false;
  // The decoder stops where its data says; the frame ends after its terminator in any case.
  Stream->SetPosition(before + dataLength);

  if (!direct && !work.Allocate(width, height, format)) return false;
  if (format == ie8p) {
    for (int32_t i = 0; i < 256; ++i) work.SetPaletteColor(i, table.entries[i]);
    work.SetPaletteUsed(1 << table.bits);
  }
  std::unique_ptr<TIEMask>& mask = frame.mask;
  mask.reset();
  bool anyTransparent = false;
  if (!IgnoreAlpha && transparent) {
    mask = std::make_unique<TIEMask>();
    mask->Allocate(width, height, 8);
    mask->Fill(255);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = rows[y];
    auto* out = static_cast<uint8_t*>(work.GetScanline(y));
    // Before the row is spread out: the colours may overwrite the indexes in the same row.
    if (mask)
      for (int32_t x = 0; x < width; ++x)
        if (in[x] == transparentIndex) {
          mask->SetPixel(x, y, 0);
          anyTransparent = true;
        }
    if (format == ie1g) {
      std::memset(out, 0, size_t((width + 7) / 8));
      for (int32_t x = 0; x < width; ++x)
        if (in[x] & 1) out[x / 8] |= uint8_t(0x80 >> (x % 8));
    } else if (format == ie8p) {
      if (!direct) std::memcpy(out, in, size_t(width));
    } else {
      // Left to right, each index read before its colour is written: the colour of pixel x ends
      // at byte 3x + 2, short of the index of pixel x + 1 at byte 2 * width + x + 1.
      for (int32_t x = 0; x < width; ++x) {
        const TRGB colour = table.entries[in[x]];
        std::memcpy(out + x * 3, &colour, 3);
      }
    }
  }
  if (!anyTransparent) mask.reset();
  return true;
}

// The frame read reaches the caller's bitmap, and its transparency the caller's mask.
void HandOverFrame(TIEBitmap& work, std::unique_ptr<TIEMask>& mask, TIEBitmap* Bitmap, TIEMask*& AlphaMask) {
  if (Bitmap->Location() == ieTBitmap)
    Bitmap->Assign(&work);
  else
    work.MoveContentTo(Bitmap);
  if (!mask) return;
  mask->SetFull(false);
  if (AlphaMask) {
    AlphaMask->Allocate(mask->Width(), mask->Height(), 8);
    for (int32_t y = 0; y < mask->Height(); ++y)
      std::memcpy(AlphaMask->GetScanline(y), mask->GetScanline(y), size_t(mask->Width()));
    AlphaMask->SetFull(false);
  } else {
    AlphaMask = mask.release();
  }
}

// One walk over a GIF's blocks: the frames it decodes (or, previewing, only describes), where
// they go, and what they may cost.
struct TGIFWalk {
  TGIFFrameRange& range;
  bool preview = false;
  bool ignoreAlpha = false;
  vcl::TDecodeBudget& budget;
  const TGIFFrameReceiver& receive;
  int32_t count = 0;  // image descriptors met so far
  int64_t start = 0;  // the stream's position at the file's first byte, where the budget counts from
};

// The frame's memory taken from the budget before it is allocated: the picture at the bytes
// its pixel format holds, the buffer of indexes and the transparency mask, each of which the
// pixels its codes really give (`coded`) must fill (beyond the budget's spare). Answers the
// bytes taken.
uint64_t TakeFrameMemory(int32_t width, int32_t height, uint64_t coded, const TGIFFrameLayout& layout, bool masked,
                         TGIFWalk& walk) {
  vcl::TDecodeBudget& budget = walk.budget;
  const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const int32_t bits = layout.format == ie1g ? 1 : layout.format == ie8p ? 8 : 24;
  const uint64_t held = budget.HeldBytes();
  TakeCodecPicture(budget, width, height, bits, vcl::TDecodeBudget::MostFrom(coded, uint64_t(bits)) / 8,
                   "The GIF frame");
  // Each frame of a composition is work of its own: the limit grows with every frame decoded.
  walk.range.OutputPixels += pixels;
  budget.SetOutputPixels(walk.range.OutputPixels);
  if (!layout.direct) budget.TakeFilled(pixels, coded, "The GIF frame's indexes");
  if (masked) budget.TakeFilled(pixels, coded, "The GIF frame's transparency");
  // Each pixel is decoded, spread to its colour and looked at for transparency once.
  budget.Spend(pixels);
  return budget.HeldBytes() - held;
}

// One frame of the walk, the stream at its image data: its parameters, and unless previewing
// its pixels, handed to the receiver. False when the walk stops here (the aborting flag tells
// whether it failed).
bool ReadWalkFrame(vcl::TStream* Stream, const uint8_t* descriptor, const uint8_t* control, const TColourTable& frameTable,
                   TIOParamsVals& Params, TCodecProgress& Progress, TGIFWalk& walk) {
  Progress.Report(30);
  if (Progress.IsAborting()) return false;
  TColourTable table = frameTable;
  if (!table.bits) {
    // A frame with no table at all is shown black and white, so that it still shows.
    table.entries[1] = TRGB{255, 255, 255};
    table.bits = 8;
  }
  SetFrameParams(descriptor, control, table, Params);
  const int32_t width = vcl::le::U16(descriptor + 4);
  const int32_t height = vcl::le::U16(descriptor + 6);
  const int64_t dataLength = ImageDataLength(Stream, walk.budget);
  if (dataLength < 0) {
    Progress.Abort();
    return false;
  }
  if (walk.preview) {
    Stream->Seek(dataLength, vcl::soCurrent);
    return true;
  }
  const TGIFFrameLayout layout = FrameLayout(table, Params);
  // A colour frame of a side past 65,000 pixels in a few bytes is a damaged header.
  if (layout.format != ie1g && (width > 65000 || height > 65000) && Stream->Size() - Stream->Position() < 2000) {
    Progress.Abort();
    return false;
  }
  const uint64_t pixels = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
  const TGIFCodedData coded = GIFCodedData(Stream, pixels, walk.budget);
  // The frame's coded bytes, up to where its codes end or fill it: what the frames decoded so
  // far can paint bounds a composition of them (see TGIFComposition). Sub-blocks past the end
  // code paint nothing, so they pay for no screen.
  walk.budget.CountStored(uint64_t(Stream->Position() - walk.start), coded.bytes);
  const bool transparent = (control[0] & 1) != 0;
  const uint64_t taken =
      TakeFrameMemory(width, height, coded.pixels, layout, transparent && !walk.ignoreAlpha, walk);
  TIEBitmap work;
  std::unique_ptr<TIEMask> mask;
  if (!DecodeFrame(Stream, width, height, (descriptor[8] & 0x40) != 0, dataLength, table, control[3], transparent,
                   layout, walk.ignoreAlpha, TGIFFrame{work, mask})) {
    Progress.Abort();
    return false;
  }
  Progress.Report(70);
  if (Progress.IsAborting()) return false;
  // Given back before the receiver sees the frame: a receiver that keeps it takes its memory
  // again, so that the frame is counted once.
  walk.budget.Release(taken);
  walk.receive(walk.count - 1, work, mask);
  return true;
}

// Walks every block of the file, counting the frames and reading those of the range. False
// when the walk failed or was stopped (the aborting flag is set).
bool WalkGIF(vcl::TStream* Stream, TIOParamsVals& Params, TCodecProgress& Progress, TGIFWalk& walk) {
  walk.start = Stream->Position();
  TColourTable global;
  if (!ReadScreen(Stream, Params, global)) {
    Progress.Abort();
    return false;
  }
  const TGIFFrameRange& range = walk.range;
  // The graphic control of the frame next read; each frame starts from none.
  uint8_t control[4] = {0, 0, 0, 0};
  Params.GIFComments.Clear();
  while (!Progress.IsAborting()) {
    walk.budget.Spend(1);
    uint8_t block = 0;
    if (Stream->Read(&block, 1) != 1 || block == 0x3B) break;
    const bool inRange = walk.count >= range.First && walk.count <= range.Last;
    if (block == 0x21) {
      if (!ReadExtension(Stream, inRange, control, Params, walk.budget)) {
        Progress.Abort();
        return false;
      }
      continue;
    }
    if (block != 0x2C) continue;  // stray bytes between blocks are passed over

    uint8_t descriptor[9];
    TColourTable local;
    if (Stream->Read(descriptor, 9) != 9 || ((descriptor[8] & 0x80) && !ReadTable(Stream, local, descriptor[8] & 7))) {
      Progress.Abort();
      return false;
    }
    ++walk.count;
    if (!inRange) {
      uint8_t codeSize = 0;
      if (Stream->Read(&codeSize, 1) != 1 || !SkipSubBlocks(Stream, walk.budget)) {
        Progress.Abort();
        return false;
      }
      continue;
    }
    if (!ReadWalkFrame(Stream, descriptor, control, local.bits ? local : global, Params, Progress, walk)) return false;
    std::memset(control, 0, sizeof control);
  }
  return !Progress.IsAborting();
}

// Runs the walk within its budget; the frame count, or -1 when the walk failed.
int32_t RunGIFWalk(vcl::TStream* Stream, TIOParamsVals& Params, TCodecProgress& Progress, TGIFWalk& walk) {
  bool walked = false;
  if (!DecodeWithinBudget(Progress, [&] { walked = WalkGIF(Stream, Params, Progress, walk); }) || !walked) return -1;
  Params.SetImageCount(walk.count);
  // A frame asked for that the file does not hold is an error, not an empty success.
  if (walk.range.Last < 0 || walk.count <= walk.range.Last) {
    Progress.Abort();
    return -1;
  }
  return walk.count;
}

}  // namespace

void ReadGIFFrameRange(vcl::TStream* Stream, TGIFFrameRange& range, int32_t& NumImages, TIOParamsVals& Params,
                       TCodecProgress& Progress, bool IgnoreAlpha, vcl::TDecodeBudget& budget,
                       const TGIFFrameReceiver& receive) {
  NumImages = 0;
  Progress.Report(0);
  if (Progress.IsAborting()) return;
  TGIFWalk walk{range, false, IgnoreAlpha, budget, receive};
  const int32_t count = RunGIFWalk(Stream, Params, Progress, walk);
  if (count < 0) return;
  NumImages = count;
  Progress.Report(100);
}

void ReadGIFStream(vcl::TStream* Stream, TIEBitmap* Bitmap, int32_t& NumImages, TIOParamsVals& Params,
                   TCodecProgress& Progress, bool Preview, TIEMask*& AlphaMask, bool IgnoreAlpha) {
  NumImages = 0;
  Progress.Report(0);
  if (Progress.IsAborting()) return;
  vcl::TDecodeBudget budget(uint64_t(std::max<int64_t>(0, Stream->Size() - Stream->Position())));
  TGIFFrameRange range{Params.GIFImageIndex, Params.GIFImageIndex, 0};
  TIEBitmap kept;
  std::unique_ptr<TIEMask> keptMask;
  const TGIFFrameReceiver keep = [&](int32_t, TIEBitmap& frame, std::unique_ptr<TIEMask>& mask) {
    frame.MoveContentTo(&kept);
    keptMask = std::move(mask);
  };
  TGIFWalk walk{range, Preview, IgnoreAlpha, budget, keep};
  const int32_t count = RunGIFWalk(Stream, Params, Progress, walk);
  if (count < 0) return;
  NumImages = count;
  if (!Preview) HandOverFrame(kept, keptMask, Bitmap, AlphaMask);
  Progress.Report(100);
}

}  // namespace imaging

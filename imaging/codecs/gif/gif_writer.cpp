/*
 * Turns a bitmap into a single-frame GIF with one global colour table. It first builds one palette
 * index per pixel: black and white by bit extraction, 8-bit palettes by copying their indices, and
 * everything else by converting to 24-bit colour and running it through the quantizer. It then
 * overwrites the indices of partly transparent pixels with a reserved last palette entry. Next it
 * writes the header, the colour table, a graphic control extension and an image descriptor, hands
 * the indices to the LZW coder, and ends with a comment extension and the trailer.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "imaging/base/stream_encoders.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/writer_bitmaps.h"
#include "imaging/coding/lzw_procs.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/colour_reduction.h"
#include "imaging/model/routines/colour_routines.h"
#include "imaging/model/routines/quantizer.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace imaging {

namespace {

// Whether every pixel has one colour, given in `colour`.

}  // namespace

void WriteGIFStream(vcl::TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TCodecProgress& Progress) {
  // Progress is reported and checked for aborting at 0, 30, 70 and 100 percent, so a cancel takes
  // effect only between stages.
  Progress.Report(0);
  if (Progress.IsAborting()) return;
  const int32_t width = Bitmap->Width();
  const int32_t height = Bitmap->Height();
  // GIF stores the screen and image sides in 16 bits, so an empty bitmap or a side above 65535 is
  // refused before anything is written.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return Progress.Abort();
  const TGIFLZWCompressProc encode = Params.GIFLZWCompress ? Params.GIFLZWCompress : IEGIFLZWCompressProc;
  const bool alpha = Bitmap->HasAlphaChannel();
  // GIF holds at most 256 colours.
  int32_t bits = std::clamp(Params.BitsPerSample, 1, 8);
  // One bit with transparency takes a second bit: black, white and the transparent entry.
  const bool bilevel = bits == 1;
  if (bilevel && alpha) bits = 2;
  // With transparency, one entry of the 1 << bits table is held back. For example, 8 bits give 255
  // usable colours plus index 255, and a 1-bit picture with alpha becomes 2 bits: 3 colours plus
  // index 3.
  int32_t colours = 1 << bits;
  if (alpha) {
    --colours;
    Params.GIFHasTransparentColor = true;
  }
  // After the decrement this is the table's last entry. Without alpha it is one past the table and
  // is never used.
  const int32_t transparentIndex = colours;

  std::vector<TRGB> palette(256, TRGB{0, 0, 0});
  std::vector<uint8_t> indices(size_t(width) * height + 9, 0);
  std::unique_ptr<TIEBitmap> copy;
  std::unique_ptr<TIEQuantizer> quantizer;
  TIEBitmap* source = Bitmap;
  if (bilevel) {
    palette[1] = TRGB{255, 255, 255};
    // A bitmap that is already ie1g is read directly with the default black and white palette.
    if (Bitmap->PixelFormat() != ie1g) {
      TRGB dark{}, bright{};
      // One colour (a plain area, as a loaded 2-entry GIF may be) keeps it too.
      copy = ConvertToBilevelKeepingColours(Bitmap, dark, bright);
      // When the colour-keeping conversion succeeds, its two colours replace black and white;
      // otherwise a plain 1-bit conversion keeps the default entries.
      if (copy) {
        palette[0] = dark, palette[1] = bright;
      } else {
        copy = ConvertedCopy(Bitmap, ie1g);
      }
      source = copy.get();
    }
    for (int32_t y = 0; y < height; ++y) {
      const auto* in = static_cast<const uint8_t*>(source->GetScanline(y));
      // Pixels are packed most significant bit first. For example, x = 10 is in byte 1 at shift 7
      // - 2 = 5.
      for (int32_t x = 0; x < width; ++x) indices[size_t(y) * width + x] = (in[x / 8] >> (7 - x % 8)) & 1;
    }
  } else {
    const TIEPixelFormat format = Bitmap->PixelFormat();
    // Only ie24RGB, and ie8p whose indices IndicesFit accepts for `colours` entries, are used as
    // they are; everything else goes through a 24-bit copy.
    if ((format != ie8p && format != ie24RGB) || (format == ie8p && !IndicesFit(Bitmap, colours))) {
      copy = ConvertedCopy(Bitmap, ie24RGB);
      source = copy.get();
    }
    if (source->PixelFormat() == ie8p) {
      for (int32_t i = 0; i < colours; ++i) palette[i] = source->GetPaletteColor(i);
    } else {
      // The quantizer is given only the first `colours` entries, so the reserved transparent entry
      // stays outside what it can return.
      quantizer = std::make_unique<TIEQuantizer>(source, std::span<TRGB>(palette.data(), colours), colours);
    }
    for (int32_t y = 0; y < height; ++y) {
      const auto* in = static_cast<const uint8_t*>(source->GetScanline(y));
      uint8_t* out = indices.data() + size_t(y) * width;
      for (int32_t x = 0; x < width; ++x)
        out[x] = quantizer ? uint8_t(std::max(0, quantizer->GetColorIndex(*reinterpret_cast<const TRGB*>(in + x * 3))))
                           : in[x];
    }
  }
  // The alpha pass runs after colour mapping, so any alpha below 255 wins over the pixel's colour
  // index.
  if (alpha)
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (Bitmap->GetAlphaAt(x, y) < 255) indices[size_t(y) * width + x] = uint8_t(transparentIndex);
  Progress.Report(30);
  if (Progress.IsAborting()) return;

  // Maps a requested colour to a palette index by asking the quantizer first and falling back to
  // the nearest of the first `colours` entries.
  auto indexOf = [&](const TRGB& colour) {
    int32_t index = quantizer ? quantizer->GetColorIndex(colour) : -1;
    if (index < 0) index = FindNearestPaletteIndex(palette.data(), colours, PackRGB(colour));
    return index;
  };
  bool error = false;
  // Write failures only set `error`; writing continues and the failure is acted on once, at the
  // end.
  auto put = [&](const void* data, size_t count) { StreamWriteChecked(Stream, error, data, int32_t(count)); };
  uint8_t header[13] = {};
  std::string version = Params.GIFVersion;
  // The version string is padded with spaces or cut to the six bytes the signature field holds.
  version.resize(6, ' ');
  std::memcpy(header, version.data(), 6);
  // Every image lies within the logical screen: the screen asked for grows to hold the image at
  // its place, and a place past what 16 bits hold moves in.
  const int32_t left = std::clamp(Params.GIFLeft, 0, 0xFFFF - width);
  const int32_t top = std::clamp(Params.GIFTop, 0, 0xFFFF - height);
  // For example, a requested screen width of 100 with left 50 and an image width of 80 becomes
  // clamp(100, 130, 65535) = 130.
  vcl::le::Store16(header + 6, uint32_t(std::clamp(Params.GIFScreenWidth, left + width, 0xFFFF)));
  vcl::le::Store16(header + 8, uint32_t(std::clamp(Params.GIFScreenHeight, top + height, 0xFFFF)));
  // The packed field sets the global table flag, then the colour resolution and the table size,
  // both as bits - 1. For example, 8 bits give 0x80 | 0x70 | 7 = 0xF7.
  header[10] = uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1));
  header[11] = uint8_t(indexOf(Params.GIFBackground));
  put(header, 13);
  // All 1 << bits entries are written, including the unused black ones and the reserved
  // transparent entry, because the size field in the header can only express powers of two.
  const int32_t entries = 1 << bits;
  std::vector<uint8_t> table(size_t(entries) * 3);
  for (int32_t i = 0; i < entries; ++i)
    table[i * 3] = palette[i].r, table[i * 3 + 1] = palette[i].g, table[i * 3 + 2] = palette[i].b;
  put(table.data(), table.size());

  // Graphic control extension: introducer, label, block size 4, packed flags, a 16-bit delay, the
  // transparent index, and a zero terminator.
  uint8_t control[8] = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
  // Disposal occupies bits 2 to 4, masked to three bits; bit 0 marks the transparent index as
  // valid.
  control[3] = uint8_t(((Params.GIFDisposal & 7) << 2) | (Params.GIFHasTransparentColor ? 1 : 0));
  vcl::le::Store16(control + 4, uint32_t(Params.GIFDelayTime));
  // With alpha, the reserved entry is transparent; otherwise the caller's colour is mapped to its
  // nearest index.
  control[6] = uint8_t(alpha ? transparentIndex : indexOf(Params.GIFTransparentColor));
  put(control, 8);
  uint8_t descriptor[10] = {0x2C};
  vcl::le::Store16(descriptor + 1, uint32_t(left));
  vcl::le::Store16(descriptor + 3, uint32_t(top));
  vcl::le::Store16(descriptor + 5, width);
  vcl::le::Store16(descriptor + 7, height);
  // The descriptor never sets the local table flag; only interlacing (0x40) is set, and the coder
  // is told the same flag.
  descriptor[9] = Params.GIFInterlaced ? 0x40 : 0;
  put(descriptor, 10);
  Progress.Report(70);
  if (Progress.IsAborting()) return;
  if (!encode) return Progress.Abort();
  // The coders write with WriteBuffer: a short write of theirs is a failed save like any other.
  try {
    encode(Stream, height, width, Params.GIFInterlaced, indices.data(), bits);
  } catch (const vcl::EWriteError&) {
    return Progress.Abort();
  }

  // Comments: one sub-block of at most 255 bytes each (longer ones continue in the next
  // sub-block, empty ones would end the extension and are left out).
  const uint8_t comment[2] = {0x21, 0xFE};
  put(comment, 2);
  for (int32_t i = 0; i < Params.GIFComments.Count(); ++i) {
    const std::string text = Params.GIFComments.Strings(i);
    // For example, a 600-byte comment goes out as sub-blocks of 255, 255 and 90 bytes; an empty
    // comment produces no sub-block.
    for (size_t at = 0; at < text.size(); at += 255) {
      const uint8_t size = uint8_t(std::min<size_t>(255, text.size() - at));
      put(&size, 1);
      put(text.data() + at, size);
    }
  }
  // The zero closes the comment extension's sub-blocks, and 0x3B is the GIF trailer.
  const uint8_t end[2] = {0, 0x3B};
  put(end, 2);
  // Any failed write along the way turns the whole save into an abort, even though all bytes were
  // attempted.
  if (error) return Progress.Abort();
  Progress.Report(100);
}

}  // namespace imaging

/*
 * Serves a TIFF LZW strip's decoded bytes in the pieces asked for, through one runtime decoder
 * kept until DecodeInit or DecodeEnd resets it.
 */
#include "formats/decoders/tiff_lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace formats {

void TTIFFLZWStripDecoder::Decode(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                                  int32_t unpackedSize) {
  // Only the first call after a reset binds the decoder to source and packedSize; later calls
  // ignore both.
  if (!strip_) strip_ = std::make_unique<vcl::TTIFFLZWDecoder>(source, std::max(packedSize, 0), false);
  if (unpackedSize <= 0) return;
  const uint8_t* bytes = strip_->Next(unpackedSize);
  if (!bytes) throw EGraphicCompression("LZW decompression error.");
  std::memcpy(target, bytes, static_cast<size_t>(unpackedSize));
  target += unpackedSize;
}

}  // namespace formats

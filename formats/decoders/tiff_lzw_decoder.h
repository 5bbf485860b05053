// TTIFFLZWStripDecoder: TIFF LZW strips and tiles (compression 5) for the picture formats'
// TIFF reader, through the runtime's TIFF LZW decoder that the image library reads with too.
//
// A strip is fed piece by piece: DecodeInit starts a strip, and each Decode hands out its next
// `unpackedSize` bytes, the first call taking the strip's packed bytes (`packedSize` of them,
// never read past). Bytes past the strip's end of information read as zero; malformed codes
// raise EGraphicCompression. The target pointer is written back, the source pointer is not.
// The stored bytes are in the usual bit order: the reader reverses FillOrder 2 strips first.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/decoders/decoder.h"
#include "vcl/runtime/tiff_lzw_decoder.h"

namespace formats {

class TTIFFLZWStripDecoder : public TDecoder {
  VCL_CLASS(TTIFFLZWStripDecoder, TDecoder)
  void Decode(const uint8_t*& source, uint8_t*& target, int32_t packedSize, int32_t unpackedSize) override;
  void DecodeInit() override { strip_.reset(); }
  void DecodeEnd() override { strip_.reset(); }

 private:
  std::unique_ptr<vcl::TTIFFLZWDecoder> strip_;
};

}  // namespace formats

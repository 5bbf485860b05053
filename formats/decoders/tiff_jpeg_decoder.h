// TTIFFJPEGDecoder: decodes JPEG-compressed TIFF strips (and tiles) through the system libjpeg,
// with the image's shared tables (the JPEGTables field) read once at DecodeInit.
//
// Rows come out as grey samples (one component) or blue, green, red (three components), the
// colour space of the coded data taken from the image's scheme (YCbCr, RGB or grey). Every
// failure, damaged or truncated data included, raises: EInvalidGraphic in the JPEG library's words
// for the library's, EOutOfMemory when the library found no memory for its buffers, EGraphicCompression
// for a strip that does not fit the image.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/decoders/decoder.h"
#include "formats/format_graphic.h"

struct jpeg_lib_reader;

namespace formats {

class TTIFFJPEGDecoder : public TDecoder {
  VCL_CLASS(TTIFFJPEGDecoder, TDecoder)
  // The properties are the graphic's (not owned); they must outlive the decoder.
  explicit TTIFFJPEGDecoder(TImageProperties* properties);
  ~TTIFFJPEGDecoder() override;

  void DecodeInit() override;
  // One strip: packed size = its bytes, unpacked size = the target's bytes, a whole number of
  // lines. Neither pointer is written back.
  void Decode(const uint8_t*& source, uint8_t*& target, int32_t packedSize, int32_t unpackedSize) override;
  void DecodeEnd() override;

  // The same strip read a piece at a time, so that no buffer as large as the strip is needed:
  // BeginStrip checks the strip's header against the image and starts it (the packed bytes
  // must stay until the strip ends); ReadStripBytes decodes the next `count` bytes of what
  // Decode would write, a whole number of lines, leaving the target as it is past the strip's
  // last line.
  void BeginStrip(const uint8_t* source, int32_t packedSize, int32_t unpackedSize);
  void ReadStripBytes(uint8_t* target, int64_t count);

 private:
  [[noreturn]] void RaiseLibraryError();
  int HorizontalSampling() const;
  int VerticalSampling() const;

  TImageProperties* properties_;
  jpeg_lib_reader* reader_ = nullptr;
  std::vector<uint8_t> row_;
  // The strip being read: its packed bytes as the library's source, the bytes of a line in the
  // target, and the lines still to come.
  struct TStripSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
  } strip_;
  int64_t bytesPerLine_ = 0;
  int64_t linesLeft_ = 0;
};

}  // namespace formats

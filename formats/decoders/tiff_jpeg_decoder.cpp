/*
 * Decodes JPEG-coded TIFF strips and tiles by feeding each strip's bytes from memory to the JPEG
 * library through ReadMemory, after DecodeInit has made a fresh reader and read any shared tables
 * into it. BeginStrip checks the library's header against the sizes, component count, precision
 * and sampling factors the image properties expect. It then starts decompression and records the
 * target stride and the lines still to come in bytesPerLine_ and linesLeft_. ReadStripBytes pulls
 * rows one at a time into row_ and copies them out. Decode runs both for a whole strip and then
 * aborts the reader.
 */
#include "formats/decoders/tiff_jpeg_decoder.h"

#include <algorithm>
#include <cstring>

#include "clib/jpeg_bridge.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"

namespace formats {

namespace {

// The bytes of one buffer handed to libjpeg.
struct TMemorySource {
  const uint8_t* data;
  size_t size;
  // position only moves forward as ReadMemory copies bytes out, and it never passes size.
  size_t position = 0;
};

// Serves both TMemorySource and TStripSource, which only need data, size and position members.
template <class Source>
int ReadMemory(void* stream, void* buffer, int count) {
  auto* source = static_cast<Source*>(stream);
  // A negative count reads nothing, and a request past the end is cut to what is left: with size
  // 100, position 90 and count 64, 10 bytes are copied and 10 returned, and the next call returns
  // 0.
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), source->size - source->position);
  std::memcpy(buffer, source->data + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

}  // namespace

TTIFFJPEGDecoder::TTIFFJPEGDecoder(TImageProperties* properties) : properties_(properties) {}

TTIFFJPEGDecoder::~TTIFFJPEGDecoder() { jpeg_lib_reader_destroy(reader_); }

// Memory the library could not have for its working buffers (a progressive strip's coefficients)
// is no fault of the file: it is said as memory, so the caller refuses the load as short of it.
void TTIFFJPEGDecoder::RaiseLibraryError() {
  if (jpeg_lib_reader_error_code(reader_) == jpeg_lib_out_of_memory_code()) throw vcl::EOutOfMemory("Out of memory");
  throw vcl::EInvalidGraphic(vcl::JpegErrorMessage(jpeg_lib_reader_error_code(reader_)));
}

// YCbCr data defaults to 2 by 2 subsampling when the image does not say; other data is not
// subsampled.
int TTIFFJPEGDecoder::HorizontalSampling() const {
  if (properties_->Scheme != scYCbCr) return 1;
  return properties_->ChromaSubsampling.size() >= 2 ? properties_->ChromaSubsampling[0] : 2;
}

int TTIFFJPEGDecoder::VerticalSampling() const {
  if (properties_->Scheme != scYCbCr) return 1;
  return properties_->ChromaSubsampling.size() >= 2 ? properties_->ChromaSubsampling[1] : 2;
}

void TTIFFJPEGDecoder::DecodeInit() {
  // Any reader from an earlier DecodeInit is released first, so calling DecodeInit again does not
  // leave one behind.
  jpeg_lib_reader_destroy(reader_);
  reader_ = jpeg_lib_reader_create(nullptr);
  if (!reader_) throw vcl::EOutOfMemory("Out of memory");
  jpeg_lib_reader_set_strict(reader_, 1);
  const TByteArray& tables = properties_->JpegTableData;
  // The shared tables are read into the reader once, here; the source is local to this block, and
  // BeginStrip installs its own source before the next read.
  if (!tables.empty()) {
    TMemorySource source{tables.data(), tables.size()};
    jpeg_lib_reader_set_source(reader_, ReadMemory<TMemorySource>, &source);
    if (!jpeg_lib_reader_read_tables_only(reader_)) {
      // A failed read that carries a library error code raises in the library's words; one without
      // a code is reported as bad tables.
      if (jpeg_lib_reader_error_code(reader_)) RaiseLibraryError();
      throw EGraphicCompression("Bogus JPEG tables field.");
    }
  }
}

void TTIFFJPEGDecoder::DecodeEnd() {
  jpeg_lib_reader_destroy(reader_);
  // Clearing reader_ makes a later BeginStrip build a new reader through DecodeInit.
  reader_ = nullptr;
}

void TTIFFJPEGDecoder::Decode(const uint8_t*& source, uint8_t*& target, int32_t packedSize, int32_t unpackedSize) {
  // The whole strip is read in one ReadStripBytes call of unpackedSize bytes; the abort afterwards
  // ends the strip even if the library still has rows, so the next BeginStrip starts clean.
  BeginStrip(source, packedSize, unpackedSize);
  ReadStripBytes(target, unpackedSize);
  jpeg_lib_reader_abort(reader_);
}

void TTIFFJPEGDecoder::BeginStrip(const uint8_t* source, int32_t packedSize, int32_t unpackedSize) {
  if (!reader_) DecodeInit();
  // A strip left unfinished by piecewise reading is ended before the new source is set.
  jpeg_lib_reader_abort(reader_);
  // strip_ is a member rather than a local because the library keeps reading from it on every
  // ReadStripBytes call after BeginStrip returns.
  strip_ = TStripSource{source, static_cast<size_t>(std::max(packedSize, 0)), 0};
  jpeg_lib_reader_set_source(reader_, ReadMemory<TStripSource>, &strip_);
  jpeg_lib_header header{};
  if (!jpeg_lib_reader_read_header(reader_, &header)) RaiseLibraryError();
  const TImageProperties& p = *properties_;
  const bool tiled = p.ImageFlags.Contains(ifTiled);
  const bool separatePlanes = p.PlanarMode == 2;
  int64_t width, height;
  if (tiled) {
    width = p.TileCols;
    height = p.TileRows;
  } else {
    // Without StripRows the whole image is one strip, and the last strip is cut to the rows that
    // remain: with 100 rows, 16 rows per strip and RowIndex 96, the height is 4.
    const uint32_t rowsPerStrip = p.StripRows.empty() ? p.ImageHeight : p.StripRows[0];
    width = p.ImageWidth;
    height = std::min<int64_t>(rowsPerStrip, static_cast<int64_t>(p.ImageHeight) - p.RowIndex);
  }
  const int h = HorizontalSampling(), v = VerticalSampling();
  // With separate planes the colour planes of YCbCr data (every plane after the first) are
  // stored subsampled.
  if (separatePlanes && p.Scheme == scYCbCr && p.StripTotal >= p.SampleCount && p.SampleCount > 0) {
    const uint32_t stripsPerPlane = p.StripTotal / p.SampleCount;
    // With 3 samples and 12 strips there are 4 strips per plane, so strip indexes 4 to 11 are
    // colour planes; with 2 by 2 sampling, a 101 by 16 strip is then expected to be 51 by 8.
    if (stripsPerPlane > 0 && p.StripIndex / stripsPerPlane > 0) {
      width = (width + h - 1) / h;
      height = (height + v - 1) / v;
    }
  }
  if (header.image_width != width || header.image_height != height)
    throw EGraphicCompression("Improper JPEG strip/tile size.");
  // Interleaved data must have one or three components, while each separate plane is coded as a
  // single component.
  const int expectedComponents = separatePlanes ? 1 : p.SampleCount;
  if (header.num_components != expectedComponents || (expectedComponents != 1 && expectedComponents != 3))
    throw EGraphicCompression("Improper JPEG component count.");
  if (jpeg_lib_reader_data_precision(reader_) != p.SampleBits)
    throw EGraphicCompression("Improper JPEG data precision.");
  // Only the first component of interleaved data carries the image's sampling factors; the others,
  // and the component of a separate plane, must be 1 by 1.
  for (int c = 0; c < header.num_components; ++c) {
    int ch = 0, cv = 0;
    jpeg_lib_reader_sampling(reader_, c, &ch, &cv);
    const bool first = c == 0 && !separatePlanes;
    if (ch != (first ? h : 1) || cv != (first ? v : 1)) throw EGraphicCompression("Improper JPEG sampling factors.");
  }

  // The coded colour space is set from the image's scheme and its component count.
  const int colourSpace = header.num_components == 1 ? JPEG_LIB_CS_GRAYSCALE
                          : p.Scheme == scYCbCr      ? JPEG_LIB_CS_YCBCR
                                                     : JPEG_LIB_CS_RGB;
  jpeg_lib_reader_set_jpeg_color_space(reader_, colourSpace);
  const jpeg_lib_decode_options options{header.num_components == 1 ? JPEG_LIB_CS_GRAYSCALE : JPEG_LIB_CS_RGB, 1, 0};
  int outWidth = 0, outHeight = 0, outComponents = 0;
  if (!jpeg_lib_reader_start(reader_, &options, &outWidth, &outHeight, &outComponents)) RaiseLibraryError();

  const int64_t rowSize = static_cast<int64_t>(outWidth) * outComponents;
  // The image's RowBytes is the target stride only for interleaved strips; tiles and separate
  // planes use the decoded row size. When RowBytes exceeds a decoded row, the extra bytes of each
  // line are left untouched.
  const int64_t bytesPerLine = (!tiled && !separatePlanes && p.RowBytes > 0) ? p.RowBytes : rowSize;
  if (bytesPerLine <= 0 || unpackedSize < 0 || unpackedSize % bytesPerLine != 0)
    throw EGraphicCompression("Fractional JPEG scanline unsupported.");
  bytesPerLine_ = bytesPerLine;
  // The lines are held to both the target and the library's rows: 4096 target bytes at 256 bytes a
  // line allow 16 lines, but a strip that decodes to 8 rows gives 8.
  linesLeft_ = std::min<int64_t>(unpackedSize / bytesPerLine, outHeight);
  row_.resize(static_cast<size_t>(rowSize));
}

void TTIFFJPEGDecoder::ReadStripBytes(uint8_t* target, int64_t count) {
  if (bytesPerLine_ <= 0 || count % bytesPerLine_ != 0) throw EGraphicCompression("Fractional JPEG scanline unsupported.");
  const int64_t rowSize = static_cast<int64_t>(row_.size());
  // A request for more lines than remain reads only the lines left, leaving the rest of the target
  // as it is.
  const int64_t lines = std::min(count / bytesPerLine_, linesLeft_);
  uint8_t* out = target;
  for (int64_t line = 0; line < lines; ++line, out += bytesPerLine_) {
    const int got = jpeg_lib_reader_read_row(reader_, row_.data());
    if (got < 0) RaiseLibraryError();
    // Zero rows means the library had no more to give, so the strip is marked done and the rest of
    // the target is not written.
    if (got == 0) {
      linesLeft_ = 0;
      return;
    }
    std::memcpy(out, row_.data(), static_cast<size_t>(std::min(rowSize, bytesPerLine_)));
  }
  linesLeft_ -= lines;
}

}  // namespace formats

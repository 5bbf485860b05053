#include "vcl/graphics/jpeg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "vcl/graphics/bmp_format.h"
#include "vcl/graphics/jpeg_coded_bytes.h"
#include "vcl/graphics/jpeg_stream_source.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/exceptions.h"
#include "clib/jpeg_bridge.h"
#include "clib/large_pages.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

namespace {

// Memory the library could not have for its working buffers is no fault of the file: it is said
// as memory, as a picture that does not fit is.
[[noreturn]] void JpegError(int code) {
  if (code == jpeg_lib_out_of_memory_code()) throw EOutOfMemory("Out of memory");
  throw EInvalidGraphic(JpegErrorMessage(code));
}

// A picture of more than this many bytes, whose frame has more than this many pixels a stored
// byte, is made only once its data has been decoded that far: a cut or damaged file fails then,
// and would otherwise cost the whole picture it declares first. Photographs stay below the
// ratio; the flat pictures above it decode quickly.
constexpr uint64_t kProvenPictureBytes = 32 << 20;
constexpr uint64_t kProvenPixelsPerStoredByte = 64;

// A picture made without a palette of its own is shown in grey levels.
HPALETTE GreyPalette() {
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) log->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
  return CreatePalette(log);
}

HPALETTE PaletteOf(const jpeg_lib_mem_info& info) {
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(info.palette_size);
  for (int i = 0; i < info.palette_size; ++i)
    log->palPalEntry[i] = PALETTEENTRY{info.palette[i][0], info.palette[i][1], info.palette[i][2], 0};
  return CreatePalette(log);
}

// The system clears a fresh page when it is first written, on the thread that writes it: a
// large picture's pages cleared by the decoder's one thread cost several times its decode. The
// workers touch them first, a page each, so that the decoder writes into memory that is there.
// A small picture's few pages are not worth handing out.
constexpr size_t kTouchedOnWorkersBytes = size_t{8} << 20;

void TouchOnTheWorkers(uint8_t* bits, int rows, size_t rowBytes) {
  constexpr size_t kPage = 4096;
  if (size_t(rows) * rowBytes < kTouchedOnWorkersBytes) return;
  ParallelRows(rows, [&](int32_t first, int32_t end) {
    volatile uint8_t* begin = bits + size_t(first) * rowBytes;
    volatile uint8_t* stop = bits + size_t(end) * rowBytes;
    for (volatile uint8_t* p = begin; p < stop; p += kPage) *p = 0;
  });
}

// Decodes into fresh rows while the other workers map their pages, slice by slice from the top,
// ahead of the decoder: the load costs the longer of the two instead of both. Mapping leaves
// what a page holds as it is, so it may meet the decoder's writes. False, with nothing decoded,
// where the system cannot map pages so (the caller touches them first instead).
bool DecodeWhileMapping(uint8_t* bits, int rows, size_t rowBytes, const std::function<int()>& decode, int& code) {
  const size_t bytes = size_t(rows) * rowBytes;
  constexpr int32_t kSlices = 64;
  const size_t slice = (bytes + kSlices - 1) / kSlices;
  if (bytes < kTouchedOnWorkersBytes || !clib_map_for_writing(bits, std::min(slice, bytes))) return false;
  // Part 0 is the decode; part k maps slice k (the first slice is mapped already).
  ParallelRows(
      kSlices,
      [&](int32_t first, int32_t end) {
        for (int32_t part = first; part < end; ++part) {
          if (part == 0) {
            code = decode();
            continue;
          }
          const size_t from = size_t(part) * slice;
          if (from < bytes) clib_map_for_writing(bits + from, std::min(slice, bytes - from));
        }
      },
      1);
  return true;
}

}  // namespace

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() { DropSection(); }

// ---- settings --------------------------------------------------------------------------------

void TJPEGImage::DecodingChanged() {
  // Without a file the bitmap is the picture itself and must stay.
  if (!data_.empty()) {
    bitmap_.reset();
    DropSection();
  }
  SetPaletteModified(true);
  Changed(this);
}

void TJPEGImage::SetCompressionQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

void TJPEGImage::SetGrayscale(bool value) {
  if (value == grayscale_) return;
  grayscale_ = value;
  DecodingChanged();
}

void TJPEGImage::SetScale(TJPEGScale scale) {
  if (scale == scale_) return;
  scale_ = scale;
  DecodingChanged();
}

void TJPEGImage::SetPerformance(TJPEGPerformance performance) {
  if (performance == performance_) return;
  performance_ = performance;
  DecodingChanged();
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat format) {
  if (format == pixelFormat_) return;
  pixelFormat_ = format;
  DecodingChanged();
}

void TJPEGImage::SetSmoothing(bool value) {
  if (value == smoothing_) return;
  smoothing_ = value;
  DecodingChanged();
}

// ---- decoding and encoding -------------------------------------------------------------------

jpeg_lib_mem_decode_options TJPEGImage::DecodeOptions() const {
  jpeg_lib_mem_decode_options options{};
  options.scale_denom = 1 << scale_;
  options.grayscale = grayscale_;
  options.quantize_colors = pixelFormat_ == jf8Bit ? 256 : 0;
  options.two_pass_quantize = performance_ == jpBestQuality;
  options.fast = performance_ == jpBestSpeed;
  options.block_smoothing = smoothing_;
  return options;
}

void TJPEGImage::CheckDecodeCost(const std::vector<uint8_t>& data, const jpeg_lib_mem_decode_options& options,
                                 const jpeg_lib_mem_info& info) const {
  // The whole frame is decoded, whatever the scale: it must be what the coded bytes can give, at
  // the least cost a block of Huffman coding or the tightest packing measured of arithmetic.
  // Comments and application data give no pixel.
  const uint64_t channels = uint64_t(std::max(info.channels, 1));
  const uint64_t framePixels = uint64_t(std::max(info.image_width, 0)) * uint64_t(std::max(info.image_height, 0));
  const uint64_t frameSamples = framePixels * channels;
  const int width = std::max(info.width, 0), height = std::max(info.height, 0);
  // The picture as its samples come, whatever rows it is then held in: which files load does
  // not depend on where their pixels go.
  const uint64_t pictureBytes = uint64_t(bmp::RowStride(width, info.channels == 1 ? 8 : 24)) * uint64_t(height);
  TDecodeBudget budget(data.size());
  try {
    TJPEGCodedBytes coded(budget);
    coded.Feed(data.data(), data.size());
    const uint64_t stored = coded.Finish();
    // Every sample of the frame is decoded, and every scan passes over its components' samples.
    const uint64_t decodedSamples = std::max(frameSamples, TDecodeBudget::MostFrom(coded.ScanComponents(), framePixels));
    budget.SetOutputPixels(uint64_t(width) * uint64_t(height));
    const uint64_t pixelsPerByte =
        info.arithmetic ? JPEG_LIB_ARITHMETIC_MOST_PIXELS_PER_BYTE : kJPEGMostPixelsPerStoredByte;
    budget.CheckFilled(frameSamples, TDecodeBudget::MostFrom(stored, pixelsPerByte * channels), "The JPEG picture");
    // A progressive file's scans refine the coefficients of the whole frame, which the decoder
    // holds until the last one: two bytes a sample.
    if (info.progressive) budget.Take(frameSamples * 2, "The JPEG coefficients");
    if (pictureBytes > kProvenPictureBytes &&
        framePixels > TDecodeBudget::MostFrom(stored, kProvenPixelsPerStoredByte)) {
      // Every row decoded into one, as the proof that the data reaches the last.
      std::vector<uint8_t> row(size_t(width) * size_t(channels));
      budget.Take(row.size(), "The JPEG proof's row");
      budget.Spend(decodedSamples);
      jpeg_lib_mem_info proof;
      if (int code = jpeg_lib_mem_decode(data.data(), data.size(), &options, &proof, row.data(), 0)) JpegError(code);
      budget.Release(row.size());
    }
    budget.Take(pictureBytes, "The JPEG picture");
    // The samples decoded, and every pixel delivered converted.
    budget.Spend(decodedSamples + uint64_t(width) * uint64_t(height));
  } catch (const EDecodeBudget& error) {
    throw EInvalidGraphic(error.Message());
  }
}

std::unique_ptr<TBitmap> TJPEGImage::Decode(const std::vector<uint8_t>& data) const {
  jpeg_lib_mem_decode_options options = DecodeOptions();
  jpeg_lib_mem_info info;
  if (int code = jpeg_lib_mem_read_info(data.data(), data.size(), &options, &info)) JpegError(code);
  CheckDecodeCost(data, options, info);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(info.channels == 1 ? pf8bit : pf24bit);
  bitmap->SetSize(info.width, info.height);
  // The rows go straight into the bitmap, which keeps them bottom-up.
  auto* top = static_cast<unsigned char*>(bitmap->ScanLine(0));
  ptrdiff_t step = info.height > 1 ? static_cast<unsigned char*>(bitmap->ScanLine(1)) - top : 0;
  if (int code = jpeg_lib_mem_decode(data.data(), data.size(), &options, &info, top, step)) JpegError(code);
  if (info.channels == 1) bitmap->SetPalette(info.palette_size ? PaletteOf(info) : GreyPalette());
  return bitmap;
}

TJPEGImage::TDecodedSection TJPEGImage::DecodeSection(std::vector<uint8_t>& data, TStream* again, int64_t start) const {
  const jpeg_lib_mem_decode_options plain = DecodeOptions();
  jpeg_lib_mem_info info;
  if (int code = jpeg_lib_mem_read_info(data.data(), data.size(), &plain, &info)) JpegError(code);
  jpeg_lib_mem_decode_options options = plain;
  options.four_bytes = 1;
  jpeg_lib_mem_info wide;
  if (int code = jpeg_lib_mem_read_info(data.data(), data.size(), &options, &wide)) JpegError(code);
  if (wide.channels != 4 || wide.width <= 0 || wide.height <= 0) return {};
  CheckDecodeCost(data, plain, info);
  // Read again, the file is given back before the picture takes its memory.
  TByteDigest first;
  if (again) {
    first.Add(data.data(), data.size());
    std::vector<uint8_t>().swap(data);
  }
  // The memory a picture of this shape let go of serves before fresh pages, which cost more to
  // touch than the decode costs.
  const TDibShape shape{wide.width, wide.height, 32, true};
  TDecodedSection section;
  section.width = wide.width;
  section.height = wide.height;
  section.grey = info.channels == 1;
  bool untouched = false;
  section.handle = TakeKeptDibSection(shape, section.bits, true, nullptr, 0, &untouched);
  if (!section.handle) {
    section.handle = NewDibSection(shape, section.bits);
    if (!section.handle)
      throw EOutOfMemory("Not enough memory for a picture of " + IntToStr(wide.width) + " x " + IntToStr(wide.height) +
                         " pixels");
    untouched = true;
  }
  std::unique_ptr<TJPEGStreamSource> source;
  if (again) source = std::make_unique<TJPEGStreamSource>(again, start, first);
  const jpeg_lib_mem_info expected = wide;
  auto decode = [&] {
    const ptrdiff_t step = ptrdiff_t(wide.width) * 4;
    if (!source) return jpeg_lib_mem_decode(data.data(), data.size(), &options, &wide, section.bits, step);
    const int code = jpeg_lib_stream_decode(TJPEGStreamSource::Read, source.get(), &expected, &options, &wide,
                                            section.bits, step);
    return (code || source->ReadTheSame()) ? code : jpeg_lib_changed_picture_code();
  };
  const size_t rowBytes = size_t(wide.width) * 4;
  int code = 0;
  if (!untouched || !DecodeWhileMapping(section.bits, wide.height, rowBytes, decode, code)) {
    if (untouched) TouchOnTheWorkers(section.bits, wide.height, rowBytes);
    code = decode();
  }
  if (code) {
    KeepDibSection(section.handle, section.bits, shape);
    if (code == jpeg_lib_changed_picture_code()) throw EInvalidGraphic("The JPEG file changed while it was read");
    JpegError(code);
  }
  return section;
}

void TJPEGImage::DropSection() {
  if (section_.handle)
    KeepDibSection(section_.handle, section_.bits, TDibShape{section_.width, section_.height, 32, true});
  section_ = {};
}

bool TJPEGImage::TakeDecodedSection(HBITMAP& section, uint8_t*& bits) {
  if (!section_.handle) return false;
  section = section_.handle;
  bits = section_.bits;
  section_ = {};
  return true;
}

void TJPEGImage::BitmapFromSection() {
  // The bitmap a decode of its own would make: 24-bit, or 8-bit grey levels with their palette.
  const int width = section_.width, height = section_.height;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(section_.grey ? pf8bit : pf24bit);
  bitmap->SetSize(width, height);
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = static_cast<uint8_t*>(bitmap->ScanLine(y));
  const bool grey = section_.grey;
  const uint8_t* bits = section_.bits;
  ParallelRows(height, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const uint8_t* from = bits + size_t(y) * size_t(width) * 4;
      uint8_t* to = rows[size_t(y)];
      if (grey)
        for (int x = 0; x < width; ++x) to[x] = from[x * 4];
      else
        for (int x = 0; x < width; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
    }
  });
  if (section_.grey) bitmap->SetPalette(GreyPalette());
  DropSection();
  bitmap_ = std::move(bitmap);
}

void TJPEGImage::DIBNeeded() {
  if (bitmap_) return;
  if (section_.handle) return BitmapFromSection();
  if (!data_.empty()) bitmap_ = Decode(data_);
}

TBitmap* TJPEGImage::DecodedBitmap() {
  DIBNeeded();
  return bitmap_.get();
}

void TJPEGImage::JPEGNeeded() {
  if (!data_.empty()) return;
  DIBNeeded();  // the rows of a picture that keeps no file
  if (bitmap_ && !bitmap_->Empty()) Compress();
}

void TJPEGImage::Compress() {
  if (!bitmap_ || bitmap_->Empty()) return;
  // The encoder takes rows of blue, green and red bytes.
  TBitmap* source = bitmap_.get();
  TBitmap converted;
  if (source->PixelFormat() != pf24bit) {
    converted.Assign(source);
    converted.SetPixelFormat(pf24bit);
    source = &converted;
  }
  auto* top = static_cast<const unsigned char*>(source->ScanLine(0));
  ptrdiff_t step = source->Height() > 1 ? static_cast<const unsigned char*>(source->ScanLine(1)) - top : 0;
  jpeg_lib_mem_encode_options options{quality_, progressive_, grayscale_, 0};
  unsigned char* out = nullptr;
  size_t size = 0;
  if (int code = jpeg_lib_mem_encode(top, step, source->Width(), source->Height(), 3, &options, &out, &size))
    JpegError(code);
  data_.assign(out, out + size);
  jpeg_lib_mem_free(out);
}

// ---- the graphic -----------------------------------------------------------------------------

int TJPEGImage::Width() const {
  if (bitmap_) return bitmap_->Width();
  if (section_.handle) return section_.width;
  if (data_.empty()) return 0;
  jpeg_lib_mem_decode_options options{};
  options.scale_denom = 1 << scale_;
  jpeg_lib_mem_info info;
  return jpeg_lib_mem_read_info(data_.data(), data_.size(), &options, &info) == 0 ? info.width : 0;
}

int TJPEGImage::Height() const {
  if (bitmap_) return bitmap_->Height();
  if (section_.handle) return section_.height;
  if (data_.empty()) return 0;
  jpeg_lib_mem_decode_options options{};
  options.scale_denom = 1 << scale_;
  jpeg_lib_mem_info info;
  return jpeg_lib_mem_read_info(data_.data(), data_.size(), &options, &info) == 0 ? info.height : 0;
}

bool TJPEGImage::Empty() const { return data_.empty() && !section_.handle && (!bitmap_ || bitmap_->Empty()); }

HPALETTE TJPEGImage::Palette() {
  DIBNeeded();
  return bitmap_ ? bitmap_->Palette() : nullptr;
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& rect) {
  DIBNeeded();
  if (bitmap_) canvas->StretchDraw(rect, bitmap_.get());
}

void TJPEGImage::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TJPEGImage*>(source)) {
    if (other == this) return;
    // Without a file the other's pixels are its picture: as a bitmap they are copied.
    if (other->data_.empty()) other->DIBNeeded();
    data_ = other->data_;
    quality_ = other->quality_;
    grayscale_ = other->grayscale_;
    progressive_ = other->progressive_;
    scale_ = other->scale_;
    performance_ = other->performance_;
    pixelFormat_ = other->pixelFormat_;
    smoothing_ = other->smoothing_;
    keepsFile_ = other->keepsFile_;
    bitmap_.reset();
    DropSection();
    if (data_.empty() && other->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(other->bitmap_.get());
    }
    SetPaletteModified(true);
    Changed(this);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    data_.clear();
    DropSection();
    bitmap_ = std::move(copy);
    SetPaletteModified(true);
    Changed(this);
  } else {
    inherited::Assign(source);
  }
}

void TJPEGImage::AssignTo(TPersistent* dest) {
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (!bitmap) return inherited::AssignTo(dest);
  DIBNeeded();
  bitmap->Assign(bitmap_.get());
}

// ---- streams and the clipboard ---------------------------------------------------------------

void TJPEGImage::LoadFromStream(TStream* stream) {
  const int64_t start = stream->Position();
  int64_t size = stream->Size() - start;
  if (size < 0 || size > 0x7FFFFFFF) JpegError(jpeg_lib_truncated_code());
  // A photograph's file runs to tens of megabytes: its fresh memory is asked for in large pages
  // before the first write, which in small pages costs a fault a page (more than reading it).
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(size));
  clib_advise_large_pages(data.data(), data.capacity());
  data.resize(static_cast<size_t>(size));
  if (size) stream->ReadBuffer(data.data(), static_cast<int32_t>(size));
  // Decoded at once, so that a damaged file is reported here and not when it is drawn: into
  // 32-bit rows that a bitmap of the engine takes as they are, where the settings allow.
  TDecodedSection section = DecodeSection(data, keepsFile_ ? nullptr : stream, start);
  std::unique_ptr<TBitmap> bitmap = section.handle ? nullptr : Decode(data);
  DropSection();
  data_ = keepsFile_ ? std::move(data) : std::vector<uint8_t>();
  bitmap_ = std::move(bitmap);
  section_ = section;
  SetPaletteModified(true);
  Changed(this);
}

void TJPEGImage::SaveToStream(TStream* stream) {
  JPEGNeeded();
  if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int32_t>(data_.size()));
}

void TJPEGImage::LoadFromClipboardFormat(UINT format, HANDLE data, HPALETTE palette) {
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(format, data, palette);
  Assign(&bitmap);
}

void TJPEGImage::SaveToClipboardFormat(UINT& format, HANDLE& data, HPALETTE& palette) {
  DIBNeeded();
  TBitmap empty;
  (bitmap_ ? bitmap_.get() : &empty)->SaveToClipboardFormat(format, data, palette);
}

void TJPEGImage::ReadData(TStream* stream) {
  int32_t size;
  stream->ReadBuffer(&size, sizeof size);
  if (size < 0 || size > stream->Size() - stream->Position()) JpegError(jpeg_lib_truncated_code());
  TMemoryStream data;
  if (size) data.CopyFrom(stream, size);
  data.SetPosition(0);
  LoadFromStream(&data);
}

void TJPEGImage::WriteData(TStream* stream) {
  JPEGNeeded();
  int32_t size = static_cast<int32_t>(data_.size());
  stream->WriteBuffer(&size, sizeof size);
  if (size) stream->WriteBuffer(data_.data(), size);
}

namespace {
// Whether a word of a message template holds a value the library would insert ("?", "0x?",
// "?:?"), rather than ending in a question mark of its own ("space?").
bool HoldsValue(const std::string& word) {
  for (size_t i = 0; i < word.size(); ++i)
    if (word[i] == '?' && (i == 0 || word[i - 1] == 'x' || !std::isalpha(static_cast<unsigned char>(word[i - 1]))))
      return true;
  return false;
}

// The JPEG library's words for a message, without the values it would insert: a clause holding
// them (after a colon or in brackets) is left out, a sentence stating one ("dimension is ?")
// ends before it, and a word holding one is left out otherwise.
std::string WordsWithoutValues(const std::string& text) {
  std::vector<std::string> words;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const auto value = std::find_if(words.begin(), words.end(), HoldsValue);
  if (value == words.end()) return text;
  auto join = [](auto first, auto last) {
    std::string joined;
    for (auto word = first; word != last; ++word) joined += (joined.empty() ? "" : " ") + *word;
    return joined;
  };
  for (auto word = words.begin(); word != value + 1; ++word) {
    if (word->front() == '(') return join(words.begin(), word);
    if (word != value && word->back() == ':') {
      std::string clause = join(words.begin(), word + 1);
      clause.pop_back();
      return clause;
    }
  }
  if (value != words.begin() && *(value - 1) == "is") return join(words.begin(), value - 1);
  std::vector<std::string> kept;
  std::copy_if(words.begin(), words.end(), std::back_inserter(kept), [](const std::string& w) { return !HoldsValue(w); });
  return join(kept.begin(), kept.end());
}
}  // namespace

std::string JpegErrorMessage(int code) {
  // The failures this program adds to the library's own.
  if (code == jpeg_lib_too_many_scans_code()) return "JPEG file takes more scans than a picture may";
  if (code == jpeg_lib_changed_picture_code()) return "JPEG file changed while it was read";
  char buffer[256];
  const char* text = jpeg_lib_message_template(code, code, buffer, sizeof buffer);
  const std::string words = text ? WordsWithoutValues(text) : std::string();
  return words.empty() ? "Corrupt JPEG data" : words;
}

}  // namespace vcl

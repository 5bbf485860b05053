#include "formats/png/png_graphic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "formats/png/png_colour_chunks.h"
#include "formats/png/png_crc32.h"
#include "formats/png/png_inflater.h"
#include "formats/png/png_row_filters.h"
#include "formats/png/png_unfilter_worker.h"
#include "vcl/runtime/byte_order.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace formats {

namespace {

constexpr uint8_t kPNGSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// How much of the file a load reads at a time: the chunks are read from the stream through it,
// never the whole file (a file held whole would be a second picture's worth of fresh memory
// on every load of a large picture, and stays with the heap afterwards).
constexpr int32_t kPNGReadBlock = 256 << 10;
// About how many bytes of filtered rows are inflated at a time (at least one row).
constexpr uint64_t kPNGInflateBatch = 256 << 10;
// From this many bytes of filtered rows on, a plain 8-bit colour picture's rows are unfiltered
// on a thread of their own behind the inflater (below it, starting the thread costs more than
// the overlap saves).
constexpr uint64_t kPNGUnfilterBehindBytes = 4 << 20;
// A chunk walked costs a read of its head, a checksum begun and a type compared: about what
// unpacking this many bytes of a row costs.
constexpr uint64_t kPNGWorkPerChunk = 64;
// A picture whose filtered rows are more than this many times its image data's bytes, and more
// than this many bytes, is made only once its data has been inflated that far: a damaged stream
// would otherwise cost the whole picture it declares before it failed. Photographs and drawings
// stay below the ratio; the flat pictures above it inflate quickly.
constexpr uint64_t kPNGProvenRatio = 64;
constexpr uint64_t kPNGProvenBytes = 32 << 20;

// Each byte is read once (a unit), each pixel inflated and converted from a few bytes, and each
// chunk costs more than its bytes bring: a file of empty chunks runs out of work long before its
// end, while a picture's own chunks stay far within its pixels'. Image data that ends before
// the last row is an error, so no spare is left for rows the data cannot fill.
vcl::TDecodeCeilings PNGCeilings() {
  vcl::TDecodeCeilings ceilings;
  ceilings.SpareBytes = 0;
  ceilings.BaseWork = vcl::kRunWalkBaseWork;
  ceilings.WorkPerInputByte = 1;
  ceilings.WorkPerPixel = 64;
  return ceilings;
}

// One chunk of the file: its type, where its data lies in the stream, and the data itself for
// the chunks whose data the load reads (the header, palette, gamma, background and
// transparency); the image data is only located.
struct TChunk {
  char ChunkType[5] = {};
  const uint8_t* ChunkData = nullptr;
  uint32_t ChunkLength = 0;
  int64_t DataOffset = 0;
  // Chunk types are compared as they stand: the letters' case carries their properties.
  bool ChunkIs(const char* name) const { return std::memcmp(ChunkType, name, 4) == 0; }
  bool Critical() const { return (ChunkType[0] & 0x20) == 0; }
};

// The stream from a position to `end`, read a block at a time: a large picture's image data
// comes in thousands of small chunks, and a read of the stream for each (a call of the system
// for a file) would cost more than their bytes.
class TPNGInput {
 public:
  TPNGInput(vcl::TStream* stream, int64_t end) : stream_(stream), end_(end), block_(kPNGReadBlock) {}

  int64_t Position() const { return start_ + static_cast<int64_t>(at_); }
  void SetPosition(int64_t position) {
    if (position >= start_ && position <= start_ + static_cast<int64_t>(filled_)) {
      at_ = static_cast<size_t>(position - start_);
      return;
    }
    start_ = position;
    at_ = filled_ = 0;
  }
  // Up to `count` bytes from the position, where they lie in the block (valid until the next
  // call); `count` becomes how many, 0 only where the stream has ended.
  const uint8_t* Take(uint32_t& count) {
    if (at_ == filled_) Fill();
    count = static_cast<uint32_t>(std::min<size_t>(count, filled_ - at_));
    const uint8_t* bytes = block_.data() + at_;
    at_ += count;
    return bytes;
  }
  // Exactly `count` bytes, or the stream's own error.
  void Read(void* out, uint32_t count) {
    auto* to = static_cast<uint8_t*>(out);
    while (count > 0) {
      uint32_t got = count;
      const uint8_t* bytes = Take(got);
      if (got == 0) throw vcl::EReadError("Stream read error");
      std::memcpy(to, bytes, got);
      to += got;
      count -= got;
    }
  }

 private:
  void Fill() {
    start_ += static_cast<int64_t>(filled_);
    at_ = filled_ = 0;
    const int64_t left = end_ - start_;
    if (left <= 0) return;
    stream_->SetPosition(start_);
    const int32_t read = stream_->Read(block_.data(), static_cast<int32_t>(std::min<int64_t>(left, kPNGReadBlock)));
    filled_ = read > 0 ? static_cast<size_t>(read) : 0;
  }

  vcl::TStream* stream_;
  int64_t end_;
  std::vector<uint8_t> block_;
  int64_t start_ = 0;  // where the block's first byte lies in the stream
  size_t at_ = 0, filled_ = 0;
};

// Walks the chunks of the input from its position to `end`; every length is checked against
// what is left, every chunk's CRC against its data, and every chunk spends on the budget.
class TChunkReader {
 public:
  TChunkReader(TPNGInput& input, int64_t end, vcl::TDecodeBudget& budget) : input_(input), end_(end), budget_(budget) {}
  // False at the end of the data or for a chunk that does not fit it. The data of a chunk read
  // whole stays valid until the next call.
  bool Next(TChunk& chunk) {
    const int64_t at = input_.Position();
    if (end_ - at < 12) return false;
    uint8_t head[8];
    input_.Read(head, 8);
    const uint32_t length = vcl::be::U32(head);
    if (length > static_cast<uint64_t>(end_ - at - 12)) return false;
    budget_.Spend(kPNGWorkPerChunk + length);
    std::memcpy(chunk.ChunkType, head + 4, 4);
    chunk.ChunkLength = length;
    chunk.DataOffset = at + 8;
    uint32_t crc = PNGCRC32(0, head + 4, 4);
    const bool whole = chunk.ChunkIs("IHDR") || chunk.ChunkIs("PLTE") || chunk.ChunkIs("gAMA") ||
                       chunk.ChunkIs("bKGD") || chunk.ChunkIs("tRNS");
    if (whole) {
      data_.resize(length);
      input_.Read(data_.data(), length);
      crc = PNGCRC32(crc, data_.data(), length);
      chunk.ChunkData = data_.data();
    } else {
      chunk.ChunkData = nullptr;
      for (uint32_t left = length; left > 0;) {
        uint32_t count = left;
        const uint8_t* bytes = input_.Take(count);
        if (count == 0) throw vcl::EReadError("Stream read error");
        crc = PNGCRC32(crc, bytes, count);
        left -= count;
      }
    }
    uint8_t stored[4];
    input_.Read(stored, 4);
    if (crc != vcl::be::U32(stored)) RaiseGraphicErrorFmt(messages::gesInvalidCRC, "PNG");
    return true;
  }

 private:
  TPNGInput& input_;
  int64_t end_;
  vcl::TDecodeBudget& budget_;
  std::vector<uint8_t> data_;
};

struct TPass {
  uint32_t column, columnStep, row, rowStep;
  uint8_t mask;
};
constexpr TPass kAdam7[7] = {{0, 8, 0, 8, 0x80}, {4, 8, 0, 8, 0x08}, {0, 4, 4, 8, 0x88}, {2, 4, 0, 4, 0x22},
                             {0, 2, 2, 4, 0xAA}, {1, 2, 0, 2, 0x55}, {0, 1, 1, 2, 0xFF}};
constexpr TPass kPlain = {0, 1, 0, 1, 0xFF};

// The converter set for the file's colour type and depth (invalid pairs raise); `samples` the
// samples per pixel; answers the bytes per pixel of the file's samples (at least 1), which the
// row filter works in.
uint32_t PrepareColourSetup(TColorManager* cm, uint8_t colourType, uint8_t depth, uint32_t& samples) {
  cm->SourceOptions = TColorOptions{cvoSwapBytes};
  cm->TargetOptions = TColorOptions{};
  auto badFormat = [] { RaiseGraphicErrorFmt(messages::gesInvalidColorFormat, "PNG"); };
  const bool lowDepth = depth == 1 || depth == 2 || depth == 4;
  const bool byteDepth = depth == 8 || depth == 16;
  samples = 1;
  switch (colourType) {
    case 0:
      if (!lowDepth && !byteDepth) badFormat();
      cm->SetSourceScheme(scGray);
      cm->SetTargetScheme(scGray);
      cm->SetTargetBitsPerSample(depth == 2 ? 4 : depth == 16 ? 8 : depth);
      break;
    case 2:
      if (!byteDepth) badFormat();
      cm->SetSourceScheme(scRGB);
      cm->SetTargetScheme(scBGR);
      cm->SetTargetBitsPerSample(8);
      samples = 3;
      break;
    case 3:
      if (!lowDepth && depth != 8) badFormat();
      cm->SetSourceScheme(scIndexed);
      cm->SetTargetScheme(scIndexed);
      cm->SetTargetBitsPerSample(depth == 2 ? 4 : depth);
      break;
    case 4:
      if (!byteDepth) badFormat();
      cm->SetSourceScheme(scGrayAlpha);
      cm->SetTargetScheme(scIndexed);
      cm->SetTargetBitsPerSample(8);
      samples = 2;
      break;
    case 6:
      if (!byteDepth) badFormat();
      cm->SetSourceScheme(scRGBA);
      cm->SetTargetScheme(scBGRA);
      cm->SetTargetBitsPerSample(8);
      samples = 4;
      break;
    default: badFormat();
  }
  cm->SetSourceBitsPerSample(depth);
  cm->SetSourceSampleCount(static_cast<uint8_t>(colourType == 4 ? 1 : samples));
  cm->SetTargetSampleCount(static_cast<uint8_t>(colourType == 4 ? 1 : samples));
  return std::max<uint32_t>(1, depth * samples / 8);
}

// Inflates the image data some rows at a time, pulling its chunks' bytes from the input as
// the inflater needs them: neither the compressed data nor the whole filtered image is ever
// held whole (fresh memory for a large picture costs more than inflating it).
class TImageDataInflater {
 public:
  TImageDataInflater(TPNGInput& input, const std::vector<TChunk>& imageData)
      : input_(input), imageData_(imageData), inflater_([this](uint8_t* to, size_t count) { return Pull(to, count); }) {}

  // Up to `count` bytes into `out`; answers how many it wrote. Fewer only when the data ends
  // first or is damaged: the rows before that point are then the caller's to handle (their own
  // faults come first, as a row at a time met them), and RaiseFailure says what stopped it.
  size_t Inflate(uint8_t* out, size_t count) { return inflater_.Inflate(out, count); }

  [[noreturn]] void RaiseFailure() const {
    RaiseGraphicErrorFmt(inflater_.Failure() == TPNGInflater::pfCompression ? messages::gesCompression
                                                                            : messages::gesStreamReadError,
                         "PNG");
  }

  // After the last row: a stream that ends there must end with its check right.
  void End() {
    if (!inflater_.CheckEnd()) RaiseGraphicErrorFmt(messages::gesCompression, "PNG");
  }

 private:
  // Up to `count` bytes of the image data, from the current chunk and the ones after it.
  size_t Pull(uint8_t* to, size_t count) {
    size_t done = 0;
    while (done < count) {
      while (chunkLeft_ == 0 && chunkIndex_ < imageData_.size()) {
        const TChunk& chunk = imageData_[chunkIndex_++];
        input_.SetPosition(chunk.DataOffset);
        chunkLeft_ = chunk.ChunkLength;
      }
      if (chunkLeft_ == 0) break;
      uint32_t got = static_cast<uint32_t>(std::min<size_t>(chunkLeft_, count - done));
      const uint8_t* bytes = input_.Take(got);
      if (got == 0) throw vcl::EReadError("Stream read error");
      std::memcpy(to + done, bytes, got);
      chunkLeft_ -= got;
      done += got;
    }
    return done;
  }

  TPNGInput& input_;
  const std::vector<TChunk>& imageData_;
  size_t chunkIndex_ = 0;
  uint32_t chunkLeft_ = 0;  // of the current chunk, not yet taken from the input
  TPNGInflater inflater_;
};

// Inflates the rows of a plain (not interlaced) picture whose rows the bitmap takes in the order
// UnfilterPNGRowSwapped writes, while a worker unfilters them behind (TPNGUnfilterWorker).
// `progressRow(y)` hears of each row once it is done, in order, on this thread. A progress
// handler may free the picture the worker writes into: with `reportWhileIdle` the rows are told
// only while the worker has nothing in hand (it then unfilters a batch while the next one is
// inflated, not several). False when no worker thread could be had: nothing was inflated then.
bool InflateWithRowsUnfilteredBehind(TImageDataInflater& inflater, vcl::TDecodeBudget& budget, uint32_t height,
                                     size_t size, size_t bytesPerPixel, std::vector<uint8_t*> lines,
                                     const std::function<void(uint32_t)>& progressRow, bool reportWhileIdle) {
  const size_t stride = size + 1;
  const size_t batch = static_cast<size_t>(std::clamp<uint64_t>(kPNGInflateBatch / stride, 1, height));
  const uint64_t ringBytes = uint64_t{TPNGUnfilterWorker::kSlots} * batch * stride + size;
  budget.TakeScratch(ringBytes, uint64_t{height + 1} * stride, "the row ring");
  TPNGUnfilterWorker worker(std::move(lines), size, bytesPerPixel, batch);
  if (!worker.Running()) {
    budget.Release(ringBytes);
    return false;
  }
  uint32_t reported = 0;
  auto report = [&] {
    for (const uint64_t done = worker.RowsDone(); reported < done; ++reported) progressRow(reported);
  };
  for (uint64_t r = 0; r < height;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(batch, height - r)) * stride;
    const size_t inflated = inflater.Inflate(worker.NextSlot(), wanted);
    const size_t whole = inflated / stride;
    budget.Spend(inflated + whole);
    if (reportWhileIdle) {
      worker.Finish();  // an unknown filter is found below, once the batch is handed
      report();
    }
    worker.Hand(whole);
    r += whole;
    // An unknown filter in a row above comes before anything wrong further down the stream.
    if (inflated < wanted || worker.Failed()) {
      if (!worker.Finish()) RaiseGraphicErrorFmt(messages::gesInvalidImage, "PNG");
      report();
      inflater.RaiseFailure();
    }
    if (!reportWhileIdle) report();
  }
  if (!worker.Finish()) RaiseGraphicErrorFmt(messages::gesInvalidImage, "PNG");
  report();
  budget.Release(ringBytes);
  return true;
}

}  // namespace

TPNGGraphic::TPNGGraphic() = default;
TPNGGraphic::~TPNGGraphic() = default;

bool TPNGGraphic::CanLoadStream(vcl::TStream* stream) {
  const int64_t at = stream->Position();
  uint8_t b[8];
  const bool ok = stream->Size() - at > 8 && stream->Read(b, 8) == 8 && std::memcmp(b, kPNGSignature, 8) == 0;
  stream->SetPosition(at);
  return ok;
}

bool TPNGGraphic::ReadImageProperties(vcl::TStream* stream, uint32_t imageIndex) {
  inherited::ReadImageProperties(stream, imageIndex);
  SourceStream = stream;
  uint8_t b[8 + 8 + 13 + 4];
  if (stream->Read(b, sizeof b) != sizeof b || std::memcmp(b, kPNGSignature, 8) != 0) return false;
  if (vcl::be::U32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  if (PNGCRC32(0, b + 12, 17) != vcl::be::U32(b + 29)) RaiseGraphicErrorFmt(messages::gesInvalidCRC, "PNG");
  const uint8_t* h = b + 16;
  const uint32_t width = vcl::be::U32(h), height = vcl::be::U32(h + 4);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  ImageProps.ImageFlags.Include(ifMotorola);
  ImageProps.ImageWidth = width;
  ImageProps.ImageHeight = height;
  ImageProps.Packing = h[10] == 0 ? pkDeflate : pkUnknown;
  ImageProps.SampleBits = h[8];
  ImageProps.SampleCount = 1;
  switch (h[9]) {
    case 0: ImageProps.Scheme = scGray; break;
    case 2: ImageProps.Scheme = scRGB, ImageProps.SampleCount = 3; break;
    case 3: ImageProps.Scheme = scIndexed; break;
    case 4: ImageProps.Scheme = scGrayAlpha; break;
    case 6: ImageProps.Scheme = scRGBA, ImageProps.SampleCount = 4; break;
    default: ImageProps.Scheme = scUnknown; break;
  }
  ImageProps.PixelBits = static_cast<uint8_t>(ImageProps.SampleCount * ImageProps.SampleBits);
  ImageProps.FilterMethod = h[11];
  ImageProps.IsInterlaced = h[12] != 0;
  ImageProps.AlphaPresent = ImageProps.Scheme == scGrayAlpha || ImageProps.Scheme == scRGBA;
  // A gamma chunk comes before the image data; the walk stops there or at damage.
  while (true) {
    uint8_t head[8];
    if (stream->Read(head, 8) != 8) break;
    const uint32_t length = vcl::be::U32(head);
    if (length > stream->Size() - stream->Position()) break;
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "gAMA", 4) == 0 && length == 4) {
      uint8_t g[4];
      if (stream->Read(g, 4) != 4) break;
      ImageProps.Gamma = static_cast<float>(vcl::be::U32(g)) / 100000.0f;
      break;
    }
    stream->Seek(int64_t{length} + 4, vcl::soCurrent);
  }
  return true;
}


// What one load's steps share: the picture's layout and what the chunks before the image data
// said.
struct TPNGGraphic::TPNGLoad {
  TPNGInput* Input = nullptr;  // the file, from the signature to the stream's end
  uint32_t Width = 0, Height = 0;
  bool ImageInterlaced = false;
  uint8_t ColourType = 0, BitDepth = 0;
  uint32_t Samples = 1;              // samples per pixel in the file
  uint32_t SourceBytesPerPixel = 1;  // what the row filter works in
  vcl::TPixelFormat Format = vcl::pfDevice;
  TPNGColours Colours;
  std::vector<uint8_t> Palette;   // PLTE: red, green, blue triples
  std::vector<TChunk> ImageData;  // the IDAT chunks, where they lie in the file
  uint64_t FilteredBytes = 0;     // of the whole filtered image, every pass
  uint64_t StoredImageBytes = 0;  // of the image data, each byte counted once

  // A grey picture with alpha, or a palette with partly clear entries: the picture keeps its
  // alpha, as a colour picture with alpha does.
  bool KeepsAlpha() const { return ColourType == 4 || Colours.PaletteHasAlpha(); }

  // The alpha of an unfiltered row's pixels into `alpha` (the picture row's), each pixel at the
  // column the pass's `mask` names, as the converter places its colour.
  void GatherAlpha(const uint8_t* row, uint8_t* alpha, uint32_t count, uint8_t mask) const {
    uint8_t bit = 0x80;
    uint32_t k = 0;  // the pixel of the row
    for (uint32_t i = 0; i < count; ++i, bit = static_cast<uint8_t>(bit >> 1 | bit << 7)) {
      if (!(mask & bit)) continue;
      if (ColourType == 4) {
        // Grey, then alpha; 16-bit samples big-endian, scaled as the colour samples are.
        alpha[i] = BitDepth == 16 ? static_cast<uint8_t>(MulDivWord(vcl::be::U16(row + k * 4 + 2), 255, 65535))
                                  : row[k * 2 + 1];
      } else {
        const uint32_t bitOffset = k * BitDepth;
        const uint32_t shift = 8 - BitDepth - bitOffset % 8;
        alpha[i] = Colours.AlphaOfEntry((row[bitOffset / 8] >> shift) & ((1u << BitDepth) - 1));
      }
      ++k;
    }
  }

  const TPass* Passes() const { return ImageInterlaced ? kAdam7 : &kPlain; }
  int PassCount() const { return ImageInterlaced ? 7 : 1; }

  uint64_t RowBytes(uint64_t pixels) const { return (pixels * BitDepth * Samples + 7) / 8; }
  uint64_t PassWidth(const TPass& p) const {
    return p.column < Width ? (uint64_t{Width} - p.column + p.columnStep - 1) / p.columnStep : 0;
  }
  uint64_t PassHeight(const TPass& p) const {
    return p.row < Height ? (uint64_t{Height} - p.row + p.rowStep - 1) / p.rowStep : 0;
  }

  // The chunks after IHDR up to IEND: the palette, gamma, background and key colours, and
  // where the image data lies. Image data split by another chunk, an unknown critical chunk or
  // a bad palette raise.
  void ReadChunks(TChunkReader& chunks, TColorManager* cm, TImageFlags& flags) {
    TChunk chunk;
    bool inData = false, dataDone = false;
    while (chunks.Next(chunk)) {
      if (chunk.ChunkIs("IDAT")) {
        if (dataDone) RaiseGraphicError(messages::gesUnknownCriticalChunk);
        inData = true;
        ImageData.push_back(chunk);
        continue;
      }
      if (inData) dataDone = true;
      if (chunk.ChunkIs("IEND")) break;
      if (chunk.ChunkIs("PLTE")) {
        if (chunk.ChunkLength % 3 != 0 || chunk.ChunkLength == 0 || chunk.ChunkLength > 768)
          RaiseGraphicErrorFmt(messages::gesInvalidPalette, "PNG");
        Palette.assign(chunk.ChunkData, chunk.ChunkData + chunk.ChunkLength);
      } else if (chunk.ChunkIs("gAMA")) {
        if (chunk.ChunkLength == 4 && vcl::be::U32(chunk.ChunkData) != 0) {
          cm->SetGammaValues(static_cast<float>(vcl::be::U32(chunk.ChunkData)) / 100000.0f, 2.2f);
          cm->TargetOptions.Include(cvoApplyGamma);
          flags.Include(ifGammaGiven);
        }
      } else if (chunk.ChunkIs("bKGD")) {
        Colours.ReadBackgroundChunk(chunk.ChunkData, chunk.ChunkLength);
      } else if (chunk.ChunkIs("tRNS")) {
        Colours.ReadTransparencyChunk(chunk.ChunkData, chunk.ChunkLength);
      } else if (chunk.Critical()) {
        RaiseGraphicError(messages::gesUnknownCriticalChunk);
      }
    }
    if (ColourType == 3 && Palette.empty()) RaiseGraphicErrorFmt(messages::gesInvalidPalette, "PNG");
    Colours.ResolveBackgroundIndex(Palette);
  }

  // Bytes of the whole filtered image, pass by pass, checked against what inflating the data
  // could give before anything is allocated (each chunk's bytes counted once).
  void CheckImageDataSize(vcl::TDecodeBudget& budget, int64_t start) {
    uint64_t total = 0;
    for (int i = 0; i < PassCount(); ++i) {
      const TPass& p = Passes()[i];
      if (PassWidth(p)) total += (RowBytes(PassWidth(p)) + 1) * PassHeight(p);
    }
    // A file without image data was cut before it.
    if (total > 0x7FFFFFFF || ImageData.empty()) RaiseGraphicErrorFmt(messages::gesStreamReadError, "PNG");
    uint64_t stored = 0;
    for (const TChunk& chunk : ImageData)
      stored += budget.CountStored(static_cast<uint64_t>(chunk.DataOffset - start), chunk.ChunkLength);
    budget.CheckFilled(total, vcl::TDecodeBudget::MostFrom(stored, vcl::kDeflateMostBytesPerStoredByte),
                       "the filtered image");
    FilteredBytes = total;
    StoredImageBytes = stored;
  }

  // Inflates the image data as far as the filtered image reaches, through one small buffer,
  // where its picture is far larger than its data (see kPNGProvenRatio): a stream that ends or
  // fails short of it raises before the picture is made.
  void ProveImageData(vcl::TDecodeBudget& budget) {
    if (FilteredBytes <= kPNGProvenBytes ||
        FilteredBytes <= vcl::TDecodeBudget::MostFrom(StoredImageBytes, kPNGProvenRatio))
      return;
    const uint64_t held = TPNGInflater::HeldBytes() + kPNGInflateBatch;
    budget.Take(held, "the inflater's proof");
    std::vector<uint8_t> sink(kPNGInflateBatch);
    TImageDataInflater inflater(*Input, ImageData);
    for (uint64_t left = FilteredBytes; left > 0;) {
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, sink.size()));
      const size_t inflated = inflater.Inflate(sink.data(), wanted);
      budget.Spend(inflated);
      if (inflated < wanted) inflater.RaiseFailure();
      left -= inflated;
    }
    budget.Release(held);
  }
};

void TPNGGraphic::LoadFromStream(vcl::TStream* stream) {
  BeginLoad(stream, "PNG");
  TPNGLoad load;
  load.Width = ImageProps.ImageWidth;
  load.Height = ImageProps.ImageHeight;
  load.ImageInterlaced = ImageProps.IsInterlaced;
  ProgressArea = vcl::Rect(0, 0, static_cast<int>(std::min<uint32_t>(load.Width, 0x7FFFFFFF)), 1);
  ProgressStarting(messages::gesPreparing);
  if (ImageProps.Packing != pkDeflate)
    RaiseGraphicErrorFmt(messages::gesUnsupportedFeature, messages::gesCompressionScheme, "PNG");

  // The chunks from the signature on, every one checked before anything is allocated.
  const int64_t size = stream->Size() - StartOffset;
  if (size > 0x7FFFFFFF) RaiseGraphicErrorFmt(messages::gesInvalidImage, "PNG");
  // One budget for the whole load, from the signature to the last row.
  vcl::TDecodeBudget budget(DecodeInputBytes(stream), PNGCeilings());
  budget.SetOutputPixels(uint64_t{load.Width} * load.Height);
  try {
    TPNGInput input(stream, StartOffset + size);
    input.SetPosition(StartOffset + 8);
    load.Input = &input;
    TChunkReader chunks(input, StartOffset + size, budget);
    TChunk ihdr;
    // Checked by ReadImageProperties.
    if (!chunks.Next(ihdr) || ihdr.ChunkLength != 13) RaiseGraphicErrorFmt(messages::gesInvalidImage, "PNG");
    load.BitDepth = ImageProps.SampleBits;
    load.ColourType = ihdr.ChunkData[9];
    load.Colours.ColourType = load.ColourType;
    load.Colours.BitDepth = load.BitDepth;

    // The colour set-up: the file's samples to the bitmap's pixels.
    TColorManager* cm = ColourConverter();
    load.SourceBytesPerPixel = PrepareColourSetup(cm, load.ColourType, load.BitDepth, load.Samples);
    load.Format = load.ColourType == 4 ? vcl::pf8bit : cm->PixelFormatForTarget();
    load.ReadChunks(chunks, cm, ImageProps.ImageFlags);
    load.CheckImageDataSize(budget, StartOffset);
    load.ProveImageData(budget);
    ReadImageData(load, budget);
  } catch (const vcl::EDecodeBudget& refusal) {
    SetHandle(nullptr);
    RaiseDecodeBudgetError(refusal, "PNG");
  } catch (const vcl::EGraphicFreed&) {
    throw;  // a progress handler freed the graphic: there is nothing left to empty
  } catch (...) {
    SetHandle(nullptr);
    throw;
  }
}

void TPNGGraphic::ReadImageData(TPNGLoad& load, vcl::TDecodeBudget& budget) {
  const uint32_t width = load.Width, height = load.Height;
  TColorManager* cm = ColourConverter();
  SetPixelFormat(load.Format);
  if (load.Format == vcl::pf1bit || load.Format == vcl::pf4bit || load.Format == vcl::pf8bit) {
    if (load.ColourType == 3) {
      const void* planes[] = {load.Palette.data()};
      SetPalette(cm->BuildColorPalette(planes, plPacked8x3, static_cast<uint32_t>(load.Palette.size() / 3), false));
    } else {
      SetPalette(cm->BuildGrayPalette(false));
    }
  }
  SetSizeWithinBudget(budget, width, height);
  ProgressEnding();
  ProgressStarting(messages::gesTransfering);
  // An interlaced picture builds up pass by pass over the background, which shows where the
  // passes so far have not reached. A plain picture's rows come whole, top to bottom, and a load
  // that does not reach the last one fails and leaves nothing: clearing it first would only
  // write the whole picture once more.
  if (load.ImageInterlaced) {
    Canvas()->Brush()->SetColor(load.Colours.ClearColour);
    Canvas()->FillRect(vcl::Rect(0, 0, static_cast<int>(width), static_cast<int>(height)));
  }
  if (load.Colours.KeyColour != kPNGNoKeyColour) {
    SetTransparentColor(load.Colours.KeyColour);
    SetTransparentMode(vcl::tmFixed);
    SetTransparent(true);
  }

  // 8-bit colour rows without gamma are turned into the bitmap's order as they are unfiltered
  // (the colour manager's own conversion of them, without a pass of its own).
  const bool swapRows = load.BitDepth == 8 && (load.ColourType == 2 || load.ColourType == 6) &&
                        !cm->TargetOptions.Contains(cvoApplyGamma);
  // A picture that keeps its alpha is decoded as the grey or palette picture it is, its alpha
  // gathered beside it; the picture is widened to 32 bits with it at the end.
  const bool keepAlpha = load.KeepsAlpha();
  const uint64_t pixels = uint64_t{width} * height;
  std::vector<uint8_t> alphaPlane;
  if (keepAlpha) {
    budget.TakeScratch(pixels, pixels * 4, "the alpha plane");
    alphaPlane.assign(static_cast<size_t>(pixels), 255);
  }
  budget.Take(TPNGInflater::HeldBytes(), "the inflater");
  TImageDataInflater inflater(*load.Input, load.ImageData);
  if (swapRows && !load.ImageInterlaced && uint64_t{height} * (load.RowBytes(width) + 1) >= kPNGUnfilterBehindBytes) {
    std::vector<uint8_t*> lines(height);
    for (uint32_t y = 0; y < height; ++y) lines[y] = static_cast<uint8_t*>(ScanLine(static_cast<int>(y)));
    if (InflateWithRowsUnfilteredBehind(inflater, budget, height, static_cast<size_t>(load.RowBytes(width)),
                                        load.SourceBytesPerPixel, std::move(lines), [this](uint32_t y) { ProgressRow(y); },
                                        static_cast<bool>(OnProgress))) {
      inflater.End();
      ProgressEnding();
      return;
    }
  }
  for (int i = 0; i < load.PassCount(); ++i) {
    const TPass& p = load.Passes()[i];
    const uint64_t pw = load.PassWidth(p), ph = load.PassHeight(p);
    if (pw == 0 || ph == 0) continue;
    const size_t size = static_cast<size_t>(load.RowBytes(pw)), stride = size + 1;
    // Rows are inflated several at a time (each call of the inflater costs it the copy of what
    // it wrote into its window), behind the last row of the batch before, unfiltered: the row
    // above the first (zeros at the pass's start).
    const size_t batch = static_cast<size_t>(std::clamp<uint64_t>(kPNGInflateBatch / stride, 1, ph));
    const uint64_t rowsBytes = uint64_t{batch + 1} * stride;
    budget.TakeScratch(rowsBytes, uint64_t{ph + 1} * stride, "the row buffer");
    std::vector<uint8_t> rows(static_cast<size_t>(rowsBytes), 0);
    for (uint64_t r = 0; r < ph;) {
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(batch, ph - r)) * stride;
      const size_t inflated = inflater.Inflate(rows.data() + stride, wanted);
      const size_t whole = inflated / stride;
      // A row costs its bytes inflated, unfiltered and converted.
      budget.Spend(inflated + whole);
      for (size_t k = 0; k < whole; ++k, ++r) {
        uint8_t* filtered = rows.data() + (k + 1) * stride;
        uint8_t* row = filtered + 1;
        const uint32_t y = static_cast<uint32_t>(p.row + r * p.rowStep);
        uint8_t* line = static_cast<uint8_t*>(ScanLine(static_cast<int>(y)));
        if (swapRows && p.mask == 0xFF) {
          // Unfiltered and put in the bitmap's order in one pass.
          if (!UnfilterPNGRowSwapped(filtered[0], row, row - stride, size, load.SourceBytesPerPixel, line))
            RaiseGraphicErrorFmt(messages::gesInvalidImage, "PNG");
        } else {
          if (!UnfilterPNGRow(filtered[0], row, row - stride, size, load.SourceBytesPerPixel))
            RaiseGraphicErrorFmt(messages::gesInvalidImage, "PNG");
          // The converter places a pass's pixels at the columns its mask names.
          cm->ConvertLine(row, line, width, p.mask);
          if (keepAlpha) load.GatherAlpha(row, alphaPlane.data() + size_t(y) * width, width, p.mask);
        }
        if (!load.ImageInterlaced || i == 6) ProgressRow(y);
      }
      if (inflated < wanted) inflater.RaiseFailure();
      std::memcpy(rows.data(), rows.data() + whole * stride, stride);
    }
    budget.Release(rowsBytes);
  }
  inflater.End();
  if (keepAlpha) {
    budget.Take(pixels * 4, "the picture with its alpha");
    SetPixelFormat(vcl::pf32bit);
    for (uint32_t y = 0; y < height; ++y) {
      auto* line = static_cast<uint8_t*>(ScanLine(static_cast<int>(y)));
      const uint8_t* alpha = alphaPlane.data() + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x) line[x * 4 + 3] = alpha[x];
    }
    budget.Release(pixels);
  }
  ProgressEnding();
}

}  // namespace formats

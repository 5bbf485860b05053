#include "imaging/io/avi_structure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/io/jpeg_headers.h"
#include "imaging/io/structure_file.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// Lists inside lists deeper than this are no AVI a program wrote.
constexpr int kAVIMaxListDepth = 16;
// The main header's flag that the file's index is to be used.
constexpr uint32_t kAVIHasIndexFlag = 0x10;
// The sizes the video file library reads of the main header and of a stream header.
constexpr uint64_t kAVIMainHeaderSize = 56;
constexpr uint64_t kAVIStreamHeaderSize = 56;
// An index entry: code, flags, offset, length.
constexpr uint64_t kAVIIndexEntrySize = 16;

uint32_t AVIStructureLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool AVIIsCode(const uint8_t* p, const char* code) { return std::memcmp(p, code, 4) == 0; }

// The stream a data chunk's code names ("01wb": stream 1); -1 when its first two characters are
// no hexadecimal digits.
int32_t AVIStreamOfCode(const uint8_t* code) {
  auto digit = [](uint8_t c) -> int32_t {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const int32_t high = digit(code[0]), low = digit(code[1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct TAVIStreamFacts {
  uint8_t header[kAVIStreamHeaderSize] = {};
  bool hasHeader = false;
  BITMAPINFOHEADER format{};
  uint64_t formatSize = 0;
  bool hasFormat = false;
  uint32_t Type() const { return AVIStructureLE32(header); }
  uint32_t Field(size_t at) const { return AVIStructureLE32(header + at); }
};

// A data chunk of the 'movi' list, or an index entry: its code, its length and where it is.
struct TAVIDataChunk {
  uint8_t code[4] = {};
  uint64_t size = 0;
  uint64_t at = 0;  // the chunk header's position
};

// What the walk through the chunks saw, for the checks that follow it.
struct TAVIFacts {
  uint8_t mainHeader[kAVIMainHeaderSize] = {};
  uint64_t mainHeaderSize = 0;
  bool hasMainHeader = false;
  bool inHeaderList = false;
  bool headerListDone = false;
  // Stream lists right after the main header, before any other chunk of the header list.
  uint32_t leadingStreamLists = 0;
  bool leadingStreamListsEnded = false;
  std::vector<TAVIStreamFacts> streams;
  bool hasMovi = false;
  uint64_t moviCode = 0, moviEnd = 0;  // the list's type code and the end of its content
  std::vector<TAVIDataChunk> moviChunks;
  bool hasIndex = false;
  uint64_t indexAt = 0, indexSize = 0;
};

class TAVIStructureReader {
 public:
  TAVIStructureReader(HANDLE file, TAVICheck check) : file_(file), check_(check) {}

  bool Read(uint64_t at, void* buffer, uint32_t count) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(at);
    DWORD done = 0;
    return SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) && ReadFile(file_, buffer, count, &done, nullptr) &&
           done == count;
  }

  // The chunks from `begin` to `end` (a list's content after its type, or the whole file),
  // in a list of type `listType` (0 for the file).
  bool Chunks(uint64_t begin, uint64_t end, int depth, uint32_t listType) {
    if (depth > kAVIMaxListDepth) return false;
    uint64_t at = begin;
    // Fewer bytes than a chunk header at the end are padding some writers leave.
    while (end - at >= 8) {
      uint8_t header[12];
      if (!Read(at, header, 8)) return false;
      const uint64_t size = AVIStructureLE32(header + 4);
      const uint64_t content = at + 8;
      if (size > end - content) return false;
      const bool list = AVIIsCode(header, "LIST") || AVIIsCode(header, "RIFF");
      if (list) {
        if (size < 4 || !Read(content, header + 8, 4)) return false;
        if (!List(header + 8, content, size, depth, listType)) return false;
      } else if (!Chunk(header, content, size, listType)) {
        return false;
      }
      // A chunk of odd size is followed by a pad byte, which the list's end may leave out.
      at = content + size + (size & 1);
      if (at > end) at = end;
    }
    return true;
  }

  TAVIFacts& Facts() { return facts_; }

 private:
  bool List(const uint8_t* type, uint64_t content, uint64_t size, int depth, uint32_t parentType) {
    const uint32_t code = AVIStructureLE32(type);
    const bool headerList = AVIIsCode(type, "hdrl") && depth == 1 && !facts_.headerListDone;
    if (AVIIsCode(type, "strl") && facts_.inHeaderList && depth == 2) {
      facts_.streams.emplace_back();
      if (facts_.hasMainHeader && !facts_.leadingStreamListsEnded) ++facts_.leadingStreamLists;
    } else if (facts_.inHeaderList && depth == 2 && facts_.hasMainHeader) {
      facts_.leadingStreamListsEnded = true;
    }
    if (AVIIsCode(type, "movi") && depth == 1 && facts_.headerListDone && !facts_.hasMovi) {
      facts_.hasMovi = true;
      facts_.moviCode = content;
      facts_.moviEnd = content + size;
    }
    if (headerList) facts_.inHeaderList = true;
    // Data chunks of a 'movi' list may sit in its 'rec ' lists.
    const uint32_t inner = AVIIsCode(type, "rec ") && IsCode(parentType, "movi") ? parentType : code;
    const bool ok = Chunks(content + 4, content + size, depth + 1, inner);
    if (headerList) {
      facts_.inHeaderList = false;
      facts_.headerListDone = true;
    }
    return ok;
  }

  static bool IsCode(uint32_t value, const char* code) { return value == AVIStructureLE32(reinterpret_cast<const uint8_t*>(code)); }

  bool Chunk(const uint8_t* header, uint64_t content, uint64_t size, uint32_t listType) {
    if (check_ == TAVICheck::Chunks) return true;
    if (IsCode(listType, "hdrl") && facts_.inHeaderList) return MainHeaderChunk(header, content, size);
    if (IsCode(listType, "strl") && facts_.inHeaderList && !facts_.streams.empty()) return StreamChunk(header, content, size);
    if (IsCode(listType, "movi") && facts_.hasMovi && content < facts_.moviEnd && content > facts_.moviCode) {
      TAVIDataChunk chunk;
      std::memcpy(chunk.code, header, 4);
      chunk.size = size;
      chunk.at = content - 8;
      facts_.moviChunks.push_back(chunk);
    } else if (listType == IdOfRiffAVI() && AVIIsCode(header, "idx1") && facts_.hasMovi && !facts_.hasIndex) {
      facts_.hasIndex = true;
      facts_.indexAt = content;
      facts_.indexSize = size;
    }
    return true;
  }

  static uint32_t IdOfRiffAVI() { return AVIStructureLE32(reinterpret_cast<const uint8_t*>("AVI ")); }

  bool MainHeaderChunk(const uint8_t* header, uint64_t content, uint64_t size) {
    if (!AVIIsCode(header, "avih")) {
      if (facts_.hasMainHeader) facts_.leadingStreamListsEnded = true;
      return true;
    }
    if (facts_.hasMainHeader) return false;
    facts_.hasMainHeader = true;
    facts_.mainHeaderSize = size;
    return size < kAVIMainHeaderSize || Read(content, facts_.mainHeader, kAVIMainHeaderSize);
  }

  bool StreamChunk(const uint8_t* header, uint64_t content, uint64_t size) {
    TAVIStreamFacts& stream = facts_.streams.back();
    if (AVIIsCode(header, "strh")) {
      stream.hasHeader = size >= kAVIStreamHeaderSize;
      return !stream.hasHeader || Read(content, stream.header, kAVIStreamHeaderSize);
    }
    if (AVIIsCode(header, "strf") && !stream.hasFormat) {
      stream.hasFormat = true;
      stream.formatSize = size;
      return Read(content, &stream.format, static_cast<uint32_t>(std::min<uint64_t>(size, sizeof stream.format)));
    }
    return true;
  }

  HANDLE file_;
  TAVICheck check_;
  TAVIFacts facts_;
};

// ---- frame formats ----

bool AVIFrameIsUncompressed(const BITMAPINFOHEADER& info) {
  return info.biCompression == BI_RGB || info.biCompression == BI_BITFIELDS;
}

// The bytes of an uncompressed frame's rows at its own bit count.
int64_t AVIFrameRowsBytes(const BITMAPINFOHEADER& info) {
  const int64_t width = info.biWidth, height = std::llabs(static_cast<int64_t>(info.biHeight));
  return (width * info.biBitCount + 31) / 32 * 4 * height;
}

// A video format whose frame is in bounds: stored bottom-up or top-down, and the picture
// made of it (at its own bit count, 24 at least) within the frame bound.
bool AVIVideoFormatInBounds(const BITMAPINFOHEADER& info, uint64_t formatSize) {
  if (formatSize < sizeof info) return false;
  const int64_t width = info.biWidth, height = info.biHeight;
  if (width <= 0 || width > kAVIMaxFrameSide || height == 0 || height < -kAVIMaxFrameSide ||
      height > kAVIMaxFrameSide)
    return false;
  const int64_t bits = std::clamp<int64_t>(info.biBitCount, 24, 64);
  return (width * bits + 31) / 32 * 4 * std::llabs(height) <= kAVIMaxFrameBytes;
}

// What the frame reader takes of a format as it stands: a bit count a frame can have, a
// compression that fits it, a palette within what the bit count allows and within the format.
bool AVIFrameFormatTrusted(const BITMAPINFOHEADER& info, uint64_t formatSize) {
  if (!AVIVideoFormatInBounds(info, formatSize)) return false;
  const uint32_t bits = info.biBitCount;
  if (info.biSize < sizeof info || info.biSize > formatSize || info.biPlanes != 1) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (AVIFrameRowsBytes(info) > kAVIMaxFrameBytes) return false;
  const uint32_t compression = info.biCompression;
  if ((compression == BI_BITFIELDS && bits != 16 && bits != 32) || (compression == BI_RLE8 && bits != 8) ||
      (compression == BI_RLE4 && bits != 4))
    return false;
  // Only uncompressed frames are stored top-down.
  if (info.biHeight < 0 && !AVIFrameIsUncompressed(info)) return false;
  const uint64_t palette = bits <= 8 ? uint64_t(1) << bits : 256;
  if (info.biClrUsed > palette) return false;
  const uint64_t colours = info.biClrUsed ? info.biClrUsed : bits <= 8 ? palette : 0;
  const uint64_t masks = compression == BI_BITFIELDS && info.biSize == sizeof info ? 12 : 0;
  return info.biSize + masks + colours * 4 <= formatSize;
}

// Whether run-length coded frame data stays inside its frame: every run and every absolute
// run within the row and above the last one, every move within the frame, every absolute run
// within the data. The platform's decoder writes them where they say.
bool AVIRunLengthDataFits(const std::vector<uint8_t>& data, int64_t width, int64_t height, bool fourBit) {
  int64_t x = 0, y = 0;
  size_t i = 0;
  while (data.size() - i >= 2) {
    const uint8_t count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0 || value >= 3) {
      const int64_t pixels = count > 0 ? count : value;
      if (y >= height || x + pixels > width) return false;
      x += pixels;
      if (count > 0) continue;
      // An absolute run: its pixels, padded to an even number of bytes.
      const size_t bytes = fourBit ? (static_cast<size_t>(value) + 1) / 2 : value;
      if (data.size() - i < bytes) return false;
      i += std::min(data.size() - i, (bytes + 1) & ~size_t(1));
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else {
      if (data.size() - i < 2) return false;
      x += data[i];
      y += data[i + 1];
      i += 2;
      if (x > width || y > height) return false;
    }
  }
  return true;
}

// Whether the frames are motion JPEG, a JPEG picture each.
bool AVIJpegCoded(const BITMAPINFOHEADER& format) {
  const uint8_t* code = reinterpret_cast<const uint8_t*>(&format.biCompression);
  return AVIIsCode(code, "MJPG") || AVIIsCode(code, "mjpg");
}

// Whether the frame stream is run-length coded as the library takes it: an 8-bit format of
// any compression but plain rows is run-length coded when the stream names that decoder.
bool AVIRunLengthCoded(const TAVIStreamFacts& stream) {
  const BITMAPINFOHEADER& format = stream.format;
  if (format.biCompression == BI_RLE8 || format.biCompression == BI_RLE4) return true;
  const uint8_t* handler = stream.header + 4;
  return format.biBitCount == 8 && !AVIFrameIsUncompressed(format) &&
         (AVIIsCode(handler, "RLE ") || AVIIsCode(handler, "RLE0"));
}

// ---- what the frame reader trusts ----

// Stream header fields.
constexpr size_t kAVIStrhStart = 28, kAVIStrhLength = 32, kAVIStrhSampleSize = 44;

class TAVIFrameReaderCheck {
 public:
  TAVIFrameReaderCheck(TAVIStructureReader& reader, TAVIFacts& facts) : reader_(reader), facts_(facts) {}

  bool Trusted() {
    if (!facts_.hasMainHeader || facts_.mainHeaderSize != kAVIMainHeaderSize || !facts_.hasMovi) return false;
    const uint32_t streams = AVIStructureLE32(facts_.mainHeader + 24);
    // The library takes that many chunks after the main header for stream lists.
    if (streams == 0 || streams != facts_.streams.size() || facts_.leadingStreamLists < streams) return false;
    counts_.assign(streams, 0);
    const bool useIndex = facts_.hasIndex && (AVIStructureLE32(facts_.mainHeader + 12) & kAVIHasIndexFlag);
    if (facts_.hasIndex && !IndexTrusted(useIndex)) return false;
    if (!useIndex && !MoviTrusted()) return false;
    bool video = false;
    for (size_t n = 0; n < facts_.streams.size(); ++n) {
      const TAVIStreamFacts& stream = facts_.streams[n];
      if (!StreamTrusted(stream, counts_[n])) return false;
      video = video || stream.Type() == AVIStructureLE32(reinterpret_cast<const uint8_t*>("vids"));
    }
    return video;
  }

 private:
  const TAVIStreamFacts* FrameStream() const {
    for (const TAVIStreamFacts& stream : facts_.streams)
      if (stream.Type() == AVIStructureLE32(reinterpret_cast<const uint8_t*>("vids"))) return &stream;
    return nullptr;
  }

  // A data chunk or index entry of a stream that exists; one of the frame stream holds a
  // whole frame and changes no palette.
  bool DataChunkTrusted(const TAVIDataChunk& chunk, bool counted) {
    const int32_t stream = AVIStreamOfCode(chunk.code);
    if (stream < 0 || static_cast<size_t>(stream) >= facts_.streams.size()) return false;
    if (counted) ++counts_[static_cast<size_t>(stream)];
    if (&facts_.streams[static_cast<size_t>(stream)] != FrameStream()) return true;
    if (chunk.code[2] == 'p' && chunk.code[3] == 'c') return false;
    const BITMAPINFOHEADER& format = facts_.streams[static_cast<size_t>(stream)].format;
    if (AVIRunLengthCoded(facts_.streams[static_cast<size_t>(stream)]))
      return RunLengthChunkTrusted(chunk, format);
    if (AVIJpegCoded(format)) return JpegChunkTrusted(chunk);
    return !AVIFrameIsUncompressed(format) || static_cast<int64_t>(chunk.size) >= AVIFrameRowsBytes(format);
  }

 public:
  // Every frame of the video stream in the 'movi' list holds what its format declares: the
  // media parser trusts the format, and an uncompressed frame declared 16000 x 16000 in a
  // chunk of a few kilobytes costs it gigabytes and seconds for a picture that is no frame.
  // Chunks of no stream (the extended index's, say) are no frames and left to the parser.
  bool FramesHoldTheirFormat() {
    counts_.assign(facts_.streams.size(), 0);
    for (const TAVIDataChunk& chunk : facts_.moviChunks) {
      const int32_t stream = AVIStreamOfCode(chunk.code);
      if (stream < 0 || static_cast<size_t>(stream) >= facts_.streams.size()) continue;
      // An empty chunk repeats the frame before: nothing to read.
      if (&facts_.streams[static_cast<size_t>(stream)] != FrameStream() || chunk.code[2] == 'p' || chunk.size == 0)
        continue;
      if (!DataChunkTrusted(chunk, false)) return false;
    }
    return true;
  }

  // Every index entry names a chunk of a stream that exists, where it says, as the 'movi' list
  // holds it: the media parser takes the frames where the index puts them.
  bool IndexPointsAtItsChunks() { return !facts_.hasIndex || IndexTrusted(false); }

 private:
  bool RunLengthChunkTrusted(const TAVIDataChunk& chunk, const BITMAPINFOHEADER& format) {
    std::vector<uint8_t> data(static_cast<size_t>(chunk.size));
    if (!data.empty() && !reader_.Read(chunk.at + 8, data.data(), static_cast<uint32_t>(data.size()))) return false;
    return AVIRunLengthDataFits(data, format.biWidth, format.biHeight, format.biBitCount == 4);
  }

  // A motion-JPEG frame's marker segments, read from its first bytes; the file's reads fail
  // where the chunk runs past its end.
  bool JpegChunkTrusted(const TAVIDataChunk& chunk) {
    constexpr uint64_t kJpegHeadersRead = 64 * 1024;
    std::vector<uint8_t> data(static_cast<size_t>(std::min(chunk.size, kJpegHeadersRead)));
    if (!data.empty() && !reader_.Read(chunk.at + 8, data.data(), static_cast<uint32_t>(data.size()))) return false;
    return JpegHeadersFit(data.data(), data.size(), data.size() == chunk.size);
  }

  bool MoviTrusted() {
    for (const TAVIDataChunk& chunk : facts_.moviChunks)
      if (!DataChunkTrusted(chunk, true)) return false;
    return true;
  }

  // Every entry names a stream that exists and a chunk inside the 'movi' list, whether its
  // offset counts from the list or from the file's start.
  bool IndexTrusted(bool counted) {
    constexpr uint32_t kEntriesPerRead = 1024;
    std::vector<uint8_t> block(kEntriesPerRead * kAVIIndexEntrySize);
    const uint64_t entries = facts_.indexSize / kAVIIndexEntrySize;
    for (uint64_t first = 0; first < entries; first += kEntriesPerRead) {
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kEntriesPerRead, entries - first));
      if (!reader_.Read(facts_.indexAt + first * kAVIIndexEntrySize, block.data(), count * kAVIIndexEntrySize))
        return false;
      for (uint32_t k = 0; k < count; ++k)
        if (!IndexEntryTrusted(block.data() + k * kAVIIndexEntrySize, counted)) return false;
    }
    return true;
  }

  bool IndexEntryTrusted(const uint8_t* entry, bool counted) {
    const uint64_t offset = AVIStructureLE32(entry + 8);
    if (firstIndexOffset_ < 0) firstIndexOffset_ = static_cast<int64_t>(offset);
    if (AVIIsCode(entry, "rec ")) return true;
    TAVIDataChunk chunk;
    std::memcpy(chunk.code, entry, 4);
    chunk.size = AVIStructureLE32(entry + 12);
    // The library reads a frame where its entry puts it without looking at the header there:
    // from the file's start while the offsets reach the list, from then on from where the first
    // entry's offset puts the list (in 32 bits). The chunk it names must be there, whole.
    if (offset < facts_.moviCode) indexAbsolute_ = false;
    const uint64_t first = static_cast<uint64_t>(firstIndexOffset_);
    chunk.at = indexAbsolute_ ? offset : uint32_t(facts_.moviCode + 4 - first + offset);
    if (chunk.at < facts_.moviCode + 4 || chunk.at + 8 + chunk.size > facts_.moviEnd || !HeaderAt(chunk.at, chunk))
      return false;
    return DataChunkTrusted(chunk, counted);
  }

  bool HeaderAt(uint64_t at, const TAVIDataChunk& chunk) {
    uint8_t header[8];
    return reader_.Read(at, header, 8) && std::memcmp(header, chunk.code, 4) == 0 &&
           AVIStructureLE32(header + 4) == chunk.size;
  }


  // A stream's header and format; the frame stream starts within its frames, counts no more
  // frames than the file holds and takes a frame as one sample.
  bool StreamTrusted(const TAVIStreamFacts& stream, uint64_t chunks) const {
    if (!stream.hasHeader) return false;
    const uint32_t sampleSize = stream.Field(kAVIStrhSampleSize);
    // The library makes room for that many frames of a stream counted in chunks, and hands out
    // frames up to it.
    if ((sampleSize == 0 || &stream == FrameStream()) && stream.Field(kAVIStrhLength) > chunks) return false;
    if (stream.Type() == AVIStructureLE32(reinterpret_cast<const uint8_t*>("auds")))
      return !stream.hasFormat || stream.formatSize >= 16;
    if (&stream != FrameStream()) return true;
    if (!stream.hasFormat || !AVIFrameFormatTrusted(stream.format, stream.formatSize)) return false;
    // A start at or past the length leaves no frame, and one read as negative sends the
    // library before its frame list.
    if (stream.Field(kAVIStrhStart) >= stream.Field(kAVIStrhLength)) return false;
    return sampleSize == 0 ||
           (AVIFrameIsUncompressed(stream.format) && static_cast<int64_t>(sampleSize) == AVIFrameRowsBytes(stream.format));
  }

  TAVIStructureReader& reader_;
  TAVIFacts& facts_;
  std::vector<uint64_t> counts_;
  int64_t firstIndexOffset_ = -1;
  bool indexAbsolute_ = true;
};

bool AVIVideoFormatsInBounds(const TAVIFacts& facts) {
  for (const TAVIStreamFacts& stream : facts.streams)
    if (stream.hasHeader && stream.Type() == AVIStructureLE32(reinterpret_cast<const uint8_t*>("vids")) &&
        stream.hasFormat && !AVIVideoFormatInBounds(stream.format, stream.formatSize))
      return false;
  return true;
}

// A format too short to hold its compression says nothing about it: not uncompressed.
bool AVIVideoUncompressed(const TAVIFacts& facts) {
  bool video = false;
  for (const TAVIStreamFacts& stream : facts.streams) {
    if (!stream.hasHeader || stream.Type() != AVIStructureLE32(reinterpret_cast<const uint8_t*>("vids"))) continue;
    if (!stream.hasFormat || stream.formatSize < sizeof stream.format || !AVIFrameIsUncompressed(stream.format))
      return false;
    video = true;
  }
  return video;
}

// Frames of uncompressed video stored in chunks coded as compressed ("00dc").
bool AVIUncompressedFramesCodedCompressed(const TAVIFacts& facts) {
  if (!AVIVideoUncompressed(facts)) return false;
  for (const TAVIDataChunk& chunk : facts.moviChunks)
    if (chunk.code[2] == 'd' && chunk.code[3] == 'c') return true;
  return false;
}

}  // namespace

TAVIStructure CheckAVIStructure(const std::u16string& fileName, TAVICheck check, bool* uncompressedVideo,
                                bool* uncompressedCodedCompressed) {
  if (uncompressedVideo) *uncompressedVideo = false;
  if (uncompressedCodedCompressed) *uncompressedCodedCompressed = false;
  const TStructureFile file(fileName);
  TAVIStructure result = TAVIStructure::NotAVI;
  uint8_t head[12];
  TAVIStructureReader reader(file.Handle(), check);
  if (file.Opened() && file.Length() >= 12 && reader.Read(0, head, 12) && AVIIsCode(head, "RIFF") &&
      AVIIsCode(head + 8, "AVI ")) {
    bool sound = reader.Chunks(0, file.Length(), 0, 0);
    if (sound && check == TAVICheck::VideoFormats)
      sound = AVIVideoFormatsInBounds(reader.Facts()) && TAVIFrameReaderCheck(reader, reader.Facts()).FramesHoldTheirFormat() &&
              TAVIFrameReaderCheck(reader, reader.Facts()).IndexPointsAtItsChunks();
    if (sound && check == TAVICheck::FrameReader) sound = TAVIFrameReaderCheck(reader, reader.Facts()).Trusted();
    result = sound ? TAVIStructure::Sound : TAVIStructure::Damaged;
    if (uncompressedVideo) *uncompressedVideo = sound && AVIVideoUncompressed(reader.Facts());
    if (uncompressedCodedCompressed)
      *uncompressedCodedCompressed = sound && AVIUncompressedFramesCodedCompressed(reader.Facts());
  }
  return result;
}

std::string AVIVideoCompressionCode(const std::u16string& fileName) {
  const TStructureFile file(fileName);
  std::string code;
  uint8_t head[12];
  TAVIStructureReader reader(file.Handle(), TAVICheck::VideoFormats);
  if (file.Opened() && file.Length() >= 12 && reader.Read(0, head, 12) && AVIIsCode(head, "RIFF") &&
      AVIIsCode(head + 8, "AVI ") && reader.Chunks(0, file.Length(), 0, 0)) {
    for (const TAVIStreamFacts& stream : reader.Facts().streams) {
      if (!stream.hasHeader || stream.Type() != AVIStructureLE32(reinterpret_cast<const uint8_t*>("vids")) ||
          !stream.hasFormat || stream.formatSize < sizeof stream.format)
        continue;
      const uint32_t compression = stream.format.biCompression;
      for (int k = 0; k < 4; ++k) {
        const char c = static_cast<char>(compression >> (8 * k) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
          code.clear();
          break;
        }
        code += c;
      }
      break;
    }
  }
  return code;
}

}  // namespace imaging

#include "imaging/io/avi_structure.h"

#include <cstring>

#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// Lists inside lists deeper than this are no AVI a program wrote.
constexpr int kAVIMaxListDepth = 16;

uint32_t AVIStructureLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class TAVIStructureReader {
 public:
  TAVIStructureReader(HANDLE file, bool videoFormats) : file_(file), videoFormats_(videoFormats) {}

  bool Read(uint64_t at, void* buffer, uint32_t count) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(at);
    DWORD done = 0;
    return SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) && ReadFile(file_, buffer, count, &done, nullptr) &&
           done == count;
  }

  // The chunks from `begin` to `end` (a list's content after its type, or the whole file).
  bool Chunks(uint64_t begin, uint64_t end, int depth) {
    if (depth > kAVIMaxListDepth) return false;
    uint64_t at = begin;
    // Fewer bytes than a chunk header at the end are padding some writers leave.
    while (end - at >= 8) {
      uint8_t header[12];
      if (!Read(at, header, 8)) return false;
      const uint64_t size = AVIStructureLE32(header + 4);
      const uint64_t content = at + 8;
      if (size > end - content) return false;
      const bool list = std::memcmp(header, "LIST", 4) == 0 || std::memcmp(header, "RIFF", 4) == 0;
      if (list) {
        if (size < 4 || !Read(content, header + 8, 4)) return false;
        const bool streamList = std::memcmp(header + 8, "strl", 4) == 0;
        if (streamList) streamType_ = 0;
        if (!Chunks(content + 4, content + size, depth + 1)) return false;
      } else if (!Chunk(header, content, size)) {
        return false;
      }
      // A chunk of odd size is followed by a pad byte, which the list's end may leave out.
      at = content + size + (size & 1);
      if (at > end) at = end;
    }
    return true;
  }

 private:
  bool Chunk(const uint8_t* header, uint64_t content, uint64_t size) {
    if (!videoFormats_) return true;
    if (std::memcmp(header, "strh", 4) == 0) {
      uint8_t type[4] = {};
      if (size >= 4 && !Read(content, type, 4)) return false;
      streamType_ = AVIStructureLE32(type);
      return true;
    }
    if (std::memcmp(header, "strf", 4) == 0 && streamType_ == AVIStructureLE32(reinterpret_cast<const uint8_t*>("vids")))
      return VideoFormat(content, size);
    return true;
  }

  // A video stream's format: a bitmap header whose frame is in bounds, stored bottom-up.
  bool VideoFormat(uint64_t content, uint64_t size) {
    BITMAPINFOHEADER info{};
    if (size < sizeof info || !Read(content, &info, sizeof info)) return false;
    const int64_t width = info.biWidth, height = info.biHeight;
    if (width <= 0 || height <= 0 || width > kAVIMaxFrameSide || height > kAVIMaxFrameSide) return false;
    return (width * 3 + 3) / 4 * 4 * height <= kAVIMaxFrameBytes;
  }

  HANDLE file_;
  bool videoFormats_;
  uint32_t streamType_ = 0;
};

}  // namespace

TAVIStructure CheckAVIStructure(const std::u16string& fileName, bool videoFormats) {
  const std::u16string path = fileName + u'\0';
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TAVIStructure::NotAVI;
  LARGE_INTEGER length{};
  TAVIStructure result = TAVIStructure::NotAVI;
  uint8_t head[12];
  TAVIStructureReader reader(file, videoFormats);
  if (GetFileSizeEx(file, &length) && length.QuadPart >= 12 && reader.Read(0, head, 12) &&
      std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0)
    result = reader.Chunks(0, static_cast<uint64_t>(length.QuadPart), 0) ? TAVIStructure::Sound : TAVIStructure::Damaged;
  CloseHandle(file);
  return result;
}

}  // namespace imaging

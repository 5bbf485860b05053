/*
 * Builds a whole RIFF AVI file in memory from a TAVIFixture: the headers, a 'movi' list with one
 * '00db' chunk per frame and, when asked, an 'idx1' index into it. The declared sizes may differ
 * from the real ones, and every number is written little-endian.
 */
#include "tests/support/avi_fixture.h"

#include <string>

namespace test_files {

namespace {

void PutAVIFixture32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutAVIFixtureCode(std::vector<uint8_t>& out, const char* code) { out.insert(out.end(), code, code + 4); }

// A chunk: its code, its size and its content (padded to an even length).
void PutAVIFixtureChunk(std::vector<uint8_t>& out, const char* code, const std::vector<uint8_t>& content) {
  PutAVIFixtureCode(out, code);
  PutAVIFixture32(out, uint32_t(content.size()));
  out.insert(out.end(), content.begin(), content.end());
  // The size field keeps the odd length while a zero byte pads the data to an even length.
  if (content.size() & 1) out.push_back(0);
}

// Builds the content of a list, its type code followed by its chunks, which the caller wraps in a
// 'LIST' chunk.
std::vector<uint8_t> AVIFixtureList(const char* type, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> list;
  PutAVIFixtureCode(list, type);
  list.insert(list.end(), content.begin(), content.end());
  return list;
}

}  // namespace

std::vector<uint8_t> AVIFixtureBytes(const TAVIFixture& f) {
  std::vector<uint8_t> mainHeader;
  for (uint32_t value : {40000u, 0u, 0u, f.Index ? 0x10u : 0u, uint32_t(f.Frames), 0u, 1u, f.FrameBytes,
                         uint32_t(f.Width), uint32_t(f.Height), 0u, 0u, 0u, 0u})
    PutAVIFixture32(mainHeader, value);
  std::vector<uint8_t> streamHeader;
  PutAVIFixtureCode(streamHeader, "vids");
  PutAVIFixtureCode(streamHeader, "DIB ");
  for (uint32_t value : {0u, 0u, 0u, 1u, 25u, 0u, uint32_t(f.Frames), f.FrameBytes, 0xFFFFFFFFu, 0u, 0u, 0u})
    PutAVIFixture32(streamHeader, value);
  std::vector<uint8_t> format;
  // This is the 40-byte bitmap header: size, width, height, one plane, 24 bits, no compression and
  // FrameBytes as the image size.
  for (uint32_t value : {40u, uint32_t(f.Width), uint32_t(f.Height)}) PutAVIFixture32(format, value);
  for (uint8_t byte : {1, 0, 24, 0}) format.push_back(byte);  // planes, bits
  for (uint32_t value : {0u, f.FrameBytes, 0u, 0u, 0u, 0u}) PutAVIFixture32(format, value);

  std::vector<uint8_t> streamList, headerList, movi, index;
  PutAVIFixtureChunk(streamList, "strh", streamHeader);
  PutAVIFixtureChunk(streamList, "strf", format);
  PutAVIFixtureChunk(headerList, "avih", mainHeader);
  PutAVIFixtureChunk(headerList, "LIST", AVIFixtureList("strl", streamList));
  for (int32_t n = 0; n < f.Frames; ++n) {
    PutAVIFixtureCode(index, "00db");
    PutAVIFixture32(index, 0x10);
    // The offset is counted from the 'movi' code and taken before this frame's chunk is added, so
    // with 48-byte frames it is 4 for the first frame and 60 for the second.
    PutAVIFixture32(index, uint32_t(4 + movi.size()));
    PutAVIFixture32(index, f.FrameBytes);
    std::vector<uint8_t> frame(f.FrameBytes, uint8_t(0x40 + n * 0x20));
    const uint32_t rows = f.Height < 0 ? uint32_t(-int64_t(f.Height)) : uint32_t(f.Height);
    // Rows count the magnitude of a possibly negative Height, and the guard keeps FrameBytes /
    // rows above zero. With 48 bytes and 4 rows, each row is 12 bytes and byte 13 falls in row 1;
    // any bytes past the whole rows get a row number of rows or more.
    if (f.RowPattern && rows > 0 && f.FrameBytes >= rows)
      for (uint32_t k = 0; k < f.FrameBytes; ++k) frame[k] = AVIFixtureRowValue(n, int32_t(k / (f.FrameBytes / rows)));
    PutAVIFixtureChunk(movi, "00db", frame);
  }

  std::vector<uint8_t> body;
  PutAVIFixtureCode(body, "AVI ");
  PutAVIFixtureChunk(body, "LIST", AVIFixtureList("hdrl", headerList));
  const size_t moviAt = body.size();
  PutAVIFixtureChunk(body, "LIST", AVIFixtureList("movi", movi));
  if (f.MoviSize) {
    std::vector<uint8_t> size;
    PutAVIFixture32(size, f.MoviSize);
    // This overwrites only the 'movi' list's size field, 4 bytes after its 'LIST' code; the
    // content and padding stay as written.
    std::copy(size.begin(), size.end(), body.begin() + moviAt + 4);
  }
  if (f.Index) PutAVIFixtureChunk(body, "idx1", index);
  std::vector<uint8_t> file;
  PutAVIFixtureChunk(file, "RIFF", body);
  return file;
}

}  // namespace test_files

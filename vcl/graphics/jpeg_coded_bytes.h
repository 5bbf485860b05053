// TJPEGCodedBytes: the bytes of a JPEG datastream that make its pixels, as a decode budget counts
// stored data. A reader bounds the frame a file may declare by what its stored bytes can give;
// comments and application segments give no pixel, and counted with the rest they let a file of
// padding and a few coded bytes claim a frame that costs seconds and a gigabyte to decode from
// the zeros standing in for its missing data. So only these count: the entropy-coded data of the
// scans (restart markers left out), the first frame header, and each table slot (quantisation,
// Huffman, arithmetic conditioning) once, at its largest definition, however often the file
// defines it again. Scan headers count nothing: a scan codes pixels only with its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace vcl {

class TDecodeBudget;

class TJPEGCodedBytes {
 public:
  // Counts on `budget` as stored, at their offsets from the start of image.
  explicit TJPEGCodedBytes(TDecodeBudget& budget) : budget_(budget) {}

  // The next `count` bytes of the datastream, which starts at its start-of-image marker, each a
  // step of the budget's work. False once no more are needed: past the end-of-image marker or a
  // damaged segment length.
  bool Feed(const uint8_t* bytes, size_t count);
  // Counts what is still pending (the scan data before the end of a file cut short, the
  // tables); answers the bytes counted in all.
  uint64_t Finish();
  // The components of every scan header met, added up: a decoder passes over every block of a
  // scan's components whatever its data holds, so this many passes over a component's samples
  // are what the scans cost, however few bytes they take.
  uint64_t ScanComponents() const { return scanComponents_; }

 private:
  enum class TState { Between, Marker, Length1, Length2, Segment, Scan, ScanMarker, Done };
  enum class TKind { Skipped, Frame, Tables, ScanHeader };

  void Begin(uint8_t code);
  void EndSegment();
  void CountTables();
  void CountRun(uint64_t end);

  TDecodeBudget& budget_;
  TState state_ = TState::Between;
  TKind kind_ = TKind::Skipped;
  uint8_t code_ = 0;
  uint64_t offset_ = 0;        // of the next byte fed
  uint64_t segmentAt_ = 0;     // where the segment's marker lies
  uint32_t length_ = 0;        // the segment's length field
  uint32_t left_ = 0;          // payload bytes still to come
  std::vector<uint8_t> payload_;  // a table segment's payload
  uint64_t runAt_ = 0;         // where the scan data in hand began
  // Each table slot's largest definition: (segment code, slot) -> (offset, bytes).
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> tables_;
  uint64_t counted_ = 0;
  uint64_t scanComponents_ = 0;
  bool frameCounted_ = false;
  bool finished_ = false;
};

}  // namespace vcl

// TDecodeBudget: what one decode of one input may cost, drawn on by every reader and painter
// before it allocates or loops. It knows the input's size and the caller's ceilings; it answers
// what a packing can give from the bytes really stored (each stored byte counted once, however
// many strips, tiles or keys name it), refuses memory that the stored data cannot fill, and
// counts the decode's work (runs, rows, scans, tiles, bytes unpacked) against a limit that grows
// with the input's bytes and the output's pixels. A small file that declares a huge picture, or
// a long walk over data that never reaches the picture, is refused before it costs anything.
//
// A refusal raises EDecodeBudget, whose message says which bound was passed; a reader turns it
// into its ordinary error (its exception or its aborted flag). The counters stay readable, and
// the last budget of a thread leaves them behind (LastDecodeCounters) for tests to check.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vcl/runtime/exceptions.h"

namespace vcl {

// A decode past one of its bounds.
VCL_EXCEPTION(EDecodeBudget, Exception)

// The most pixels one stored byte of JPEG data can give: every 8 x 8 block of a component takes
// at least one bit, whatever the scans. (A file cut short decodes as if padded, so the bound is
// what keeps a few hundred bytes from declaring a picture of gigabytes.)
inline constexpr uint64_t kJPEGMostPixelsPerStoredByte = 512;
// The most bytes one stored byte gives under the lossless packings the readers share: a
// PackBits run makes 128 bytes of two, an LZW code of at least 9 bits stands for at most 4096
// bytes, and deflate expands about 1032 times (held a little looser here).
inline constexpr uint64_t kPackBitsMostBytesPerStoredByte = 64;
inline constexpr uint64_t kLZWMostBytesPerStoredByte = 4096;
inline constexpr uint64_t kDeflateMostBytesPerStoredByte = 1100;
// The most bytes one stored byte gives under the run packings of single formats: a Targa run
// packet of 128 pixels takes a header and one pixel (128 bytes of two at 8 bits a pixel, 512 of
// five at 32); a BMP run of 255 indexes takes two, but its end of line and delta codes pass
// over the rest of a row or up to 255 rows, which a drawing on an empty ground uses (held to
// the ratio such files were seen to need). A PCX run is a count byte and one value byte, but
// its count has six bits: 63 bytes of two.
inline constexpr uint64_t kTargaRunMostBytesPerStoredByte = 128;
inline constexpr uint64_t kBMPRunMostPixelsPerStoredByte = 4096;
inline constexpr uint64_t kPCXRunMostBytesPerStoredByte = 32;
// The most samples one stored byte of the portable maps' text form gives: a bitmap's digits
// need no separator between them.
inline constexpr uint64_t kPortableMapTextMostSamplesPerStoredByte = 1;

// The most pixels one stored byte of an HD Photo image plane codes: its most compressed file,
// one flat colour at the lowest quality, spends about three bits on a 16 x 16 macroblock
// (4096 x 4096 in 24,782 bytes, 677 pixels a byte); held looser here.
inline constexpr uint64_t kHDPhotoMostPixelsPerStoredByte = 1024;
// The most pixels one stored byte of a camera raw file gives: its loosest packing is the JPEG
// tiles of a lossy digital negative.
inline constexpr uint64_t kCameraRawMostPixelsPerStoredByte = kJPEGMostPixelsPerStoredByte;
// The most bytes one stored byte gives where a run is a count byte and one value byte: SGI
// and Dr. Halo runs of 127 samples, Wavefront runs of 128 (a flat SGI picture of the portable
// map tools' writer gives 61 a byte, its rows' end codes counted).
inline constexpr uint64_t kByteRunMostBytesPerStoredByte = 64;

// The work of a walk whose every step either reaches the picture or is wasted (run-length codes,
// chunks of a container): a sound file spends a few steps a pixel, so the limit is a small
// multiple of the picture's pixels over a base that no real picture's extra steps (row ends,
// moves, a header's chunks) come near, and that a walk passes within milliseconds.
inline constexpr uint64_t kRunWalkBaseWork = uint64_t{1} << 20;
inline constexpr uint64_t kRunWalkWorkPerPixel = 4;

// The caller's ceilings of one decode.
struct TDecodeCeilings {
  // The most memory a decode may hold at once: its buffers and the picture it makes.
  uint64_t MaxBytes = uint64_t{1} << 30;
  // Memory any decode may hold beyond what its stored data can fill: the rows of a chunk the
  // picture needs whole, tables, a modest picture whose file is cut short.
  uint64_t SpareBytes = uint64_t{4} << 20;
  // Working memory a decode may hold beyond what the part of the picture it serves takes: the
  // rows of a chunk far wider than the picture, a painter's block.
  uint64_t ScratchBytes = uint64_t{64} << 20;
  // Work any decode may do, and what each input byte and each output pixel add to it. One unit
  // is about one byte unpacked, one pixel converted or one run, row or tile begun.
  uint64_t BaseWork = uint64_t{64} << 20;
  uint64_t WorkPerInputByte = 2048;
  uint64_t WorkPerPixel = 64;
};

// The ceilings of a reader whose every code, run, row or chunk walked either reaches the picture
// or is wasted: its work is bound by the picture's pixels over a small base, not by the file's
// length, which wasted codes can make as long as they like.
inline TDecodeCeilings RunWalkCeilings() {
  TDecodeCeilings ceilings;
  ceilings.BaseWork = kRunWalkBaseWork;
  ceilings.WorkPerInputByte = 0;
  ceilings.WorkPerPixel = kRunWalkWorkPerPixel;
  return ceilings;
}

// What a decode spent, as its budget counted it.
struct TDecodeCounters {
  uint64_t InputBytes = 0;
  uint64_t StoredBytes = 0;  // distinct input bytes counted as coded data
  uint64_t PeakBytes = 0;    // the most memory held at once
  uint64_t Work = 0;
  uint64_t WorkLimit = 0;
  std::string Refusal;  // the message of the bound passed; empty when none was
};

class TDecodeBudget {
 public:
  explicit TDecodeBudget(uint64_t inputBytes, const TDecodeCeilings& ceilings = {});
  // Leaves the counters as this thread's LastDecodeCounters().
  ~TDecodeBudget();
  TDecodeBudget(const TDecodeBudget&) = delete;
  TDecodeBudget& operator=(const TDecodeBudget&) = delete;

  // The bytes [offset, offset + length) of the input, cut to it, counted as coded data; answers
  // how many of them no earlier call counted. A second strip naming the same bytes gets nothing.
  uint64_t CountStored(uint64_t offset, uint64_t length);
  // The most `stored` bytes can give when one stored byte gives at most `ratio` (saturating).
  static uint64_t MostFrom(uint64_t stored, uint64_t ratio);

  // The pixels the decode delivers: each adds WorkPerPixel to the work limit.
  void SetOutputPixels(uint64_t pixels);

  // `bytes` of memory held for `what`; raises past MaxBytes.
  void Take(uint64_t bytes, std::string_view what);
  // Raises when `fillable`, the most the stored bytes can give towards `bytes` that the data
  // must fill for `what`, falls short of them by more than SpareBytes.
  void CheckFilled(uint64_t bytes, uint64_t fillable, std::string_view what);
  // CheckFilled, then Take.
  void TakeFilled(uint64_t bytes, uint64_t fillable, std::string_view what);
  // Working memory for `what` serving `serves` bytes of the picture; raises when it is larger
  // than that by more than ScratchBytes, then Take.
  void TakeScratch(uint64_t bytes, uint64_t serves, std::string_view what);
  // Memory taken earlier and given back.
  void Release(uint64_t bytes);

  // `units` of work done; raises once the work passes its limit.
  void Spend(uint64_t units);
  // Spend of an estimate reckoned in doubles: one too large for the counter, or not a number
  // (reckoned from infinite coordinates), counts as past every bound.
  void SpendEstimate(double units);

  const TDecodeCeilings& Ceilings() const { return ceilings_; }
  uint64_t HeldBytes() const { return held_; }
  uint64_t WorkLimit() const;
  const TDecodeCounters& Counters() const { return counters_; }

 private:
  [[noreturn]] void Refuse(std::string message);

  TDecodeCeilings ceilings_;
  uint64_t pixels_ = 0;
  uint64_t held_ = 0;
  TDecodeCounters counters_;
  std::map<uint64_t, uint64_t> stored_;  // disjoint ranges counted: start -> end
};

// The counters of the last budget this thread finished with (empty before any).
const TDecodeCounters& LastDecodeCounters();

// Puts this thread's LastDecodeCounters back as they were when it was made: a walk on a budget
// of its own within or after a decode (a directory chain of the picture's metadata) leaves the
// decode's counters behind, not its own.
class TKeptDecodeCounters {
 public:
  TKeptDecodeCounters();
  ~TKeptDecodeCounters();
  TKeptDecodeCounters(const TKeptDecodeCounters&) = delete;
  TKeptDecodeCounters& operator=(const TKeptDecodeCounters&) = delete;

 private:
  TDecodeCounters kept_;
};

}  // namespace vcl

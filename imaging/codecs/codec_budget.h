// A codec's draw on the decode budget: the picture it makes and every buffer it sizes from a
// file field must be one its stored data can fill, and its loops count their work. A refusal
// is the codec's aborting flag, as every other bad input.
#pragma once

#include <cstdint>
#include <string_view>

#include "imaging/params/codec_progress.h"
#include "vcl/runtime/decode_budget.h"

namespace imaging {

// The most pixels a codec decodes: past it a bitmap's row and offset arithmetic would not hold,
// whatever memory the budget still allows (a 1-bit picture).
inline constexpr int64_t kMaxReaderPixels = int64_t(1) << 30;

// The most samples one stored byte of lossless JPEG data gives: each sample's difference takes a
// Huffman code of at least one bit.
inline constexpr uint64_t kLosslessJPEGMostSamplesPerStoredByte = 8;

// The bytes of a width x height picture at `bitsPerPixel`, rows rounded up to whole bytes
// (saturating; 0 for an empty size).
uint64_t CodecPictureBytes(int64_t width, int64_t height, int32_t bitsPerPixel);

// The picture `what` of width x height at `bitsPerPixel` taken from `budget`: its pixels set the
// budget's work limit, and its memory must be what `fillable` bytes (the most the stored data
// can give) fill. Raises vcl::EDecodeBudget when the size is empty or past kMaxReaderPixels, or
// when the budget refuses it.
void TakeCodecPicture(vcl::TDecodeBudget& budget, int64_t width, int64_t height, int32_t bitsPerPixel,
                      uint64_t fillable, std::string_view what);


// The bytes of a picture allocated at `allocatedBits` a pixel that `decoded` bytes of pixels
// stored at `storedBits` a pixel can fill (saturating): what a packed or palette picture costs
// once spread to the format it is kept in.
uint64_t FillableAtAllocation(uint64_t decoded, int32_t storedBits, int32_t allocatedBits);

// Runs `decode`; a refusal of the budget inside it sets the codec's aborting flag and answers
// false.
template <class Decode>
bool DecodeWithinBudget(const TCodecProgress& progress, Decode&& decode) {
  try {
    decode();
    return true;
  } catch (const vcl::EDecodeBudget&) {
    progress.Abort();
    return false;
  }
}

}  // namespace imaging

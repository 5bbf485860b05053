/*
 * Budget arithmetic shared by codecs: picture byte counts that saturate instead of wrapping, and a
 * check that takes a picture's pixels and bytes from a decode budget before anything is allocated.
 */
#include "imaging/codecs/codec_budget.h"

#include <limits>
#include <string>

namespace imaging {

uint64_t CodecPictureBytes(int64_t width, int64_t height, int32_t bitsPerPixel) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return 0;
  // Rows round up to whole bytes: a width of 3 at 1 bit takes (3 + 7) / 8 = 1 byte.
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(bitsPerPixel) + 7) / 8;
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  // Testing against most / height gives the maximum value instead of a product that wraps.
  return rowBytes > most / uint64_t(height) ? most : rowBytes * uint64_t(height);
}


uint64_t FillableAtAllocation(uint64_t decoded, int32_t storedBits, int32_t allocatedBits) {
  if (storedBits <= 0 || allocatedBits <= 0) return 0;
  return vcl::TDecodeBudget::MostFrom(decoded, uint64_t(allocatedBits)) / uint64_t(storedBits);
}

void TakeCodecPicture(vcl::TDecodeBudget& budget, int64_t width, int64_t height, int32_t bitsPerPixel,
                      uint64_t fillable, std::string_view what) {
  if (width <= 0 || height <= 0)
    throw vcl::EDecodeBudget(std::string(what) + " declares no pixels");
  // Dividing the limit by height tests width * height without overflowing the product.
  if (width > kMaxReaderPixels / height)
    throw vcl::EDecodeBudget(std::string(what) + " declares more than " + std::to_string(kMaxReaderPixels) +
                             " pixels");
  // The check above bounds this product to 2^30.
  budget.SetOutputPixels(uint64_t(width) * uint64_t(height));
  budget.TakeFilled(CodecPictureBytes(width, height, bitsPerPixel), fillable, what);
}

}  // namespace imaging

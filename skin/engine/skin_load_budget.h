// What one skin may cost to load: the bytes of its files and the pixels of all its images
// together. Each image's size is read from its header before it is decoded, so that a small
// file that claims a huge picture is refused before any memory is taken for it.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/runtime/exceptions.h"

namespace skin {

// The most the files of one skin (its options and images, unpacked) may hold.
constexpr int64_t MaxSkinFileBytes = 64 * 1024 * 1024;
// The most pixels all images of one skin may have together: 4096 x 4096, 64 MiB at four bytes
// a pixel. A real skin's images have a few hundred thousand.
constexpr int64_t MaxSkinImagePixels = 16 * 1024 * 1024;

// A skin past one of the ceilings; the message says which and by what.
class ESkinTooLarge : public vcl::Exception {
  VCL_CLASS(ESkinTooLarge, vcl::Exception)
  using vcl::Exception::Exception;
};

// "The skin is too large: its files unpack to more than 64 MiB, the most a skin may hold"
std::string SkinFilesTooLargeMessage();

class TSkinLoadBudget {
 public:
  // Counts a file's bytes; raises ESkinTooLarge past MaxSkinFileBytes.
  void SpendBytes(int64_t bytes);
  // Counts the pixels of the image `name`; raises ESkinTooLarge, naming it, past
  // MaxSkinImagePixels.
  void SpendPixels(const std::string& name, int64_t width, int64_t height);

 private:
  int64_t bytes_ = 0;
  int64_t pixels_ = 0;
};

// Width and height from the header of a BMP, PNG or JPEG image; false when the data begins
// with none of them, or the header is cut short or gives no positive size.
bool ReadSkinImageSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height);

}  // namespace skin

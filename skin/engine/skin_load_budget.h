// What one skin may cost to load: the bytes of its files and the pixels of all its images
// together. Each image's size is read from its header before it is decoded, so that a small
// file that claims a huge picture is refused before any memory is taken for it; the decoded
// picture is then held to that size.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace skin {

// The most the files of one skin (its options and images, unpacked) may hold.
constexpr int64_t MaxSkinFileBytes = 64 * 1024 * 1024;
// The most pixels all images of one skin may have together: 4096 x 2048, 32 MiB at four bytes
// a pixel once loaded (a JPEG pattern also keeps its file). A real skin's images have a few
// hundred thousand. At this ceiling every kind of picture a skin may hold loads within a
// second of processor time (bench/skin_loading_bench): the dearest, a PNG of 1 x 8,388,608
// with its hue and saturation changed, in about 0.85 s; a 16-bit PNG with alpha and a hue
// offset about 0.5 s, a JPEG of 64 scans 0.35 s, a CMYK or an arithmetic-coded progressive
// JPEG 0.2 s, BMPs of any depth 0.1 s or less. Twice as many pixels would pass a second.
constexpr int64_t MaxSkinImagePixels = 8 * 1024 * 1024;

// A skin past one of the ceilings; the message says which and by what.
class ESkinTooLarge : public vcl::Exception {
  VCL_CLASS(ESkinTooLarge, vcl::Exception)
  using vcl::Exception::Exception;
};

// "The skin is too large: its files unpack to more than 64 MiB, the most a skin may hold"
std::string SkinFilesTooLargeMessage();

// "The skin is too large: "<name>" takes more than 64 scans to decode, the most a picture of
// a skin may take"
std::string SkinScansTooManyMessage(const std::string& name);

class TSkinLoadBudget {
 public:
  TSkinLoadBudget();

  // Counts a file's bytes; raises ESkinTooLarge past MaxSkinFileBytes.
  void SpendBytes(int64_t bytes);
  // Counts the pixels of the image `name`, four bytes each, against the decode budget of the
  // skin's pictures; raises ESkinTooLarge, naming it, past MaxSkinImagePixels (however large
  // the sizes its header gives).
  void SpendPixels(const std::string& name, int64_t width, int64_t height);

  // The file at `path`, read whole the first time a key names it and its bytes counted then;
  // later keys naming it (in any letter case) are given the same bytes, counted once.
  // Raises ESkinTooLarge past MaxSkinFileBytes, or the stream's error when it cannot be read.
  vcl::TMemoryStream& ReadFile(const std::string& path);

  // The picture decoded from `data` (a file's bytes, as a container item or ReadFile holds
  // them) as `kind`, made by `decode` the first time and kept until the load ends: however many
  // keys name a file, it is decoded once. `fresh` tells the first caller, who may have the
  // picture itself; later ones are given the same object. A decode that failed is kept as that
  // failure: null, or the exception it raised, raised again.
  template <class TPicture>
  std::shared_ptr<TPicture> Decoded(const vcl::TMemoryStream* data, int kind,
                                    const std::function<std::shared_ptr<TPicture>()>& decode, bool& fresh) {
    TDecodedPicture& slot = decoded_[{data, kind}];
    fresh = !slot.done;
    if (fresh) {
      slot.done = true;
      ++decodes_;
      try {
        slot.picture = decode();
      } catch (...) {
        slot.failure = std::current_exception();
      }
    }
    if (slot.failure) std::rethrow_exception(slot.failure);
    return std::static_pointer_cast<TPicture>(slot.picture);
  }
  // How many pictures this load has decoded.
  int Decodes() const { return decodes_; }

 private:
  int64_t bytes_ = 0;
  // The memory the skin's pictures will hold once decoded; its counters are left behind
  // (vcl::LastDecodeCounters) when the load ends.
  vcl::TDecodeBudget pictures_;
  // The files read so far, by upper-cased path; held until the load ends, as a container's
  // items are.
  std::map<std::string, std::unique_ptr<vcl::TMemoryStream>> files_;
  struct TDecodedPicture {
    bool done = false;
    std::shared_ptr<void> picture;
    std::exception_ptr failure;
  };
  std::map<std::pair<const vcl::TMemoryStream*, int>, TDecodedPicture> decoded_;
  int decodes_ = 0;
};

// Width and height from the header of a BMP, PNG or JPEG image; false when the data begins
// with none of them, or the header is cut short or gives no positive size. A JPEG's header is
// read by the decoder itself, so the size is the one it will decode.
bool ReadSkinImageSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height);

// Holds a decoded picture to the size its header gave and the budget counted: raises
// ESkinTooLarge, naming the image, when it has more pixels. A smaller one costs less than was
// counted and passes.
void CheckDecodedSize(const std::string& name, int64_t countedWidth, int64_t countedHeight, int64_t width,
                      int64_t height);

}  // namespace skin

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

// The most the files of one skin (its options and images, unpacked) may hold: room for pictures
// at the ceilings below (a 32-bit BMP of 2,097,152 pixels takes 8 MiB), and little to read or
// unpack besides.
constexpr int64_t MaxSkinFileBytes = 12 * 1024 * 1024;
// The most its options (Options.dat) may hold: ten times the program's own skin's. Every key
// is parsed, and a section of many keys read with its inheritance; a key naming a picture of a
// folder skin asks the platform whether the file exists. At this size the dearest options (a
// key a line, each naming a file the folder lacks) load in about 0.15 s of processor time.
constexpr int64_t MaxSkinOptionsBytes = 64 * 1024;

// What decoding a skin's pictures may cost, all of them together, in units of about 0.05
// microseconds of processor time each (measured with bench/skin_loading_bench on noisy pictures
// of every kind, loaded with the hue and saturation changed, on a machine busy on all cores):
// each picture draws on it for its pixels by kind, and a JPEG for its file's bytes as well, since
// its decoder spends its time on the coded data, which noise makes dense. At the ceiling the
// dearest kinds (noisy BMPs, a PNG one pixel wide, an arithmetic-coded JPEG) load in 0.3-0.4 s;
// with the dearest options and the files at their ceilings besides, in about 0.4 s (16 MiB of
// files took twice that in a spell of slow page faults). A change of hue or saturation loads the
// skin again and costs as much as the load.
constexpr int64_t MaxSkinPictureWork = 8 * 1024 * 1024;
// A BMP pixel: read, made 24-bit and recoloured (the hue and the saturation each a colour
// conversion): 2,097,152 pixels (2048 x 1024) at most.
constexpr int64_t SkinBmpPixelWork = 4;
// A PNG pixel: inflated, unfiltered and converted from up to eight bytes (16-bit samples with
// alpha are the dearest), then recoloured: 1,048,576 pixels at most. A row costs less than this
// pixel's share, so a picture one pixel wide needs no count of its own.
constexpr int64_t SkinPngPixelWork = 8;
// A JPEG pixel: transformed and converted; a small JPEG becomes a mask and is recoloured as a
// BMP is.
constexpr int64_t SkinJpegPixelWork = 4;
// A byte of a JPEG's file, Huffman-coded and arithmetic-coded (progressive scans, CMYK and
// repeated scans included): a noisy picture at the finest quality stores three or four bytes a
// pixel, so that its ceiling is a fifth to a third of a flat picture's.
constexpr int64_t SkinJpegByteWork = 2;
constexpr int64_t SkinArithmeticJpegByteWork = 4;
// The most pixels all pictures of a skin may have together (the cheapest kind's pixels at the
// work ceiling): 8 MiB at four bytes a pixel once loaded (a JPEG pattern also keeps its file).
constexpr int64_t MaxSkinImagePixels = MaxSkinPictureWork / SkinBmpPixelWork;
// The message of a skin past it tells a JPEG's bytes as half a pixel, or a whole one.
static_assert(SkinJpegByteWork * 2 == SkinJpegPixelWork && SkinArithmeticJpegByteWork == SkinJpegPixelWork);

// The kinds of picture a skin may hold.
enum class TSkinPictureKind { Bmp, Png, Jpeg };

// What a picture costs to decode: its header's size, by kind; a JPEG's coded bytes and coding.
struct TSkinPictureCost {
  TSkinPictureKind kind = TSkinPictureKind::Bmp;
  int64_t width = 0, height = 0;
  int64_t storedBytes = 0;  // a JPEG's file
  bool arithmetic = false;  // a JPEG's coding
};
// Its units of MaxSkinPictureWork; sides must be within MaxSkinImagePixels (no product wraps).
int64_t SkinPictureWork(const TSkinPictureCost& picture);

// A skin past one of the ceilings; the message says which and by what.
class ESkinTooLarge : public vcl::Exception {
  VCL_CLASS(ESkinTooLarge, vcl::Exception)
  using vcl::Exception::Exception;
};

// "The skin is too large: its files unpack to more than 12 MiB, the most a skin may hold"
std::string SkinFilesTooLargeMessage();

// "The skin is too large: its options hold more than 64 KiB, the most a skin may have"
std::string SkinOptionsTooLargeMessage();

// "The skin is too large: with "<name>" its pictures cost more to decode than a skin may
// spend (...)"
std::string SkinPicturesTooCostlyMessage(const std::string& name);

// "The skin is too large: "<name>" takes more than 64 scans to decode, the most a picture of
// a skin may take"
std::string SkinScansTooManyMessage(const std::string& name);

class TSkinLoadBudget {
 public:
  TSkinLoadBudget();

  // Counts a file's bytes; raises ESkinTooLarge past MaxSkinFileBytes.
  void SpendBytes(int64_t bytes);
  // Counts the picture `name` before it is decoded: its work against MaxSkinPictureWork and its
  // pixels, four bytes each, against the decode budget of the skin's pictures. Raises
  // ESkinTooLarge, naming it, past either (however large the sizes its header gives).
  void SpendPicture(const std::string& name, const TSkinPictureCost& picture);
  // The work the pictures counted so far cost.
  int64_t PictureWork() const { return work_; }

  // The file at `path`, read whole the first time a key names it and its bytes counted then;
  // later keys naming it (in any letter case) are given the same bytes, counted once.
  // Raises ESkinTooLarge past MaxSkinFileBytes, or past `mostBytes` for this file with
  // `tooLarge` as its message (before reading it), or the stream's error when it cannot be read.
  vcl::TMemoryStream& ReadFile(const std::string& path, int64_t mostBytes = MaxSkinFileBytes,
                               const std::string& tooLarge = SkinFilesTooLargeMessage());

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
  int64_t work_ = 0;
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

// The cost of a BMP, PNG or JPEG image from its header: its kind, size and stored bytes (and a
// JPEG's coding); false when the data begins with none of them, or the header is cut short or
// gives no positive size. A JPEG's header is read by the decoder itself, so the size is the one
// it will decode.
bool ReadSkinPictureCost(const uint8_t* data, size_t size, TSkinPictureCost& picture);
// Only the width and height of the same.
bool ReadSkinImageSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height);

// Raises ESkinTooLarge (SkinOptionsTooLargeMessage) when options of `bytes` pass
// MaxSkinOptionsBytes.
void CheckSkinOptionsSize(int64_t bytes);

// Holds a decoded picture to the size its header gave and the budget counted: raises
// ESkinTooLarge, naming the image, when it has more pixels. A smaller one costs less than was
// counted and passes.
void CheckDecodedSize(const std::string& name, int64_t countedWidth, int64_t countedHeight, int64_t width,
                      int64_t height);

}  // namespace skin

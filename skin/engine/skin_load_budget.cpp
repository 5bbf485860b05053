/*
 * Holds each skin load to its ceilings. A picture's header (a BMP's, a PNG's IHDR, or a JPEG's as
 * the decoder itself reads it) becomes a TSkinPictureCost. SpendPicture charges that cost's work,
 * and four bytes a pixel, before anything is decoded. ReadFile reads each file once by its
 * upper-cased path and counts its bytes then. CheckDecodedSize holds the decoded picture to the
 * size its header gave. Every refusal is an ESkinTooLarge, and its message takes its numbers from
 * the constants, so a changed ceiling changes the text too.
 */
#include "skin/engine/skin_load_budget.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "clib/jpeg_bridge.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

namespace {

// BMP fields are little-endian and PNG's are big-endian; each byte is widened to 32 bits before it
// is shifted.
uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Little32(const uint8_t* p) { return Little16(p) | Little16(p + 2) << 16; }
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The file header (14 bytes), then the size of the info header: 12 bytes for the oldest
// form with 16-bit sizes, more for the others with 32-bit ones (height negative top-down).
bool BitmapSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  // 14 bytes of file header, 4 of info-header size, then two 16-bit sides end at byte 22; the
  // 32-bit form needs 26.
  if (size < 22) return false;
  if (Little32(data + 14) == 12) {
    width = Little16(data + 18);
    height = Little16(data + 20);
    return true;
  }
  if (size < 26) return false;
  width = int32_t(Little32(data + 18));
  // The height is widened before llabs, since a top-down height of INT32_MIN has no positive
  // 32-bit value; a negative width stays negative and ReadSkinPictureCost refuses it.
  height = std::llabs(int64_t(int32_t(Little32(data + 22))));
  return true;
}

bool PngSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  // The 8-byte signature and the 4-byte chunk length put the chunk type at 12, the width at 16 and
  // the height at 20, ending at 24.
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  width = Big32(data + 16);
  height = Big32(data + 20);
  return true;
}

// The decoder's own header read: the size it will decode, with the markers it skips as fill
// skipped here too.
bool JpegSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height, bool& arithmetic) {
  // The other options are zeroed and the scale is 1/1, so the size read is the full-size decode.
  jpeg_lib_mem_decode_options fullSize{};
  fullSize.scale_denom = 1;
  jpeg_lib_mem_info info;
  if (jpeg_lib_mem_read_info(data, size, &fullSize, &info) != 0) return false;
  width = info.width;
  height = info.height;
  arithmetic = info.arithmetic != 0;
  return true;
}

// 1234567 as "1,234,567".
std::string Grouped(int64_t n) {
  // For 1234567 (7 digits), a comma goes before i = 1 (6 digits left) and i = 4 (3 left).
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string SkinFilesTooLargeMessage() {
  // Shifted down to whole MiB: 12,582,912 >> 20 = 12.
  return "The skin is too large: its files unpack to more than " + std::to_string(MaxSkinFileBytes >> 20) +
         " MiB, the most a skin may hold";
}

std::string SkinOptionsTooLargeMessage() {
  return "The skin is too large: its options hold more than " + std::to_string(MaxSkinOptionsBytes >> 10) +
         " KiB, the most a skin may have";
}

std::string SkinPicturesTooCostlyMessage(const std::string& name) {
  // Each kind's pixel ceiling is the work ceiling divided by its pixel work: 8,388,608 / 4 =
  // 2,097,152 for BMP and JPEG, and / 8 = 1,048,576 for PNG.
  return "The skin is too large: with \"" + name + "\" its pictures cost more to decode than a skin may spend (" +
         Grouped(MaxSkinPictureWork / SkinBmpPixelWork) + " pixels of BMP pictures, " +
         Grouped(MaxSkinPictureWork / SkinPngPixelWork) + " of PNG, " +
         Grouped(MaxSkinPictureWork / SkinJpegPixelWork) +
         " of JPEG with each byte of its file counted as half a pixel, a whole one when arithmetic-coded, or a share "
         "of each)";
}

void CheckSkinOptionsSize(int64_t bytes) {
  if (bytes > MaxSkinOptionsBytes) throw ESkinTooLarge(SkinOptionsTooLargeMessage());
}

int64_t SkinPictureWork(const TSkinPictureCost& picture) {
  // SpendPicture has bounded both sides to MaxSkinImagePixels (2^21), so the product is at most
  // 2^42.
  const int64_t pixels = picture.width * picture.height;
  switch (picture.kind) {
    case TSkinPictureKind::Bmp: return pixels * SkinBmpPixelWork;
    case TSkinPictureKind::Png: return pixels * SkinPngPixelWork;
    // A 1000 x 1000 Huffman-coded JPEG of 300,000 bytes costs 4,000,000 + 600,000 = 4,600,000
    // units.
    case TSkinPictureKind::Jpeg:
      return pixels * SkinJpegPixelWork +
             picture.storedBytes * (picture.arithmetic ? SkinArithmeticJpegByteWork : SkinJpegByteWork);
  }
  return 0;
}

std::string SkinScansTooManyMessage(const std::string& name) {
  return "The skin is too large: \"" + name + "\" takes more than " + std::to_string(JPEG_LIB_MEM_MAX_SCANS) +
         " scans to decode, the most a picture of a skin may take";
}

void TSkinLoadBudget::SpendBytes(int64_t bytes) {
  bytes_ += bytes;
  if (bytes < 0 || bytes_ > MaxSkinFileBytes) throw ESkinTooLarge(SkinFilesTooLargeMessage());
}

namespace {

vcl::TDecodeCeilings SkinPictureCeilings() {
  vcl::TDecodeCeilings ceilings;
  // 2,097,152 pixels at 4 bytes each is 8 MiB of decoded pictures in all.
  ceilings.MaxBytes = uint64_t(MaxSkinImagePixels) * 4;
  return ceilings;
}

}  // namespace

TSkinLoadBudget::TSkinLoadBudget() : pictures_(0, SkinPictureCeilings()) {}

void TSkinLoadBudget::SpendPicture(const std::string& name, const TSkinPictureCost& picture) {
  // Each side is checked before the product: two sides of 32 bits would pass it wrapped. A
  // file's bytes are within MaxSkinFileBytes, so no work wraps either.
  const int64_t width = picture.width, height = picture.height;
  const bool sane = width >= 0 && height >= 0 && width <= MaxSkinImagePixels && height <= MaxSkinImagePixels &&
                    picture.storedBytes >= 0 && picture.storedBytes <= MaxSkinFileBytes;
  try {
    if (!sane) throw vcl::EDecodeBudget("");
    const int64_t work = SkinPictureWork(picture);
    // The test is against the room left, so no sum can wrap. With 8,000,000 already spent, a
    // picture costing 400,000 is refused, since only 388,608 is left.
    if (work > MaxSkinPictureWork - work_) throw vcl::EDecodeBudget("");
    // work_ grows only after Take succeeds, so a refused picture leaves both totals as they were.
    pictures_.Take(uint64_t(width) * uint64_t(height) * 4, name);
    work_ += work;
  } catch (const vcl::EDecodeBudget&) {
    throw ESkinTooLarge(SkinPicturesTooCostlyMessage(name));
  }
}

vcl::TMemoryStream& TSkinLoadBudget::ReadFile(const std::string& path, int64_t mostBytes,
                                              const std::string& tooLarge) {
  // operator[] makes an empty slot; an open or a read that raises leaves it null, so a later call
  // tries again.
  std::unique_ptr<vcl::TMemoryStream>& slot = files_[vcl::UpperCase(path)];
  if (!slot) {
    vcl::TFileStream file(path, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    const int64_t size = file.Size();
    // Checked before counting or reading, so an oversized file is refused with its own message and
    // nothing is allocated for it.
    if (size > mostBytes) throw ESkinTooLarge(tooLarge);
    SpendBytes(size);
    auto data = std::make_unique<vcl::TMemoryStream>();
    data->SetSize(size);
    // SpendBytes has already held the total to 12 MiB, so the size fits the 32-bit count.
    if (size > 0) file.ReadBuffer(data->Memory(), int32_t(size));
    slot = std::move(data);
  }
  // Rewound for each caller, since every key naming the file gets the same stream.
  slot->SetPosition(0);
  return *slot;
}

void CheckDecodedSize(const std::string& name, int64_t countedWidth, int64_t countedHeight, int64_t width,
                      int64_t height) {
  // Only the pixel count is compared, so a picture with its sides swapped passes.
  if (width * height <= countedWidth * countedHeight) return;
  throw ESkinTooLarge("The skin is too large: \"" + name + "\" decodes to " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels, more than the " + std::to_string(countedWidth) + " x " +
                      std::to_string(countedHeight) + " its header gives");
}

bool ReadSkinPictureCost(const uint8_t* data, size_t size, TSkinPictureCost& picture) {
  // Reset first, so a failed read leaves zero sides and the BMP kind.
  picture = TSkinPictureCost{};
  picture.storedBytes = int64_t(size);
  int64_t& width = picture.width;
  int64_t& height = picture.height;
  bool known = false;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    known = BitmapSize(data, size, width, height);
  } else if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0) {
    picture.kind = TSkinPictureKind::Png;
    known = PngSize(data, size, width, height);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    picture.kind = TSkinPictureKind::Jpeg;
    known = JpegSize(data, size, width, height, picture.arithmetic);
  }
  // Positive sides are required, so a negative BMP width or a zero side counts as an unreadable
  // header.
  return known && width > 0 && height > 0;
}

bool ReadSkinImageSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  TSkinPictureCost picture;
  const bool known = ReadSkinPictureCost(data, size, picture);
  width = known ? picture.width : 0;
  height = known ? picture.height : 0;
  return known;
}

}  // namespace skin

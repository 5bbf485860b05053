/*
 * Reads netpbm's PBM, PGM, PPM and PAM bytes, plain or raw, into 8-bit RGBA and measures them
 * against a saved bitmap. A header tokenizer hands ParsePortableMap its fields and the raster's
 * start, and the parser gathers every sample into one list before scaling them. A short or
 * malformed file yields the default picture, whose width is 0. TakeAlphaMap parses a second map to
 * replace the alpha, Compare walks both pictures pixel by pixel, and ColourCount counts distinct
 * colours with an early stop.
 */
#include "tests/support/independent_decode.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

#include "imaging/model/ie_bitmap.h"

namespace independent_decode {

namespace {

// The header's fields, skipping white space and comments; -1 when the bytes end first.
class THeaderTokens {
 public:
  explicit THeaderTokens(const test_files::Bytes& bytes) : bytes_(bytes) {}
  // Skips white space and '#' comments up to a line's end, then gathers bytes up to the next white
  // space; an empty token means the bytes ended.
  std::string Next() {
    while (at_ < bytes_.size()) {
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (std::isspace(bytes_[at_])) {
        ++at_;
      } else {
        break;
      }
    }
    std::string token;
    while (at_ < bytes_.size() && !std::isspace(bytes_[at_])) token += char(bytes_[at_++]);
    return token;
  }
  // An empty token, or one not starting with a digit (a sign included), gives -1, which callers
  // take as a failed read.
  int32_t Number() {
    const std::string token = Next();
    return token.empty() || !std::isdigit(uint8_t(token[0])) ? -1 : std::atoi(token.c_str());
  }
  // The raster starts after the one white-space byte that ends the header.
  size_t RasterStart() const { return at_ + 1; }
  size_t at_ = 0;

 private:
  const test_files::Bytes& bytes_;
};

}  // namespace

TDecodedPicture ParsePortableMap(const test_files::Bytes& bytes) {
  TDecodedPicture picture;
  THeaderTokens tokens(bytes);
  const std::string magic = tokens.Next();
  // Only P1 to P7 pass; anything else returns the default picture, invalid by its width of 0.
  if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') return picture;
  const char kind = magic[1];
  int32_t width = -1, height = -1, depth = 1, maxval = 1;
  std::string tupleType;
  if (kind == '7') {
    // PAM keys come in any order until ENDHDR or the end of the bytes; a key not listed here is
    // passed over.
    for (std::string key = tokens.Next(); !key.empty() && key != "ENDHDR"; key = tokens.Next()) {
      if (key == "WIDTH") width = tokens.Number();
      else if (key == "HEIGHT") height = tokens.Number();
      else if (key == "DEPTH") depth = tokens.Number();
      else if (key == "MAXVAL") maxval = tokens.Number();
      else if (key == "TUPLTYPE") tupleType = tokens.Next();
    }
  } else {
    width = tokens.Number();
    height = tokens.Number();
    if (kind != '1' && kind != '4') maxval = tokens.Number();
    depth = kind == '3' || kind == '6' ? 3 : 1;
  }
  // Depths 1 to 4 are grey, grey with alpha, colour, and colour with alpha, as the conversion
  // below reads them.
  if (width <= 0 || height <= 0 || depth < 1 || depth > 4 || maxval < 1 || maxval > 65535) return picture;
  const size_t pixels = size_t(width) * height;
  std::vector<uint32_t> samples;
  samples.reserve(pixels * depth);
  size_t at = tokens.RasterStart();
  if (kind <= '3') {  // plain text samples
    tokens.at_ = at - 1;
    // Plain kinds P1 to P3 read each sample as a decimal token; a missing or non-numeric one
    // abandons the picture.
    for (size_t i = 0; i < pixels * depth; ++i) {
      const int32_t value = tokens.Number();
      if (value < 0) return picture;
      samples.push_back(uint32_t(value));
    }
  } else if (kind == '4') {
    // Rows pad to whole bytes, most significant bit first: width 10 gives 2 bytes a row, and pixel
    // 9 is bit 6 of the second byte.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    if (bytes.size() < at + rowBytes * height) return picture;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) samples.push_back((bytes[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
  } else {
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    // The raster must hold every sample before any is read; two-byte samples are read high byte
    // first.
    if (bytes.size() < at + pixels * depth * sampleBytes) return picture;
    for (size_t i = 0; i < pixels * depth; ++i, at += sampleBytes)
      samples.push_back(sampleBytes == 2 ? uint32_t(bytes[at]) << 8 | bytes[at + 1] : bytes[at]);
  }
  // PBM's 1 is black; 16-bit samples keep their high byte, other depths scale to 8 bits.
  auto eight = [&](uint32_t value) -> uint8_t {
    if (kind == '1' || kind == '4') return value ? 0 : 255;
    if (maxval == 65535) return uint8_t(value >> 8);
    // Rounds to nearest: maxval 15 and sample 7 give (1785 + 7) / 15 = 119.
    return uint8_t((value * 255 + uint32_t(maxval) / 2) / uint32_t(maxval));
  };
  picture.rgba.resize(pixels * 4);
  picture.hasAlpha = depth == 2 || depth == 4;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t* s = &samples[i * depth];
    // Grey depths copy their one sample to all three colour channels; alpha, when present, is the
    // last sample.
    const bool colour = depth >= 3;
    picture.rgba[i * 4] = eight(s[0]);
    picture.rgba[i * 4 + 1] = eight(colour ? s[1] : s[0]);
    picture.rgba[i * 4 + 2] = eight(colour ? s[2] : s[0]);
    picture.rgba[i * 4 + 3] = picture.hasAlpha ? eight(s[depth - 1]) : 255;
  }
  picture.width = width;
  picture.height = height;
  return picture;
}

bool TakeAlphaMap(TDecodedPicture& picture, const test_files::Bytes& greyMap) {
  const TDecodedPicture alpha = ParsePortableMap(greyMap);
  if (alpha.width != picture.width || alpha.height != picture.height) return false;
  // The alpha map's red channel, equal to its grey level, becomes each pixel's alpha.
  for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) picture.rgba[i * 4 + 3] = alpha.rgba[i * 4];
  picture.hasAlpha = true;
  return true;
}

TPictureDifference Compare(const TDecodedPicture& decoded, imaging::TIEBitmap& bitmap, int32_t clearBelow,
                           bool binaryAlpha) {
  TPictureDifference difference;
  difference.sameSize = decoded.width == bitmap.Width() && decoded.height == bitmap.Height();
  if (!difference.sameSize) return difference;
  int64_t total = 0, counted = 0;
  int32_t worstPixel = -1;
  for (int32_t y = 0; y < decoded.height; ++y)
    for (int32_t x = 0; x < decoded.width; ++x) {
      const uint8_t* got = &decoded.rgba[(size_t(y) * decoded.width + x) * 4];
      const imaging::TRGB want = bitmap.GetPixelRGB(x, y);
      const uint8_t sourceAlpha = bitmap.HasAlphaChannel() ? bitmap.GetAlphaAt(x, y) : 255;
      // With binaryAlpha, a bitmap alpha of 200 is expected as 0 in the file.
      const uint8_t alpha = binaryAlpha && sourceAlpha < 255 ? 0 : sourceAlpha;
      const int32_t alphaError = std::abs(got[3] - alpha);
      // The alpha error is recorded for every pixel, before the clearBelow skip.
      difference.largestAlpha = std::max(difference.largestAlpha, alphaError);
      if (sourceAlpha < clearBelow) continue;
      const int32_t errors[3] = {std::abs(got[0] - want.r), std::abs(got[1] - want.g), std::abs(got[2] - want.b)};
      const int32_t worst = std::max({errors[0], errors[1], errors[2], alphaError});
      total += errors[0] + errors[1] + errors[2];
      counted += 3;
      // The strict comparison keeps the first pixel in row order among those tied at the worst
      // error, alpha included.
      if (worst > worstPixel) {
        worstPixel = worst;
        difference.firstLargest = std::to_string(x) + "," + std::to_string(y) + ": got " + std::to_string(got[0]) +
                                  "," + std::to_string(got[1]) + "," + std::to_string(got[2]) + "," +
                                  std::to_string(got[3]) + " want " + std::to_string(want.r) + "," +
                                  std::to_string(want.g) + "," + std::to_string(want.b) + "," + std::to_string(alpha);
      }
      difference.largest = std::max({difference.largest, errors[0], errors[1], errors[2]});
    }
  difference.mean = counted ? double(total) / counted : 0;
  return difference;
}

int32_t ColourCount(imaging::TIEBitmap& bitmap, int32_t limit) {
  std::set<uint32_t> colours;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const imaging::TRGB c = bitmap.GetPixelRGB(x, y);
      colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
      // Returns as soon as the set passes limit, so any result above limit is limit + 1.
      if (int32_t(colours.size()) > limit) return int32_t(colours.size());
    }
  return int32_t(colours.size());
}

}  // namespace independent_decode

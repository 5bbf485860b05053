/*
 * Converts metadata blocks to and from the hexadecimal text that PNG raw-profile chunks carry, and
 * recognises the IPTC profile's chunk keyword without regard to case. The decoder skips leading
 * newlines and the name line, reads a decimal byte count, then pairs hex digits into bytes. The
 * encoder writes the same layout, and the IPTC pair wraps both: decoding puts the Photoshop
 * signature in front of resources, and encoding strips it.
 */
#include "imaging/codecs/png/png_raw_profile.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "imaging/metadata/iptc.h"

namespace imaging {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits a line: the usual width, which every reader of these profiles takes.
constexpr size_t kDigitsPerLine = 72;

}  // namespace

bool IsPNGIPTCProfileKey(const std::string& key) {
  const std::string wanted = kPNGIPTCProfileKey;
  if (key.size() != wanted.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(key[i])) != std::tolower(static_cast<unsigned char>(wanted[i])))
      return false;
  return true;
}

bool DecodePNGRawProfile(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  size_t at = 0;
  while (at < text.size() && text[at] == '\n') ++at;
  at = text.find('\n', at);  // past the name
  if (at == std::string::npos) return false;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  uint64_t length = 0;
  const size_t digitsAt = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    length = length * 10 + uint64_t(text[at++] - '0');
    // Two digits a byte: a length the text cannot hold is a lie, refused before anything is kept.
    if (length > text.size() / 2) return false;
  }
  // A count with no digits, or of zero, is refused, so text such as "\nname\n0\n" returns false.
  if (at == digitsAt || length == 0) return false;
  bytes.reserve(size_t(length));
  int high = -1;
  for (; at < text.size() && bytes.size() < length; ++at) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) continue;
    const int digit = HexDigit(text[at]);
    // Any character that is neither whitespace nor a hex digit ends the digits; falling short of
    // `length` then fails below.
    if (digit < 0) break;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(uint8_t(high << 4 | digit));
      high = -1;
    }
  }
  // On failure `bytes` is left empty, never partly filled.
  if (bytes.size() == length) return true;
  bytes.clear();
  return false;
}

std::string EncodePNGRawProfile(const std::string& name, const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  char length[32];
  // The count is padded to eight places, so 300 bytes give "     300".
  std::snprintf(length, sizeof length, "%8zu", bytes.size());
  std::string text = "\n" + name + "\n" + length + "\n";
  text.reserve(text.size() + bytes.size() * 2 + bytes.size() / (kDigitsPerLine / 2) + 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
    // A newline ends every 36 bytes (72 digits) and the last byte, so 40 bytes give a line of 72
    // digits and a line of 8.
    if ((i + 1) % (kDigitsPerLine / 2) == 0 || i + 1 == bytes.size()) text.push_back('\n');
  }
  return text;
}

bool DecodePNGIPTCProfile(const std::string& text, std::vector<uint8_t>& block) {
  if (!DecodePNGRawProfile(text, block)) return false;
  // Only a block opening with a resource's "8BIM" gets the signature; bare IPTC records stay as
  // decoded.
  if (block.size() >= 4 && std::memcmp(block.data(), "8BIM", 4) == 0)
    block.insert(block.begin(), kPhotoshopSignature, kPhotoshopSignature + kPhotoshopSignatureSize);
  return true;
}

std::string EncodePNGIPTCProfile(const std::vector<uint8_t>& block) {
  // Only a block opening with the whole signature loses it; any other block is written unchanged.
  const bool signed_ = block.size() >= kPhotoshopSignatureSize &&
                       std::memcmp(block.data(), kPhotoshopSignature, kPhotoshopSignatureSize) == 0;
  return EncodePNGRawProfile("IPTC profile", signed_ ? std::vector<uint8_t>(block.begin() + std::ptrdiff_t(kPhotoshopSignatureSize), block.end())
                                                     : block);
}

}  // namespace imaging

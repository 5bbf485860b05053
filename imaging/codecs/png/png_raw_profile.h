// The "raw profile" text chunks, in which PNG files carry metadata blocks that have no chunk of
// their own: a line with the profile's name, a line with its length in bytes, then its bytes in
// hexadecimal digits, wrapped in lines. The IPTC block travels so, as a Photoshop resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

// The keyword of the text chunk holding the IPTC block (compared without regard to case).
inline constexpr char kPNGIPTCProfileKey[] = "Raw profile type iptc";
bool IsPNGIPTCProfileKey(const std::string& key);

// The profile's bytes; false when the text is not such a profile or its digits fall short of
// the length it states.
bool DecodePNGRawProfile(const std::string& text, std::vector<uint8_t>& bytes);
// The profile's text for `bytes`, as the decoder reads it.
std::string EncodePNGRawProfile(const std::string& name, const std::vector<uint8_t>& bytes);

// The IPTC profile holds Photoshop resources without the block's signature, or bare IPTC
// records: decoded, the resources get the signature the IPTC list and resource code expect;
// encoded, a block loses it again.
bool DecodePNGIPTCProfile(const std::string& text, std::vector<uint8_t>& block);
std::string EncodePNGIPTCProfile(const std::vector<uint8_t>& block);

}  // namespace imaging

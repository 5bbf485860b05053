#include "imaging/metadata/jpeg_metadata_segments.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <utility>

#include "imaging/base/hash_stream.h"
#include "imaging/metadata/iptc.h"
#include "imaging/metadata/xmp_packet.h"

namespace imaging {

namespace {

constexpr int32_t kSegmentPhotoshopSignatureLength = int32_t(kPhotoshopSignatureSize);
constexpr uint32_t kSegmentIPTCResourceId = 0x0404;

// The extension identifier with its zero byte, then the GUID (32 hex digits), the full length
// and the piece's offset (big-endian 32-bit each), then the piece.
constexpr char kXMPExtensionNamespace[] = "http://ns.adobe.com/xmp/extension/";
constexpr int32_t kXMPExtensionNamespaceLength = 35;
constexpr int32_t kXMPGuidLength = 32;
constexpr int32_t kXMPExtensionHeaderLength = kXMPExtensionNamespaceLength + kXMPGuidLength + 8;
constexpr char kHasExtendedXMP[] = "HasExtendedXMP";

uint32_t ReadSegmentBE32(const uint8_t* at) {
  return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

void AppendSegmentBE32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The byte length of the resource at `pos` of a block (signature, "8BIM", id, padded name, size,
// padded data), or 0 when it is damaged or runs past the end. `id` gets its id.
size_t PhotoshopResourceLength(const std::vector<uint8_t>& block, size_t pos, uint32_t& id) {
  const size_t end = block.size();
  if (pos + 12 > end || std::memcmp(block.data() + pos, "8BIM", 4) != 0) return 0;
  id = (uint32_t(block[pos + 4]) << 8) | block[pos + 5];
  const size_t sizeAt = pos + 6 + ((1 + size_t(block[pos + 6]) + 1) & ~size_t(1));
  if (sizeAt + 4 > end) return 0;
  const size_t size = ReadSegmentBE32(block.data() + sizeAt);
  const size_t dataAt = sizeAt + 4;
  if (size > end - dataAt) return 0;
  // The padding byte of an odd size may be missing after the last resource.
  return std::min(end, dataAt + ((size + 1) & ~size_t(1))) - pos;
}

std::string XMPGuidOf(const std::string& extension) {
  TIEHashStream hash(CALG_MD5);
  hash.WriteBuffer(extension.data(), static_cast<int32_t>(extension.size()));
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string guid;
  for (unsigned char byte : hash.HashValue()) {
    guid += kHexDigits[byte >> 4];
    guid += kHexDigits[byte & 15];
  }
  return guid;
}

// The main packet of an extended one: the note naming the extension and nothing else.
std::string BareMainXMPPacket(const std::string& guid) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\">\n"
         "   <xmpNote:HasExtendedXMP>" +
         guid +
         "</xmpNote:HasExtendedXMP>\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

// The extension is an x:xmpmeta element without the packet wrapper around it.
std::string WithoutPacketWrapper(const std::string& xmpText) {
  const size_t begin = xmpText.find("<x:xmpmeta");
  const std::string closing = "</x:xmpmeta>";
  const size_t end = xmpText.rfind(closing);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return xmpText;
  return xmpText.substr(begin, end + closing.size() - begin);
}

// The GUID the main packet names, in either of RDF's forms (attribute or element); empty when
// it names none.
std::string NamedExtensionGuid(const std::string& main, size_t& noteAt) {
  noteAt = main.find(kHasExtendedXMP);
  if (noteAt == std::string::npos) return {};
  size_t at = noteAt + std::strlen(kHasExtendedXMP);
  while (at < main.size() && (main[at] == ' ' || main[at] == '=' || main[at] == '"' || main[at] == '\'' ||
                              main[at] == '>'))
    ++at;
  if (at + kXMPGuidLength > main.size()) return {};
  std::string guid = main.substr(at, kXMPGuidLength);
  for (char c : guid)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return guid;
}

// The main packet without the note naming the extension: the element from its opening '<', or
// the attribute from the blank before it. Unchanged when the note's form is not recognised.
std::string WithoutExtensionNote(const std::string& main, size_t noteAt, const std::string& guid) {
  const size_t nameStart = main.find_last_of("< \t\r\n", noteAt);
  if (nameStart == std::string::npos) return main;
  const size_t guidAt = main.find(guid, noteAt);
  if (main[nameStart] == '<') {
    const size_t closing = main.find('>', main.find("</", guidAt));
    if (closing == std::string::npos) return main;
    return main.substr(0, nameStart) + main.substr(closing + 1);
  }
  const size_t quote = guidAt + guid.size();
  if (quote >= main.size() || (main[quote] != '"' && main[quote] != '\'')) return main;
  return main.substr(0, nameStart) + main.substr(quote + 1);
}

// The extension's descriptions (the content of its rdf:RDF) put into the main packet before
// the end of its rdf:RDF; empty when either lacks one.
std::string MergedXMPPacket(const std::string& main, const std::string& extension) {
  const size_t rdfOpen = extension.find("<rdf:RDF");
  const size_t rdfContent = rdfOpen == std::string::npos ? rdfOpen : extension.find('>', rdfOpen);
  const size_t rdfClose = extension.rfind("</rdf:RDF>");
  const size_t mainClose = main.rfind("</rdf:RDF>");
  if (rdfContent == std::string::npos || rdfClose == std::string::npos || rdfClose < rdfContent ||
      mainClose == std::string::npos)
    return {};
  return main.substr(0, mainClose) + extension.substr(rdfContent + 1, rdfClose - rdfContent - 1) +
         main.substr(mainClose);
}

// The extension of that GUID from the markers' extension segments; false unless its pieces
// cover the full length they give, with no gap.
bool JoinXMPExtension(const TIEMarkerList& markers, const std::string& guid, std::string& extension) {
  std::vector<std::pair<uint32_t, int32_t>> pieces;  // (offset, marker)
  uint32_t fullLength = 0;
  uint64_t carried = 0;
  for (int32_t i = 0; i < markers.GetCount(); ++i) {
    const uint8_t* data = markers.GetMarkerData(i);
    const int32_t length = markers.GetMarkerLength(i);
    if (markers.GetMarkerType(i) != kJPEGMarkerAPP1 || !IsXMPExtensionSegment(data, length) ||
        length < kXMPExtensionHeaderLength ||
        std::memcmp(data + kXMPExtensionNamespaceLength, guid.data(), kXMPGuidLength) != 0)
      continue;
    const uint32_t full = ReadSegmentBE32(data + kXMPExtensionNamespaceLength + kXMPGuidLength);
    if (!pieces.empty() && full != fullLength) return false;
    fullLength = full;
    pieces.emplace_back(ReadSegmentBE32(data + kXMPExtensionNamespaceLength + kXMPGuidLength + 4), i);
    carried += uint64_t(length - kXMPExtensionHeaderLength);
  }
  // The length comes from the file: it is believed only as far as the pieces carry it.
  if (pieces.empty() || carried < fullLength) return false;
  std::stable_sort(pieces.begin(), pieces.end());
  std::string joined;
  joined.reserve(fullLength);
  for (const auto& [offset, index] : pieces) {
    const uint8_t* data = markers.GetMarkerData(index) + kXMPExtensionHeaderLength;
    const uint32_t size = uint32_t(markers.GetMarkerLength(index) - kXMPExtensionHeaderLength);
    if (offset > joined.size() || offset + uint64_t(size) > fullLength) return false;
    // A piece sent twice overlaps what is there already.
    const uint32_t fresh = offset + size - std::min<uint32_t>(offset + size, uint32_t(joined.size()));
    joined.append(reinterpret_cast<const char*>(data) + (size - fresh), fresh);
  }
  if (joined.size() != fullLength) return false;
  extension = std::move(joined);
  return true;
}

}  // namespace

// ---- Photoshop image resources ----

bool IsPhotoshopSegment(const uint8_t* data, int32_t length) {
  return data && length >= kSegmentPhotoshopSignatureLength && std::memcmp(data, kPhotoshopSignature, kSegmentPhotoshopSignatureLength) == 0;
}

std::vector<uint8_t> JoinPhotoshopSegments(const TIEMarkerList& markers, int32_t first, int32_t& count) {
  std::vector<uint8_t> block(markers.GetMarkerData(first), markers.GetMarkerData(first) + markers.GetMarkerLength(first));
  count = 1;
  for (int32_t i = first + 1; i < markers.GetCount(); ++i, ++count) {
    const uint8_t* data = markers.GetMarkerData(i);
    const int32_t length = markers.GetMarkerLength(i);
    if (markers.GetMarkerType(i) != kJPEGMarkerAPP13 || !IsPhotoshopSegment(data, length)) break;
    block.insert(block.end(), data + kSegmentPhotoshopSignatureLength, data + length);
  }
  return block;
}

std::vector<std::vector<uint8_t>> SplitPhotoshopBlock(const std::vector<uint8_t>& block) {
  if (block.size() <= size_t(kJPEGSegmentPayloadMax)) return {block};
  constexpr size_t kPiece = kJPEGSegmentPayloadMax - kSegmentPhotoshopSignatureLength;
  std::vector<std::vector<uint8_t>> segments;
  for (size_t at = kSegmentPhotoshopSignatureLength; at < block.size(); at += kPiece) {
    std::vector<uint8_t> segment(kPhotoshopSignature, kPhotoshopSignature + kSegmentPhotoshopSignatureLength);
    segment.insert(segment.end(), block.begin() + std::ptrdiff_t(at),
                   block.begin() + std::ptrdiff_t(std::min(block.size(), at + kPiece)));
    segments.push_back(std::move(segment));
  }
  return segments;
}

// Each resource is "8BIM", the 16-bit identifier, a Pascal name padded to an even length, a
// 32-bit size and the data.
void RewritePhotoshopResolution(uint8_t* data, int32_t length, double dpiX, double dpiY) {
  static const char kSignature[] = "Photoshop 3.0";
  int64_t pos = 0;
  if (length >= 14 && std::memcmp(data, kSignature, 14) == 0) pos = 14;
  auto be16 = [&](int64_t at) { return (uint32_t(data[at]) << 8) | data[at + 1]; };
  auto be32 = [&](int64_t at) { return (be16(at) << 16) | be16(at + 2); };
  while (pos + 12 <= length) {
    if (std::memcmp(data + pos, "8BIM", 4) != 0) return;
    const uint32_t id = be16(pos + 4);
    const int64_t nameLength = data[pos + 6];
    int64_t sizeAt = pos + 6 + ((1 + nameLength + 1) & ~int64_t(1));
    if (sizeAt + 4 > length) return;
    const int64_t size = be32(sizeAt);
    const int64_t dataAt = sizeAt + 4;
    if (size > length - dataAt) return;
    if (id == 0x03ED && size >= 16) {
      auto put16 = [&](int64_t at, uint32_t v) {
        data[at] = static_cast<uint8_t>(v >> 8);
        data[at + 1] = static_cast<uint8_t>(v);
      };
      auto put32 = [&](int64_t at, uint32_t v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
      };
      auto fixed = [](double dpi) {  // 16.16 fixed point
        return static_cast<uint32_t>(std::llround(std::clamp(dpi, 0.0, 65535.0) * 65536.0));
      };
      put32(dataAt, fixed(dpiX));
      put16(dataAt + 4, 1);  // pixels per inch
      put16(dataAt + 6, 1);  // width in inches
      put32(dataAt + 8, fixed(dpiY));
      put16(dataAt + 12, 1);
      put16(dataAt + 14, 1);
      return;
    }
    pos = dataAt + ((size + 1) & ~int64_t(1));
  }
}

std::vector<uint8_t> ReplaceIPTCResource(const std::vector<uint8_t>& block, const std::vector<uint8_t>& iptcBlock) {
  std::vector<uint8_t> result(kPhotoshopSignature, kPhotoshopSignature + kSegmentPhotoshopSignatureLength);
  bool iptcPlaced = false;
  auto placeIPTC = [&] {
    if (iptcPlaced) return;
    iptcPlaced = true;
    if (iptcBlock.size() > size_t(kSegmentPhotoshopSignatureLength))
      result.insert(result.end(), iptcBlock.begin() + kSegmentPhotoshopSignatureLength, iptcBlock.end());
  };
  size_t pos = IsPhotoshopSegment(block.data(), static_cast<int32_t>(block.size())) ? kSegmentPhotoshopSignatureLength
                                                                                      : block.size();
  while (pos < block.size()) {
    uint32_t id = 0;
    const size_t length = PhotoshopResourceLength(block, pos, id);
    if (length == 0) break;
    if (id == kSegmentIPTCResourceId) placeIPTC();
    else result.insert(result.end(), block.begin() + std::ptrdiff_t(pos), block.begin() + std::ptrdiff_t(pos + length));
    pos += length;
  }
  placeIPTC();
  result.insert(result.end(), block.begin() + std::ptrdiff_t(pos), block.end());
  if (result.size() == size_t(kSegmentPhotoshopSignatureLength)) result.clear();
  return result;
}

// ---- extended XMP ----

bool IsXMPExtensionSegment(const uint8_t* data, int32_t length) {
  return data && length >= kXMPExtensionNamespaceLength &&
         std::memcmp(data, kXMPExtensionNamespace, kXMPExtensionNamespaceLength) == 0;
}

std::vector<std::vector<uint8_t>> SaveXMPToSegments(const std::string& xmpText) {
  std::vector<uint8_t> standard = SaveXMPToBuffer(xmpText);
  if (standard.size() <= size_t(kJPEGSegmentPayloadMax)) return {std::move(standard)};
  const std::string extension = WithoutPacketWrapper(xmpText);
  const std::string guid = XMPGuidOf(extension);
  std::vector<std::vector<uint8_t>> segments{SaveXMPToBuffer(BareMainXMPPacket(guid))};
  constexpr size_t kPiece = kJPEGSegmentPayloadMax - kXMPExtensionHeaderLength;
  for (size_t at = 0; at < extension.size(); at += kPiece) {
    std::vector<uint8_t> segment(kXMPExtensionNamespace, kXMPExtensionNamespace + kXMPExtensionNamespaceLength);
    segment.insert(segment.end(), guid.begin(), guid.end());
    AppendSegmentBE32(segment, static_cast<uint32_t>(extension.size()));
    AppendSegmentBE32(segment, static_cast<uint32_t>(at));
    const size_t size = std::min(kPiece, extension.size() - at);
    segment.insert(segment.end(), extension.begin() + std::ptrdiff_t(at), extension.begin() + std::ptrdiff_t(at + size));
    segments.push_back(std::move(segment));
  }
  return segments;
}

bool LoadXMPFromMarkers(const TIEMarkerList& markers, std::string& xmpText) {
  for (int32_t i = 0; i < markers.GetCount(); ++i) {
    if (markers.GetMarkerType(i) != kJPEGMarkerAPP1 ||
        !LoadXMPFromBuffer(markers.GetMarkerData(i), markers.GetMarkerLength(i), xmpText))
      continue;
    size_t noteAt = 0;
    const std::string guid = NamedExtensionGuid(xmpText, noteAt);
    std::string extension;
    if (guid.empty() || !JoinXMPExtension(markers, guid, extension)) return true;
    if (xmpText == BareMainXMPPacket(guid)) {
      xmpText = std::move(extension);
      return true;
    }
    std::string merged = MergedXMPPacket(WithoutExtensionNote(xmpText, noteAt, guid), extension);
    if (!merged.empty()) xmpText = std::move(merged);
    return true;
  }
  return false;
}

}  // namespace imaging

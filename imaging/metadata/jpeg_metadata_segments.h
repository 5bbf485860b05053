// Metadata blocks that outgrow one JPEG segment. A segment's payload holds at most 65,533
// bytes; past that a Photoshop image-resource block (the IPTC records' home) goes on in further
// APP13 segments, each starting with the "Photoshop 3.0" signature again, and an XMP packet goes
// as extended XMP: a main packet naming the extension by its GUID (xmpNote:HasExtendedXMP, the
// MD5 of the extension in upper-case hex) and APP1 extension segments carrying its pieces with
// the full length and their offset. Readers join the pieces again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/metadata/jpeg_markers.h"

namespace imaging {

// The most bytes a JPEG segment's payload holds: 65,535 less the 2-byte length field.
constexpr int32_t kJPEGSegmentPayloadMax = 65533;

// ---- Photoshop image resources in APP13 ----

// True when the payload starts with the "Photoshop 3.0" signature and its zero byte.
bool IsPhotoshopSegment(const uint8_t* data, int32_t length);
// The block spread over the run of Photoshop APP13 markers starting at `first` (which must be
// one): the signature, then the payloads after their signatures. `count` is the run's length.
std::vector<uint8_t> JoinPhotoshopSegments(const TIEMarkerList& markers, int32_t first, int32_t& count);
// The APP13 payloads that carry a block (signature and resources): the block itself when it
// fits one segment, else pieces each with the signature before it.
std::vector<std::vector<uint8_t>> SplitPhotoshopBlock(const std::vector<uint8_t>& block);
// The block with its IPTC resources (0x0404) replaced by the one of `iptcBlock` (a block of
// that resource alone, as TIEIPTCInfoList::SaveToBuffer(true) makes it; empty: none) in the
// place of the first; every other resource is kept. Resources past a damaged one are kept as
// they are, after the IPTC resource. Empty when no resource is left.
std::vector<uint8_t> ReplaceIPTCResource(const std::vector<uint8_t>& block, const std::vector<uint8_t>& iptcBlock);

// Rewrites the resolution of the block's ResolutionInfo resource (0x03ED) to the dpi given,
// in pixels per inch (16.16 fixed point, so a fraction is kept). The block may start with the
// signature (an APP13 payload) or with its first resource (a TIFF's Photoshop tag); only a
// resource that lies wholly inside it is touched.
void RewritePhotoshopResolution(uint8_t* data, int32_t length, double dpiX, double dpiY);

// ---- extended XMP in APP1 ----

// True when the payload starts with the XMP extension identifier and its zero byte.
bool IsXMPExtensionSegment(const uint8_t* data, int32_t length);
// The APP1 payloads for a packet: one standard XMP block when it fits a segment, else the main
// block naming the extension and the extension segments, in that order.
std::vector<std::vector<uint8_t>> SaveXMPToSegments(const std::string& xmpText);
// The packet of the markers' first standard XMP block, with the extension it names joined in
// when every piece of that is there: the extension alone when the main packet is the bare one
// SaveXMPToSegments writes, else the extension's descriptions moved into the main packet in
// place of the note naming it. False when there is no XMP block.
bool LoadXMPFromMarkers(const TIEMarkerList& markers, std::string& xmpText);

}  // namespace imaging

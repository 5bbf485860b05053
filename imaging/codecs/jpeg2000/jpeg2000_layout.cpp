#include "imaging/codecs/jpeg2000/jpeg2000_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

uint32_t J2KRead16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t J2KRead32(const uint8_t* p) { return J2KRead16(p) << 16 | J2KRead16(p + 2); }

// Where the code stream lies: the whole input, or the contents of a JP2 file's "jp2c" box.
bool FindCodeStream(const uint8_t* data, size_t size, bool jp2, uint64_t& start, uint64_t& end) {
  start = 0;
  end = size;
  if (!jp2) return true;
  for (uint64_t at = 0; at + 8 <= size;) {
    uint64_t length = J2KRead32(data + at), header = 8;
    if (length == 1) {
      if (at + 16 > size) return false;
      length = uint64_t(J2KRead32(data + at + 8)) << 32 | J2KRead32(data + at + 12);
      header = 16;
    } else if (length == 0) {
      length = size - at;
    }
    if (length < header || length > size - at) length = size - at;  // a cut last box: the decoder judges it
    if (std::memcmp(data + at + 4, "jp2c", 4) == 0) {
      start = at + header;
      end = at + length;
      return true;
    }
    at += length;
  }
  return false;
}

// The boxes of `data` [at, end), each as its type, contents and end; stops at a box cut short or
// when `visit` answers false.
template <typename Visit>
void WalkBoxes(const uint8_t* data, uint64_t at, uint64_t end, Visit visit) {
  while (at + 8 <= end) {
    uint64_t length = J2KRead32(data + at), header = 8;
    if (length == 1) {
      if (at + 16 > end) return;
      length = uint64_t(J2KRead32(data + at + 8)) << 32 | J2KRead32(data + at + 12);
      header = 16;
    } else if (length == 0) {
      length = end - at;
    }
    if (length < header || length > end - at) return;
    if (!visit(data + at + 4, at + header, at + length)) return;
    at += length;
  }
}

// The channels a palette ("pclr": its column count) or component mapping ("cmap": four bytes an
// entry) makes, over the header boxes before the first code stream (the JP2 header, and the
// code-stream headers of an extended file).
uint32_t MostPaletteChannels(const uint8_t* data, size_t size) {
  uint32_t most = 0;
  WalkBoxes(data, 0, size, [&](const uint8_t* type, uint64_t contents, uint64_t end) {
    if (std::memcmp(type, "jp2c", 4) == 0) return false;
    if (std::memcmp(type, "jp2h", 4) != 0 && std::memcmp(type, "jpch", 4) != 0) return true;
    WalkBoxes(data, contents, end, [&](const uint8_t* inner, uint64_t at, uint64_t innerEnd) {
      if (std::memcmp(inner, "pclr", 4) == 0 && innerEnd >= at + 3) most = std::max<uint32_t>(most, data[at + 2]);
      if (std::memcmp(inner, "cmap", 4) == 0) most = std::max<uint32_t>(most, uint32_t((innerEnd - at) / 4));
      return true;
    });
    return true;
  });
  return most;
}

// A coding style (COD, or COC after its component index): levels, code-block sides and, when
// the style flags say so, a precinct size per resolution (lowest first).
TJPEG2000CodingStyle ReadCodingStyle(const uint8_t* p, size_t length, bool withLayers, TJPEG2000Layout& layout) {
  // COD: style, progression, layers (2), transform flag, then the component part; COC: style,
  // then the component part.
  TJPEG2000CodingStyle read;
  const size_t head = withLayers ? 5 : 1;
  if (length < head + 5) return read;
  const uint8_t style = p[0];
  if (withLayers) layout.MostLayers = std::max(layout.MostLayers, J2KRead16(p + 2));
  const uint8_t* part = p + head;
  const uint32_t levels = part[0];
  const uint32_t blockWidth = uint32_t(part[1] & 0x0F) + 2, blockHeight = uint32_t(part[2] & 0x0F) + 2;
  layout.MostLevels = std::max(layout.MostLevels, levels);
  layout.LeastCodeBlockWidth = std::min(layout.LeastCodeBlockWidth, blockWidth);
  layout.LeastCodeBlockHeight = std::min(layout.LeastCodeBlockHeight, blockHeight);
  read.ByDepth.resize(size_t(levels) + 1);
  for (uint32_t r = 0; r <= levels; ++r) {
    TJPEG2000ResolutionStyle& resolution = read.ByDepth[levels - r];
    // A precinct size the segment leaves out is taken at its finest: the decoder refuses such
    // a segment, and the estimate stays an upper bound.
    const bool given = head + 5 + r < length;
    const uint8_t sizes = !(style & 1) ? 0xFF : given ? part[5 + r] : 0;
    resolution.PrecinctWidth = !(style & 1) ? 15 : uint32_t(sizes & 0x0F);
    resolution.PrecinctHeight = !(style & 1) ? 15 : uint32_t(sizes >> 4);
    // Above the lowest resolution a sub-band is half the resolution: its code-blocks are held
    // within half a precinct.
    const uint32_t px = resolution.PrecinctWidth, py = resolution.PrecinctHeight;
    resolution.CodeBlockWidth = std::min(blockWidth, r > 0 && px > 0 ? px - 1 : px);
    resolution.CodeBlockHeight = std::min(blockHeight, r > 0 && py > 0 ? py - 1 : py);
    resolution.Bands = r == 0 ? 1 : 3;
  }
  return read;
}

// The marker segments from `at` up to `stop` (a tile-part's data, or the first tile-part), of
// the main header or of a tile-part's (`inTile`). Answers where the walk ended.
uint64_t WalkSegments(const uint8_t* data, uint64_t at, uint64_t end, uint32_t stop, bool inTile,
                      TJPEG2000Layout& layout) {
  const size_t components = layout.Components.size();
  const size_t componentIndexBytes = components < 257 ? 1 : 2;
  while (at + 4 <= end) {
    const uint32_t marker = J2KRead16(data + at);
    if (marker == stop || (marker & 0xFF00) != 0xFF00) return at;
    const uint32_t length = J2KRead16(data + at + 2);
    if (length < 2 || at + 2 + length > end) return end;
    const uint8_t* body = data + at + 4;
    if (marker == 0xFF52) (inTile ? layout.TileStyle : layout.MainStyle).Fold(ReadCodingStyle(body, length - 2, true, layout));
    if (marker == 0xFF53 && length - 2 > componentIndexBytes) {
      const size_t component = componentIndexBytes == 1 ? body[0] : J2KRead16(body);
      const TJPEG2000CodingStyle style =
          ReadCodingStyle(body + componentIndexBytes, length - 2 - componentIndexBytes, false, layout);
      // A component the image does not have: the decoder refuses it.
      std::vector<TJPEG2000CodingStyle>& own = inTile ? layout.TileComponentStyles : layout.MainComponentStyles;
      if (component < components) {
        if (own.size() < components) own.resize(components);
        own[component].Fold(style);
      }
    }
    at += 2 + length;
  }
  return end;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Estimates are sums of products of 32-bit sizes: in floating point they cannot wrap, and
// they are held below 2^62 when they come back.
uint64_t Held(double value) { return value >= 4.6e18 ? uint64_t(4.6e18) : uint64_t(value); }

// Units of records the decoder keeps, in bytes (measured on the decoder in use, rounded up):
// a tile's index and state, a tile-component, a resolution, a precinct, a code-block, and a
// packet's inclusion flag.
constexpr double kTileRecordBytes = 6 * 1024;
constexpr double kTileComponentRecordBytes = 4 * 1024;
constexpr double kResolutionRecordBytes = 256;
constexpr double kPrecinctRecordBytes = 256;
constexpr double kCodeBlockRecordBytes = 400;
constexpr double kInclusionFlagBytes = 2;

}  // namespace

bool ReadJPEG2000Layout(const uint8_t* data, size_t size, bool jp2, TJPEG2000Layout& layout) {
  layout = TJPEG2000Layout{};
  if (!data || !FindCodeStream(data, size, jp2, layout.Start, layout.End)) return false;
  layout.PaletteChannels = jp2 ? MostPaletteChannels(data, size) : 0;
  const uint64_t start = layout.Start, end = layout.End;
  if (end < start + 4 + 40 || J2KRead16(data + start) != 0xFF4F || J2KRead16(data + start + 2) != 0xFF51) return false;
  const uint8_t* siz = data + start + 2;  // the size marker, after the start of the stream
  const uint32_t sizLength = J2KRead16(siz + 2);
  const uint32_t count = J2KRead16(siz + 38);
  if (count == 0 || sizLength < 38 + 3 * count || start + 4 + sizLength > end) return false;
  layout.X1 = J2KRead32(siz + 6), layout.Y1 = J2KRead32(siz + 10);
  layout.X0 = J2KRead32(siz + 14), layout.Y0 = J2KRead32(siz + 18);
  layout.TileWidth = J2KRead32(siz + 22), layout.TileHeight = J2KRead32(siz + 26);
  layout.TileX0 = J2KRead32(siz + 30), layout.TileY0 = J2KRead32(siz + 34);
  if (layout.X1 <= layout.X0 || layout.Y1 <= layout.Y0 || layout.TileWidth == 0 || layout.TileHeight == 0 ||
      layout.TileX0 > layout.X0 || layout.TileY0 > layout.Y0)
    return false;
  layout.TilesAcross = CeilDiv(layout.X1 - layout.TileX0, layout.TileWidth) - (layout.X0 - layout.TileX0) / layout.TileWidth;
  layout.TilesDown = CeilDiv(layout.Y1 - layout.TileY0, layout.TileHeight) - (layout.Y0 - layout.TileY0) / layout.TileHeight;
  for (uint32_t i = 0; i < count; ++i) {
    TJPEG2000Component component{siz[41 + 3 * i], siz[42 + 3 * i]};
    if (component.dx == 0 || component.dy == 0) return false;
    layout.Components.push_back(component);
  }
  // The main header, then every tile-part's header.
  uint64_t at = WalkSegments(data, start + 4 + sizLength, end, 0xFF90, false, layout);
  while (at + 12 <= end && J2KRead16(data + at) == 0xFF90) {
    const uint64_t partLength = J2KRead32(data + at + 6);
    WalkSegments(data, at + 12, partLength >= 14 ? std::min(end, at + partLength) : end, 0xFF93, true, layout);
    if (partLength < 14 || partLength > end - at) break;  // 0: the last tile-part runs to the end
    at += partLength;
  }
  return true;
}

void TJPEG2000CodingStyle::Fold(const TJPEG2000CodingStyle& other) {
  if (other.ByDepth.size() > ByDepth.size()) ByDepth.resize(other.ByDepth.size());
  for (size_t d = 0; d < other.ByDepth.size(); ++d) {
    TJPEG2000ResolutionStyle& mine = ByDepth[d];
    const TJPEG2000ResolutionStyle& theirs = other.ByDepth[d];
    if (theirs.Bands == 0) continue;
    if (mine.Bands == 0) {
      mine = theirs;
      continue;
    }
    mine.PrecinctWidth = std::min(mine.PrecinctWidth, theirs.PrecinctWidth);
    mine.PrecinctHeight = std::min(mine.PrecinctHeight, theirs.PrecinctHeight);
    mine.CodeBlockWidth = std::min(mine.CodeBlockWidth, theirs.CodeBlockWidth);
    mine.CodeBlockHeight = std::min(mine.CodeBlockHeight, theirs.CodeBlockHeight);
    mine.Bands = std::max(mine.Bands, theirs.Bands);
  }
}

TJPEG2000CodingStyle ComponentCodingStyle(const TJPEG2000Layout& layout, size_t component) {
  const bool ownMain = component < layout.MainComponentStyles.size() && !layout.MainComponentStyles[component].Empty();
  TJPEG2000CodingStyle style = ownMain ? layout.MainComponentStyles[component] : layout.MainStyle;
  style.Fold(layout.TileStyle);
  if (component < layout.TileComponentStyles.size()) style.Fold(layout.TileComponentStyles[component]);
  // No coding style at all: the decoder refuses the stream; counted as one resolution.
  if (style.Empty()) style.ByDepth.resize(1, TJPEG2000ResolutionStyle{15, 15, 6, 6, 1});
  return style;
}

TJPEG2000Cost EstimateJPEG2000Cost(const TJPEG2000Layout& layout) {
  const double tiles = double(layout.TilesAcross) * double(layout.TilesDown);
  const double across = double(layout.TilesAcross), down = double(layout.TilesDown);
  const double layers = std::max<uint32_t>(layout.MostLayers, 1);
  double samples = 0, largest = 0, tileSamples = 0, precincts = 0, codeBlocks = 0, mostTilePrecincts = 0;
  double resolutions = 0;  // over the components: the resolutions of a tile
  for (size_t i = 0; i < layout.Components.size(); ++i) {
    const TJPEG2000Component& c = layout.Components[i];
    // Counted as the decoder's own check counts them (never fewer than the component holds).
    const double width = double(CeilDiv(layout.X1 - layout.X0, c.dx));
    const double height = double(CeilDiv(layout.Y1 - layout.Y0, c.dy));
    const double tileWidth = std::min(width, double(CeilDiv(layout.TileWidth, c.dx)));
    const double tileHeight = std::min(height, double(CeilDiv(layout.TileHeight, c.dy)));
    samples += width * height;
    largest = std::max(largest, width * height);
    tileSamples += tileWidth * tileHeight;
    // Each resolution with its own precinct size and the code-blocks it clamps.
    const TJPEG2000CodingStyle style = ComponentCodingStyle(layout, i);
    for (size_t d = 0; d < style.ByDepth.size(); ++d) {
      const TJPEG2000ResolutionStyle& resolution = style.ByDepth[d];
      if (resolution.Bands == 0) continue;
      resolutions += 1;
      // The resolution's size over all tiles (each tile rounds up once), and the precinct and
      // code-block partitions, each tile adding at most one cut block at either end.
      const double scale = double(uint64_t(1) << std::min<size_t>(d, 62));
      const double w = std::ceil(width / scale) + across, h = std::ceil(height / scale) + down;
      const uint32_t px = resolution.PrecinctWidth, py = resolution.PrecinctHeight;
      const double precinctsAcross = std::ceil(w / double(uint64_t(1) << px)) + across;
      const double precinctsDown = std::ceil(h / double(uint64_t(1) << py)) + down;
      precincts += precinctsAcross * precinctsDown;
      const uint32_t cx = resolution.CodeBlockWidth, cy = resolution.CodeBlockHeight;
      codeBlocks += double(resolution.Bands) * (std::ceil(w / double(uint64_t(1) << cx)) + precinctsAcross) *
                    (std::ceil(h / double(uint64_t(1) << cy)) + precinctsDown);
      const double tileW = std::ceil(tileWidth / scale) + 1, tileH = std::ceil(tileHeight / scale) + 1;
      mostTilePrecincts = std::max(mostTilePrecincts, (std::ceil(tileW / double(uint64_t(1) << px)) + 1) *
                                                          (std::ceil(tileH / double(uint64_t(1) << py)) + 1));
    }
  }
  // Each channel of a palette or mapping is a full-size component beside those decoded: as
  // many samples as the largest component holds.
  const double mapped = double(layout.PaletteChannels) * largest;
  const double components = double(layout.Components.size());
  TJPEG2000Cost cost;
  cost.Samples = Held(samples);
  // A picture of several tiles is decoded a tile at a time into the image.
  cost.SampleBytes = Held(4 * (samples + mapped + (tiles > 1 ? tileSamples : 0)));
  const double inclusion = kInclusionFlagBytes * layers * resolutions * mostTilePrecincts;
  cost.RecordBytes = Held(tiles * kTileRecordBytes + tiles * components * kTileComponentRecordBytes +
                          tiles * resolutions * kResolutionRecordBytes +
                          precincts * kPrecinctRecordBytes + codeBlocks * kCodeBlockRecordBytes + inclusion);
  // Each sample decoded, transformed and copied; each record set up; each packet looked at.
  cost.Work = Held(4 * (samples + mapped) + 64 * tiles * resolutions + 16 * precincts + 32 * codeBlocks +
                   layers * precincts);
  return cost;
}

}  // namespace imaging

// What a JPEG 2000 code stream declares, read from its markers alone before anything is
// decoded, and what decoding it will cost: the decoder's samples and its tile, precinct and
// code-block records, and its work. A code stream's bytes bound its picture only loosely (a
// blank picture of any size takes a few hundred bytes), so these are what the decode budget
// holds a file to before the decoder allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

struct TJPEG2000Component {
  uint32_t dx = 1, dy = 1;  // sampling steps
};

// One resolution of a coding style, as the decoder partitions it: precinct sides, and code-block
// sides as the precinct clamps them (exponents), and its sub-bands (1 for the lowest resolution,
// 3 above; 0 where the style has no resolution at that depth).
struct TJPEG2000ResolutionStyle {
  uint32_t PrecinctWidth = 15, PrecinctHeight = 15;
  uint32_t CodeBlockWidth = 6, CodeBlockHeight = 6;
  uint32_t Bands = 0;
};

// A coding style by depth: entry d is the resolution 2^d times smaller than the component. When
// several styles may apply (a tile's own, a component's own), they are folded into one that is
// at each depth as fine as the finest of them, so that what it costs holds from above.
struct TJPEG2000CodingStyle {
  std::vector<TJPEG2000ResolutionStyle> ByDepth;
  bool Empty() const { return ByDepth.empty(); }
  void Fold(const TJPEG2000CodingStyle& other);
};

struct TJPEG2000Layout {
  // The code stream within the input: [Start, End).
  uint64_t Start = 0, End = 0;
  // The image area on the reference grid, and the tile grid.
  uint64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  uint64_t TileWidth = 0, TileHeight = 0, TileX0 = 0, TileY0 = 0;
  uint64_t TilesAcross = 0, TilesDown = 0;
  std::vector<TJPEG2000Component> Components;
  // Over every coding-style marker of the stream (main and tile-part headers): the most
  // decomposition levels and layers, the smallest code-block sides (as exponents).
  uint32_t MostLevels = 0, MostLayers = 1;
  uint32_t LeastCodeBlockWidth = 6, LeastCodeBlockHeight = 6;
  // The coding styles, each resolution with its own precinct size: the main header's (COD), a
  // component's own in the main header (COC), and those of tile-part headers, folded over every
  // tile (COD) and per component (COC). A component's are indexed by its number; empty where none.
  TJPEG2000CodingStyle MainStyle, TileStyle;
  std::vector<TJPEG2000CodingStyle> MainComponentStyles, TileComponentStyles;
  // The most channels a palette or component mapping of the file's headers makes (0: none). The
  // decoder turns an indexed component into that many full-size components, whatever the code
  // stream's own component count.
  uint32_t PaletteChannels = 0;
};

// The style a component may be decoded with, at its finest: its own main style (or the main
// one), folded with every tile-part's.
TJPEG2000CodingStyle ComponentCodingStyle(const TJPEG2000Layout& layout, size_t component);

// What decoding the whole stream costs the decoder, as estimates that hold from above.
struct TJPEG2000Cost {
  uint64_t Samples = 0;     // of every component of the image
  uint64_t SampleBytes = 0; // the decoder's samples: the image's, a tile's and those a palette maps, at once
  uint64_t RecordBytes = 0; // its records of tiles, components, precincts, code-blocks, packets
  uint64_t Work = 0;        // in the decode budget's units
};

// The layout of the JP2 file (`jp2`) or bare code stream of `size` bytes; false when its size
// marker is missing, cut short or declares no image.
bool ReadJPEG2000Layout(const uint8_t* data, size_t size, bool jp2, TJPEG2000Layout& layout);

TJPEG2000Cost EstimateJPEG2000Cost(const TJPEG2000Layout& layout);

}  // namespace imaging

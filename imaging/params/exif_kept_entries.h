// EXIF entries the parameter block has no field for, kept as a load found them so that a save
// writes them back: lens, owner and body serial tags, time offsets, the interoperability
// directory and every tag newer than the block's fields. Entries that describe or place the
// stored pixels are never kept: a save writes those anew for the pixels it writes.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

// The directory of an EXIF block an entry belongs to.
enum TEXIFDirectory : uint8_t { edMain = 0, edExif = 1, edGPS = 2, edInterop = 3 };

struct TEXIFKeptEntry {
  TEXIFDirectory Directory = edMain;
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  std::vector<uint8_t> Data;  // Count values of Type, little-endian
};

// The bytes of one value of a TIFF field type, and of the numbers it is made of (what a change
// of byte order swaps: a rational is two 4-byte numbers); 0 for a type whose values cannot be
// copied as they are (an IFD pointer, or a type this writer does not know).
uint32_t EXIFValueBytes(uint16_t type);
uint32_t EXIFNumberBytes(uint16_t type);

// The main directory's document and page tags: the TIFF writer writes them from fields of its
// own, an Exif block from the entries kept.
bool IsTIFFPageTag(uint16_t tag);

// Whether an entry read from `directory` is kept as it is: not when a field of the block holds
// it, when it describes or places the stored pixels or other data by offset (sizes, samples,
// compression, strips and tiles, the thumbnail's place, sub-directories), or when its type
// cannot be copied.
bool KeepsEXIFEntry(TEXIFDirectory directory, uint16_t tag, uint16_t type);

}  // namespace imaging

#include "imaging/params/exif_kept_entries.h"

#include <algorithm>
#include <iterator>

namespace imaging {

namespace {

bool ListedIn(const uint16_t* first, const uint16_t* last, uint16_t tag) { return std::find(first, last, tag) != last; }

// Main directory tags a field of the block holds (read and written through it). The page tags
// (below) are not among them: their fields are the TIFF writer's, which an Exif block lacks.
constexpr uint16_t kMainFieldTags[] = {270,   271,   272,   274,   282,   283,   296,   305,   306,   315,  318,
                                       319,   529,   531,   532,   700,   18246, 32932, 33432, 33723, 34675, 40091,
                                       40092, 40093, 40094, 40095};

// Document and page name, position and page number.
constexpr uint16_t kTIFFPageTags[] = {269, 285, 286, 287, 297};

// Main directory tags that describe the stored pixels or place data by offset: written anew
// for the pixels a save writes, or not at all.
constexpr uint16_t kMainPixelTags[] = {
    254,   255,   256,   257,   258,   259,   262,   263,   264,   265,   266,   273,   277,   278,   279,
    280,   281,   284,   288,   289,   290,   291,   292,   293,   301,   317,   320,   321,   322,   323,
    324,   325,   330,   332,   334,   336,   338,   339,   340,   341,   342,   343,   347,   512,   513,
    514,   515,   517,   518,   519,   520,   521,   530,   33421, 33422, 34665, 34853, 37724, 29184};

// Exif directory tags a field of the block holds, the interoperability pointer, and the shift
// of the maker note's offsets (which the maker note's own writing settles).
constexpr uint16_t kExifFieldTags[] = {33434, 33437, 34850, 34855, 36864, 36867, 36868, 37122, 37377, 37378, 37379,
                                       37380, 37381, 37382, 37383, 37384, 37385, 37386, 37500, 37510, 37520, 37521,
                                       37522, 40960, 40961, 40962, 40963, 40964, 40965, 41486, 41487, 41488, 41493,
                                       41495, 41728, 41729, 41986, 41987, 41988, 41989, 41990, 41991, 41992, 41993,
                                       41994, 41996, 42016, 59933};

// GPS tags a field of the block holds.
constexpr uint16_t kGPSFieldTags[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29};

// The tags of the raw-development format (its version among them) describe how to develop the
// stored sensor samples: a saved picture that kept them would claim to be such a file.
constexpr uint16_t kFirstRawDevelopmentTag = 50706, kLastRawDevelopmentTag = 52600;

}  // namespace

uint32_t EXIFValueBytes(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

bool IsTIFFPageTag(uint16_t tag) { return ListedIn(std::begin(kTIFFPageTags), std::end(kTIFFPageTags), tag); }

uint32_t EXIFNumberBytes(uint16_t type) { return type == 5 || type == 10 ? 4 : EXIFValueBytes(type); }

bool KeepsEXIFEntry(TEXIFDirectory directory, uint16_t tag, uint16_t type) {
  if (EXIFValueBytes(type) == 0) return false;
  switch (directory) {
    case edMain:
      return !ListedIn(std::begin(kMainFieldTags), std::end(kMainFieldTags), tag) &&
             !ListedIn(std::begin(kMainPixelTags), std::end(kMainPixelTags), tag) &&
             (tag < kFirstRawDevelopmentTag || tag > kLastRawDevelopmentTag);
    case edExif: return !ListedIn(std::begin(kExifFieldTags), std::end(kExifFieldTags), tag);
    case edGPS: return !ListedIn(std::begin(kGPSFieldTags), std::end(kGPSFieldTags), tag);
    case edInterop: return true;
  }
  return false;
}

}  // namespace imaging

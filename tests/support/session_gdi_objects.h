// The process's live GDI objects, each with what the platform tells of it (a bitmap's size and
// depth, a font's face and height, a brush's or pen's colour): two lists taken at the same
// empty state of a long run tell which objects stayed, and what they are tells whose they are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace session {

// An entry of the process's GDI handle table, as the platform lays it out: a type of 0 is a free
// entry; an object's handle is its index with the entry's `unique` above it.
struct TGdiHandleEntry {
  uint64_t object;
  uint32_t owner;
  uint16_t unique;
  uint8_t type;
  uint8_t flags;
  uint64_t userPointer;
};
static_assert(sizeof(TGdiHandleEntry) == 24);
constexpr uint32_t kGdiHandleEntries = 0x10000;

// The process's handle table (kGdiHandleEntries entries), or null where the platform has none.
const TGdiHandleEntry* GdiHandleTable();

struct TGdiObject {
  uint32_t handle = 0;
  int32_t type = 0;  // the handle table's type number (1 contexts, 9 bitmaps, 10 fonts, ...)
  // "bitmap 16x16 32 bpp DIB section", "font Sans -11 weight 400", ...; "kept bitmap ..." for a
  // section of the store of kept DIB sections, "the platform's pen ..." for one the platform
  // keeps (see PlatformCachedGdiObjects).
  std::string what;
};

// Every live object of the process's handle table, in table order.
std::vector<TGdiObject> LiveGdiObjects();

// The objects the platform keeps for the process once something first needs them, told by
// what they are, each kind within the platform's own bound: a pen and a brush of each system
// colour (made when a control is first drawn in that colour; at most one of each per system
// colour, so as many of a colour as system colours have it),
// and the images of the theme it draws with (loaded on first use; at most the theme's images,
// as many of a shape as the theme has). What is left of the objects is the components'.
int32_t PlatformCachedGdiObjects();

// How many more (or fewer) objects of each description `now` has than `first`, the kept DIB
// sections left out (the counts leave them out too), the most grown first: "+9 bitmap 16x16 32 bpp DIB section; +3 font ...; -1 pen ...". Empty when none differ.
std::string GdiObjectsDifference(const std::vector<TGdiObject>& first, const std::vector<TGdiObject>& now);

// Where each live object was first seen: noted after every step of a traced run, it tells for
// the objects an empty state holds beyond its first count which step made them.
class TGdiObjectBirths {
 public:
  // Notes the objects live now and not seen before as made by `where` ("step 12 (zoom)").
  void Note(const std::string& where);
  // The objects of `now` whose handles `first` has not, the kept DIB sections left out, grouped
  // by what they are and the step that made them: "3 x pen ... made at step 12 (zoom)".
  std::string NewSince(const std::vector<TGdiObject>& first, const std::vector<TGdiObject>& now) const;

 private:
  std::map<uint32_t, std::string> birth_;
};

}  // namespace session

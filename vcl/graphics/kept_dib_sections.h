// DIB sections that bitmaps let go of, kept for the next bitmap of the same shape: the first
// write to each page of fresh memory costs far more than clearing memory already mapped (a new
// 36 MB picture cost more to touch than to decode), and the same sizes come back again and
// again (a picture loaded again, a slot given back its size after a smaller picture, the
// skin's paints through bitmaps made for each paint).
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/runtime/win.h"

namespace vcl {

// The sections kept are BI_RGB ones: of 24 or 32 bits without a colour table, or of 1, 4 or 8
// bits with a full one (whose colours the next owner sets), so a header is the shape alone.
// Rows run bottom-up, or top-down where `topDown` (a negative header height).
struct TDibShape {
  int width = 0, height = 0, bitCount = 0;
  bool topDown = false;
};

// A kept section of the shape, or 0. Its pixels are cleared unless the caller says it writes
// every byte of them itself (`overwritten`). A paletted one takes `colours` as its table (the
// entries past colourCount black). `untouched`, when given, tells whether the section is one
// made for a reservation and never written since: its pages are the platform's zeroed ones,
// not yet mapped, which a caller neither clears (that would map them all) nor writes from one
// thread.
HBITMAP TakeKeptDibSection(const TDibShape& shape, uint8_t*& bits, bool overwritten, const RGBQUAD* colours = nullptr,
                           size_t colourCount = 0, bool* untouched = nullptr);

// A new section from the platform for the header (zero-filled), or 0 when it refuses.
HBITMAP NewDibSection(const BITMAPINFO* info, uint8_t*& bits);
// The same for a shape of 24 or 32 bits (one without a colour table).
HBITMAP NewDibSection(const TDibShape& shape, uint8_t*& bits);

// Keeps a section the caller lets go of for the next of its shape (deleting kept ones the bounds
// no longer have room for), or deletes it when its shape is none the store keeps. It must not
// be selected into a context.
void KeepDibSection(HBITMAP section, uint8_t* bits, const TDibShape& shape);

// The sections a command will take, had before it changes anything, so that a command refused
// for want of memory is refused while everything is still as it was. While the reservation lives
// a section of a reserved shape taken from the store is one of these; those left untaken are
// kept as any other section let go of when it ends.
class TDibReservation {
 public:
  TDibReservation();
  ~TDibReservation();
  TDibReservation(const TDibReservation&) = delete;
  TDibReservation& operator=(const TDibReservation&) = delete;
  // Has a section of the shape (24 or 32 bits, or paletted): a kept one, or a new one; false
  // when the platform has none to give.
  [[nodiscard]] bool Add(const TDibShape& shape);
  // Deletes every section reserved and not yet taken: the command was refused, and memory is
  // short.
  void GiveUp();

 private:
  bool outermost_;
};

// Deletes every kept section, giving its memory back: what a command short of memory does
// before it asks again.
void DropKeptDibSections();

// The sections made new by the platform so far, and those kept now with their bytes: what
// tests of repeated work look at.
struct TDibSectionCounts {
  uint64_t madeNew = 0;
  size_t kept = 0, keptBytes = 0;
};
TDibSectionCounts DibSectionCounts();

// Each section kept now: what a count of the process's objects and memory leaves out as the
// store's.
struct TKeptDibSection {
  HBITMAP handle = nullptr;
  const uint8_t* bits = nullptr;
  size_t bytes = 0;
};
std::vector<TKeptDibSection> KeptDibSectionList();

}  // namespace vcl

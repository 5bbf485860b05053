// What a command that makes pictures holds before it changes anything. A command asks the
// process's limits whether its pictures fit, then has every picture's memory beside the old
// pictures; only then does it change a slot. Refused at either step, it leaves every slot, the
// result and the screen as they were, with one message naming memory and the size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "clib/process_memory.h"
#include "vcl/graphics/kept_dib_sections.h"

namespace bitmap {
class TBitmap32;
}

namespace app {

// This process's limits, the runtime's free reserve told from what it has handed out.
clib_memory_limits ReadProcessMemoryLimits();

// The bytes this process can still have under its own limits, or under the limits a test
// stands in for them (nil gives the process's own back).
uint64_t PictureMemoryRoom();
// The room for pictures, and the part of it the C library's own allocations (every command's
// many small ones) can have: under an address-space limit they cannot take the runtime's
// reserve, where the platform places pictures.
struct TMemoryRooms {
  uint64_t pictures = 0, ordinary = 0;
};
TMemoryRooms MemoryRooms();
void SetFakeMemoryLimits(const clib_memory_limits* limits);

// "Not enough memory for <what> of <width> x <height> pixels", as EOutOfMemory; `what` is "a
// picture" unless a command names its own ("a new image").
[[noreturn]] void ThrowNotEnoughMemory(int32_t width, int32_t height, const char* what = "a picture");

// Runs a step that allocates what no hold could have beforehand (a decoder's picture, the
// clipboard's copy): a failure for want of memory or of the platform's resources is named as
// the guard names it, for a picture of width x height.
void NamingShortMemory(int32_t width, int32_t height, const std::function<void()>& step);

// The pictures one command will make, named by the size its message gives. A command run by
// another (a load that sets the overlay mode) is held by the outer one: its own hold asks and
// takes nothing.
class TPictureHold {
 public:
  TPictureHold(int32_t width, int32_t height, const char* what = "a picture");
  ~TPictureHold();
  TPictureHold(const TPictureHold&) = delete;
  TPictureHold& operator=(const TPictureHold&) = delete;
  // A 32-bit picture of width x height for the bitmap, unless it has that size already and
  // holds its pixels alone (a bitmap that shares them with a copy takes a picture of its own
  // when written).
  void Bitmap(const bitmap::TBitmap32* bitmap, int32_t width, int32_t height);
  // The first bitmap of width x height asked for next is had already: a slot that takes a
  // decoded picture's rows as its storage needs no other memory for it.
  void AlreadyHad(int32_t width, int32_t height) {
    hadWidth_ = width;
    hadHeight_ = height;
  }
  // A platform bitmap's section of the shape.
  void Section(const vcl::TDibShape& shape);
  // Memory the command takes besides sections (a decoder's or an encoder's buffers).
  void Bytes(uint64_t bytes) { bytes_ += bytes; }
  // Memory of `bytes` that `take` has when the sections are had (raising for want of memory),
  // for what is sized only once the command has changed its slots (the view's memory for the
  // picture it will show): refused, the hold gives back what it took and the command is
  // refused like it. `giveBack` runs when the hold goes, for what the command did not use.
  void Memory(uint64_t bytes, std::function<void()> take, std::function<void()> giveBack);
  // Asks the limits whether every picture fits beside those held now, what is kept for reuse
  // given back when not; refuses when they still do not.
  void Check() const;
  // Check, then has every section, with room left for the command's ordinary allocations
  // after it: refused at either, it has given back what it took.
  void Take();

 private:
  // Every byte the command takes.
  uint64_t TotalBytes() const;
  // Whether the limits leave room for every picture, and, when asked, for the command's
  // ordinary allocations beside them.
  bool Fits(bool withOrdinaryMargin) const;
  // The sections kept for reuse, and the C library's free memory at the top of its heap.
  static void GiveBackKeptMemory();
  // Gives back every section and memory taken.
  void GiveBack();
  // Asks the limits and has every section; false, having given back what it took, when refused.
  bool Had();

  int32_t width_, height_;
  const char* what_;
  bool inner_;
  std::vector<vcl::TDibShape> sections_;
  uint64_t bytes_ = 0;
  struct TTakenMemory {
    std::function<void()> take, giveBack;
    bool taken = false;
  };
  std::vector<TTakenMemory> memory_;
  int32_t hadWidth_ = 0, hadHeight_ = 0;
  vcl::TDibReservation reservation_;
};

}  // namespace app

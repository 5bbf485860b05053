// Elements of an EBML file (Matroska, WebM) read straight from the file, each read held to the
// file's length.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/runtime/win.h"

namespace imaging {

class TEbmlReader {
 public:
  TEbmlReader(HANDLE file, uint64_t length) : file_(file), length_(length) {}
  uint64_t Length() const { return length_; }
  // `count` bytes at `at`; false past the end. Small reads come from a window of the file
  // read ahead: a walk over every block header of a long file reads each stretch once.
  bool Read(uint64_t at, void* buffer, uint32_t count) const;
  // An element ID at `at` (its marker bits kept, as IDs are written): 1 to 4 bytes.
  bool Id(uint64_t& at, uint32_t& id) const;
  // An element size at `at`: 1 to 8 bytes; `unknown` when all its value bits are set.
  bool Size(uint64_t& at, uint64_t& size, bool& unknown) const;
  // An unsigned integer element's value of `size` bytes (0 to 8) at `at`.
  bool Unsigned(uint64_t at, uint64_t size, uint64_t& value) const;

 private:
  static constexpr uint32_t kWindowBytes = 4096;
  HANDLE file_;
  uint64_t length_;
  mutable std::vector<uint8_t> window_;
  mutable uint64_t windowAt_ = 0;
};

}  // namespace imaging

// A file opened to look at its structure before a platform reader is given it: shared for
// reading (others may write it meanwhile), closed when it goes.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/runtime/win.h"

namespace imaging {

class TStructureFile {
 public:
  explicit TStructureFile(const std::u16string& fileName);
  ~TStructureFile();
  TStructureFile(const TStructureFile&) = delete;
  TStructureFile& operator=(const TStructureFile&) = delete;
  // Whether the file is open and its length known.
  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE && known_; }
  HANDLE Handle() const { return handle_; }
  uint64_t Length() const { return length_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  uint64_t length_ = 0;
  bool known_ = false;
};

}  // namespace imaging

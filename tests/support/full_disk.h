// A disk that is full beyond a number of bytes, for the scope of the object: every file this
// process writes past `room` bytes fails as on a full file system (the process's file-size
// limit, with its signal ignored), whatever folder it is in.
#pragma once

#include <cstdint>

namespace test_files {

class TFullDiskScope {
 public:
  explicit TFullDiskScope(uint64_t room);
  ~TFullDiskScope();
  TFullDiskScope(const TFullDiskScope&) = delete;
  TFullDiskScope& operator=(const TFullDiskScope&) = delete;

 private:
  uint64_t oldSoft_ = 0, oldHard_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace test_files

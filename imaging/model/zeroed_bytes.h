// TZeroedBytes: a block of bytes that starts as zero, had from calloc. A large block comes
// straight from the system's zeroed pages, so sizing it costs nothing until its bytes are
// written: a view sizes its selection mask to every new picture (12.5 MB at 100 megapixels),
// and nothing writes it until something is selected.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

class TZeroedBytes {
 public:
  TZeroedBytes() = default;
  // Throws vcl::EOutOfMemory when memory cannot give the block.
  explicit TZeroedBytes(size_t size);
  TZeroedBytes(const TZeroedBytes& other);
  TZeroedBytes(TZeroedBytes&& other) noexcept;
  TZeroedBytes& operator=(TZeroedBytes other) noexcept;
  ~TZeroedBytes();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  void swap(TZeroedBytes& other) noexcept;

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace imaging

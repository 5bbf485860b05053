/*
 * Owns one malloc'd byte block. The sized constructor zeroes the block through calloc, and the
 * copy constructor duplicates it with malloc and memcpy. Moving and assignment exchange pointers
 * and sizes through swap, so a moved-from object is left empty.
 */
#include "imaging/model/zeroed_bytes.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "clib/allocation_trial.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

TZeroedBytes::TZeroedBytes(size_t size) {
  // A zero size keeps the null pointer and size 0 without asking the allocation trial or the
  // allocator.
  if (size == 0) return;
  // A picture-sized block, so a test's allocation trial has its say as for the pictures.
  if (clib_allocation_allowed(size)) data_ = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!data_) throw vcl::EOutOfMemory("Out of memory");
  size_ = size;
}

TZeroedBytes::TZeroedBytes(const TZeroedBytes& other) {
  if (other.size_ == 0) return;
  // malloc is enough here because memcpy overwrites every byte.
  if (clib_allocation_allowed(other.size_)) data_ = static_cast<uint8_t*>(std::malloc(other.size_));
  if (!data_) throw vcl::EOutOfMemory("Out of memory");
  std::memcpy(data_, other.data_, other.size_);
  size_ = other.size_;
}

TZeroedBytes::TZeroedBytes(TZeroedBytes&& other) noexcept { swap(other); }

// The by-value parameter is built before the swap, so a throwing copy leaves this object
// untouched, and the old block is freed when the parameter is destroyed.
TZeroedBytes& TZeroedBytes::operator=(TZeroedBytes other) noexcept {
  swap(other);
  return *this;
}

TZeroedBytes::~TZeroedBytes() { std::free(data_); }

void TZeroedBytes::swap(TZeroedBytes& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
}

}  // namespace imaging

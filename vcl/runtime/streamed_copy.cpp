#include "vcl/runtime/streamed_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace vcl {

void StreamedCopy(void* dst, const void* src, size_t bytes) {
  auto* out = static_cast<uint8_t*>(dst);
  const auto* in = static_cast<const uint8_t*>(src);
  // Up to the first whole line, and after the last, the writes go through the cache.
  const size_t head = std::min(bytes, (64 - (reinterpret_cast<uintptr_t>(out) & 63)) & 63);
  std::memcpy(out, in, head);
  out += head, in += head, bytes -= head;
  for (; bytes >= 64; bytes -= 64, out += 64, in += 64)
    for (int part = 0; part < 64; part += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + part), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + part)));
  std::memcpy(out, in, bytes);
}

void EndStreamedCopies() { _mm_sfence(); }

}  // namespace vcl

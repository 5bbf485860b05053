#include "bitmap/engine/streamed_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace bitmap {

void StreamPixelRun(TColor32* dst, const TColor32* src, size_t count) {
  auto* out = reinterpret_cast<uint8_t*>(dst);
  const auto* in = reinterpret_cast<const uint8_t*>(src);
  size_t bytes = count * sizeof(TColor32);
  // Up to the first whole line, and after the last, the writes go through the cache.
  const size_t head = std::min(bytes, (64 - (reinterpret_cast<uintptr_t>(out) & 63)) & 63);
  std::memcpy(out, in, head);
  out += head, in += head, bytes -= head;
  for (; bytes >= 64; bytes -= 64, out += 64, in += 64)
    for (int part = 0; part < 64; part += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + part), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + part)));
  std::memcpy(out, in, bytes);
}

void EndStreamedRuns() { _mm_sfence(); }

}  // namespace bitmap

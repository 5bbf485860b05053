/*
 * Counts down the bytes the compressed object block may still inflate to, and refuses any read
 * that would pass that limit.
 */
#include "imaging/vect/vect_object_block.h"

#include <string>

#include "imaging/vect/vect_stream_format.h"

namespace imaging {

TVectObjectBlockStream::TVectObjectBlockStream(vcl::TStream* source)
    : TZDecompressionStream(source), left_(kMaxInflatedObjectBytes) {}

int32_t TVectObjectBlockStream::Read(void* buffer, int32_t count) {
  // The request is checked, not the bytes delivered, and the count falls only by what was actually
  // read.
  if (count > left_)
    throw EVectStreamError("Corrupt vector stream: the objects unpack to more than " +
                           std::to_string(kMaxInflatedObjectBytes) + " bytes");
  const int32_t read = TZDecompressionStream::Read(buffer, count);
  left_ -= read;
  return read;
}

}  // namespace imaging

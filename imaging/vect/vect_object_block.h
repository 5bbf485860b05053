// The compressed block of object records in an IEV stream, as it is read: zlib data inflated
// like any other, except that it gives at most kMaxInflatedObjectBytes. Past that the stream is
// refused with EVectStreamError, so that a small file of highly compressible records cannot
// claim unbounded memory and time.
#pragma once

#include <cstdint>

#include "imaging/coding/zlib_streams.h"

namespace imaging {

class TVectObjectBlockStream : public TZDecompressionStream {
  VCL_CLASS(TVectObjectBlockStream, TZDecompressionStream)
  explicit TVectObjectBlockStream(vcl::TStream* source);

  int32_t Read(void* buffer, int32_t count) override;

 private:
  int64_t left_;  // bytes it may still give
};

}  // namespace imaging

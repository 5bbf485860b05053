// Bounded copying between streams.
#pragma once

#include <cstdint>

namespace vcl {
class TStream;
}

namespace imaging {

// Copies count bytes from the source's position (count 0: the whole source from its start),
// never more than the source has left, except from streams whose size is not what is left to
// read (compression and hash streams). Returns the bytes copied; a short read raises
// EReadError.
int64_t CopyStreamData(vcl::TStream* destination, vcl::TStream* source, int64_t count);

// Puts `count` bytes in place of what the stream holds from `start` to its end, `end`. The part
// that lies past the old end is written first: a stream that cannot take it fails there, before
// one old byte has changed, and is cut back to its old end. Only then are the old bytes
// overwritten, in space the stream already has. A write the stream refuses raises its error.
void ReplaceStreamTail(vcl::TStream* stream, int64_t start, int64_t end, const uint8_t* data, int64_t count);

}  // namespace imaging

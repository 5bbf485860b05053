// A picture file's size in pixels as its header declares it, read before anything is decoded:
// a load asks the memory guard with it while every slot is still whole.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/runtime/streams.h"

namespace app {

struct TPictureSize {
  int32_t width = 0, height = 0;
};

// The declared size of a BMP, PNG, GIF or JPEG file (by its content, not its name); 0 x 0 for
// one it cannot tell (another format, or a header cut short), which the decoder then judges.
TPictureSize PictureFileSize(const std::u16string& file);
// The same for a file open already, read from its start; the position is left anywhere.
TPictureSize PictureFileSize(vcl::TStream& file);

}  // namespace app

// The open AVI file of a TImageIO: the file, its first video stream, the frame reader and the
// stream's information record, or the media-file frames of a stream the library cannot decode.
#pragma once

#include <memory>

#include "imaging/io/image_io.h"
#include "imaging/io/media_frame_reader.h"
#include "vcl/runtime/win.h"

#include <vfw.h>

namespace imaging {

struct TImageIO::TAVIState {
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME frames = nullptr;
  AVISTREAMINFOW info{};
  // The file library works through COM: the thread that opened the file initialised it, and
  // the same thread balances that when it closes the file.
  bool comInitialised = false;
  DWORD thread = 0;
  // The frames of a stream the library has no decompressor for (MJPEG), read through the
  // media-file frames instead, the library's objects then released; none when it has one.
  std::unique_ptr<TMediaFrameReader> media;
};

}  // namespace imaging

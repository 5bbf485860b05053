#include "imaging/io/media_file.h"

#include <cmath>

namespace imaging {

TIEMediaFileFactory IEMediaFileFactory;
TIEAcquisitionFactories IEAcquisitionFactories;

TIEMediaFrames MediaFrames(int64_t mediaDuration, int64_t frameDuration, int64_t averageFrameTime) {
  TIEMediaFrames frames;
  if (frameDuration != mediaDuration && frameDuration > 0)
    frames.Count = frameDuration;
  else if (averageFrameTime > 0 && mediaDuration > 0)
    frames.Count = (mediaDuration + averageFrameTime / 2) / averageFrameTime;
  if (averageFrameTime > 0)
    frames.Step = static_cast<double>(averageFrameTime);
  else if (frames.Count > 0 && mediaDuration > 0)
    frames.Step = static_cast<double>(mediaDuration) / static_cast<double>(frames.Count);
  frames.Delay = frames.Count > 0 ? frames.Step / 10000.0 : 0;
  return frames;
}

int64_t MediaFramesFromTail(const TIEMediaFrames& frames, int64_t lastStart) {
  if (frames.Step <= 0 || lastStart < 0) return frames.Count;
  // Frame n is read at the middle of its step, (n + 1/2) x Step: the last index read inside the
  // last frame is the one whose middle falls before that frame's end. A last start half a step
  // past a boundary (an edit list that begins inside a frame) settles no extra frame.
  return static_cast<int64_t>(std::ceil(static_cast<double>(lastStart) / frames.Step + 0.5));
}

int64_t MediaFrameMiddle(const TIEMediaFrames& frames, int32_t index) {
  // A lone frame is sought at its start: its length is known only as the stated frame time,
  // which may be longer than it (an ASF file states 40 ms whatever its rate).
  if (frames.Count == 1) return 0;
  return static_cast<int64_t>(std::llround((static_cast<double>(index) + 0.5) * frames.Step));
}

}  // namespace imaging

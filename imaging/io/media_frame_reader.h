// A media file read frame by frame through the acquisition library's playback: the frames
// listed once on opening from the container's tables where this system reads them (MP4,
// Matroska), else
// counted from the durations, settled by where the last frame starts; each read seeks the
// middle of its frame, from the clean start its picture needs where the tables tell it. The I/O object's media-file frames and its AVI
// frames of a format the platform's video file library cannot decompress both read through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/media_file.h"

namespace imaging {

class TIEBitmap;

class TMediaFrameReader {
 public:
  TMediaFrameReader();
  ~TMediaFrameReader();
  // Opens the file; the number of frames, 0 (with the reason) when it cannot be read or no
  // playback is installed.
  int64_t Open(const std::u16string& name);
  // Whether a file is held: one that reports no time yet stays open, as it may still give frames.
  bool IsOpen() const { return media_ != nullptr; }
  // Frame `index` into `target`; false (with the reason, the target left) when it cannot be read.
  bool Read(int32_t index, TIEBitmap* target);
  const TIEMediaFrames& Frames() const { return frames_; }
  // How long frame `index` is shown, in milliseconds: its own length where the container lists
  // each picture's time (a variable rate), else the one of every frame.
  double FrameDelay(int32_t index) const;
  void VideoSize(int32_t& width, int32_t& height);
  // Why the last Open or Read failed, for a calling program; empty after success.
  const std::string& Failure() const { return failure_; }
  void Close();

 private:
  // Opens a file whose pictures index_ lists.
  int64_t OpenIndexed(const std::u16string& name, std::unique_ptr<TIEMediaFile> media);
  std::unique_ptr<TIEMediaFile> media_;
  // The pictures listed by the container's tables; empty where it lists none.
  std::vector<TIEIndexedFrame> index_;
  // The listed frames last one time each, within a millisecond clock's rounding.
  bool evenRate_ = true;
  TIEMediaFrames frames_;
  std::string failure_;
};

}  // namespace imaging

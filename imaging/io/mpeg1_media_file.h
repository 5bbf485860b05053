// A media file read through the platform's playback, with MPEG-1 files counted by this system
// (ScanMpeg1): the count is the pictures of the stream, a frame's time the exact one of its
// rate, and a read plays the video from its start and keeps the picture that many places on,
// the one place the platform's graph can be trusted to start at. The video is played from an
// elementary-stream copy in the temporary folder, which the platform reads to its end (of a
// program stream it reads only to its estimate of the duration) and which holds no picture
// cut short; the file is played through on opening, and taken only when the decoder gives
// every picture counted (by a second graph when the first does not: damage repeats, a busy
// machine's fluke does not). Every other file passes through to the playback as it is.
#pragma once

#include <memory>
#include <string>

#include "imaging/io/media_file.h"
#include "imaging/io/mpeg1_stream.h"

namespace imaging {

class TMpeg1MediaFile : public TIEMediaFile {
 public:
  explicit TMpeg1MediaFile(std::unique_ptr<TIEMediaFile> playback);
  ~TMpeg1MediaFile() override;
  bool Open(const std::u16string& name) override;
  int64_t MediaDuration() override;
  int64_t FrameDuration() override;
  int64_t AverageFrameTime() override;
  void VideoSize(int32_t& width, int32_t& height) override;
  void Seek(int64_t position) override;
  bool GrabFrame(TIEBitmap* target) override;
  int64_t LastFrameStart(int64_t from) override;
  std::string FailureReason() override;
  void Close() override;

 private:
  bool Counted() const { return video_.Kind != TMpeg1Kind::Other; }
  // Reads the file's structure, writing its video to a temporary file; false (with the reason)
  // when the file is MPEG-1 and damaged.
  bool Scan(const std::u16string& name);
  void RemoveCopy();
  // The graphs that play the file through on opening before it is refused: one, and one built
  // anew should the first not give the pictures counted.
  static constexpr int kCountingGraphs = 2;
  std::unique_ptr<TIEMediaFile> playback_;
  TMpeg1Video video_;
  // A frame's media time (100 ns units), rounded: a read's position divided by it is the frame.
  int64_t frameTime_ = 0;
  // The elementary-stream copy of the video; empty for none.
  std::u16string copy_;
  std::string reason_;
};

}  // namespace imaging

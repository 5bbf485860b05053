// A media file read through the platform's playback, with MPEG-1 and MPEG-2 video files counted
// and indexed by this system (ScanMpegVideo): the count is the frames of the stream, a frame's
// time the exact one of its rate. A read writes the few groups of pictures that hold the frame
// as an elementary stream to the temporary folder (the group holding it, the one before when
// the frame refers back to it, and those after it where its groups are a few pictures short),
// plays that, and keeps the picture as many places on as the frame
// lies from the copy's first: a read costs a group or two, whatever the file's length. A copy
// is taken only when the decoder gives every frame it holds (by a second graph when the first
// does not: damage repeats, a busy machine's fluke does not); reads within it reuse it.
// Every other file passes through to the playback as it is.
#pragma once

#include <memory>
#include <string>

#include "imaging/io/media_file.h"
#include "imaging/io/mpeg_stream.h"

namespace imaging {

class TMpegMediaFile : public TIEMediaFile {
 public:
  explicit TMpegMediaFile(std::unique_ptr<TIEMediaFile> playback);
  ~TMpegMediaFile() override;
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
  // The groups of pictures a copy holds, first to last.
  struct TGroups {
    size_t first = 0, last = 0;
    bool operator==(const TGroups&) const = default;
  };
  bool Counted() const { return video_.Kind != TMpegKind::Other; }
  // Reads the file's structure; false (with the reason) when the file is MPEG video and
  // damaged.
  bool Scan(const std::u16string& name);
  // The groups a read of `frame` copies.
  TGroups GroupsFor(int64_t frame) const;
  bool Holds(const TGroups& groups, int64_t frame) const;
  // Writes the groups' copy and plays it through; false (with the reason) when the decoder
  // does not give every frame it holds.
  bool PlayGroups(const TGroups& groups);
  bool WriteCopy(const TGroups& groups);
  void RemoveCopy();
  // The graphs that play a copy through before it is refused: one, and one built anew should
  // the first not give the frames it holds.
  static constexpr int kCountingGraphs = 2;
  // The fewest frames a copy holds where the file has them.
  static constexpr int64_t kLeastCopiedFrames = 8;
  std::unique_ptr<TIEMediaFile> playback_;
  std::u16string name_;
  TMpegVideo video_;
  // A frame's media time (100 ns units), rounded: a read's position divided by it is the frame.
  int64_t frameTime_ = 0;
  // The copy of the groups being played, in the temporary folder; empty for none.
  std::u16string copy_;
  // The playback has a file open; it plays the copy of `played_`.
  bool opened_ = false, playing_ = false;
  TGroups played_;
  // The pictures the decoder gives for each frame of the copy played.
  int64_t samplesPerFrame_ = 1;
  std::string reason_;
};

}  // namespace imaging

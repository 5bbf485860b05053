// The playback behind the I/O object's media-file frames.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imaging/acquire/direct_show.h"
#include "imaging/io/media_file.h"

namespace imaging {

class TIEMediaPlayback : public TIEMediaFile {
 public:
  TIEMediaPlayback();
  ~TIEMediaPlayback() override;
  bool Open(const std::u16string& name) override;
  int64_t MediaDuration() override;
  int64_t FrameDuration() override;
  int64_t AverageFrameTime() override;
  void VideoSize(int32_t& width, int32_t& height) override;
  void Seek(int64_t position) override;
  void SeekFrom(int64_t from, int64_t position, int64_t frameTime) override;
  bool SeekCounted(int64_t from, int64_t ordinal, int64_t frameTime) override;
  int64_t PicturesToEnd(int64_t frameTime) override;
  bool GrabFrame(TIEBitmap* target) override;
  int64_t LastFrameStart(int64_t from) override;
  std::string FailureReason() override {
    return graph_ && !graph_->Answering() ? std::string("did not answer") : reason_;
  }
  void Close() override;

 private:
  // How long a seek waits for its first frame once the graph has settled, and how long the
  // graph may run past frames that end before the position (from the key frame it landed on).
  static constexpr DWORD SampleTimeout = 2000, PassOverTimeout = 10000;
  // Makes the call on the graph's thread (TGraphThread: built, driven and disconnected there,
  // the caller waiting for each call no longer than its deadline); false when it did not
  // return in time (the graph is then left to that thread, and the reason is "did not answer")
  // or the graph was let go before.
  bool GraphCall(const char* name, std::function<void(TIEDirectShow&)> call);
  // Stops the graph and seeks it to `position` with the capture armed for `target` (or, for an
  // `ordinal` of 0 or more, for the picture that many places after the first); false when the
  // graph did not answer.
  bool SeekArmed(int64_t position, int64_t target, int64_t ordinal = -1);
  // Readies a read (its frame time for pictures without an end, when given); false, with the
  // reason, when the graph was let go.
  bool StartRead(int64_t frameTime);
  // Whether the armed capture kept a frame or passed its position.
  bool CaptureSettled();
  // Runs the graph until `done` holds or its streams end (`ended`), and pauses it; false when
  // neither came before the graph gave no sample for PassOverTimeout, or the graph did not
  // answer (then no graph is left).
  bool RunUntil(const std::function<bool()>& done, bool& ended);
  // The media time at which the first whole frame after `position` starts; -1 none.
  int64_t StartAfter(int64_t position);
  // The frame time the samples' own times tell where they disagree with `stated` beyond a
  // millisecond clock's rounding, known closely enough to name every frame of the file; 0 when
  // they agree or tell none.
  int64_t MeasuredFrameTime(int64_t stated);
  // Shared with the graph's thread, which keeps a graph that did not answer in time.
  std::shared_ptr<TIEDirectShow> graph_;
  // The average frame time, for samples that tell no end.
  int64_t frameTime_ = 0;
  // The media duration as the graph reports it (may be an estimate).
  int64_t duration_ = 0;
  // How much later than the position that seeks it every frame is stamped (LastFrameStart).
  int64_t frameOrigin_ = 0;
  // The start the graph counts pictures from, paused short of the end since; -1 none.
  int64_t countedFrom_ = -1;
  // The last seek kept a frame.
  bool fresh_ = false;
  // Closed since the last Open (not let go for not answering): an Open builds a new graph.
  bool closed_ = false;
  std::string reason_;
};

}  // namespace imaging

#include "imaging/acquire/media_playback.h"

#include <algorithm>

#include "imaging/io/avi_structure.h"

namespace imaging {

// Made with the class's own allocation (a guarded run watches graphs), not in one block.
TIEMediaPlayback::TIEMediaPlayback() : graph_(new TIEDirectShow()) {}

TIEMediaPlayback::~TIEMediaPlayback() { Close(); }

bool TIEMediaPlayback::GraphCall(const char* name, std::function<void(TIEDirectShow&)> call) {
  if (graph_ && graph_->CallOnGraphThread(name, [graph = graph_.get(), call = std::move(call)] { call(*graph); }))
    return true;
  // The call holds the graph: it is left to its thread, which frees it should the call ever
  // return.
  if (graph_) graph_->LeaveToGraphThread([held = graph_] {});
  graph_.reset();
  reason_ = "did not answer";
  return false;
}

bool TIEMediaPlayback::Open(const std::u16string& name) {
  reason_.clear();
  // Opened again after a close: on a graph of its own.
  if (closed_) graph_.reset(new TIEDirectShow());
  closed_ = false;
  if (!graph_) {
    reason_ = "did not answer";
    return false;
  }
  graph_->SourceFileName = name;
  graph_->SampleGrabberEnabled = true;
  if (!GraphCall("connect", [](TIEDirectShow& graph) { graph.Connect(); })) return false;
  if (graph_->SourceRefused()) {
    reason_ = "damaged";
  } else if (!graph_->Connected() || !graph_->HasFileSource()) {
    reason_ = "not a video";
  } else if (!graph_->GrabberConnected()) {
    // A source whose video reaches no grabber: a format no installed decoder reads, or no
    // video at all.
    std::string type = graph_->UnrenderedStreamType();
    // The platform's AVI parser takes none of a file whose video it cannot decode, which names
    // only the container: the code of the video's compression tells the caller more.
    if (type == "AVI") {
      const std::string code = AVIVideoCompressionCode(name);
      if (!code.empty()) type = code;
    }
    reason_ = type.empty() ? "not a video" : "no decoder for this format (" + type + ")";
  }
  if (!reason_.empty()) return false;
  return GraphCall("pause", [](TIEDirectShow& graph) { graph.Pause(); });
}

int64_t TIEMediaPlayback::MediaDuration() {
  if (!graph_) return 0;
  graph_->SetTimeFormat(ietfMediaTime);
  duration_ = graph_->GetDuration();
  return duration_;
}

int64_t TIEMediaPlayback::FrameDuration() {
  if (!graph_) return 0;
  // A source that does not count frames keeps the media time and reports that duration again.
  graph_->SetTimeFormat(ietfFrame);
  const int64_t duration = graph_->GetDuration();
  // Frames are sought by media time.
  graph_->SetTimeFormat(ietfMediaTime);
  return duration;
}

int64_t TIEMediaPlayback::AverageFrameTime() {
  // A format that tells none is measured by playing.
  const auto stated = std::make_shared<int64_t>(0);
  if (!GraphCall("frame time", [stated](TIEDirectShow& graph) { *stated = graph.GetFrameDuration(); })) return 0;
  frameTime_ = *stated;
  if (const int64_t measured = MeasuredFrameTime(frameTime_)) frameTime_ = measured;
  return frameTime_;
}

namespace {

// Containers that stamp their frames in milliseconds round each start by up to half of one.
constexpr int64_t kMillisecondClock = 10000;

// The frame time the starts of consecutive frames tell, rounded; 0 when they are not evenly
// spaced within that rounding (a damaged file, or a stream of varying frame times).
int64_t EvenFrameTime(const std::vector<int64_t>& starts) {
  if (starts.size() < 2) return 0;
  const int64_t intervals = static_cast<int64_t>(starts.size()) - 1;
  const int64_t span = starts.back() - starts.front();
  if (span <= 0) return 0;
  const int64_t frameTime = (span + intervals / 2) / intervals;
  for (size_t k = 1; k < starts.size(); ++k)
    if (std::llabs(starts[k] - starts[k - 1] - frameTime) > kMillisecondClock) return 0;
  return frameTime;
}

}  // namespace

bool TIEMediaPlayback::RunUntil(const std::function<bool()>& done, bool& ended) {
  ended = false;
  if (!GraphCall("run", [](TIEDirectShow& graph) { graph.Run(); })) return false;
  // Bounded by the graph's progress: a long way to a picture counted from the start takes as
  // long as its pictures take to decode, a graph that gives none for the timeout ends the run.
  DWORD progress = GetTickCount();
  uint64_t samples = graph_->SampleCount();
  bool met = done();
  while (!met && !ended && GetTickCount() - progress < PassOverTimeout) {
    ended = graph_->WaitForEnd(5);
    met = done();
    if (graph_->SampleCount() != samples) {
      samples = graph_->SampleCount();
      progress = GetTickCount();
    }
  }
  if (!GraphCall("pause", [](TIEDirectShow& graph) { graph.Pause(); })) return false;
  return met || ended;
}

int64_t TIEMediaPlayback::StartAfter(int64_t position) {
  bool ended = false;
  if (!SeekArmed(position, INT64_MAX) || !RunUntil([this] { return graph_->SampleStarts().size() >= 2; }, ended) ||
      !graph_)
    return -1;
  const std::vector<int64_t> starts = graph_->SampleStarts();
  // The first sample is cut to start at the position; the second starts where its frame does.
  return starts.size() >= 2 ? starts[1] : -1;
}

int64_t TIEMediaPlayback::MeasuredFrameTime(int64_t stated) {
  // The platform's grabber states one frame time for some containers whatever their rate (the
  // ASF one: 40 ms): the samples' own times are taken where they disagree with it.
  bool ended = false;
  if (!SeekArmed(0, INT64_MAX) ||
      !RunUntil([this] { return graph_->SampleStarts().size() >= TIEDirectShow::kRecordedSampleStarts; }, ended) ||
      !graph_)
    return 0;
  std::vector<int64_t> starts = graph_->SampleStarts();
  // The first sample may be cut to the seek: the frames after it start where they start.
  if (starts.size() < 3) return 0;
  starts.erase(starts.begin());
  int64_t frameTime = EvenFrameTime(starts);
  if (frameTime <= 0) return 0;
  // Both ends of the span may be rounded: the frame time is known to the clock's unit over the
  // frames it spans.
  int64_t reach = static_cast<int64_t>(starts.size()) - 1;
  if (stated > 0 && std::llabs(frameTime - stated) * reach <= kMillisecondClock * 3 / 2) return 0;
  // Known that closely, the frame time names the frame of a start up to a quarter of a frame's
  // error away; a start read there tells it closer, and so on up to the end of the file.
  const int64_t reference = starts.front();
  for (int step = 0; step < 8; ++step) {
    const int64_t safe = frameTime * reach / (4 * kMillisecondClock);
    if (safe <= reach || reference + safe * frameTime >= duration_ - 2 * frameTime) break;
    const int64_t start = StartAfter(reference + safe * frameTime + frameTime / 2);
    if (!graph_ || start <= reference) break;
    const int64_t index = (start - reference + frameTime / 2) / frameTime;
    const int64_t refined = (start - reference + index / 2) / index;
    // A start that does not fall where the frame time says (a damaged file) refines nothing.
    if (index <= reach || std::llabs(refined - frameTime) * reach > kMillisecondClock * 2) break;
    frameTime = refined;
    reach = index;
  }
  return frameTime;
}

void TIEMediaPlayback::VideoSize(int32_t& width, int32_t& height) {
  if (!graph_) return;
  std::string format;
  graph_->GetVideoFormat(width, height, format);
  if (height < 0) height = -height;
}

bool TIEMediaPlayback::SeekArmed(int64_t position, int64_t target, int64_t ordinal) {
  // Stopped first, the graph has no sample in flight from the old position. Without a clock it
  // passes over the frames before the position as fast as it decodes them.
  const int64_t frameTime = frameTime_;
  countedFrom_ = -1;
  return GraphCall("seek", [position, target, ordinal, frameTime](TIEDirectShow& graph) {
    graph.Stop();
    graph.RunWithoutClock();
    graph.SetTimeFormat(ietfMediaTime);
    if (ordinal >= 0)
      graph.ArmFrameCount(ordinal, frameTime);
    else
      graph.ArmFrameCapture(target, position, frameTime);
    graph.PlayToEnd();
    graph.SetPosition(position);
    graph.DiscardEvents();
  });
}

bool TIEMediaPlayback::CaptureSettled() {
  const TIEDirectShow::TFrameCapture state = graph_->FrameCaptureState();
  return state == TIEDirectShow::TFrameCapture::Held || state == TIEDirectShow::TFrameCapture::Passed;
}

void TIEMediaPlayback::Seek(int64_t position) {
  fresh_ = false;
  reason_.clear();
  if (!graph_) {
    reason_ = "did not answer";
    return;
  }
  if (position < 0) {
    reason_ = "no frame at this position";
    return;
  }
  using TCapture = TIEDirectShow::TFrameCapture;
  // Some parsers (the ASF one) give nothing for a seek into the last frame: the last frames are
  // sought from two frames earlier, and the graph runs up to them. Running, the graph passes
  // the frames from the key frame it landed on until the frame after the one holding the
  // position comes or its streams end, which tells a seek that gave nothing without waiting
  // out a time.
  const int64_t earlier = std::max<int64_t>(position - 2 * std::max<int64_t>(frameTime_, 1), 0);
  const bool nearEnd = duration_ > 0 && position >= duration_ - 2 * std::max<int64_t>(frameTime_, 1);
  bool ended = false;
  const auto seekAndRun = [&](int64_t from) {
    if (!SeekArmed(from, position + frameOrigin_) || !RunUntil([this] { return CaptureSettled(); }, ended) || !graph_) return false;
    // At the end of the streams no later frame comes to settle the one holding the position.
    if (ended) graph_->EndFrameCapture();
    return true;
  };
  bool answered = seekAndRun(nearEnd ? earlier : position);
  if (answered && graph_->FrameCaptureState() == TCapture::Waiting && earlier < position && !nearEnd)
    answered = seekAndRun(earlier);
  if (!answered || !graph_) {
    reason_ = "did not answer";
    return;
  }
  fresh_ = graph_->FrameCaptureState() == TCapture::Held;
  if (!fresh_) reason_ = "no frame at this position";
}

bool TIEMediaPlayback::StartRead(int64_t frameTime) {
  if (frameTime > 0) frameTime_ = frameTime;
  fresh_ = false;
  reason_.clear();
  if (!graph_) reason_ = "did not answer";
  return graph_ != nullptr;
}

void TIEMediaPlayback::SeekFrom(int64_t from, int64_t position, int64_t frameTime) {
  if (!StartRead(frameTime)) return;
  if (position < 0 || from > position) {
    reason_ = "no frame at this position";
    return;
  }
  using TCapture = TIEDirectShow::TFrameCapture;
  bool ended = false;
  if (!SeekArmed(std::max<int64_t>(from, 0), position) || !RunUntil([this] { return CaptureSettled(); }, ended) ||
      !graph_) {
    reason_ = "did not answer";
    return;
  }
  // At the end of the streams no later frame comes to settle the one holding the position.
  if (ended) graph_->EndFrameCapture();
  fresh_ = graph_->FrameCaptureState() == TCapture::Held;
  if (!fresh_) reason_ = "no frame at this position";
}

bool TIEMediaPlayback::SeekCounted(int64_t from, int64_t ordinal, int64_t frameTime) {
  if (!StartRead(frameTime)) return true;
  using TCapture = TIEDirectShow::TFrameCapture;
  bool ended = false;
  from = std::max<int64_t>(from, 0);
  ordinal = std::max<int64_t>(ordinal, 0);
  // A picture further on than the graph, paused since the last count from the same start, has
  // come to is counted on from there; any other is counted from a seek.
  const bool onward = countedFrom_ == from && graph_->ArmFrameCount(ordinal, frameTime_, true);
  if ((!onward && !SeekArmed(from, INT64_MAX, ordinal)) ||
      !RunUntil([this] { return CaptureSettled(); }, ended) ||
      !graph_) {
    reason_ = "did not answer";
    return true;
  }
  // At the end of the streams no later picture comes to settle the last one.
  if (ended) graph_->EndFrameCapture();
  countedFrom_ = ended ? -1 : from;
  fresh_ = graph_->FrameCaptureState() == TCapture::Held;
  if (!fresh_) reason_ = "no frame at this position";
  return true;
}

int64_t TIEMediaPlayback::PicturesToEnd(int64_t frameTime) {
  if (frameTime > 0) frameTime_ = frameTime;
  bool ended = false;
  // Armed for a place no picture reaches, the capture only counts.
  if (!SeekArmed(0, INT64_MAX, INT64_MAX) || !RunUntil([] { return false; }, ended) || !graph_ || !ended) return -1;
  return graph_->CountedSamples();
}

bool TIEMediaPlayback::GrabFrame(TIEBitmap* target) {
  if (!fresh_ || !graph_) return false;
  if (graph_->GrabCapturedFrame(target)) return true;
  reason_ = "damaged";
  return false;
}

int64_t TIEMediaPlayback::LastFrameStart(int64_t from) {
  // No frame holds the end of time: the capture only follows the samples. The first frame's
  // time, sought from 0, is where the frames count from.
  bool ended = false;
  if (!SeekArmed(0, INT64_MAX) || !RunUntil([this] { return graph_->FirstSampleStart() >= 0; }, ended) || !graph_)
    return -1;
  frameOrigin_ = std::max<int64_t>(graph_->FirstSampleStart(), 0);
  if (!SeekArmed(from < 0 ? 0 : from, INT64_MAX) || !RunUntil([] { return false; }, ended) || !graph_) return -1;
  const int64_t last = graph_->LastSampleStart();
  return ended && last >= frameOrigin_ ? last - frameOrigin_ : -1;
}

void TIEMediaPlayback::Close() {
  // The graph runs to the end of the file before it lets go (TIEDirectShow::Disconnect).
  if (graph_) GraphCall("disconnect", [](TIEDirectShow& graph) { graph.Disconnect(); });
  // The graph's thread ends with it.
  graph_.reset();
  closed_ = true;
}

}  // namespace imaging

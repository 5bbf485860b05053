#include "imaging/acquire/media_playback.h"

#include <algorithm>

#include "vcl/runtime/threads.h"

namespace imaging {

std::atomic<DWORD> TIEMediaPlayback::OpenDeadline{20000};
std::function<void()> TIEMediaPlayback::BuildProbe;

namespace {

std::atomic<int32_t> graphBuildsRunning{0};

// Builds one graph and tells the caller; a graph the caller gave up on is freed here, on the
// thread that built it, whenever the platform lets it return.
class TMediaGraphBuilder : public vcl::TThread {
 public:
  TMediaGraphBuilder(std::shared_ptr<TIEDirectShow> graph, std::shared_ptr<vcl::TEvent> built)
      : vcl::TThread(true), graph_(std::move(graph)), built_(std::move(built)) {
    SetFreeOnTerminate(true);
    ++graphBuildsRunning;
  }
  ~TMediaGraphBuilder() override { --graphBuildsRunning; }

 protected:
  void Execute() override {
    const bool comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    try {
      if (TIEMediaPlayback::BuildProbe) TIEMediaPlayback::BuildProbe();
      graph_->Connect();
    } catch (...) {
      // Nothing may leave the thread; the caller finds no graph.
    }
    built_->SetEvent();
    // The last holder when the caller gave up: the graph goes here, its filters with it.
    graph_.reset();
    if (comInitialized) CoUninitialize();
  }

 private:
  std::shared_ptr<TIEDirectShow> graph_;
  std::shared_ptr<vcl::TEvent> built_;
};

}  // namespace

int32_t TIEMediaPlayback::BuildsRunning() { return graphBuildsRunning.load(); }

// Made with the class's own allocation (a guarded run watches graphs), not in one block.
TIEMediaPlayback::TIEMediaPlayback() : graph_(new TIEDirectShow()) {}

TIEMediaPlayback::~TIEMediaPlayback() { Close(); }

bool TIEMediaPlayback::Open(const std::u16string& name) {
  graph_->SourceFileName = name;
  graph_->SampleGrabberEnabled = true;
  reason_.clear();
  const std::shared_ptr<vcl::TEvent> built(new vcl::TEvent());
  vcl::NewThread<TMediaGraphBuilder>(graph_, built)->Start();
  if (built->WaitFor(OpenDeadline.load()) != vcl::wrSignaled) {
    graph_.reset();
    reason_ = "did not answer";
    return false;
  }
  if (graph_->SourceRefused()) {
    reason_ = "damaged";
  } else if (!graph_->Connected() || !graph_->HasFileSource()) {
    reason_ = "not a video";
  } else if (!graph_->GrabberConnected()) {
    // A source whose video reaches no grabber: a format no installed decoder reads, or no
    // video at all.
    const std::string type = graph_->UnrenderedStreamType();
    reason_ = type.empty() ? "not a video" : "no decoder for this format (" + type + ")";
  }
  if (!reason_.empty()) return false;
  graph_->Pause();
  return true;
}

int64_t TIEMediaPlayback::MediaDuration() {
  graph_->SetTimeFormat(ietfMediaTime);
  duration_ = graph_->GetDuration();
  return duration_;
}

int64_t TIEMediaPlayback::FrameDuration() {
  // A source that does not count frames keeps the media time and reports that duration again.
  graph_->SetTimeFormat(ietfFrame);
  const int64_t duration = graph_->GetDuration();
  // Frames are sought by media time.
  graph_->SetTimeFormat(ietfMediaTime);
  return duration;
}

int64_t TIEMediaPlayback::AverageFrameTime() {
  frameTime_ = graph_->GetFrameDuration();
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
  graph_->Run();
  const DWORD start = GetTickCount();
  ended = false;
  bool met = done();
  while (!met && !ended && GetTickCount() - start < PassOverTimeout) {
    ended = graph_->WaitForEnd(5);
    met = done();
  }
  graph_->Pause();
  return met || ended;
}

int64_t TIEMediaPlayback::StartAfter(int64_t position) {
  SeekArmed(position, INT64_MAX);
  bool ended = false;
  RunUntil([this] { return graph_->SampleStarts().size() >= 2; }, ended);
  const std::vector<int64_t> starts = graph_->SampleStarts();
  // The first sample is cut to start at the position; the second starts where its frame does.
  return starts.size() >= 2 ? starts[1] : -1;
}

int64_t TIEMediaPlayback::MeasuredFrameTime(int64_t stated) {
  // The platform's grabber states one frame time for some containers whatever their rate (the
  // ASF one: 40 ms): the samples' own times are taken where they disagree with it.
  SeekArmed(0, INT64_MAX);
  bool ended = false;
  RunUntil([this] { return graph_->SampleStarts().size() >= TIEDirectShow::kRecordedSampleStarts; }, ended);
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
    if (start <= reference) break;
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
  std::string format;
  graph_->GetVideoFormat(width, height, format);
  if (height < 0) height = -height;
}

void TIEMediaPlayback::SeekArmed(int64_t position, int64_t target) {
  // Stopped first, the graph has no sample in flight from the old position. Without a clock it
  // passes over the frames before the position as fast as it decodes them.
  graph_->Stop();
  graph_->RunWithoutClock();
  graph_->SetTimeFormat(ietfMediaTime);
  graph_->ArmFrameCapture(target, position, frameTime_);
  graph_->PlayToEnd();
  graph_->SetPosition(position);
  graph_->DiscardEvents();
}

void TIEMediaPlayback::Seek(int64_t position) {
  fresh_ = false;
  midStream_ = true;
  reason_.clear();
  if (position < 0) {
    reason_ = "no frame at this position";
    return;
  }
  using TCapture = TIEDirectShow::TFrameCapture;
  const auto decided = [this] { return graph_->FrameCaptureState() != TCapture::Waiting; };
  // Some parsers (the ASF one) give nothing for a seek into the last frame: the last frames are
  // sought from two frames earlier, and the graph runs up to them. Running, the graph passes
  // the frames from the key frame it landed on until one holds the position or its streams
  // end, which tells a seek that gave nothing without waiting out a time.
  const int64_t earlier = std::max<int64_t>(position - 2 * std::max<int64_t>(frameTime_, 1), 0);
  const bool nearEnd = duration_ > 0 && position >= duration_ - 2 * std::max<int64_t>(frameTime_, 1);
  bool ended = false;
  SeekArmed(nearEnd ? earlier : position, position + frameOrigin_);
  bool answered = RunUntil(decided, ended);
  if (answered && !decided() && earlier < position && !nearEnd) {
    SeekArmed(earlier, position + frameOrigin_);
    answered = RunUntil(decided, ended);
  }
  if (!answered) {
    reason_ = "did not answer";
    return;
  }
  fresh_ = graph_->FrameCaptureState() == TCapture::Held;
  if (!fresh_) reason_ = "no frame at this position";
}

bool TIEMediaPlayback::GrabFrame(TIEBitmap* target) {
  if (!fresh_) return false;
  if (graph_->GrabCapturedFrame(target)) return true;
  reason_ = "damaged";
  return false;
}

int64_t TIEMediaPlayback::LastFrameStart(int64_t from) {
  // No frame holds the end of time: the capture only follows the samples. The first frame's
  // time, sought from 0, is where the frames count from.
  SeekArmed(0, INT64_MAX);
  bool originEnded = false;
  RunUntil([this] { return graph_->FirstSampleStart() >= 0; }, originEnded);
  frameOrigin_ = std::max<int64_t>(graph_->FirstSampleStart(), 0);
  SeekArmed(from < 0 ? 0 : from, INT64_MAX);
  graph_->Run();
  const bool ended = graph_->WaitForEnd(PassOverTimeout);
  graph_->Pause();
  const int64_t last = graph_->LastSampleStart();
  return ended && last >= frameOrigin_ ? last - frameOrigin_ : -1;
}

void TIEMediaPlayback::Close() {
  if (!graph_) return;
  // The platform does not free a pipeline released while it streams (two sockets and some
  // 40 KB an open): run to the end first, from just before it, bounded.
  if (midStream_) {
    graph_->SetTimeFormat(ietfMediaTime);
    const int64_t end = graph_->GetDuration();
    SeekArmed(std::max<int64_t>(end - 2 * std::max<int64_t>(frameTime_, 1), 0), INT64_MAX);
    graph_->Run();
    graph_->WaitForEnd(SampleTimeout);
    midStream_ = false;
  }
  graph_->Disconnect();
}

}  // namespace imaging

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
  return graph_->GetDuration();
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
  return frameTime_;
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
  uint64_t before = graph_->SampleCount();
  SeekArmed(position, position + frameOrigin_);
  // Paused, the graph passes the first frame from the key frame it landed on and holds.
  graph_->Pause();
  bool answered = graph_->WaitForSample(before, SampleTimeout);
  if (!answered && position > 0) {
    // Some parsers give nothing for a seek into the last frame; sought two frames earlier, the
    // graph runs up to it.
    before = graph_->SampleCount();
    const int64_t earlier = std::max<int64_t>(position - 2 * std::max<int64_t>(frameTime_, 1), 0);
    SeekArmed(earlier, position + frameOrigin_);
    graph_->Pause();
    answered = graph_->WaitForSample(before, SampleTimeout);
  }
  if (!answered) {
    reason_ = "did not answer";
    return;
  }
  using TCapture = TIEDirectShow::TFrameCapture;
  if (graph_->FrameCaptureState() == TCapture::Waiting) {
    // That frame ends before the position: the graph runs on through the frames up to it.
    graph_->Run();
    const DWORD start = GetTickCount();
    while (graph_->FrameCaptureState() == TCapture::Waiting && GetTickCount() - start < PassOverTimeout)
      if (graph_->WaitForEnd(5)) break;
    graph_->Pause();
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
  const uint64_t before = graph_->SampleCount();
  SeekArmed(0, INT64_MAX);
  graph_->Pause();
  frameOrigin_ = graph_->WaitForSample(before, SampleTimeout) ? std::max<int64_t>(graph_->FirstSampleStart(), 0) : 0;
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

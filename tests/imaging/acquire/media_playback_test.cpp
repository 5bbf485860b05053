// Playback of a video file through the platform's filter graph: an AVI the test writes opens
// with its frame count and size, and every frame grabbed matches the frame written.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/acquire/direct_show.h"
#include "imaging/acquire/acquire_startup.h"
#include "imaging/acquire/graph_thread.h"
#include "imaging/acquire/media_playback.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "tests/imaging/acquire/avi_writer.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deadline.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using namespace acquire_test;

namespace {

class MediaPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageIOStaticInit();
    IEAcquireStaticInit();
    name_ = vcl::AnsiToUtf16(folder_.File("clip.avi"));
    ASSERT_TRUE(WriteAVI(folder_.File("clip.avi"), 25, 1));
    io_ = TImageIO::CreateFromBitmap(&target_);
  }
  void TearDown() override {
    io_.reset();
    IEAcquireStaticFinalize();
  }
  TestTempFolder folder_;
  std::u16string name_;
  TIEBitmap target_;
  std::unique_ptr<TImageIO> io_;
};

}  // namespace

TEST_F(MediaPlaybackTest, AWrittenFileOpensAndEveryFrameMatches) {
  ASSERT_EQ(io_->OpenMediaFile(name_), kFrames);
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(io_->IsMediaFileOpen());
  EXPECT_EQ(io_->Params().MediaFileFrameCount, kFrames);
  EXPECT_EQ(io_->Params().Width, kWidth);
  EXPECT_EQ(io_->Params().Height, kHeight);
  // Out of order and repeated, so that each seek is seen to land on its own frame.
  for (int32_t n : {0, 3, 1, 4, 2, 2, 0}) {
    SCOPED_TRACE(n);
    io_->LoadMediaFrame(n);
    EXPECT_FALSE(io_->Aborting());
    EXPECT_TRUE(IsFrame(target_, n));
    EXPECT_EQ(io_->Params().ImageIndex, n);
    EXPECT_EQ(io_->Params().MediaFileFrameDelayTime, 40);
  }
  // A frame past the end brings no sample: the grab fails instead of repeating the last one.
  target_.Allocate(3, 2, ie24RGB);
  io_->LoadMediaFrame(kFrames);
  EXPECT_TRUE(io_->Aborting());
  EXPECT_EQ(target_.Width(), 3);
  io_->CloseMediaFile();
  EXPECT_FALSE(io_->IsMediaFileOpen());
}

TEST_F(MediaPlaybackTest, FilesThatAreNoVideoOpenWithNoFrames) {
  const std::string text = folder_.File("not-a-video.avi");
  FILE* f = fopen(folder_.UnixFile("not-a-video.avi").c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("RIFF this is no video at all", f);
  fclose(f);
  for (const std::u16string& name : {vcl::AnsiToUtf16(text), vcl::AnsiToUtf16(folder_.File("missing.avi"))}) {
    EXPECT_EQ(io_->OpenMediaFile(name), 0);
    EXPECT_TRUE(io_->Aborting());
    io_->CloseMediaFile();
  }
}

TEST_F(MediaPlaybackTest, AFrameFormatOutOfBoundsIsRefusedBeforeTheFileIsParsed) {
  // The platform's parser once waited for ever on each of the formats refused here.
  const test_support::TestDeadline deadline(60000, "opening media files");
  const struct {
    int32_t width, height;
    int32_t frames;
  } cases[] = {{4, 4, 2},    {65535, 65535, 0},     {0x7FFFFFFF, 1, 0}, {4, -4, 2},
               {0, 4, 0},    {4, 0, 0},             {4, INT32_MIN, 0},  {4, -65537, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    test_files::TAVIFixture fixture;
    fixture.Width = c.width;
    fixture.Height = c.height;
    test_files::WriteFileBytes(folder_.UnixFile("declared.avi"), test_files::AVIFixtureBytes(fixture));
    EXPECT_EQ(io_->OpenMediaFile(vcl::AnsiToUtf16(folder_.File("declared.avi"))), c.frames);
    EXPECT_EQ(io_->Aborting(), c.frames == 0);
    EXPECT_EQ(io_->IsMediaFileOpen(), c.frames != 0);
    io_->CloseMediaFile();
  }
}

TEST_F(MediaPlaybackTest, TopDownFramesReadInTheirRowOrder) {
  const test_support::TestDeadline deadline(60000, "opening media files");
  test_files::TAVIFixture fixture;
  fixture.Width = 8;
  fixture.Height = -6;
  fixture.Frames = 4;
  fixture.FrameBytes = 8 * 3 * 6;
  fixture.RowPattern = true;
  test_files::WriteFileBytes(folder_.UnixFile("top-down.avi"), test_files::AVIFixtureBytes(fixture));
  ASSERT_EQ(io_->OpenMediaFile(vcl::AnsiToUtf16(folder_.File("top-down.avi"))), 4);
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    io_->LoadMediaFrame(n);
    EXPECT_FALSE(io_->Aborting());
    ASSERT_EQ(target_.Width(), 8);
    ASSERT_EQ(target_.Height(), 6);
    // The file's first row is the top one.
    for (int32_t y = 0; y < 6; ++y) {
      const uint8_t v = test_files::AVIFixtureRowValue(n, y);
      const TRGB c = target_.GetPixel24(3, y);
      EXPECT_TRUE(c.r == v && c.g == v && c.b == v) << "row " << y;
    }
  }
  io_->CloseMediaFile();
}

TEST_F(MediaPlaybackTest, TheGraphReportsStateDurationsAndFormat) {
  // Running, seeking and pausing with the system clock take well under a second; the graph has
  // been seen to hang in them.
  const test_support::TestDeadline deadline(60000, "the media graph");
  TIEDirectShow graph;
  // Without a graph everything answers its empty value.
  EXPECT_FALSE(graph.Connected());
  EXPECT_EQ(graph.GetState(), 0);
  EXPECT_EQ(graph.GetDuration(), 0);
  EXPECT_EQ(graph.GetTimeFormat(), ietfNone);
  TIEBitmap bitmap;
  EXPECT_FALSE(graph.GrabFrame(&bitmap));

  graph.SourceFileName = name_;
  graph.SampleGrabberEnabled = true;
  graph.Connect();
  ASSERT_TRUE(graph.Connected());
  graph.Pause();
  EXPECT_EQ(graph.GetState(), 1);
  // A source that counts frames answers in frames; one that does not stays in media time.
  graph.SetTimeFormat(ietfFrame);
  const int64_t frames = graph.GetDuration();
  EXPECT_EQ(frames, graph.GetTimeFormat() == ietfFrame ? kFrames : kFrames * 400000);
  graph.SetTimeFormat(ietfMediaTime);
  EXPECT_EQ(graph.GetTimeFormat(), ietfMediaTime);
  EXPECT_EQ(graph.GetDuration(), kFrames * 400000);
  EXPECT_EQ(graph.GetFrameDuration(), 400000);
  int32_t width = 0, height = 0;
  std::string format;
  graph.GetVideoFormat(width, height, format);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(std::abs(height), kHeight);
  graph.Run();
  EXPECT_EQ(graph.GetState(), 2);
  graph.Pause();
  uint64_t seen = graph.SampleCount();
  graph.SetPosition(3 * 400000);
  // A sample of the running graph may still arrive after the pause; the seek's own sample
  // follows it, so wait on until the grabbed frame is the one sought.
  bool landed = false;
  for (const DWORD start = GetTickCount(); !landed && GetTickCount() - start < 5000;) {
    if (!graph.WaitForSample(seen, 500)) continue;
    seen = graph.SampleCount();
    landed = graph.GrabFrame(&bitmap) && IsFrame(bitmap, 3);
  }
  EXPECT_TRUE(landed);

  // Connecting again replaces the graph rather than leaving the first one running.
  graph.Connect();
  ASSERT_TRUE(graph.Connected());
  EXPECT_EQ(graph.GetState(), 0);
  graph.Disconnect();
  EXPECT_FALSE(graph.Connected());
  EXPECT_EQ(graph.GetState(), 0);
  graph.Disconnect();
}

namespace {

// Two threads that keep processors busy while it lives, so that the platform's threads start
// late and are preempted between any two steps. They yield now and then: the platform's
// threads (and its server) must still make progress.
class ProcessorLoad {
 public:
  ProcessorLoad() {
    for (int i = 0; i < 2; ++i) threads_.push_back(CreateThread(nullptr, 0, &Spin, &stop_, 0, nullptr));
  }
  ~ProcessorLoad() {
    stop_.store(true);
    for (HANDLE thread : threads_) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }

 private:
  static DWORD WINAPI Spin(void* stop) {
    volatile uint64_t sum = 0;
    while (!static_cast<std::atomic<bool>*>(stop)->load(std::memory_order_relaxed)) {
      for (int i = 0; i < 100000; ++i) sum = sum + 1;
      SwitchToThread();
    }
    return 0;
  }
  std::atomic<bool> stop_{false};
  std::vector<HANDLE> threads_;
};

}  // namespace

TEST(GraphClockRelease, AClockIsReleasedWhateverItsAdviseThreadIsDoing) {
  // The platform's clock starts its advise thread at the first advice; released at once after
  // it, the clock's release once waited for ever.
  const test_support::TestDeadline deadline(60000, "releasing graph clocks");
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const ProcessorLoad load;
  // Due at once or later (still pending at the release); seen through or not.
  const struct {
    REFERENCE_TIME after;
    bool awaited;
  } advices[] = {{0, false}, {0, true}, {10000000, false}};
  for (int round = 0; round < 100; ++round)
    for (const auto& advice : advices) {
      TComRef<IReferenceClock> clock;
      ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                 clock.put_void()),
                S_OK);
      REFERENCE_TIME now = 0;
      ASSERT_EQ(clock->GetTime(&now), S_OK);
      const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      DWORD_PTR cookie = 0;
      ASSERT_EQ(clock->AdviseTime(now, advice.after, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
      if (advice.awaited) {
        EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
      }
      ReleaseGraphClock(clock);
      EXPECT_FALSE(clock);
      CloseHandle(event);
    }
  TComRef<IReferenceClock> none;
  ReleaseGraphClock(none);
  CoUninitialize();
}

TEST_F(MediaPlaybackTest, GraphsReleasedUnderLoadNeverHang) {
  // Every way a graph that ran with a clock goes, each right after the clock's thread started.
  // The processors are kept busy from the run to the release, where the clock's thread starts
  // and is let go; the connection before it is the platform building its pipeline, seconds of
  // work that the load only stretched (and took two processors from everything else meanwhile).
  const test_support::TestDeadline deadline(120000, "releasing media graphs");
  enum Release { kRightAfterRun, kAfterASample, kWhilePaused, kByConnectingAgain, kByDestroying };
  const struct {
    uint8_t clockKind;
    Release release;
  } cases[] = {{0, kRightAfterRun},     {0, kAfterASample}, {0, kWhilePaused},
               {0, kByConnectingAgain}, {0, kByDestroying}, {2, kRightAfterRun}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "clock " << int(c.clockKind) << ", release " << int(c.release));
    auto graph = std::make_unique<TIEDirectShow>();
    graph->SourceFileName = name_;
    graph->SampleGrabberEnabled = true;
    graph->ClockKind = c.clockKind;
    graph->Connect();
    ASSERT_TRUE(graph->Connected());
    const ProcessorLoad load;
    if (c.release == kWhilePaused) {
      graph->Pause();
    } else {
      const uint64_t before = graph->SampleCount();
      graph->Run();
      if (c.release == kAfterASample) {
        EXPECT_TRUE(graph->WaitForSample(before, 10000));
      }
    }
    if (c.release == kByConnectingAgain) {
      graph->Connect();
      EXPECT_TRUE(graph->Connected());
    }
    if (c.release == kByDestroying) {
      graph.reset();
      continue;
    }
    graph->Disconnect();
    EXPECT_FALSE(graph->Connected());
  }
}

// A graph driven directly (a view's playback, a capture) that stops answering holds its caller
// no longer than the deadline, whichever call hangs: the call returns, every later call returns
// at once, the graph can be disconnected and destroyed, and what the graph is made of goes on
// its thread, which ends once the platform lets the hung call return (a call left there that
// used the destroyed object would fault in a guarded run).
TEST_F(MediaPlaybackTest, ADirectGraphThatDoesNotAnswerHoldsNoCaller) {
  const test_support::TestDeadline deadline(180000, "a direct graph that does not answer");
  const struct {
    const char* call;
    std::function<void(TIEDirectShow&)> make;
  } cases[] = {
      {"run", [](TIEDirectShow& g) { g.Run(); }},
      {"pause", [](TIEDirectShow& g) { g.Pause(); }},
      {"stop", [](TIEDirectShow& g) { g.Stop(); }},
      {"state", [](TIEDirectShow& g) { EXPECT_EQ(g.GetState(), 0); }},
      {"seek", [](TIEDirectShow& g) { g.SetPosition(2 * 400000); }},
      {"position", [](TIEDirectShow& g) { EXPECT_EQ(g.GetPosition(), 0); }},
      {"duration", [](TIEDirectShow& g) { EXPECT_EQ(g.GetDuration(), 0); }},
      {"time format", [](TIEDirectShow& g) { EXPECT_EQ(g.GetTimeFormat(), ietfNone); }},
      {"events", [](TIEDirectShow& g) { EXPECT_FALSE(g.WaitForEnd(100)); }},
      {"disconnect", [](TIEDirectShow& g) { g.Disconnect(); }},
  };
  const DWORD savedDeadline = TGraphThread::CallDeadline.load();
  constexpr DWORD kDeadline = 1500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    auto graph = std::make_unique<TIEDirectShow>();
    graph->SourceFileName = name_;
    graph->SampleGrabberEnabled = true;
    graph->Connect();
    ASSERT_TRUE(graph->Connected());
    graph->Pause();
    ASSERT_TRUE(graph->Answering());
    const HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> hungThread{0};
    const std::string hung = c.call;
    TGraphThread::CallDeadline = kDeadline;
    TGraphThread::CallProbe = [&hungThread, answer, hung](const char* call) {
      if (hung != call || hungThread.load() != 0) return;
      hungThread = GetCurrentThreadId();
      WaitForSingleObject(answer, 60000);
    };
    const DWORD start = GetTickCount();
    c.make(*graph);
    EXPECT_LT(GetTickCount() - start, kDeadline + 3000) << "the caller was held";
    EXPECT_FALSE(graph->Answering());
    // Left to its thread: what follows answers at once, doing nothing.
    const DWORD after = GetTickCount();
    graph->Run();
    EXPECT_EQ(graph->GetState(), 0);
    EXPECT_EQ(graph->GetDuration(), 0);
    TIEBitmap bitmap;
    EXPECT_FALSE(graph->GrabFrame(&bitmap));
    graph->Disconnect();
    EXPECT_FALSE(graph->Connected());
    graph.reset();
    EXPECT_LT(GetTickCount() - after, 1000u) << "a call after the graph was left waited";
    const DWORD id = hungThread.load();
    ASSERT_NE(id, 0u);
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    ASSERT_TRUE(thread);
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The platform answers at last: the thread lets the graph go and ends.
    SetEvent(answer);
    EXPECT_EQ(WaitForSingleObject(thread, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    TGraphThread::CallProbe = nullptr;
    TGraphThread::CallDeadline = savedDeadline;
    CloseHandle(answer);
  }
}

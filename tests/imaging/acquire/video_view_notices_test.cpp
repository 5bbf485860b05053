// A program drawing frames from its view's capture graph: the graph's frame and event notices
// reach the view's window when the graph was asked for before that window existed, and again
// after the window was made anew; a handler of either notice may stop or free the playing graph,
// or free the view, and the program goes on with nothing freed touched and nothing left running.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/acquire/acquire_startup.h"
#include "imaging/acquire/direct_show.h"
#include "imaging/io/attached_view.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/io/video_notices.h"
#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/acquire/avi_writer.h"
#include "tests/support/screen_capture.h"
#include "tests/support/process_threads.h"
#include "tests/support/temp_folder.h"
#include "vcl/controls/application.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "tests/support/test_deadline.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"


using namespace imaging;

namespace {

// A view as the image view is to its I/O object: a window control that counts the notices it
// handles and calls the application's handlers with them as the image view does. It takes the
// graph's life flag before the frame handler and gives the frame notice back afterwards only
// while the graph lives: the handler may free the graph, the view, or both.
class TNoticeCountingView : public vcl::TCustomControl, public TIEAttachedView {
  VCL_CLASS(TNoticeCountingView, vcl::TCustomControl)

 public:
  explicit TNoticeCountingView(vcl::TComponent* owner) : vcl::TCustomControl(owner) {}
  // The I/O object lets go of the view while it is still whole.
  ~TNoticeCountingView() override {
    if (TIEBitmapChangeHandler handler = std::move(bitmapChange_)) handler(true);
  }
  int32_t frames = 0, events = 0;
  vcl::TNotifyEvent OnNewFrame, OnGraphEvent;

  vcl::TComponent* ViewComponent() override { return this; }
  TIEBitmap* GetIEBitmap() override { return &bitmap_; }
  vcl::TBitmap* GetTBitmap() override { return nullptr; }
  HWND ViewHandle() override { return HandleAllocated() ? Handle() : nullptr; }
  bool HasParentWindow() override { return Parent() != nullptr; }
  void Update() override {}
  void ImageChange() override {}
  vcl::TColor GetBackground() override { return 0; }
  int32_t GetDpiX() override { return 96; }
  int32_t GetDpiY() override { return 96; }
  void SetDpiX(int32_t) override {}
  void SetDpiY(int32_t) override {}
  int32_t AddBitmapChangeHandler(TIEBitmapChangeHandler handler) override {
    bitmapChange_ = std::move(handler);
    return 1;
  }
  void RemoveBitmapChangeHandler(int32_t) override { bitmapChange_ = nullptr; }

 protected:
  void WndProc(vcl::TMessage& message) override {
    if (message.Msg == IEM_DSHOW_NEWFRAME)
      FrameNotice(message.LParam);
    else if (message.Msg == IEM_DSHOW_EVENT)
      EventNotice(message.LParam);
    else
      inherited::WndProc(message);
  }

 private:
  void FrameNotice(intptr_t lParam) {
    TIEVideoNotifier* graph = TIEVideoNotifier::OfNotice(lParam);
    if (!graph) return;
    ++frames;
    struct TNoticeReturn {
      TIEVideoNotifier* graph;
      std::shared_ptr<const bool> graphAlive;
      ~TNoticeReturn() {
        if (!*graphAlive) return;
        graph->SetFrameNotices(true);
        graph->FrameNoticeHandled();
      }
    } giveBack{graph, graph->NotifierAlive()};
    graph->SetFrameNotices(false);
    if (OnNewFrame && graph->Connected()) vcl::FireEvent(OnNewFrame, this);
  }

  void EventNotice(intptr_t lParam) {
    TIEVideoNotifier* graph = TIEVideoNotifier::OfNotice(lParam);
    if (!graph) return;
    ++events;
    if (OnGraphEvent && graph->Connected()) vcl::FireEvent(OnGraphEvent, this);
  }

 private:
  TIEBitmap bitmap_;
  TIEBitmapChangeHandler bitmapChange_;
};

// A view of the counting kind on the form, 120 x 90 at `left`.
TNoticeCountingView* PlaceView(vcl::TForm* form, int32_t left) {
  auto* view = new TNoticeCountingView(form);
  view->SetParent(form);
  view->SetBounds(left, 0, 120, 90);
  return view;
}

// The I/O object's graph, set to play the clip with its samples grabbed; nil when it has none.
TIEDirectShow* ClipGraph(TImageIO& io, const std::string& clip) {
  TIEDirectShow* graph = IEGetDirectShow(io);
  if (!graph) return nullptr;
  graph->SourceFileName = vcl::AnsiToUtf16(clip);
  graph->SampleGrabberEnabled = true;
  return graph;
}

// Plays the clip from its start until the view has handled frames and the graph's end event.
bool PlayUntilNoticed(TIEDirectShow& graph, TNoticeCountingView& view) {
  view.frames = view.events = 0;
  graph.Stop();
  graph.SetPosition(0);
  graph.Run();
  // The clip lasts 200 ms; the bound only keeps a broken run from waiting for ever.
  return screen_test::PumpUntil([&] { return view.frames >= 2 && view.events >= 1; }, 10000);
}

}  // namespace

TEST(VideoViewNotices, FollowTheViewsWindowFromBeforeItIsMadeAndAfterItIsMadeAgain) {
  ImageIOStaticInit();
  IEAcquireStaticInit();
  TestTempFolder folder;
  ASSERT_TRUE(acquire_test::WriteAVI(folder.File("clip.avi"), 25, 1));
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(40, 40, 200, 160);
  TNoticeCountingView* view = PlaceView(form, 0);
  {
    TIEBitmap scratch;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&scratch);
    io->SetAttachedImage(view);
    // Asked for while the form is being made: the view has no window yet.
    ASSERT_FALSE(view->HandleAllocated());
    TIEDirectShow* graph = ClipGraph(*io, folder.File("clip.avi"));
    ASSERT_NE(graph, nullptr);
    form->Show();
    vcl::Application->ProcessMessages();
    ASSERT_TRUE(view->HandleAllocated());
    EXPECT_EQ(graph->NotifyWindow(), view->Handle());
    graph->Connect();
    ASSERT_TRUE(graph->Connected());
    EXPECT_TRUE(PlayUntilNoticed(*graph, *view)) << view->frames << " frames, " << view->events << " events";

    // With a frame notice in flight to the window that goes: the sample that posted it has
    // arrived, and nothing has handled it.
    graph->Stop();
    graph->SetPosition(0);
    const uint64_t samples = graph->SampleCount();
    graph->Run();
    ASSERT_TRUE(graph->WaitForSample(samples, 5000));
    graph->Pause();
    view->RecreateWnd();
    view->HandleNeeded();
    EXPECT_EQ(graph->NotifyWindow(), view->Handle());
    EXPECT_TRUE(PlayUntilNoticed(*graph, *view)) << view->frames << " frames, " << view->events << " events";
    graph->Disconnect();
    io->SetAttachedImage(nullptr);
  }
  delete form;
  IEAcquireStaticFinalize();
}

// The handler runs on the user-interface thread while the graph's streaming thread goes on
// delivering samples (and, for a frame notice, waits for the notice to be handed back before
// it posts another). Whatever the handler does to the graph or the view, the program goes on:
// a graph that waited on itself would hold the run, which the deadline turns into a failure.
TEST(VideoViewNotices, AHandlerThatStopsOrFreesThePlayingGraphOrTheViewLeavesNothingRunning) {
  ImageIOStaticInit();
  IEAcquireStaticInit();
  TestTempFolder folder;
  ASSERT_TRUE(acquire_test::WriteAVI(folder.File("clip.avi"), 25, 1));
  enum class Notice { Frame, Event };
  enum class Edit { Disconnect, Stop, FreeIO, FreeForm, CloseForm };
  const struct {
    const char* name;
    Notice notice;
    Edit edit;
  } rows[] = {
      {"a frame handler disconnecting the graph", Notice::Frame, Edit::Disconnect},
      {"a frame handler stopping the graph", Notice::Frame, Edit::Stop},
      {"a frame handler freeing the I/O object with its graph", Notice::Frame, Edit::FreeIO},
      {"a frame handler freeing the form with the view", Notice::Frame, Edit::FreeForm},
      {"a frame handler closing the form to be freed", Notice::Frame, Edit::CloseForm},
      {"an event handler disconnecting the graph", Notice::Event, Edit::Disconnect},
      {"an event handler stopping the graph", Notice::Event, Edit::Stop},
      {"an event handler freeing the I/O object with its graph", Notice::Event, Edit::FreeIO},
      {"an event handler freeing the form with the view", Notice::Event, Edit::FreeForm},
      {"an event handler closing the form to be freed", Notice::Event, Edit::CloseForm},
  };
  // The platform starts some threads of its own on the first playback and keeps them: the count
  // to come back to is taken after one.
  int32_t threadsBefore = -1;
  {
    auto* form = new vcl::TForm(nullptr);
    TNoticeCountingView* view = PlaceView(form, 0);
    TIEBitmap scratch;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&scratch);
    io->SetAttachedImage(view);
    TIEDirectShow* graph = ClipGraph(*io, folder.File("clip.avi"));
    ASSERT_NE(graph, nullptr);
    form->Show();
    vcl::Application->ProcessMessages();
    graph->Connect();
    EXPECT_TRUE(PlayUntilNoticed(*graph, *view));
    graph->Disconnect();
    io.reset();
    delete form;
    // The platform's media threads end on their own time, after no message of ours.
    screen_test::Pump(200);
    threadsBefore = test_support::ThreadsOfThisProcess();
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // A graph waiting for ever inside the handler, or on its streaming thread when it goes,
      // would hold the run: the program ends with a message instead. Its watching thread ends
      // before the threads are counted.
      const test_support::TestDeadline deadline(60000, row.name);
      vcl::TForm* form = new vcl::TForm(nullptr);
      form->SetBounds(40, 40, 200, 160);
      TNoticeCountingView* view = PlaceView(form, 0);
      std::shared_ptr<const bool> formAlive = form->AliveFlag();
      form->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
      TIEBitmap scratch;
      std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&scratch);
      io->SetAttachedImage(view);
      TIEDirectShow* graph = ClipGraph(*io, folder.File("clip.avi"));
      ASSERT_NE(graph, nullptr);
      form->Show();
      vcl::Application->ProcessMessages();
      graph->Connect();
      ASSERT_TRUE(graph->Connected());

      int32_t handled = 0;
      auto edit = [&](vcl::TObject*) {
        if (++handled > 1) return;
        switch (row.edit) {
          case Edit::Disconnect: graph->Disconnect(); break;
          case Edit::Stop: graph->Stop(); break;
          case Edit::FreeIO:
            io.reset();
            graph = nullptr;
            break;
          case Edit::FreeForm:
            delete form;
            form = nullptr;
            view = nullptr;
            break;
          case Edit::CloseForm: form->Close(); break;
        }
      };
      (row.notice == Notice::Frame ? view->OnNewFrame : view->OnGraphEvent) = edit;
      graph->Run();
      // The clip lasts 200 ms; the bound only keeps a broken run from waiting for ever.
      EXPECT_TRUE(screen_test::PumpUntil([&] { return handled > 0; }, 10000));
      // Past the clip's end: whatever is still on its way arrives, and the closed form goes.
      screen_test::Pump(400);
      EXPECT_EQ(handled, 1);
      EXPECT_EQ(*formAlive, row.edit != Edit::FreeForm && row.edit != Edit::CloseForm);
      // A graph left stopped passes no more samples.
      if (graph && (row.edit == Edit::Disconnect || row.edit == Edit::Stop)) {
        EXPECT_EQ(graph->GetState(), 0);
        const uint64_t samples = graph->SampleCount();
        // A span of time: a graph still running would deliver samples within it.
        screen_test::Pump(200);
        EXPECT_EQ(graph->SampleCount(), samples);
      }
      if (graph) graph->Disconnect();
      io.reset();
      if (*formAlive) delete form;
    }
    // The graph's streaming and clock threads have ended (a thread pool may keep fewer).
    EXPECT_TRUE(screen_test::PumpUntil([&] { return test_support::ThreadsOfThisProcess() <= threadsBefore; }, 5000))
        << test_support::ThreadsOfThisProcess() << " threads, " << threadsBefore << " before";
  }
  IEAcquireStaticFinalize();
}

// A frame notice waits in the queue of a view the graph was moved away from (the I/O object
// attached to another view and the graph told of its window). The graph then goes with its
// I/O object: the first view meets a notice whose graph is gone, and drops it.
TEST(VideoViewNotices, ANoticeLeftForAnEarlierViewIsDroppedOnceItsGraphIsGone) {
  ImageIOStaticInit();
  IEAcquireStaticInit();
  TestTempFolder folder;
  ASSERT_TRUE(acquire_test::WriteAVI(folder.File("clip.avi"), 25, 1));
  const test_support::TestDeadline deadline(60000, "a notice left for an earlier view");
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(40, 40, 300, 160);
  TNoticeCountingView* first = PlaceView(form, 0);
  TNoticeCountingView* second = PlaceView(form, 140);
  int32_t handled = 0;
  first->OnNewFrame = first->OnGraphEvent = [&](vcl::TObject*) { ++handled; };
  form->Show();
  vcl::Application->ProcessMessages();
  TIEBitmap scratch;
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&scratch);
  io->SetAttachedImage(first);
  TIEDirectShow* graph = ClipGraph(*io, folder.File("clip.avi"));
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->NotifyWindow(), first->Handle());
  graph->Connect();
  ASSERT_TRUE(graph->Connected());
  const uint64_t samples = graph->SampleCount();
  graph->Run();
  ASSERT_TRUE(graph->WaitForSample(samples, 5000));
  graph->Stop();
  MSG queued;
  ASSERT_TRUE(PeekMessageW(&queued, first->Handle(), IEM_DSHOW_NEWFRAME, IEM_DSHOW_NEWFRAME, PM_NOREMOVE));
  io->SetAttachedImage(second);
  io->UpdateDirectShowNotifyWindow();
  ASSERT_EQ(graph->NotifyWindow(), second->Handle());
  io.reset();
  // A span of time: frames come from the graph's own threads as the clip plays, not after a
  // message of ours.
  screen_test::Pump(200);
  EXPECT_EQ(first->frames, 0);
  EXPECT_EQ(handled, 0);
  delete form;
  IEAcquireStaticFinalize();
}

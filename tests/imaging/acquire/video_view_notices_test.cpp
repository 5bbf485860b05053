// A program drawing frames from its view's capture graph: the graph's frame and event notices
// reach the view's window when the graph was asked for before that window existed, and again
// after the window was made anew.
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
#include "tests/support/temp_folder.h"
#include "vcl/controls/application.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;

namespace {

// A view as the image view is to its I/O object: a window control that counts the notices it
// handles and gives each frame notice back to the graph, as the image view does.
class TNoticeCountingView : public vcl::TCustomControl, public TIEAttachedView {
  VCL_CLASS(TNoticeCountingView, vcl::TCustomControl)

 public:
  explicit TNoticeCountingView(vcl::TComponent* owner) : vcl::TCustomControl(owner) {}
  int32_t frames = 0, events = 0;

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
  int32_t AddBitmapChangeHandler(TIEBitmapChangeHandler) override { return 1; }
  void RemoveBitmapChangeHandler(int32_t) override {}

 protected:
  void WndProc(vcl::TMessage& message) override {
    if (message.Msg != IEM_DSHOW_NEWFRAME && message.Msg != IEM_DSHOW_EVENT) {
      inherited::WndProc(message);
      return;
    }
    auto* graph = dynamic_cast<TIEVideoNotifier*>(reinterpret_cast<vcl::TObject*>(message.LParam));
    if (!graph) return;
    if (message.Msg == IEM_DSHOW_EVENT) {
      ++events;
      return;
    }
    ++frames;
    graph->FrameNoticeHandled();
  }

 private:
  TIEBitmap bitmap_;
};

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
  auto* view = new TNoticeCountingView(form);
  view->SetParent(form);
  view->SetBounds(0, 0, 120, 90);
  {
    TIEBitmap scratch;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&scratch);
    io->SetAttachedImage(view);
    // Asked for while the form is being made: the view has no window yet.
    ASSERT_FALSE(view->HandleAllocated());
    TIEDirectShow* graph = IEGetDirectShow(*io);
    ASSERT_NE(graph, nullptr);
    graph->SourceFileName = vcl::AnsiToUtf16(folder.File("clip.avi"));
    graph->SampleGrabberEnabled = true;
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

// A load on a worker thread whose progress handler, on the user-interface thread, changes the
// picture the load goes into: it undoes, resamples, puts another picture in, removes the current
// layer, makes another layer current, or frees the view. The worker is held at a gate in the
// middle of its data until the handler has made its edit, so that the edit always falls inside
// the load. The edit is kept: the load's picture lands nowhere, the call fails with the aborting
// flag, and its last report of 100 and its finish still come.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/layer.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/imaging/view/view_picture_edits.h"
#include "tests/support/file_helpers.h"
#include "tests/support/ie_bitmap_checks.h"
#include "tests/support/program_pump.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using ie_bitmap_test::FillWithRowPattern;
using ie_bitmap_test::PictureBytes;
using view_fixture::ViewWindow;

namespace {

// A file in memory whose reader waits, past `gateAt` bytes, until the gate opens (or ten
// seconds pass, so that a handler that never comes fails the test instead of hanging it). Not a
// memory stream, which readers would read in place.
class TGatedStream : public vcl::TStream {
 public:
  TGatedStream(std::vector<uint8_t> data, int64_t gateAt)
      : data_(std::move(data)), gateAt_(gateAt), gate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~TGatedStream() override { CloseHandle(gate_); }
  void Open() { SetEvent(gate_); }
  int32_t Read(void* buffer, int32_t count) override {
    const int64_t size = static_cast<int64_t>(data_.size());
    if (count <= 0 || position_ >= size) return 0;
    if (position_ + count > gateAt_) WaitForSingleObject(gate_, 10000);
    const int32_t read = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(read));
    position_ += read;
    return read;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override {
    const int64_t base = origin == vcl::soBeginning ? 0 : origin == vcl::soCurrent ? position_ : data_.size();
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
  int64_t gateAt_;
  HANDLE gate_;
};

// What the view holds, read as the handler returns and again once the load has ended.
struct TViewPictures {
  std::vector<std::string> layers;
  int32_t current = -1;
  bool operator==(const TViewPictures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TViewPictures& p) {
  out << p.layers.size() << " layers, current " << p.current << ":";
  for (const std::string& layer : p.layers) out << " " << layer.substr(0, layer.find(':'));
  return out;
}

const char* const kEdits[] = {"undo", "resample", "replace the picture", "remove the current layer",
                              "make another layer current", "free the view"};

class AsyncLoadEdits : public ViewWindow {
 protected:
  void SetUp() override {
    ViewWindow::SetUp();
    IEStaticInitialize();
  }
  void TearDown() override {
    ViewWindow::TearDown();
    IEStaticFinalize();
  }

  // A picture large enough for many reports on the way, written to a file: its Unix name.
  std::string WritePicture(const std::string& file) {
    TImageIO writer(nullptr);
    writer.IEBitmap()->Allocate(600, 400, ie24RGB);
    FillWithRowPattern(writer.IEBitmap());
    writer.SaveToFile(vcl::AnsiToUtf16(folder_.File(file)));
    EXPECT_FALSE(writer.Aborting());
    return folder_.UnixFile(file);
  }

  // A file of two layers, 40 x 30 and 20 x 10, as the view writes them: its name.
  std::u16string WriteLayers(const std::string& file) {
    TImageView source(nullptr);
    source.SetLegacyBitmap(false);
    source.GetIEBitmap()->Allocate(40, 30, ie24RGB);
    source.GetIEBitmap()->Fill(0x0000C8);
    source.AddLayer();
    source.CurrentLayer()->Bitmap()->Allocate(20, 10, ie24RGB);
    source.CurrentLayer()->Bitmap()->Fill(0xC80000);
    source.Update();
    vcl::TMemoryStream stream;
    source.SaveLayersToStream(&stream, 8);
    test_files::WriteFileBytes(folder_.UnixFile(file), test_files::StreamBytes(&stream));
    return vcl::AnsiToUtf16(folder_.File(file));
  }

  // Two layers; the current one (1) holds 120 x 90 with an undo entry of 12 x 9, so that a
  // Ctrl+Z, a resample and a new picture each leave another size than the load's.
  // A view without a window gets its object's reports through the object's own handlers.
  void MakeHistory(bool legacyBitmap, bool withWindow = true) {
    if (withWindow)
      MakeView();
    else
      view = new TImageView(nullptr);
    proc = view_edits::StartResampledHistory(view, legacyBitmap);
    ASSERT_EQ(view->GetIEBitmap()->Width(), 120);
    ASSERT_EQ(proc->UndoCount(), 1);
  }

  TViewPictures Pictures() {
    TViewPictures pictures;
    for (int32_t i = 0; i < view->LayersCount(); ++i)
      if (TIEBitmap* layer = view->GetLayer(i)->Bitmap()) pictures.layers.push_back(PictureBytes(layer));
    pictures.current = view->LayersCurrent();
    return pictures;
  }

  // The edit as a user's handler makes it; false when it freed the view.
  bool Edit(const std::string& edit) {
    // One Ctrl+Z: the resample's entry, the load having made none yet.
    if (view_edits::MakePictureEdit(view, proc, edit, 1, 12)) return true;
    if (edit == "free the view") {
      FreeTheViewOrItsForm(false);
      return false;
    }
    ADD_FAILURE() << "no such edit: " << edit;
    return true;
  }

  TestTempFolder folder_;
  TImageProc* proc = nullptr;
};

}  // namespace

// Where the handler makes its edit: at the first report in the middle of the data, while the
// worker waits at the gate, or at the finish, once the load has landed.
enum class TReach { MidProgress, Finish };

// The view's own I/O object loads asynchronously; its reports reach the view's window, whose
// handlers make the edit, or, for a view without a window, the object's handlers. An edit in the
// middle ends the load failed, the view as the handler left it, no report after it but the
// finish's; an edit at the finish comes after the picture.
TEST_F(AsyncLoadEdits, TheHandlersEditIsKeptAndTheLoadEndsAtIt) {
  const std::vector<uint8_t> file = test_files::ReadFileBytes(WritePicture("picture.bmp"));
  for (bool withWindow : {true, false}) {
    for (TReach reach : {TReach::MidProgress, TReach::Finish}) {
      for (bool legacyBitmap : {false, true}) {
        for (const std::string edit : kEdits) {
          SCOPED_TRACE(std::string(withWindow ? "the view's handlers, " : "the object's handlers, ") +
                       (reach == TReach::Finish ? "at the finish" : "in the middle") + ", the handler's edit: " + edit +
                       (legacyBitmap ? ", platform bitmap" : ", own store"));
          MakeHistory(legacyBitmap, withWindow);
          if (HasFatalFailure()) return;
          TGatedStream stream(file, static_cast<int64_t>(file.size()) * 3 / 5);
          if (reach == TReach::Finish) stream.Open();
          TImageIO* io = view->GetIO();
          io->SetAsynchronous(true);
          bool edited = false, viewLeft = true, editing = false;
          int32_t reportsAfter = 0, finishes = 0, lastReport = -1;
          TViewPictures left;
          auto editHere = [&] {
            editing = true;
            // The view's object waits for its worker as it goes: the worker must not wait then.
            if (edit == "free the view") stream.Open();
            viewLeft = Edit(edit);
            if (viewLeft) left = Pictures();
            editing = false;
            edited = true;
            stream.Open();
          };
          TIEProgressEvent onProgress = [&](vcl::TObject*, int32_t per) {
            if (editing) return;
            lastReport = per;
            if (edited) {
              if (per < 100) ++reportsAfter;
            } else if (reach == TReach::MidProgress && per >= 10 && per < 100) {
              editHere();
            }
          };
          vcl::TNotifyEvent onFinish = [&](vcl::TObject*) {
            if (editing) return;
            ++finishes;
            if (reach == TReach::Finish && !edited) editHere();
          };
          if (withWindow) {
            view->OnProgress = onProgress;
            view->OnFinishWork = onFinish;
          } else {
            io->OnProgress = onProgress;
            io->OnFinishWork = onFinish;
          }
          io->LoadFromStream(&stream);
          // The worker of a freed view's object has ended with it; nothing of it reports.
          EXPECT_TRUE(program_pump::PumpUntil([&] { return finishes > 0 || (edited && !viewLeft); }, 20000));
          EXPECT_TRUE(edited);
          if (viewLeft) {
            io->WaitThreads(false);
            view_fixture::Pump();
            EXPECT_EQ(Pictures(), left);
            EXPECT_EQ(io->Aborting(), reach == TReach::MidProgress);
            EXPECT_EQ(finishes, 1);
            EXPECT_EQ(reportsAfter, 0);
            EXPECT_EQ(lastReport, 100);
            view->OnProgress = nullptr;
            view->OnFinishWork = nullptr;
            if (!withWindow) delete view;
          }
          stream.Open();
          form.reset();
          view = nullptr;
          proc = nullptr;
          view_fixture::Pump();
        }
      }
    }
  }
}

// Loads made one after the other land in that order, each on the picture the one before left
// (its call was made on the picture before that): each finish finds its picture in the view.
TEST_F(AsyncLoadEdits, LoadsMadeTogetherLandInTheirOrder) {
  const std::vector<std::pair<int32_t, int32_t>> sizes{{600, 400}, {30, 20}, {320, 240}, {50, 70}};
  std::vector<std::u16string> names;
  for (size_t i = 0; i < sizes.size(); ++i) {
    TImageIO writer(nullptr);
    writer.IEBitmap()->Allocate(sizes[i].first, sizes[i].second, ie24RGB);
    FillWithRowPattern(writer.IEBitmap());
    names.push_back(vcl::AnsiToUtf16(folder_.File("in-turn-" + std::to_string(i) + ".bmp")));
    writer.SaveToFile(names.back());
    ASSERT_FALSE(writer.Aborting());
  }
  for (bool legacyBitmap : {false, true}) {
    SCOPED_TRACE(legacyBitmap ? "platform bitmap" : "own store");
    MakeHistory(legacyBitmap);
    if (HasFatalFailure()) return;
    TImageIO* io = view->GetIO();
    io->SetAsynchronous(true);
    std::vector<int32_t> widthsAtFinish;
    view->OnFinishWork = [&](vcl::TObject*) { widthsAtFinish.push_back(view->GetIEBitmap()->Width()); };
    for (const std::u16string& name : names) io->LoadFromFile(name);
    EXPECT_TRUE(program_pump::PumpUntil([&] { return widthsAtFinish.size() == names.size(); }, 20000));
    io->WaitThreads(false);
    // The flag is the last call's.
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(widthsAtFinish, (std::vector<int32_t>{600, 30, 320, 50}));
    EXPECT_EQ(view->GetIEBitmap()->Height(), 70);
    view->OnFinishWork = nullptr;
    form.reset();
    view = nullptr;
    proc = nullptr;
  }
}

// An edit the program makes right after the call, before the main thread runs what the worker
// queued, is kept too: the load that was made before it lands nowhere. A picture file and a
// file of layers, which the view takes itself.
TEST_F(AsyncLoadEdits, AnEditMadeAfterTheCallIsKept) {
  WritePicture("after.bmp");
  const std::u16string picture = vcl::AnsiToUtf16(folder_.File("after.bmp"));
  const std::u16string layers = WriteLayers("after.lyr");
  for (const std::u16string& name : {picture, layers}) {
    for (const std::string edit : {"resample", "make another layer current", "remove the current layer"}) {
      SCOPED_TRACE((name == picture ? "picture, " : "layers, ") + edit);
      MakeHistory(false);
      if (HasFatalFailure()) return;
      TImageIO* io = view->GetIO();
      io->SetAsynchronous(true);
      io->LoadFromFileAuto(name);
      Edit(edit);
      const TViewPictures left = Pictures();
      io->WaitThreads(false);
      view_fixture::Pump();
      EXPECT_EQ(Pictures(), left);
      EXPECT_TRUE(io->Aborting());
      form.reset();
      view = nullptr;
      proc = nullptr;
    }
  }
}

// A file of layers loaded on a worker, which keeps the data for the main thread, lands in the
// view there: the view holds the file's layers, and its notices come on the main thread.
TEST_F(AsyncLoadEdits, LayersReadOnAWorkerLandInTheView) {
  const std::u16string name = WriteLayers("layers.lyr");
  MakeView();
  std::vector<uint32_t> threads;
  view->OnImageChange = [&](vcl::TObject*) { threads.push_back(GetCurrentThreadId()); };
  view->OnLayerNotify = [&](vcl::TObject*, int32_t, int32_t) { threads.push_back(GetCurrentThreadId()); };
  int32_t finishes = 0;
  view->OnFinishWork = [&](vcl::TObject*) { ++finishes; };
  TImageIO* io = view->GetIO();
  io->SetAsynchronous(true);
  io->LoadFromFileAuto(name);
  EXPECT_TRUE(program_pump::PumpUntil([&] { return finishes == 1; }, 20000));
  io->WaitThreads(false);
  EXPECT_FALSE(io->Aborting());
  ASSERT_EQ(view->LayersCount(), 2);
  EXPECT_EQ(view->GetLayer(1)->Bitmap()->Width(), 20);
  ASSERT_FALSE(threads.empty());
  for (uint32_t thread : threads) EXPECT_EQ(thread, vcl::MainThreadID);
  view->OnImageChange = nullptr;
  view->OnLayerNotify = nullptr;
  view->OnFinishWork = nullptr;
}

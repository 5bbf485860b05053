// Loading the thumbnail grid's images from files, in the background and synchronously.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "imaging/view/thumbnail_grid_loader.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

using namespace imaging;
using grid_fixture::BufferPixel;
using grid_fixture::Colour;
using grid_fixture::GridWindow;
using grid_fixture::SolidBitmap;
using grid_fixture::StoredCentreColour;

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool GridLoadingNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Holds the load job of one file at its start, before it reads, until the test lets it go (so
// that it is certainly still loading), and counts the jobs of other files that start meanwhile.
// One at a time; it goes (letting the job go) before the grid does.
class HeldLoadJob {
 public:
  explicit HeldLoadJob(std::u16string fileName) : state_(std::make_shared<TState>(std::move(fileName))) {
    {
      std::lock_guard<std::mutex> hold(currentLock_);
      current_ = state_;
    }
    TIEMLoadJob::StartProbe = AtJobStart;
  }
  ~HeldLoadJob() {
    Release();
    TIEMLoadJob::StartProbe = nullptr;
    std::lock_guard<std::mutex> hold(currentLock_);
    current_.reset();
  }
  bool WaitUntilHeld() { return WaitForSingleObject(state_->held, 30000) == WAIT_OBJECT_0; }
  void Release() { SetEvent(state_->release); }
  int StartedWhileHeld() const { return state_->startedWhileHeld; }

 private:
  // Shared with the workers in the probe: the held one wakes after Release and still writes to
  // it, and another may have taken the probe just before it was cleared, both after the holder
  // may be gone.
  struct TState {
    explicit TState(std::u16string name) : fileName(std::move(name)) {}
    ~TState() {
      CloseHandle(held);
      CloseHandle(release);
    }
    const std::u16string fileName;
    const HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> holding{false};
    std::atomic<int> startedWhileHeld{0};
  };
  static void AtJobStart(TIEMLoadJob* job) {
    std::shared_ptr<TState> state;
    {
      std::lock_guard<std::mutex> hold(currentLock_);
      state = current_;
    }
    if (!state) return;
    if (job->FileName() != state->fileName) {
      if (state->holding) ++state->startedWhileHeld;
      return;
    }
    state->holding = true;
    SetEvent(state->held);
    WaitForSingleObject(state->release, INFINITE);
    state->holding = false;
  }
  static inline std::mutex currentLock_;
  static inline std::shared_ptr<TState> current_;
  const std::shared_ptr<TState> state_;
};

// A GIF of `frames` 1 x 1 frames; frame i shows palette entry i % 4 for (i + 1) * 3 hundredths.
test_files::Bytes AnimatedGIF(int frames) {
  test_files::Bytes b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0};
  const uint8_t palette[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  b.insert(b.end(), palette, palette + sizeof palette);
  for (int i = 0; i < frames; ++i) {
    const uint8_t delay = static_cast<uint8_t>((i + 1) * 3);
    const uint8_t control[] = {0x21, 0xF9, 4, 0x04, delay, 0, 0, 0};
    b.insert(b.end(), control, control + sizeof control);
    const uint8_t descriptor[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), descriptor, descriptor + sizeof descriptor);
    // Codes of 3 bits: clear (4), the pixel, end (5).
    const uint32_t bits = 4u | (uint32_t(i % 4) << 3) | (5u << 6);
    const uint8_t data[] = {2, 2, uint8_t(bits & 0xFF), uint8_t(bits >> 8), 0};
    b.insert(b.end(), data, data + sizeof data);
  }
  b.push_back(0x3B);
  return b;
}

class GridLoading : public GridWindow {
 protected:
  // Writes a w x h picture of the colour in the format the extension names.
  std::string WritePicture(const std::string& name, uint32_t colour, int32_t w = 48, int32_t h = 36) {
    auto bitmap = SolidBitmap(w, h, colour);
    auto io = TImageIO::CreateFromBitmap(bitmap.get());
    io->SaveToFile(Wide(folder.File(name)));
    return folder.File(name);
  }
  bool AllVisibleLoaded() {
    for (int32_t i = 0; i < grid->ImageCount(); ++i)
      if (grid->IsImageVisible(i) && !grid->IsImageLoaded(i)) return false;
    return true;
  }
  // How many cells a grid with columns fitted to its width shows before any scrolling (the
  // grid is made anew by the caller).
  int32_t ShownCellCount() {
    MakeGrid();
    grid->SetGridWidth(-1);
    AddImages(40);
    PaintNow();
    int32_t shown = 0;
    while (shown < grid->ImageCount() && grid->IsImageVisible(shown)) ++shown;
    return shown;
  }
  // A grid whose first `shown` cells hold images set directly, followed by images of the files.
  void MakeGridWithShownImagesThenFiles(int32_t shown, const std::vector<std::string>& files) {
    MakeGrid();
    grid->SetGridWidth(-1);
    AddImages(shown);
    for (const std::string& file : files) grid->SetImageFileName(grid->AppendImage(), Wide(file));
  }
  bool WaitForJobs(int32_t count) {
    for (int i = 0; i < 1000 && grid->JobCount() < count; ++i) Sleep(5);
    return grid->JobCount() >= count;
  }
  // Paints until every visible image is there and no job is left.
  bool SettleLoads() {
    return PumpUntil([&] {
      PaintNow();
      return AllVisibleLoaded() && grid->JobCount() == 0;
    });
  }

  TestTempFolder folder;
};

TEST_F(GridLoading, AFolderOfMixedFilesShowsEveryReadableImageAndIconsForTheRest) {
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietThumb);
  struct Entry {
    std::string file;
    bool readable;
    uint32_t colour;
  };
  std::vector<Entry> entries = {
      {WritePicture("a.jpg", 0x3060C0, 640, 480), true, 0x3060C0},
      {WritePicture("b.png", 0xC03060), true, 0xC03060},
      {WritePicture("c.bmp", 0x60C030), true, 0x60C030},
      {WritePicture("d.tif", 0x808020), true, 0x808020},
      {WritePicture("e.gif", 0x000000), true, 0x000000},
  };
  // Damaged files: a JPEG cut after its header, noise named as a PNG, an empty bitmap file,
  // a text file, a file that does not exist.
  test_files::Bytes jpeg = test_files::ReadFileBytes(folder.UnixPath() + "/a.jpg");
  jpeg.resize(200);
  test_files::WriteFileBytes(folder.UnixPath() + "/cut.jpg", jpeg);
  test_files::WriteFileBytes(folder.UnixPath() + "/noise.png", test_files::Bytes(3000, 0x5A));
  test_files::WriteFileBytes(folder.UnixPath() + "/empty.bmp", {});
  test_files::WriteFileBytes(folder.UnixPath() + "/notes.txt", test_files::ToBytes("not a picture"));
  for (const char* name : {"cut.jpg", "noise.png", "empty.bmp", "notes.txt", "missing.png"})
    entries.push_back({folder.File(name), false, 0});
  std::vector<int32_t> wrong;
  grid->OnWrongImage = nullptr;
  for (const Entry& e : entries) grid->SetImageFileName(grid->AppendImage(), Wide(e.file));
  ASSERT_TRUE(SettleLoads());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].file);
    ASSERT_TRUE(grid->IsImageLoaded(static_cast<int32_t>(i)));
    TIEBitmap* bitmap = grid->GetTIEBitmap(static_cast<int32_t>(i));
    ASSERT_NE(bitmap, nullptr);
    if (entries[i].readable) {
      EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, static_cast<int32_t>(i)), entries[i].colour, 6));
      EXPECT_GT(grid->GetImageOriginalWidth(static_cast<int32_t>(i)), 0);
    } else {
      // The shell's icon: a small square picture.
      EXPECT_GT(bitmap->Width(), 0);
      EXPECT_LE(bitmap->Width(), 100);
    }
    grid->ReleaseBitmap(bitmap, false);
  }
  // The JPEG was read at a reduced scale, and its nominal size is the file's.
  EXPECT_EQ(grid->GetImageOriginalWidth(0), 640);
  EXPECT_EQ(grid->GetImageOriginalHeight(0), 480);
  EXPECT_EQ(grid->GetMIO()->GetParams(0)->FileName, Wide(entries[0].file));
}

// A change of the store type or of the cell while an image is read takes effect when it is
// stored: the job's thumbnail, made by the settings of its start, is not what is kept.
TEST_F(GridLoading, StoreTypeAndCellSizeChangedDuringALoadTakeEffect) {
  struct Case {
    const char* name;
    std::function<void(TImageMView*)> change;
    int32_t width;  // of the stored image
  } cases[] = {
      {"whole images", [](TImageMView* g) { g->SetStoreType(ietNormal); }, 300},
      {"a wider cell", [](TImageMView* g) { g->SetThumbWidth(200), g->SetThumbHeight(200); }, 200},
  };
  const std::string file = WritePicture("wide.bmp", 0x4080C0, 300, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGrid();
    grid->SetStoreType(ietThumb);
    grid->SetStretchSmallImages(false);
    grid->SetThumbWidth(100);
    grid->SetThumbHeight(100);
    grid->SetImageFileName(grid->AppendImage(), Wide(file));
    HeldLoadJob hold(Wide(file));
    PaintNow();
    // The job has started (with the settings above) and is held before it reads.
    ASSERT_TRUE(hold.WaitUntilHeld());
    ASSERT_EQ(1, grid->JobCount());
    ASSERT_FALSE(grid->IsImageLoaded(0));
    c.change(grid);
    hold.Release();
    ASSERT_TRUE(SettleLoads());
    TIEBitmap* bitmap = grid->GetTIEBitmap(0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(c.width, bitmap->Width());
    grid->ReleaseBitmap(bitmap, false);
  }
}

// A read image goes into its place on the worker that read it: the thread a user clicks in
// does not copy it (a whole picture takes half a second and more). Nothing queued for this
// thread runs meanwhile.
TEST_F(GridLoading, TheWorkerStoresTheImageItReadWithoutTheUserInterfaceThread) {
  const std::string file = WritePicture("whole.bmp", 0x405080, 64, 48);
  MakeGrid();
  grid->SetImageFileName(grid->AppendImage(), Wide(file));
  PaintNow();
  bool stored = grid->IsImageLoaded(0);
  for (int i = 0; i < 10000 && !stored; ++i) {
    Sleep(1);
    stored = grid->IsImageLoaded(0);
  }
  EXPECT_TRUE(stored);
  ASSERT_TRUE(PumpUntil([&] { return grid->JobCount() == 0; }));
  EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, 0), 0x405080, 2));
  EXPECT_EQ(64, grid->GetImageOriginalWidth(0));
}

// Holds the grid's lock on a thread of its own until told to let go (or ten seconds pass,
// should the test wait for the lock itself).
struct GridLockHolder {
  TImageMView* grid;
  HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool toldToLetGo = false;
  ~GridLockHolder() {
    CloseHandle(holding);
    CloseHandle(release);
  }
};

DWORD WINAPI HoldGridLockOnAnotherThread(void* parameter) {
  auto& holder = *static_cast<GridLockHolder*>(parameter);
  holder.grid->GridLock().Enter();
  SetEvent(holder.holding);
  holder.toldToLetGo = WaitForSingleObject(holder.release, 10000) == WAIT_OBJECT_0;
  holder.grid->GridLock().Leave();
  return 0;
}

// While another thread holds the lock (a worker storing a whole picture), a paint does not wait
// for it: the screen keeps what it shows and the paint follows once the lock is free.
TEST_F(GridLoading, APaintDoesNotWaitForALockAWorkerHolds) {
  MakeGrid();
  grid->SetImageEx(grid->AppendImage(), SolidBitmap(100, 100, 0x3070B0).get());
  const int32_t x = grid->GetImageX(0) + grid->ThumbWidth() / 2, y = grid->GetImageY(0) + grid->ThumbHeight() / 2;
  ASSERT_NE(BufferPixel(grid, x, y), 0x3070B0u);  // not painted yet
  GridLockHolder holder{grid};
  HANDLE thread = CreateThread(nullptr, 0, HoldGridLockOnAnotherThread, &holder, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.holding, 10000));
  grid->Invalidate();
  ::UpdateWindow(grid->Handle());
  SetEvent(holder.release);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_TRUE(holder.toldToLetGo);
  EXPECT_TRUE(PumpUntil([&] { return BufferPixel(grid, x, y) == 0x3070B0u; }));
}

// The worker also makes the cell's picture of the image it read, ahead of the paint: drawn
// with rounded corners, a shadow and a display filter, it looks as the one the paint makes.
TEST_F(GridLoading, APictureMadeByTheWorkerLooksAsOneThePaintMakes) {
  const std::string file = WritePicture("shaded.bmp", 0x2060A0, 300, 200);
  MakeGrid();
  grid->SetThumbnailRoundness(5);
  grid->SetThumbnailDisplayFilter(rfTriangle);
  grid->SoftShadow().Enabled = true;
  grid->SetImageFileName(grid->AppendImage(), Wide(file));
  ASSERT_TRUE(SettleLoads());
  PaintNow();
  TIEBitmap byWorker;
  byWorker.Assign(grid->BackBuffer());
  grid->ClearCache();
  PaintNow();
  TIEBitmap* byPaint = grid->BackBuffer();
  ASSERT_EQ(byWorker.Width(), byPaint->Width());
  ASSERT_EQ(byWorker.Height(), byPaint->Height());
  int32_t differing = 0;
  for (int32_t y = 0; y < byPaint->Height(); ++y)
    for (int32_t x = 0; x < byPaint->Width(); ++x) {
      const TRGB a = byWorker.GetPixel24(x, y), b = byPaint->GetPixel24(x, y);
      if ((a.r != b.r || a.g != b.g || a.b != b.b) && differing++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " differs";
    }
  EXPECT_EQ(0, differing);
}

TEST_F(GridLoading, UnreadableImagesShowAQuestionMarkOrWhatTheApplicationDraws) {
  MakeGrid();
  grid->SetThreadPoolSize(0);
  grid->SetUseFileIconOnError(false);
  for (int i = 0; i < 2; ++i) grid->SetImageFileName(grid->AppendImage(), Wide(folder.File("missing.bmp")));
  grid->OnWrongImage = [](vcl::TObject*, TIEBitmap* bitmap, int32_t idx, bool& handled) {
    if (idx != 1) return;
    bitmap->Fill(0x00FF00);
    handled = true;
  };
  PaintNow();
  TIEBitmap* mark = grid->GetTIEBitmap(0);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->Width(), 100);
  TRGB corner = mark->GetPixelRGB(0, 0);
  EXPECT_EQ(corner.r + corner.g + corner.b, 3 * 255);
  bool blue = false;
  for (int32_t y = 0; y < mark->Height() && !blue; ++y)
    for (int32_t x = 0; x < mark->Width() && !blue; ++x) {
      TRGB p = mark->GetPixelRGB(x, y);
      blue = p.b == 255 && p.r == 0 && p.g == 0;
    }
  EXPECT_TRUE(blue);
  grid->ReleaseBitmap(mark, false);
  EXPECT_EQ(StoredCentreColour(grid, 1), 0x00FF00u);
}

TEST_F(GridLoading, WithoutAPoolImagesAreReadWhilePainting) {
  MakeGrid();
  grid->SetThreadPoolSize(0);
  for (int i = 0; i < 6; ++i) grid->SetImageFileName(grid->AppendImage(), Wide(WritePicture("p" + std::to_string(i) + ".bmp", Colour(i))));
  PaintNow();
  EXPECT_EQ(grid->JobCount(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(StoredCentreColour(grid, i), Colour(i));
}

TEST_F(GridLoading, QueuePositionsKeepTheDrawingOrder) {
  MakeGrid();
  grid->SetThreadPoolSize(0);  // nothing starts: the queue stays as asked
  for (int i = 0; i < 4; ++i) grid->SetImageFileName(grid->AppendImage(), Wide(folder.File("q.bmp")));
  // Cells asked for in drawing order stay in that order, whatever position each asks for.
  EXPECT_TRUE(grid->RequestLoad(0, 0));
  EXPECT_TRUE(grid->RequestLoad(1, 5));  // past the end: appended
  EXPECT_TRUE(grid->RequestLoad(2, -1));
  EXPECT_EQ(grid->QueueIndexOf(0), 0);
  EXPECT_EQ(grid->QueueIndexOf(1), 1);
  EXPECT_EQ(grid->QueueIndexOf(2), 2);
  EXPECT_TRUE(grid->RequestLoad(3, 1));  // between the first two
  EXPECT_EQ(grid->QueueIndexOf(3), 1);
  EXPECT_EQ(grid->QueueIndexOf(1), 2);
  EXPECT_TRUE(grid->RequestLoad(1, 0));  // moved to the front
  EXPECT_EQ(grid->QueueIndexOf(1), 0);
  EXPECT_FALSE(grid->RequestLoad(7, 0));
  grid->CancelImageLoad(2);
  EXPECT_EQ(grid->QueueIndexOf(2), -1);
  // A deleted image leaves the queue; the others keep their places by identity.
  grid->DeleteImage(1);
  EXPECT_EQ(grid->QueueIndexOf(0), 0);
  EXPECT_EQ(grid->QueueIndexOf(2), 1);  // formerly image 3
}

TEST_F(GridLoading, ImagesByIDAreAskedForSynchronously) {
  MakeGrid();
  int32_t asked = 0;
  grid->OnImageIDRequestEx = [&](vcl::TObject*, int32_t id, TIEBitmap*& bitmap) {
    ++asked;
    static std::unique_ptr<TIEBitmap> picture;
    picture = SolidBitmap(20, 20, Colour(id));
    bitmap = id == 2 ? nullptr : picture.get();
  };
  for (int i = 0; i < 3; ++i) grid->SetImageID(grid->AppendImage(), i);
  EXPECT_FALSE(grid->RequestLoad(0, -1));
  EXPECT_EQ(grid->QueueIndexOf(0), -1);
  PaintNow();
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(StoredCentreColour(grid, 1), Colour(1));
  EXPECT_FALSE(grid->IsImageLoaded(2));  // the event left the bitmap nil: nothing stored
}

TEST_F(GridLoading, FramesOfAFileShareOneReaderAndTakeTheirDelays) {
  IEStaticInitialize();  // the format registry tells frame files from video files
  MakeGrid();
  test_files::WriteFileBytes(folder.UnixPath() + "/anim.gif", AnimatedGIF(5));
  const std::u16string file = Wide(folder.File("anim.gif"));
  grid->SetImageFileName(grid->AppendImage(), file + u"::3");
  grid->SetImageFileName(grid->AppendImage(), file + u"::1");
  EXPECT_FALSE(grid->RequestLoad(0, -1));  // frames never go to the background
  EXPECT_TRUE(grid->LoadImage(0));
  EXPECT_TRUE(grid->LoadImage(1));
  EXPECT_EQ(grid->GetImageDelayTime(0), 120);
  EXPECT_EQ(grid->GetImageDelayTime(1), 60);
  EXPECT_EQ(StoredCentreColour(grid, 0), 0xFFFFFFu);  // palette entry 3
  EXPECT_EQ(StoredCentreColour(grid, 1), 0x00FF00u);  // palette entry 1
  int32_t frame = -1;
  TImageIO* first = grid->GetFrameIO(file + u"::3", frame);
  EXPECT_EQ(frame, 3);
  EXPECT_EQ(grid->GetFrameIO(file + u"::1", frame), first);
  EXPECT_EQ(grid->GetFrameIO(file + u"::x", frame), first);
  EXPECT_EQ(frame, 0);
  form.reset();
  IEStaticFinalize();
}

// A frame's read whose progress event deletes its image and appends others: the frame's delay
// goes nowhere. (A new record may take the deleted one's memory, which is how a delay written
// through the read's own record pointer would show; a few of them make that likelier.)
TEST_F(GridLoading, AFrameWhoseImageWentDuringItsReadGivesItsDelayToNoOtherImage) {
  IEStaticInitialize();
  MakeGrid();
  grid->SetThreadPoolSize(0);
  test_files::WriteFileBytes(folder.UnixPath() + "/anim.gif", AnimatedGIF(5));
  grid->SetImageFileName(grid->AppendImage(), Wide(folder.File("anim.gif")) + u"::3");
  bool edited = false;
  grid->OnIOProgress = [&](vcl::TObject*, int32_t) {
    if (edited) return;
    edited = true;
    grid->DeleteImage(0);
    for (int i = 0; i < 4; ++i) grid->AppendImage();
  };
  grid->LoadImage(0);
  grid->OnIOProgress = nullptr;
  ASSERT_TRUE(edited);
  ASSERT_EQ(grid->ImageCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(grid->GetImageDelayTime(i), 0) << "image " << i;
    EXPECT_FALSE(grid->IsImageLoaded(i)) << "image " << i;
  }
  form.reset();
  IEStaticFinalize();
}

// Edits of the list while the loader runs must never put an image into another image's record.
TEST_F(GridLoading, EditsWhileLoadingNeverMisplaceAnImage) {
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietThumb);
  grid->SetThreadPoolSize(4);
  const int files = 12;
  std::vector<std::u16string> names;
  for (int i = 0; i < files; ++i) names.push_back(Wide(WritePicture("s" + std::to_string(i) + ".bmp", Colour(100 + i), 160, 120)));
  std::vector<int> expected;  // the file of each record
  std::mt19937 random(20261211);
  auto insert = [&](int32_t at) {
    const int file = static_cast<int>(random() % files);
    at = std::min<int32_t>(at, grid->ImageCount());
    grid->InsertImage(at);
    grid->SetImageFileName(at, names[file]);
    expected.insert(expected.begin() + at, file);
  };
  for (int i = 0; i < 20; ++i) insert(grid->ImageCount());
  for (int step = 0; step < 400; ++step) {
    const int action = static_cast<int>(random() % 10);
    const int32_t count = grid->ImageCount();
    if (action < 4 || count < 4) {
      insert(static_cast<int32_t>(random() % (count + 1)));
    } else if (action < 7) {
      const int32_t at = static_cast<int32_t>(random() % count);
      ASSERT_TRUE(grid->DeleteImage(at));
      expected.erase(expected.begin() + at);
    } else if (action < 9) {
      PaintNow();
    } else {
      grid->SetViewY(static_cast<int32_t>(random() % 800));
    }
    if (step % 3 == 0) grid_fixture::Pump();
  }
  grid->SetViewY(0);
  ASSERT_TRUE(SettleLoads());
  ASSERT_EQ(grid->ImageCount(), static_cast<int32_t>(expected.size()));
  int32_t checked = 0;
  for (int32_t i = 0; i < grid->ImageCount(); ++i) {
    if (!grid->IsImageLoaded(i)) continue;
    SCOPED_TRACE(i);
    EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, i), Colour(100 + expected[i]), 2));
    ++checked;
  }
  EXPECT_GE(checked, 12);
}

TEST_F(GridLoading, DestroyingTheGridWaitsForItsJobs) {
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetThreadPoolSize(5);
  const std::u16string name = Wide(WritePicture("big.jpg", 0x406080, 1600, 1200));
  for (int i = 0; i < 16; ++i) grid->SetImageFileName(grid->AppendImage(), name);
  PaintNow();
  form.reset();  // with jobs running
  grid = nullptr;
  grid_fixture::Pump();
}

// The pool's workers stay for the grid's life: a pool that grows mid-load gains workers, one
// that shrinks (to none: reads while painting) keeps every image in its own cell.
TEST_F(GridLoading, APoolResizedWhileLoadingStillLoadsEveryImageIntoItsCell) {
  struct Case {
    int32_t before, after;
  };
  for (const Case& c : {Case{1, 4}, Case{4, 1}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
    MakeGrid();
    grid->SetGridWidth(-1);
    grid->SetThreadPoolSize(c.before);
    for (int i = 0; i < 12; ++i)
      grid->SetImageFileName(grid->AppendImage(),
                             Wide(WritePicture("r" + std::to_string(i) + ".jpg", Colour(i), 400, 300)));
    PaintNow();
    grid->SetThreadPoolSize(c.after);
    ASSERT_TRUE(SettleLoads());
    for (int i = 0; i < 12; ++i) {
      if (grid->IsImageVisible(i)) {
        EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, i), Colour(i), 8)) << i;
      }
    }
  }
}

TEST_F(GridLoading, ScrollingAwayDropsQueuedImagesAndTheyLoadWhenTheyReturn) {
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetThreadPoolSize(1);
  const std::u16string name = Wide(WritePicture("far.bmp", 0x112233));
  for (int i = 0; i < 80; ++i) grid->SetImageFileName(grid->AppendImage(), name);
  PaintNow();
  grid->SetViewY(1600);
  PaintNow();
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(grid->QueueIndexOf(i), -1);
  ASSERT_TRUE(SettleLoads());
  grid->SetViewY(0);
  ASSERT_TRUE(SettleLoads());
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(StoredCentreColour(grid, i), 0x112233u);
}

// A repaint rebuilds the look-ahead list; the loads it already runs go on (they were cancelled
// and read again on every paint while the list was being refilled).
TEST_F(GridLoading, ARepaintKeepsTheLookedAheadLoadsRunning) {
  const int32_t shown = ShownCellCount();
  const std::string small = WritePicture("ahead.bmp", 0x207040);
  // Large enough to be still reading while the test paints twice.
  const std::string large = WritePicture("large.bmp", 0x604020, 4000, 3000);
  MakeGridWithShownImagesThenFiles(shown, {small, small, large});
  grid->SetLookAhead(3);
  grid->SetThreadPoolSize(1);
  ASSERT_TRUE(grid->RequestLoad(shown + 2, 0));
  ASSERT_TRUE(WaitForJobs(1));
  {
    // Holding the grid's lock keeps the worker from starting anything else meanwhile.
    TGridLockScope hold(grid->GridLock());
    PaintNow();
    PaintNow();
    EXPECT_EQ(grid->QueueIndexOf(shown), 0);
    EXPECT_EQ(grid->QueueIndexOf(shown + 1), 1);
    EXPECT_EQ(grid->QueueIndexOf(shown + 2), -1);  // still being read, not asked for again
  }
  ASSERT_TRUE(PumpUntil([&] {
    PaintNow();
    return grid->IsImageLoaded(shown + 2) && grid->JobCount() == 0;
  }));
  EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, shown + 2), 0x604020, 2));
}

// Shown images still queued keep their drawing order ahead of the looked-ahead ones, also
// when cells before them are already there.
TEST_F(GridLoading, ShownImagesStayQueuedAheadOfLookedAheadOnes) {
  const int32_t shown = ShownCellCount();
  ASSERT_GE(shown, 3);
  const std::string file = WritePicture("cell.bmp", 0x405060);
  MakeGrid();
  grid->SetGridWidth(-1);
  for (int32_t i = 0; i < shown + 4; ++i) grid->SetImageFileName(grid->AppendImage(), Wide(file));
  grid->SetImageEx(0, SolidBitmap(20, 20, Colour(0)).get());
  grid->SetLookAhead(4);
  grid->SetThreadPoolSize(1);
  {
    TGridLockScope hold(grid->GridLock());  // nothing starts: the queue stays as the painter asks
    for (int paint = 0; paint < 2; ++paint) {
      SCOPED_TRACE(paint);
      PaintNow();
      for (int32_t i = 1; i < shown + 4; ++i) EXPECT_EQ(grid->QueueIndexOf(i), i - 1) << i;
    }
  }
  ASSERT_TRUE(SettleLoads());
}

// While a shown image loads, a looked-ahead one waits in the queue even with a worker free:
// the screen's images are not slowed down by images that may never be scrolled to. The shown
// image's job is held at its start until the test lets it go, so that it is certainly still
// loading while the grid paints (and asks for both images) again; a job that starts meanwhile
// is counted.
TEST_F(GridLoading, LookedAheadImagesWaitWhileAShownOneLoads) {
  const int32_t shown = ShownCellCount();
  const std::string first = WritePicture("shown.bmp", 0x306090);
  const std::string next = WritePicture("next.bmp", 0x906030);
  HeldLoadJob hold(Wide(first));
  MakeGridWithShownImagesThenFiles(shown - 1, {first, next});
  grid->SetLookAhead(1);
  grid->SetThreadPoolSize(2);
  PaintNow();
  ASSERT_TRUE(hold.WaitUntilHeld());
  // Every paint asks for both images again and wakes the workers that may start one.
  PaintNow();
  PaintNow();
  EXPECT_EQ(grid->JobCount(), 1);
  EXPECT_EQ(grid->QueueIndexOf(shown), 0);
  hold.Release();
  ASSERT_TRUE(PumpUntil([&] {
    PaintNow();
    return grid->IsImageLoaded(shown - 1) && grid->IsImageLoaded(shown) && grid->JobCount() == 0;
  }));
  EXPECT_EQ(0, hold.StartedWhileHeld());
  EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, shown - 1), 0x306090, 2));
  EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, shown), 0x906030, 2));
}

// Between a job's signal and its mark as done the worker still holds the job: the grid must not
// free it then, however long that moment lasts. The probe widens it to 20 ms and notes every
// job freed within it, while the grid takes the finished jobs as usual, stops loading or goes.
struct FinishWindow {
  std::mutex lock;
  std::set<TIEMLoadJob*> open;
  int freedInside = 0, windows = 0;
};
FinishWindow* gridFinishWindow = nullptr;

void WidenFinishWindow(TIEMLoadJob* job, bool freeing) {
  FinishWindow& w = *gridFinishWindow;
  if (freeing) {
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.open.count(job)) ++w.freedInside;
    return;
  }
  {
    std::lock_guard<std::mutex> hold(w.lock);
    w.open.insert(job);
    ++w.windows;
  }
  Sleep(20);
  std::lock_guard<std::mutex> hold(w.lock);
  w.open.erase(job);
}

TEST_F(GridLoading, AJobIsNeverFreedWhileItsWorkerStillHoldsIt) {
  enum class End { Settle, Stop, Destroy };
  struct Case {
    const char* name;
    End end;
  };
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i) files.push_back(WritePicture("w" + std::to_string(i) + ".bmp", Colour(i), 40, 30));
  for (const Case& c : {Case{"loads settled by painting", End::Settle}, Case{"loading stopped", End::Stop},
                        Case{"grid freed while loading", End::Destroy}}) {
    SCOPED_TRACE(c.name);
    FinishWindow window;
    gridFinishWindow = &window;
    TIEMLoadJob::FinishProbe = WidenFinishWindow;
    MakeGrid();
    grid->SetGridWidth(-1);
    grid->SetThreadPoolSize(4);
    for (const std::string& file : files) grid->SetImageFileName(grid->AppendImage(), Wide(file));
    PaintNow();
    if (c.end == End::Settle) {
      EXPECT_TRUE(SettleLoads());
    } else {
      ASSERT_TRUE(WaitForJobs(1));
      Sleep(30);  // some jobs are in their last moment now
      if (c.end == End::Stop) {
        grid->StopLoading();
      } else {
        form.reset();
        grid = nullptr;
      }
    }
    grid_fixture::Pump();
    form.reset();
    grid = nullptr;
    TIEMLoadJob::FinishProbe = nullptr;
    gridFinishWindow = nullptr;
    EXPECT_GT(window.windows, 0);
    EXPECT_EQ(0, window.freedInside);
  }
}

}  // namespace

namespace {

// What the jobs held as their worker handed them over: stored jobs, and those with pixels left.
struct HandedOverJobs {
  std::mutex lock;
  int stored = 0, storedWithPixels = 0;
};
HandedOverJobs* gridHandedOver = nullptr;

void NoteHandedOverJob(TIEMLoadJob* job, bool freeing) {
  if (freeing || !job->Stored()) return;
  std::lock_guard<std::mutex> hold(gridHandedOver->lock);
  ++gridHandedOver->stored;
  if (!job->Bitmap()->IsEmpty() || job->Thumbnail()) ++gridHandedOver->storedWithPixels;
}

}  // namespace

// A job whose image the worker stored frees its own pixels there: the user-interface thread,
// which frees the job, has no picture left to free (a large one costs a click its wait), and
// the images stored are whole.
TEST_F(GridLoading, AStoredJobReachesTheUserInterfaceThreadWithoutPixels) {
  for (TIEStoreType storeType : {ietNormal, ietThumb}) {
    SCOPED_TRACE(storeType == ietNormal ? "whole" : "thumbnails");
    HandedOverJobs handed;
    gridHandedOver = &handed;
    TIEMLoadJob::FinishProbe = NoteHandedOverJob;
    MakeGrid();
    grid->SetGridWidth(-1);
    grid->SetStoreType(storeType);
    grid->SetThreadPoolSize(4);
    const int count = 8;
    for (int i = 0; i < count; ++i)
      grid->SetImageFileName(grid->AppendImage(), Wide(WritePicture("h" + std::to_string(i) + ".bmp", Colour(i), 400, 300)));
    PaintNow();
    EXPECT_TRUE(SettleLoads());
    TIEMLoadJob::FinishProbe = nullptr;
    gridHandedOver = nullptr;
    EXPECT_GT(handed.stored, 0);
    EXPECT_EQ(handed.storedWithPixels, 0);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, i), Colour(i), 2)) << i;
  }
}

// Whatever a load's picture meets before it is shown (read ahead of its cell's first paint, the
// store type changed or another image set while it is read), a worker stores it and makes its
// cell's picture: the user-interface thread shrinks no picture and stores none, and the grid
// shows what a paint that makes every picture itself shows.
TEST_F(GridLoading, TheUserInterfaceThreadShrinksAndStoresNoLoadedPicture) {
  struct Case {
    const char* name;
    std::function<void(TImageMView*)> whileTheFirstIsRead;  // nil: nothing
    bool scrollToTheEnd;
    uint32_t storedWidth;  // of the first image
  } cases[] = {
      {"read ahead of the first paint of its cell", nullptr, true, 400},
      {"store type changed", [](TImageMView* g) { g->SetStoreType(ietThumb); }, false, 100},
      {"another image set", [](TImageMView* g) { g->SetImageEx(0, SolidBitmap(20, 20, 0xFFFFFF).get()); }, false, 400},
  };
  const int32_t count = 2 * ShownCellCount();
  std::vector<std::u16string> files;
  for (int32_t i = 0; i < count; ++i)
    files.push_back(Wide(WritePicture("ui" + std::to_string(i) + ".bmp", Colour(i), 400, 300)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGrid();
    grid->SetGridWidth(-1);
    grid->SetStoreType(ietNormal);
    grid->SetLookAhead(count);
    for (const std::u16string& file : files) grid->SetImageFileName(grid->AppendImage(), file);
    {
      std::unique_ptr<HeldLoadJob> hold;
      if (c.whileTheFirstIsRead) hold = std::make_unique<HeldLoadJob>(files[0]);
      PaintNow();
      if (hold) {
        ASSERT_TRUE(hold->WaitUntilHeld());
        c.whileTheFirstIsRead(grid);
      }
    }
    ASSERT_TRUE(PumpUntil([&] {
      PaintNow();
      for (int32_t i = 0; i < count; ++i)
        if (!grid->IsImageLoaded(i)) return false;
      return grid->JobCount() == 0;
    }));
    if (c.scrollToTheEnd) {
      int32_t maxX = 0, maxY = 0;
      grid->GetMaxViewXY(maxX, maxY);
      ASSERT_GT(maxY, 0);
      grid->SetViewY(maxY);
    }
    PaintNow();
    EXPECT_EQ(0, grid->UserInterfaceImagePixels());
    TIEBitmap* first = grid->GetTIEBitmap(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(c.storedWidth, uint32_t(first->Width()));
    grid->ReleaseBitmap(first, false);
    int32_t shown = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (grid->ImageVisibility(i) != 2) continue;
      ++shown;
      const int32_t x = grid->GetImageX(i) - grid->ViewX() + grid->ThumbWidth() / 2;
      const int32_t y = grid->GetImageY(i) - grid->ViewY() + grid->ThumbHeight() / 2;
      EXPECT_TRUE(GridLoadingNear(BufferPixel(grid, x, y), Colour(i), 2)) << i;
    }
    EXPECT_GT(shown, 0);
    TIEBitmap byWorkers;
    byWorkers.Assign(grid->BackBuffer());
    grid->ClearCache();
    PaintNow();
    TIEBitmap* byPaint = grid->BackBuffer();
    ASSERT_EQ(byWorkers.Width(), byPaint->Width());
    ASSERT_EQ(byWorkers.Height(), byPaint->Height());
    int32_t differing = 0;
    for (int32_t y = 0; y < byPaint->Height(); ++y)
      for (int32_t x = 0; x < byPaint->Width(); ++x) {
        const TRGB a = byWorkers.GetPixel24(x, y), b = byPaint->GetPixel24(x, y);
        if ((a.r != b.r || a.g != b.g || a.b != b.b) && differing++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " differs";
      }
    EXPECT_EQ(0, differing);
  }
}

namespace {

// Holds the first job whose worker has reduced its picture for storing, until the test lets
// it go; later jobs pass.
struct ReducedJobHold {
  HANDLE reduced = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> taken{false};
  ~ReducedJobHold() {
    CloseHandle(reduced);
    CloseHandle(release);
  }
};
ReducedJobHold* gridReducedHold = nullptr;

void HoldFirstReducedJob(TIEMLoadJob*) {
  ReducedJobHold* hold = gridReducedHold;
  if (!hold || hold->taken.exchange(true)) return;
  SetEvent(hold->reduced);
  WaitForSingleObject(hold->release, 30000);
}

}  // namespace

// The store type changed by a paint while a worker reduces a loaded picture for storing (after
// it took the grid's settings, before it stores): the worker reduces it again by the new type,
// and the user-interface thread neither shrinks nor stores the picture.
TEST_F(GridLoading, AStoreTypeChangedWhileAWorkerReducesThePictureIsTakenUpByTheWorker) {
  const std::u16string file = Wide(WritePicture("reduced.bmp", Colour(3), 400, 300));
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietNormal);
  grid->SetImageFileName(grid->AppendImage(), file);
  ReducedJobHold hold;
  gridReducedHold = &hold;
  TIEMLoadJob::ReducedProbe = HoldFirstReducedJob;
  PaintNow();
  const bool reduced = WaitForSingleObject(hold.reduced, 30000) == WAIT_OBJECT_0;
  if (reduced) {
    grid->SetStoreType(ietThumb);
    PaintNow();
  }
  SetEvent(hold.release);
  // The job ends before the hold goes.
  const bool settled = PumpUntil([&] { return grid->IsImageLoaded(0) && grid->JobCount() == 0; });
  TIEMLoadJob::ReducedProbe = nullptr;
  gridReducedHold = nullptr;
  ASSERT_TRUE(reduced);
  ASSERT_TRUE(settled);
  PaintNow();
  EXPECT_EQ(0, grid->UserInterfaceImagePixels());
  TIEBitmap* stored = grid->GetTIEBitmap(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(100, stored->Width());
  grid->ReleaseBitmap(stored, false);
  EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, 0), Colour(3), 2));
}

namespace {

std::atomic<int> gridJobsFinished{0};

void CountFinishedJob(TIEMLoadJob*, bool freeing) {
  if (!freeing) ++gridJobsFinished;
}

}  // namespace

// Finished jobs reach the user-interface thread a few at a time: a dozen results waiting are
// not all stored in one turn of the message loop, and the rest follow on later turns.
TEST_F(GridLoading, FinishedJobsAreHandedOverAFewAtATime) {
  MakeGrid();
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietThumb);
  grid->SetThreadPoolSize(4);
  const int count = 12;
  for (int i = 0; i < count; ++i)
    grid->SetImageFileName(grid->AppendImage(), Wide(WritePicture("f" + std::to_string(i) + ".bmp", Colour(i))));
  gridJobsFinished = 0;
  TIEMLoadJob::FinishProbe = CountFinishedJob;
  PaintNow();
  for (int i = 0; i < 3000 && gridJobsFinished < count; ++i) Sleep(2);
  TIEMLoadJob::FinishProbe = nullptr;
  ASSERT_EQ(gridJobsFinished, count);
  // Each job is marked done just after its count.
  Sleep(50);
  ASSERT_EQ(grid->JobCount(), count);
  vcl::CheckSynchronize();
  EXPECT_EQ(grid->JobCount(), count - int32_t(TImageMView::kFinishedJobsPerTurn));
  EXPECT_TRUE(PumpUntil([&] { return grid->JobCount() == 0; }));
  PaintNow();
  for (int i = 0; i < count; ++i) EXPECT_TRUE(GridLoadingNear(StoredCentreColour(grid, i), Colour(i), 2)) << i;
}

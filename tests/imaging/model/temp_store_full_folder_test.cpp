// The temporary picture store in a temporary folder without room (a small real file system
// filled up): a picture whose file cannot be given its whole room lives in memory instead, the
// grid's image store moves to memory when its file cannot grow, and a move or a format change
// leaves every row as it was. Without the room claimed up front, rows written back later were
// refused by the full disk and read back black. A write the file refuses all the same (a
// file-size limit here, a failing disk in use) moves the store to memory with the row in it,
// instead of dropping the row and raising on the next call, of whatever image that is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/temp_block_store.h"
#include "imaging/model/virtual_image_list.h"
#include "tests/support/full_disk.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "tests/support/ie_bitmap_checks.h"

using namespace imaging;
using namespace ie_bitmap_test;

namespace {

// A small file system as the temporary folder for one test, filled to `room` free bytes.
class TFullTempFolder {
 public:
  TFullTempFolder(test_files::TSmallDisk::Kind kind, uint64_t room)
      : disk_(kind == test_files::TSmallDisk::Kind::Ext4 ? 12 * 1024 * 1024 : 8 * 1024 * 1024, kind),
        saved_(DefaultTempDirectory) {
    if (!disk_.Mounted()) return;
    disk_.LeaveFree(room);
    DefaultTempDirectory = disk_.File("");
  }
  ~TFullTempFolder() { DefaultTempDirectory = saved_; }
  bool Mounted() const { return disk_.Mounted(); }

 private:
  test_files::TSmallDisk disk_;
  std::string saved_;
};

const char* KindName(test_files::TSmallDisk::Kind kind) {
  return kind == test_files::TSmallDisk::Kind::Ext4 ? "ext4" : "memory file system";
}

constexpr uint64_t kFolderRoom = 1024 * 1024;

}  // namespace

TEST(TempStoreFullFolder, APictureTheFolderCannotHoldLivesInMemoryWithEveryRow) {
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(KindName(kind));
    TFullTempFolder folder(kind, kFolderRoom);
    if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    struct Case {
      const char* what;
      int32_t width, height;
      TIELocation expected;
    } cases[] = {
        {"three times the room", 1000, 1000, ieMemory},
        {"a fifth of the room", 200, 300, ieFile},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto picture = MakeIn(ieFile, c.width, c.height, ie24RGB);
      ASSERT_FALSE(picture->IsEmpty());
      EXPECT_EQ(picture->Location(), c.expected);
      FillPattern(*picture);
      EXPECT_TRUE(HasPattern(*picture));
    }
  }
}

TEST(TempStoreFullFolder, MovesAndFormatChangesKeepEveryRow) {
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(KindName(kind));
    TFullTempFolder folder(kind, kFolderRoom);
    if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    // Into a file: the room is not there, the picture stays in memory, whole.
    auto moved = MakeIn(ieMemory, 1000, 1000, ie24RGB);
    FillPattern(*moved);
    moved->SetLocation(ieFile);
    EXPECT_EQ(moved->Location(), ieMemory);
    EXPECT_TRUE(HasPattern(*moved));
    // A picture in a file takes a format that needs a larger file than the folder has room for.
    auto grey = MakeIn(ieFile, 600, 1000, ie8g);
    ASSERT_EQ(grey->Location(), ieFile);
    for (int32_t y = 0; y < grey->GetHeight(); ++y)
      for (int32_t x = 0; x < grey->GetWidth(); ++x) grey->SetPixel8(x, y, uint8_t(x + y));
    grey->ConvertTo(ie24RGB);
    ASSERT_EQ(grey->GetPixelFormat(), ie24RGB);
    bool same = true;
    for (int32_t y = 0; y < grey->GetHeight() && same; ++y)
      for (int32_t x = 0; x < grey->GetWidth() && same; ++x) {
        const uint8_t v = uint8_t(x + y);
        same = Packed(grey->GetPixel24(x, y)) == (uint32_t(v) << 16 | uint32_t(v) << 8 | v);
      }
    EXPECT_TRUE(same) << "a converted row was lost";
  }
}

TEST(TempStoreFullFolder, TheGridsStoreKeepsEveryImage) {
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(KindName(kind));
    TFullTempFolder folder(kind, kFolderRoom);
    if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    TIEVirtualImageList list("GRID", true);
    list.SetCacheSize(2);
    // Twenty images of 180,000 bytes: three times what the folder has room for.
    std::vector<TIEVirtualImage*> images;
    for (int i = 0; i < 20; ++i) {
      auto picture = MakeIn(ieMemory, 300, 200, ie24RGB);
      FillPattern(*picture);
      picture->SetPixel24(0, 0, TRGB{0, 0, uint8_t(i)});
      TIEVirtualImage* image = list.AddImage(picture.get());
      ASSERT_NE(image, nullptr) << i;
      images.push_back(image);
    }
    for (int i = 0; i < 20; ++i) {
      SCOPED_TRACE(i);
      TIEBitmap* back = list.AcquireBitmap(images[i]);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->GetPixel24(0, 0).r, i);
      EXPECT_EQ(RowBytes(*back, 199, 90), [&] {
        auto expected = MakeIn(ieMemory, 300, 200, ie24RGB);
        FillPattern(*expected);
        return RowBytes(*expected, 199, 90);
      }());
      list.ReleaseBitmap(back, false);
    }
  }
}

namespace {

// The grid's images: pattern pictures whose first pixel is marked.
constexpr int32_t kGridImageWidth = 300, kGridImageHeight = 200;

}  // namespace

TEST(TempStoreFullFolder, ARowTheFileRefusesStaysInItsPicture) {
  // Written back past the first MiB of its file, every row is refused.
  constexpr uint64_t kLimit = 1024 * 1024;
  auto picture = MakeIn(ieFile, 1000, 1000, ie24RGB);
  ASSERT_EQ(picture->Location(), ieFile);
  ASSERT_TRUE(picture->FileBuffer()->InFile());
  {
    test_files::TFullDiskScope limit(kLimit);
    EXPECT_NO_THROW(FillPattern(*picture));
    // The last row goes back when another is taken.
    EXPECT_NO_THROW(picture->GetScanline(0));
  }
  EXPECT_FALSE(picture->FileBuffer()->InFile()) << "the rows the file refused went to memory";
  EXPECT_TRUE(HasPattern(*picture));
}

TEST(TempStoreFullFolder, AnImageTheGridsFileRefusesIsKeptAndNoOtherImageMeetsTheError) {
  constexpr uint64_t kLimit = 64 * 1024;
  TIEVirtualImageList list("GRID", true);
  // One block in memory at a time: using one image writes the one before back.
  list.SetCacheSize(0);
  ASSERT_TRUE(list.FileBuffer()->InFile());
  std::vector<TIEVirtualImage*> images;
  for (int i = 0; i < 4; ++i) {
    auto picture = MakeIn(ieMemory, kGridImageWidth, kGridImageHeight, ie24RGB);
    FillPattern(*picture);
    TIEVirtualImage* image = list.AddImage(picture.get());
    ASSERT_NE(image, nullptr);
    images.push_back(image);
  }
  ASSERT_GT(images[3]->position, int64_t(kLimit)) << "the last images lie past the limit";
  {
    test_files::TFullDiskScope limit(kLimit);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      TIEBitmap* bitmap = nullptr;
      ASSERT_NO_THROW(bitmap = list.AcquireBitmap(images[i]));
      ASSERT_NE(bitmap, nullptr);
      bitmap->SetPixel24(0, 0, TRGB{0, 0, uint8_t(100 + i)});
      ASSERT_NO_THROW(list.ReleaseBitmap(bitmap, true));
    }
    ASSERT_NO_THROW(list.AcquireBitmap(images[0]));
    list.ReleaseImage(images[0], false);
  }
  auto expected = MakeIn(ieMemory, kGridImageWidth, kGridImageHeight, ie24RGB);
  FillPattern(*expected);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TIEBitmap* back = list.AcquireBitmap(images[i]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPixel24(0, 0).r, 100 + i);
    EXPECT_EQ(RowBytes(*back, kGridImageHeight - 1, 90), RowBytes(*expected, kGridImageHeight - 1, 90));
    EXPECT_EQ(RowBytes(*back, kGridImageHeight / 2, 90), RowBytes(*expected, kGridImageHeight / 2, 90));
    list.ReleaseBitmap(back, false);
  }
}

// Two processes share one small full temporary folder: each stores a picture, a picture whose
// format changes and a grid of images, the second while the first holds what it took. Each
// keeps every row, in its file where the folder had room for it and in memory where not. The
// second process is this program, started with the peer's test alone; the two meet at events.
namespace {

constexpr char kPeerFolderVariable[] = "MERGEON_TEMP_STORE_PEER_FOLDER";
constexpr char kPeerEventsVariable[] = "MERGEON_TEMP_STORE_PEER_EVENTS";
constexpr int kPeerGridImages = 12;

// What one process keeps in the shared folder.
struct TTempStorePeerWork {
  std::unique_ptr<TIEBitmap> picture, grey;
  std::unique_ptr<TIEVirtualImageList> grid;
  std::vector<TIEVirtualImage*> images;

  // Takes the room: a 1.5 MB picture, a 0.5 MB one and the grid's first step.
  void Allocate() {
    picture = MakeIn(ieFile, 1000, 500, ie24RGB);
    grey = MakeIn(ieFile, 500, 1000, ie8g);
    grid = std::make_unique<TIEVirtualImageList>("GRID", true);
    grid->SetCacheSize(2);
  }
  // Writes every row, triples the grey picture and gives the grid 2 MB of images.
  void Use() {
    FillPattern(*picture);
    for (int32_t y = 0; y < grey->GetHeight(); ++y)
      for (int32_t x = 0; x < grey->GetWidth(); ++x) grey->SetPixel8(x, y, uint8_t(x * 3 + y));
    grey->ConvertTo(ie24RGB);
    for (int i = 0; i < kPeerGridImages; ++i) {
      auto image = MakeIn(ieMemory, kGridImageWidth, kGridImageHeight, ie24RGB);
      FillPattern(*image);
      image->SetPixel24(0, 0, TRGB{0, 0, uint8_t(i)});
      images.push_back(grid->AddImage(image.get()));
    }
  }
  ::testing::AssertionResult Whole() {
    if (picture->IsEmpty() || !HasPattern(*picture)) return ::testing::AssertionFailure() << "the picture lost rows";
    if (grey->GetPixelFormat() != ie24RGB) return ::testing::AssertionFailure() << "the format did not change";
    for (int32_t y = 0; y < grey->GetHeight(); ++y)
      for (int32_t x = 0; x < grey->GetWidth(); ++x) {
        const uint8_t v = uint8_t(x * 3 + y);
        if (Packed(grey->GetPixel24(x, y)) != (uint32_t(v) << 16 | uint32_t(v) << 8 | v))
          return ::testing::AssertionFailure() << "the converted picture lost row " << y;
      }
    auto expected = MakeIn(ieMemory, kGridImageWidth, kGridImageHeight, ie24RGB);
    FillPattern(*expected);
    for (int i = 0; i < kPeerGridImages; ++i) {
      TIEBitmap* back = images[i] ? grid->AcquireBitmap(images[i]) : nullptr;
      if (!back) return ::testing::AssertionFailure() << "grid image " << i << " was not kept";
      const bool same = back->GetPixel24(0, 0).r == i &&
                        RowBytes(*back, kGridImageHeight - 1, 900) == RowBytes(*expected, kGridImageHeight - 1, 900) &&
                        RowBytes(*back, kGridImageHeight / 2, 900) == RowBytes(*expected, kGridImageHeight / 2, 900);
      grid->ReleaseBitmap(back, false);
      if (!same) return ::testing::AssertionFailure() << "grid image " << i << " lost rows";
    }
    return ::testing::AssertionSuccess();
  }
};

std::string TempStorePeerVariable(const char* name) {
  char value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

struct TTempStorePeerHandle {
  HANDLE handle;
  explicit TTempStorePeerHandle(HANDLE h) : handle(h) {}
  ~TTempStorePeerHandle() {
    if (handle) CloseHandle(handle);
  }
};

}  // namespace

// The second process's part: runs only when the two-process test starts this program for it.
TEST(TempStoreFullFolderPeer, DISABLED_KeepsItsPicturesBesideAnother) {
  const std::string folder = TempStorePeerVariable(kPeerFolderVariable);
  const std::string events = TempStorePeerVariable(kPeerEventsVariable);
  if (folder.empty() || events.empty()) GTEST_SKIP() << "started by TempStoreFullFolder.TwoProcessesKeepEveryRow";
  DefaultTempDirectory = folder;
  TTempStorePeerHandle allocated(OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-peer").c_str()));
  TTempStorePeerHandle go(OpenEventA(SYNCHRONIZE, FALSE, (events + "-test").c_str()));
  // The events are named after the test's process, which this one also waits on: a test that
  // ends before it signals does not leave this one waiting.
  TTempStorePeerHandle test(
      OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::stoul(events.substr(events.rfind('-') + 1)))));
  ASSERT_TRUE(allocated.handle && go.handle && test.handle);
  TTempStorePeerWork work;
  work.Allocate();
  SetEvent(allocated.handle);
  // The test takes its room while this one holds its own.
  HANDLE goOrEnd[] = {go.handle, test.handle};
  ASSERT_EQ(WaitForMultipleObjects(2, goOrEnd, FALSE, INFINITE), WAIT_OBJECT_0) << "the test ended first";
  ASSERT_NO_THROW(work.Use());
  EXPECT_TRUE(work.Whole());
}

TEST(TempStoreFullFolder, TwoProcessesKeepEveryRow) {
  TFullTempFolder folder(test_files::TSmallDisk::Kind::Memory, 3 * 1024 * 1024);
  if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
  const std::string events = "MergeonTempStorePeer-" + std::to_string(GetCurrentProcessId());
  TTempStorePeerHandle peerAllocated(CreateEventA(nullptr, TRUE, FALSE, (events + "-peer").c_str()));
  TTempStorePeerHandle go(CreateEventA(nullptr, TRUE, FALSE, (events + "-test").c_str()));
  ASSERT_TRUE(peerAllocated.handle && go.handle);
  const std::string program = vcl::ParamStr(0);
  ASSERT_FALSE(program.empty());
  // The program's own module, not the launcher script beside it: started as a process of the
  // platform, whose handle can be waited on.
  std::string command = std::string("\"") + program +
                        ".so\" --gtest_also_run_disabled_tests --gtest_filter=TempStoreFullFolderPeer.*";
  SetEnvironmentVariableA(kPeerFolderVariable, DefaultTempDirectory.c_str());
  SetEnvironmentVariableA(kPeerEventsVariable, events.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION peer{};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &peer);
  SetEnvironmentVariableA(kPeerFolderVariable, nullptr);
  SetEnvironmentVariableA(kPeerEventsVariable, nullptr);
  ASSERT_TRUE(started) << command << ": " << GetLastError();
  TTempStorePeerHandle process(peer.hProcess), thread(peer.hThread);
  // Until the peer holds its room (or has ended without).
  HANDLE first[] = {peerAllocated.handle, process.handle};
  ASSERT_EQ(WaitForMultipleObjects(2, first, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
  TTempStorePeerWork work;
  work.Allocate();
  EXPECT_EQ(work.picture->Location(), ieMemory) << "the peer holds the folder's room";
  SetEvent(go.handle);
  EXPECT_NO_THROW(work.Use());
  ASSERT_EQ(WaitForSingleObject(process.handle, INFINITE), WAIT_OBJECT_0);
  DWORD peerCode = 1;
  GetExitCodeProcess(process.handle, &peerCode);
  EXPECT_EQ(peerCode, 0u) << "the peer lost rows (its output tells which)";
  EXPECT_TRUE(work.Whole());
}

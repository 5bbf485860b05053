// The temporary-file block store: views that read and write back, exclusive creation,
// deletion with the handle, copies between stores and the memory figures. Then the shared file
// behind the file-held stores: thousands of stores (an undo history's snapshots) hold one file
// and a bounded number of descriptors and reuse freed space without its old bytes; a file cut
// short from outside raises where it used to read as zeros; and a folder's first store sweeps
// the stale files a killed program left, sparing those another running program holds.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "clib/host_files.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/temp_block_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_helpers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;

namespace {

bool FileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Sets DefaultTempDirectory for one test and restores it after.
class TempDirectoryScope {
 public:
  explicit TempDirectoryScope(std::string folder) : saved_(DefaultTempDirectory) {
    DefaultTempDirectory = std::move(folder);
  }
  ~TempDirectoryScope() { DefaultTempDirectory = saved_; }

 private:
  std::string saved_;
};

// Points TMP and TEMP, which the platform's temporary folder follows, at a folder named in any
// script for one test, as a user's profile folder of that name does, and restores them after.
class TempVariablesScope {
 public:
  explicit TempVariablesScope(const std::u16string& folder) : tmp_(Read(u"TMP")), temp_(Read(u"TEMP")) {
    Set(u"TMP", &folder);
    Set(u"TEMP", &folder);
  }
  ~TempVariablesScope() {
    Set(u"TMP", tmp_.empty() ? nullptr : &tmp_);
    Set(u"TEMP", temp_.empty() ? nullptr : &temp_);
  }
  TempVariablesScope(const TempVariablesScope&) = delete;
  TempVariablesScope& operator=(const TempVariablesScope&) = delete;

 private:
  static std::u16string Read(const std::u16string& name) {
    std::vector<WCHAR> value(32768);
    const DWORD length = GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(name.c_str()), value.data(),
                                                 static_cast<DWORD>(value.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(value.data()), length < value.size() ? length : 0);
  }
  static void Set(const std::u16string& name, const std::u16string* value) {
    SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(name.c_str()),
                            value ? reinterpret_cast<LPCWSTR>(value->c_str()) : nullptr);
  }
  std::u16string tmp_, temp_;
};

// The names of the files a wide folder holds.
std::vector<std::u16string> FilesIn(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW entry;
  const std::u16string pattern = folder + u"\\*";
  HANDLE find = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.emplace_back(reinterpret_cast<const char16_t*>(entry.cFileName));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

}  // namespace

// A user named in Cyrillic or Japanese has the platform's temporary folder in a profile folder of
// that name, which a code page may lack the letters of: the store's file is made there all the
// same, not given up for memory.
TEST(TempBlockStore, ATemporaryFolderNamedInAnyScriptHoldsTheFile) {
  TestTempFolder profiles;
  TempDirectoryScope systemFolder("");
  for (const std::u16string user : {u"\u0418\u0432\u0430\u043D", u"\u5C71\u7530"}) {
    SCOPED_TRACE(vcl::Utf16ToUtf8(user));
    const std::u16string profile = vcl::AnsiToUtf16(profiles.Path()) + u"\\" + user, temp = profile + u"\\Temp";
    ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(profile.c_str()), nullptr));
    ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(temp.c_str()), nullptr));
    TempVariablesScope variables(temp);
    {
      TIEFileBuffer buffer;
      ASSERT_TRUE(buffer.AllocateFile("TST", true, 4096));
      EXPECT_TRUE(buffer.InFile());
      auto* written = static_cast<uint8_t*>(buffer.Map(ieaWrite, 200, 8));
      std::memset(written, 0x3C, 8);
      buffer.Unmap(written);
      auto* read = static_cast<uint8_t*>(buffer.Map(ieaRead, 200, 8));
      EXPECT_EQ(0x3C, read[7]);
      buffer.Unmap(read);
      const std::vector<std::u16string> made = FilesIn(temp);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0].substr(0, 4), u"TST-");
    }
    // Gone with the store.
    EXPECT_TRUE(FilesIn(temp).empty());
  }
}

TEST(TempBlockStore, WrittenViewsReachTheFileAndReadOnlyViewsDoNot) {
  for (bool useFile : {true, false}) {
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("TST", useFile, 4096));
    auto* written = static_cast<uint8_t*>(buffer.Map(ieaWrite, 100, 10));
    std::memset(written, 0x5A, 10);
    buffer.Unmap(written);
    auto* readOnly = static_cast<uint8_t*>(buffer.Map(ieaRead, 100, 10));
    EXPECT_EQ(0x5A, readOnly[9]) << useFile;
    readOnly[0] = 1;
    buffer.Unmap(readOnly);
    auto* again = static_cast<uint8_t*>(buffer.Map(ieaRead, 95, 10));
    EXPECT_EQ(0, again[0]);  // never written: zeros
    EXPECT_EQ(0x5A, again[5]) << useFile;
    EXPECT_EQ(1, buffer.MappedCount());
    buffer.Unmap(again);
  }
}

TEST(TempBlockStore, UnmapAllWritesTheWritableViewsBack) {
  TIEFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("TST", true, 64));
  auto* a = static_cast<uint8_t*>(buffer.Map(ieaRead | ieaWrite, 0, 4));
  auto* b = static_cast<uint8_t*>(buffer.Map(ieaWrite, 8, 4));
  std::memset(a, 1, 4);
  std::memset(b, 2, 4);
  EXPECT_EQ(0, buffer.IndexOfMapped(a));
  EXPECT_EQ(1, buffer.IndexOfMapped(b));
  buffer.UnmapAll();
  EXPECT_EQ(-1, buffer.IndexOfMapped(a));
  auto* check = static_cast<uint8_t*>(buffer.Map(ieaRead, 0, 12));
  EXPECT_EQ(1, check[3]);
  EXPECT_EQ(2, check[11]);
  buffer.Unmap(check);
}

// A write the temporary file refuses goes to memory with the whole store; one that memory
// cannot hold either (a view far past what a file or memory can hold here, where the file
// cannot even be positioned) is raised to the caller, naming the file and the platform's reason,
// instead of landing wherever the file stood, and the store stays usable.
TEST(TempBlockStore, AWriteNeitherTheFileNorMemoryTakesNamesTheFileAndTheReason) {
  TIEFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("TST", true, 64));
  auto* distant = static_cast<uint8_t*>(buffer.Map(ieaWrite, int64_t(1) << 62, 16));
  std::memset(distant, 7, 16);
  const std::string named = "Cannot write file \"" + buffer.FileName() + "\".";
  try {
    buffer.Unmap(distant);
    ADD_FAILURE() << "the write was taken";
  } catch (const vcl::EWriteError& e) {
    EXPECT_EQ(e.Message().rfind(named, 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), named.size() + 1) << "no reason given: " << e.Message();
  }
  EXPECT_EQ(buffer.MappedCount(), 0);
  EXPECT_TRUE(buffer.InFile());
  auto* store = static_cast<uint8_t*>(buffer.Map(ieaRead, 0, 128));
  EXPECT_EQ(std::vector<uint8_t>(store, store + 128), std::vector<uint8_t>(128, 0)) << "written in the wrong place";
  buffer.Unmap(store);
  auto* nearby = static_cast<uint8_t*>(buffer.Map(ieaWrite, 8, 4));
  std::memset(nearby, 3, 4);
  buffer.Unmap(nearby);
  auto* check = static_cast<uint8_t*>(buffer.Map(ieaRead, 8, 4));
  EXPECT_EQ(3, check[3]);
  buffer.Unmap(check);
}

TEST(TempBlockStore, UnmappingAnUnknownAddressIsAListError) {
  TIEFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("TST", false, 16));
  int local = 0;
  EXPECT_THROW(buffer.Unmap(&local), vcl::EListError);
}

TEST(TempBlockStore, TheFileIsNamedAndDeletedWithTheBuffer) {
  RuntimeTempFolder folder;
  TempDirectoryScope scope(folder.Path() + "\\");
  std::string name;
  {
    TIEFileBuffer buffer;
    ASSERT_TRUE(buffer.AllocateFile("IMG", true, 1000));
    name = buffer.FileName();
    EXPECT_EQ(folder.Path() + "\\IMG-", name.substr(0, name.size() - 12));
    EXPECT_EQ(".tmp", name.substr(name.size() - 4));
    EXPECT_TRUE(FileExists(name));
    buffer.Close();
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_FALSE(FileExists(name));
    ASSERT_TRUE(buffer.AllocateFile("IMG", true, 10));
    name = buffer.FileName();
  }
  EXPECT_FALSE(FileExists(name));
}

TEST(TempBlockStore, AnExistingFileIsNeverOpenedOrTruncated) {
  RuntimeTempFolder folder;
  std::string name = folder.File("taken.tmp");
  {
    vcl::TFileStream file(name, vcl::fmCreate);
    file.WriteBuffer("keep", 4);
  }
  try {
    TIETemporaryFileStream stream(name);
    FAIL() << "no error";
  } catch (const vcl::EInOutError& e) {
    EXPECT_EQ("Unable to create " + name, e.Message());
  }
  vcl::TFileStream file(name, vcl::fmOpenRead);
  EXPECT_EQ(4, file.Size());
}

TEST(TempBlockStore, AMissingFolderFailsQuietly) {
  TempDirectoryScope scope("C:\\no such folder here\\");
  TIEFileBuffer buffer;
  EXPECT_FALSE(buffer.AllocateFile("IMG", true, 100));
  EXPECT_FALSE(buffer.IsAllocated());
}

TEST(TempBlockStore, ASizeTheDiskCannotHoldReleasesTheFile) {
  RuntimeTempFolder folder;
  TempDirectoryScope scope(folder.Path() + "\\");
  TIEFileBuffer buffer;
  // 4 EiB: beyond what common file systems allow a file (those that do skip the test).
  if (buffer.AllocateFile("IMG", true, int64_t(1) << 62)) GTEST_SKIP() << "the file system holds 4 EiB files";
  EXPECT_FALSE(buffer.IsAllocated());
  EXPECT_FALSE(FileExists(buffer.FileName()));
}

TEST(TempBlockStore, CopyToMovesTheBytesInChunks) {
  const int64_t count = 3 * 1048576 + 1;
  TIEFileBuffer source, destination;
  ASSERT_TRUE(source.AllocateFile("SRC", true, count + 10));
  ASSERT_TRUE(destination.AllocateFile("DST", true, count + 10));
  auto* data = static_cast<uint8_t*>(source.Map(ieaWrite, 0, count + 10));
  for (int64_t i = 0; i < count + 10; ++i) data[i] = uint8_t(i * 13 + (i >> 20));
  // Pending views of both buffers are written back before the copy.
  auto* pending = static_cast<uint8_t*>(destination.Map(ieaWrite, count + 5, 1));
  *pending = 0xCC;
  source.CopyTo(&destination, 5, count);
  EXPECT_EQ(0, source.MappedCount());
  EXPECT_EQ(0, destination.MappedCount());
  auto* copied = static_cast<uint8_t*>(destination.Map(ieaRead, 0, count + 10));
  EXPECT_EQ(0, copied[4]);
  bool same = true;
  for (int64_t i = 5; i < count + 5; ++i) same = same && copied[i] == uint8_t(i * 13 + (i >> 20));
  EXPECT_TRUE(same);
  EXPECT_EQ(0xCC, copied[count + 5]);
  destination.Unmap(copied);
  TIEFileBuffer idle;
  source.CopyTo(&idle, 0, 10);  // nothing without a store
}

TEST(TempBlockStore, SetSizeGrowsTheStore) {
  TIEFileBuffer buffer;
  buffer.SetSize(10);  // nothing allocated: nothing happens
  ASSERT_TRUE(buffer.AllocateFile("TST", true, 10));
  buffer.SetSize(100000);
  auto* view = static_cast<uint8_t*>(buffer.Map(ieaRead | ieaWrite, 99990, 10));
  view[9] = 3;
  buffer.Unmap(view);
  view = static_cast<uint8_t*>(buffer.Map(ieaRead, 99999, 1));
  EXPECT_EQ(3, view[0]);
  buffer.Unmap(view);
}

TEST(TempBlockStore, PhysicalMemory) {
  int64_t total = GetPhysicalMemorySize(false), available = GetPhysicalMemorySize(true);
  EXPECT_GT(available, 0);
  EXPECT_GE(total, available);
}

// ---- the shared file ----

namespace {

// Points the stores at a folder of the test's own for one test.
class PoolFolderScope {
 public:
  explicit PoolFolderScope(const TestTempFolder& folder) : saved_(DefaultTempDirectory) {
    DefaultTempDirectory = folder.Path() + "\\";
  }
  ~PoolFolderScope() { DefaultTempDirectory = saved_; }
  PoolFolderScope(const PoolFolderScope&) = delete;
  PoolFolderScope& operator=(const PoolFolderScope&) = delete;

 private:
  std::string saved_;
};

std::vector<std::string> PoolFolderFiles(const TestTempFolder& folder) {
  std::vector<std::string> names;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(folder.UnixPath(), failed))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t OpenDescriptors() {
  size_t count = 0;
  std::error_code failed;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", failed); !failed && it != std::filesystem::directory_iterator();
       it.increment(failed))
    ++count;
  return count;
}

std::string PoolUnixFile(const TestTempFolder& folder, const std::string& fileName) {
  return folder.UnixFile(fileName.substr(fileName.rfind('\\') + 1));
}

void WriteStore(TIEFileBuffer& store, int64_t size, uint8_t value) {
  auto* view = static_cast<uint8_t*>(store.Map(ieaWrite, 0, size));
  std::memset(view, value, size_t(size));
  store.Unmap(view);
}

// Every byte of the store, or a description of the first that differs.
std::string StoreHolds(TIEFileBuffer& store, int64_t size, uint8_t value) {
  auto* view = static_cast<const uint8_t*>(store.Map(ieaRead, 0, size));
  std::string found;
  for (int64_t k = 0; k < size && found.empty(); ++k)
    if (view[k] != value) found = "byte " + std::to_string(k) + " is " + std::to_string(view[k]);
  store.Unmap(const_cast<uint8_t*>(view));
  return found;
}

}  // namespace

// An undo history of thousands of 64 x 48 snapshots: one file in the folder, no descriptor a
// snapshot, each snapshot's bytes its own; freed snapshots' space is taken again by new ones,
// which start as zeros, and the file goes with the last store.
TEST(TempStorePool, ThousandsOfStoresShareOneFileAndNoDescriptorEach) {
  TestTempFolder folder;
  PoolFolderScope scope(folder);
  constexpr int kStores = 2000;
  constexpr int64_t kSize = 64 * 48 * 3;
  const size_t descriptorsBefore = OpenDescriptors();
  std::vector<std::unique_ptr<TIEFileBuffer>> stores;
  for (int k = 0; k < kStores; ++k) {
    stores.push_back(std::make_unique<TIEFileBuffer>());
    ASSERT_TRUE(stores.back()->AllocateFile("IMG", true, kSize));
    ASSERT_TRUE(stores.back()->InFile());
    WriteStore(*stores.back(), kSize, uint8_t(k % 251 + 1));
  }
  EXPECT_EQ(PoolFolderFiles(folder).size(), 1u);
  // The shared file's few, and whatever the platform opens meanwhile for itself: not one a store.
  EXPECT_LE(OpenDescriptors(), descriptorsBefore + 16);
  for (int k = 0; k < kStores; k += 97) EXPECT_EQ(StoreHolds(*stores[k], kSize, uint8_t(k % 251 + 1)), "") << k;

  const std::string file = PoolUnixFile(folder, stores[0]->FileName());
  const auto length = std::filesystem::file_size(file);
  for (int k = 0; k < kStores; k += 2) stores[k].reset();
  for (int k = 0; k < kStores; k += 2) {
    stores[k] = std::make_unique<TIEFileBuffer>();
    ASSERT_TRUE(stores[k]->AllocateFile("IMG", true, kSize));
    ASSERT_EQ(StoreHolds(*stores[k], kSize, 0), "") << "store " << k << " starts with a freed store's bytes";
    WriteStore(*stores[k], kSize, 0xEE);
  }
  EXPECT_LE(std::filesystem::file_size(file), length);
  for (int k = 1; k < kStores; k += 98) EXPECT_EQ(StoreHolds(*stores[k], kSize, uint8_t(k % 251 + 1)), "") << k;
  for (int k = 0; k < kStores; k += 98) EXPECT_EQ(StoreHolds(*stores[k], kSize, 0xEE), "") << k;
  stores.clear();
  EXPECT_TRUE(PoolFolderFiles(folder).empty());
}

// Under a file limit a little above what the process holds, an undo history of 1,200 snapshots
// stays in the temporary file and leaves the descriptors a save needs.
TEST(TempStorePool, UnderALowFileLimitThousandsOfStoresLeaveRoomForASave) {
  TestTempFolder folder;
  PoolFolderScope scope(folder);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, OpenDescriptors() + 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<std::unique_ptr<TIEFileBuffer>> stores;
  bool allInFile = true;
  for (int k = 0; k < 1200; ++k) {
    stores.push_back(std::make_unique<TIEFileBuffer>());
    allInFile = stores.back()->AllocateFile("IMG", true, 64 * 48 * 3) && stores.back()->InFile() && allInFile;
    WriteStore(*stores.back(), 64 * 48 * 3, uint8_t(k));
  }
  bool saved_ = false;
  std::string error;
  try {
    vcl::TFileStream file(folder.File("picture.bin"), vcl::fmCreate);
    file.WriteBuffer("saved", 5);
    saved_ = true;
  } catch (const vcl::Exception& e) {
    error = e.Message();
  }
  stores.clear();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(allInFile);
  EXPECT_TRUE(saved_) << error;
}

// A store that grows over space another store gave back, where it lies or moved to a larger
// free extent, reads what it never wrote there as zeros, not the other store's bytes.
TEST(TempStorePool, AStoreGrownOverFreedSpaceReadsZerosPastItsOldSize) {
  constexpr int64_t kSize = 4096;
  for (const bool inPlace : {true, false}) {
    SCOPED_TRACE(inPlace ? "in place" : "moved");
    TestTempFolder folder;
    PoolFolderScope scope(folder);
    TIEFileBuffer grown, beside, freed;
    ASSERT_TRUE(grown.AllocateFile("IMG", true, kSize));
    WriteStore(grown, kSize, 0x11);
    // In place: the next extent is freed. Moved: a live store follows, and a larger freed
    // extent lies further on.
    if (!inPlace) {
      ASSERT_TRUE(beside.AllocateFile("IMG", true, kSize));
      WriteStore(beside, kSize, 0x22);
    }
    ASSERT_TRUE(freed.AllocateFile("IMG", true, 2 * kSize));
    WriteStore(freed, 2 * kSize, 0x33);
    freed.Close();
    ASSERT_TRUE(grown.SetSize(2 * kSize));
    auto* view = static_cast<const uint8_t*>(grown.Map(ieaRead, 0, 2 * kSize));
    EXPECT_EQ(view[0], 0x11);
    EXPECT_EQ(view[kSize - 1], 0x11);
    EXPECT_EQ(std::vector<uint8_t>(view + kSize, view + 2 * kSize), std::vector<uint8_t>(kSize, 0));
    grown.Unmap(const_cast<uint8_t*>(view));
    if (!inPlace) {
      EXPECT_EQ(StoreHolds(beside, kSize, 0x22), "");
    }
  }
}

// A snapshot's file cut short from outside, to nothing or to half of the snapshot: reading it
// raises, naming the file, also after another store has written past the cut; a bitmap copied
// from it (an undo restoring its snapshot) is refused before it changes.
TEST(TempStorePool, AFileCutShortFromOutsideRaisesInsteadOfReadingZeros) {
  constexpr int64_t kSize = 64 * 48 * 3;
  for (const uintmax_t cutTo : {uintmax_t{0}, uintmax_t{kSize / 2}}) {
    SCOPED_TRACE("cut to " + std::to_string(cutTo));
    TestTempFolder folder;
    PoolFolderScope scope(folder);
    TIEFileBuffer store;
    ASSERT_TRUE(store.AllocateFile("IMG", true, kSize));
    WriteStore(store, kSize, 0x5A);
    std::filesystem::resize_file(PoolUnixFile(folder, store.FileName()), cutTo);
    const std::string named = "Cannot read file \"" + store.FileName() + "\".";
    try {
      store.Map(ieaRead, 0, kSize);
      ADD_FAILURE() << "read as if whole";
    } catch (const vcl::EReadError& e) {
      EXPECT_EQ(e.Message().rfind(named, 0), 0u) << e.Message();
    }
    EXPECT_EQ(store.MappedCount(), 0);
    EXPECT_THROW(store.CheckIntact(), vcl::EReadError);
    // Another store written past the cut does not make the lost bytes read as zeros.
    TIEFileBuffer later;
    ASSERT_TRUE(later.AllocateFile("IMG", true, kSize));
    WriteStore(later, kSize, 0x21);
    EXPECT_EQ(StoreHolds(later, kSize, 0x21), "");
    EXPECT_THROW(store.Map(ieaRead, 0, kSize), vcl::EReadError);
    // Written again, the store reads back.
    WriteStore(store, kSize, 0x33);
    EXPECT_EQ(StoreHolds(store, kSize, 0x33), "");
  }

  TestTempFolder folder;
  PoolFolderScope scope(folder);
  TIEBitmap snapshot, picture;
  snapshot.SetMemoryThreshold(0);
  snapshot.SetLocation(ieFile);
  ASSERT_TRUE(snapshot.Allocate(64, 48, ie24RGB));
  ASSERT_EQ(snapshot.Location(), ieFile);
  snapshot.Fill(0x40);
  ASSERT_TRUE(picture.Allocate(30, 20, ie24RGB));
  picture.Fill(0xC0);
  std::filesystem::resize_file(PoolUnixFile(folder, snapshot.FileBuffer()->FileName()), kSize / 2);
  EXPECT_THROW(picture.Assign(&snapshot), vcl::EReadError);
  EXPECT_EQ(picture.Width(), 30);
  EXPECT_EQ(picture.Height(), 20);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{29, 19}}) EXPECT_EQ(picture.GetPixelRGB(x, y).r, 0xC0);
}

// Files of the store's name pattern left by a program killed with its platform go with the
// folder's first store; a file another program holds (its lock, from any platform session, or
// its handle in this one) stays, and so do other names.
TEST(TempStorePool, AFolderFirstStoreSweepsStaleFilesAndSparesHeldOnes) {
  TestTempFolder folder;
  const std::vector<std::string> names = {"IMG-0000000A.tmp", "IMG-0000000B.tmp", "IMG-0000000C.tmp",
                                          "IMG-notours.tmp", "TXT-0000000D.tmp", "IMG-0000000E.tmp.keep"};
  for (const std::string& name : names) {
    vcl::TFileStream file(folder.File(name), vcl::fmCreate);
    file.WriteBuffer("left", 4);
  }
  const int locked = host_temp_hold(folder.UnixFile("IMG-0000000B.tmp").c_str());
  ASSERT_GE(locked, 0);
  const std::u16string open = vcl::AnsiToUtf16(folder.File("IMG-0000000C.tmp"));
  HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(open.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  {
    PoolFolderScope scope(folder);
    TIEFileBuffer store;
    ASSERT_TRUE(store.AllocateFile("IMG", true, 100));
    std::vector<std::string> left = PoolFolderFiles(folder);
    left.erase(std::remove(left.begin(), left.end(), store.FileName().substr(store.FileName().rfind('\\') + 1)), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"IMG-0000000B.tmp", "IMG-0000000C.tmp", "IMG-0000000E.tmp.keep",
                                              "IMG-notours.tmp", "TXT-0000000D.tmp"}));
  }
  CloseHandle(handle);
  host_save_unlock(locked);
}

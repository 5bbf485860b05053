// The I/O object and the codec helper process: a file on disk reaches the helper as the file
// itself, not as copies, and every wait on the helper ends when the aborting flag is raised,
// in content detection, loads and parameter reads alike.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "imaging/codecs/hdphoto/hdphoto_codec.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using namespace io_test;

namespace {

// Points the codec helper at a script for the scope; the script starts in `dir`.
class TStandInHelper {
 public:
  TStandInHelper(const std::string& dir, const std::string& script) {
    const std::string path = dir + "/helper";
    const std::string text = "#!/bin/sh\ncd '" + dir + "'\n" + script + "\n";
    test_files::WriteFileBytes(path, test_files::Bytes(text.begin(), text.end()));
    test_files::RunShell("chmod +x '" + path + "'");
    setenv("MERGEON_CODEC_HELPER", path.c_str(), 1);
  }
  ~TStandInHelper() { unsetenv("MERGEON_CODEC_HELPER"); }
  TStandInHelper(const TStandInHelper&) = delete;
  TStandInHelper& operator=(const TStandInHelper&) = delete;
};

bool MarkExists(const std::string& unixName) { return test_files::RunShell("test -e '" + unixName + "'") == 0; }

std::string MarkText(const std::string& unixName) {
  const test_files::Bytes bytes = test_files::ReadFileBytes(unixName);
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Raises an I/O object's aborting flag once a mark file appears (as a user's cancel would
// while the helper works), from a thread of its own.
class TAbortWhenMarked {
 public:
  TAbortWhenMarked(TImageIO& io, std::string mark) : io_(io), mark_(std::move(mark)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~TAbortWhenMarked() {
    stop_ = true;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  TAbortWhenMarked(const TAbortWhenMarked&) = delete;
  TAbortWhenMarked& operator=(const TAbortWhenMarked&) = delete;

 private:
  static DWORD WINAPI Run(void* self) {
    auto* watch = static_cast<TAbortWhenMarked*>(self);
    try {
      while (!watch->stop_) {
        if (MarkExists(watch->mark_)) {
          watch->io_.SetAborting(true);
          return 0;
        }
        Sleep(20);
      }
    } catch (...) {
    }
    return 0;
  }
  TImageIO& io_;
  std::string mark_;
  std::atomic<bool> stop_{false};
  HANDLE thread_ = nullptr;
};

// Data that start like a camera raw file, and that no other content test claims.
test_files::Bytes HelperRawLikeData(size_t size) {
  test_files::Bytes data(size, 0);
  std::memcpy(data.data(), "FUJIFILM", 8);
  return data;
}

using HelperWaitsTest = IOTest;

}  // namespace

TEST_F(HelperWaitsTest, AFileOnDiskReachesTheHelperAsTheFileItself) {
  // 64 MB behind a raw-like start: the helper's input holds the request alone, and the file
  // it gets open is the whole file.
  const std::string unixName = folder_.UnixFile("large.raf");
  test_files::WriteFileBytes(unixName, HelperRawLikeData(4096));
  ASSERT_EQ(test_files::RunShell("truncate -s 64M '" + unixName + "'"), 0);
  const std::string marks = folder_.UnixPath();
  TStandInHelper helper(marks, "stat -L -c %s /proc/$$/fd/0 > input; stat -L -c %s /proc/$$/fd/3 > file; exit 1");
  struct Case {
    const char* name;
    std::function<void(TImageIO&)> call;
  } cases[] = {
      {"detection", [&](TImageIO& io) { EXPECT_EQ(io.FindFileFormat(File("large.raf"), false), 0); }},
      {"load", [&](TImageIO& io) { io.LoadFromFileFormat(File("large.raf"), 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::RunShell("rm -f '" + marks + "/input' '" + marks + "/file'");
    TImageIO io(nullptr);
    c.call(io);
    ASSERT_TRUE(MarkExists(marks + "/input"));
    EXPECT_LT(std::stoll("0" + MarkText(marks + "/input")), 4096);
    EXPECT_EQ(MarkText(marks + "/file"), std::to_string(64 << 20));
  }
}

TEST_F(HelperWaitsTest, RaisingTheAbortingFlagEndsEveryWaitOnTheHelper) {
  // A helper that would answer nothing for a while: stopped once the flag is raised, it never
  // gets to leave its second mark.
  test_files::WriteFileBytes(folder_.UnixFile("picture.raf"), HelperRawLikeData(4096));
  test_files::WriteFileBytes(folder_.UnixFile("picture.dng"), HelperRawLikeData(4096));
  // An HD Photo file, written by the real helper before the stand-in takes its place.
  bool haveHDPhoto = false;
  {
    TImageIO writer(nullptr);
    writer.IEBitmap()->Assign(Smooth(16, 8).get());
    writer.SaveToFile(File("picture.wdp"));
    haveHDPhoto = !writer.Aborting();
    EXPECT_EQ(haveHDPhoto, IsHDPhotoEncoderAvailable());
  }
  const std::string marks = folder_.UnixPath();
  TStandInHelper helper(marks, "touch started; sleep 5; touch finished; exit 1");
  struct Case {
    const char* name;
    std::function<void(TImageIO&)> call;
  } cases[] = {
      {"content detection", [&](TImageIO& io) { EXPECT_EQ(io.FindFileFormat(File("picture.raf"), false), 0); }},
      {"load by content", [&](TImageIO& io) { io.LoadFromFileAuto(File("picture.raf")); }},
      {"camera raw load", [&](TImageIO& io) { io.LoadFromFileFormat(File("picture.raf"), 20); }},
      {"parameters of a .dng", [&](TImageIO& io) { io.ParamsFromFile(File("picture.dng")); }},
      {"HD Photo load", [&](TImageIO& io) { io.LoadFromFile(File("picture.wdp")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "HD Photo load" && !haveHDPhoto) continue;
    test_files::RunShell("rm -f '" + marks + "/started' '" + marks + "/finished'");
    TImageIO io(nullptr);
    {
      TAbortWhenMarked cancel(io, marks + "/started");
      c.call(io);
    }
    EXPECT_TRUE(MarkExists(marks + "/started"));
    EXPECT_FALSE(MarkExists(marks + "/finished"));
    EXPECT_TRUE(io.Aborting());
  }
}

// A save killed at any point: another process of this program saves a picture over a file and
// stops where the test asks (while it writes its temporary file, after the old bytes were copied
// aside, once the write over the file has begun, before the clean-up); the test kills it there
// with SIGKILL. By the next load or save of any of the file's names the file and its other name
// hold one picture, whole, and no temporary file is left, or the load is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "clib/host_files.h"
#include "clib/host_held_files.h"
#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using test_files::Bytes;
using test_files::FolderNames;

namespace {

constexpr const char* kKilledSaveTargetVariable = "MERGEON_KILLED_SAVE_TARGET";
constexpr const char* kKilledSavePointVariable = "MERGEON_KILLED_SAVE_POINT";
constexpr const char* kKilledSaveEventVariable = "MERGEON_KILLED_SAVE_EVENT";
constexpr const char* kKilledSavePidVariable = "MERGEON_KILLED_SAVE_PID_FILE";
// The stop while the temporary file is written; the others are steps of the write over a file
// in place, by their numbers in kKilledSaveSteps.
constexpr int kKilledWhileWritingTemporary = 0;
constexpr int kKilledOldBytesCopiedAside = 1, kKilledWritingOver = 2, kKilledBeforeCleanUp = 3;
const char* const kKilledSaveSteps[] = {"", HOST_STEP_WRITE_OVER_COPIED_ASIDE, HOST_STEP_WRITE_OVER_BEGUN,
                                        HOST_STEP_WRITE_OVER_WRITTEN};

// Two pictures larger than one block of the write over a file, so that a write cut short
// leaves a mix of both.
Bytes KilledSavePicture(uint8_t seed, size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 7 + i / 251) ^ seed);
  return bytes;
}
Bytes KilledSaveOldPicture() { return KilledSavePicture(0x11, 300 * 1024); }
Bytes KilledSaveNewPicture() { return KilledSavePicture(0xA7, 260 * 1024 + 13); }

std::u16string KilledSavePlatformName(const std::string& unixPath) {
  std::string name = "Z:" + unixPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return vcl::AnsiToUtf16(name);
}

std::string KilledSaveVariable(const char* name) {
  char value[MAX_PATH * 4] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

struct TKilledSaveHandle {
  HANDLE handle;
  explicit TKilledSaveHandle(HANDLE h) : handle(h) {}
  ~TKilledSaveHandle() {
    if (handle) CloseHandle(handle);
  }
  TKilledSaveHandle(const TKilledSaveHandle&) = delete;
  TKilledSaveHandle& operator=(const TKilledSaveHandle&) = delete;
};

// The saving process's stop: it tells the test its host process id and that it has arrived,
// then waits for the kill (or for the test to end without one).
int killedSaveStopPoint = -1;

void KilledSaveStopHere() {
  std::ofstream(KilledSaveVariable(kKilledSavePidVariable)) << getpid() << "\n";
  const std::string events = KilledSaveVariable(kKilledSaveEventVariable);
  TKilledSaveHandle arrived(OpenEventA(EVENT_MODIFY_STATE, FALSE, events.c_str()));
  TKilledSaveHandle test(
      OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::stoul(events.substr(events.rfind('-') + 1)))));
  if (!arrived.handle || !test.handle) ExitProcess(2);
  SetEvent(arrived.handle);
  WaitForSingleObject(test.handle, INFINITE);
  ExitProcess(3);
}

void KilledSaveHook(const char* step, int, const char*) {
  if (killedSaveStopPoint > 0 && std::strcmp(step, kKilledSaveSteps[killedSaveStopPoint]) == 0) KilledSaveStopHere();
}

// The record a save writing over the file in place keeps under the file's identity in the
// user's folder of them; empty when the file is not there.
std::string KilledSaveRecordOf(const std::string& unixFile) {
  struct stat identity {};
  char records[4096] = {};
  if (stat(unixFile.c_str(), &identity) != 0 || host_records_folder_make(records, sizeof records) != 0) return "";
  char recordName[64];
  snprintf(recordName, sizeof recordName, "/%llx-%llx", static_cast<unsigned long long>(identity.st_dev),
           static_cast<unsigned long long>(identity.st_ino));
  return records + std::string(recordName);
}

// Whether every file a save of the file may hold locked can be locked: its leftovers (named
// "~...") in the file's folder and its record.
bool KilledSaveLocksFree(const std::string& unixFile) {
  const std::string folder = unixFile.substr(0, unixFile.rfind('/'));
  std::vector<std::string> held;
  for (const std::string& name : FolderNames(folder))
    if (name[0] == '~') held.push_back(folder + "/" + name);
  held.push_back(KilledSaveRecordOf(unixFile));
  for (const std::string& path : held) {
    const int descriptor = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) continue;
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    close(descriptor);
    if (!locked) return false;
  }
  return true;
}

// Waits up to ten seconds until KilledSaveLocksFree. The killed process lets go of its own
// descriptors (the record's among them) one by one as the host ends it, and the platform's
// server already tells of its death while some are still open: a recovery meanwhile rightly
// takes the save for one still running and leaves its files.
bool KilledSaveLocksReleased(const std::string& unixFile) {
  for (int round = 0; round < 200; ++round) {
    if (KilledSaveLocksFree(unixFile)) return true;
    Sleep(50);
  }
  return false;
}

// Starts this program to save the new picture over `unixFile`, waits until it stops at `point`
// and kills it there.
void SaveAndKillAt(const std::string& unixFile, int point) {
  TestTempFolder side;
  const std::string events = "MergeonKilledSave-" + std::to_string(GetCurrentProcessId());
  TKilledSaveHandle arrived(CreateEventA(nullptr, TRUE, FALSE, events.c_str()));
  ASSERT_TRUE(arrived.handle);
  const std::string program = vcl::ParamStr(0);
  ASSERT_FALSE(program.empty());
  std::string command = std::string("\"") + program +
                        ".so\" --gtest_also_run_disabled_tests --gtest_filter=KilledSaveChild.DISABLED_SavesUntilStopped";
  const std::string pidFile = side.UnixFile("pid");
  SetEnvironmentVariableA(kKilledSaveTargetVariable, vcl::Utf16ToAnsi(KilledSavePlatformName(unixFile)).c_str());
  SetEnvironmentVariableA(kKilledSavePointVariable, std::to_string(point).c_str());
  SetEnvironmentVariableA(kKilledSaveEventVariable, events.c_str());
  SetEnvironmentVariableA(kKilledSavePidVariable, pidFile.c_str());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
  for (const char* name : {kKilledSaveTargetVariable, kKilledSavePointVariable, kKilledSaveEventVariable,
                           kKilledSavePidVariable})
    SetEnvironmentVariableA(name, nullptr);
  ASSERT_TRUE(started) << command << ": " << GetLastError();
  TKilledSaveHandle process(child.hProcess), thread(child.hThread);
  HANDLE arrivedOrEnded[] = {arrived.handle, process.handle};
  ASSERT_EQ(WaitForMultipleObjects(2, arrivedOrEnded, FALSE, INFINITE), WAIT_OBJECT_0)
      << "the save ended before its stop";
  pid_t pid = 0;
  std::ifstream(pidFile) >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_EQ(WaitForSingleObject(process.handle, INFINITE), WAIT_OBJECT_0);
  // The platform's server holds copies of a process's open files and lets go of them only as it
  // cleans up after the death it has just signalled; until then the killed save's temporary file
  // is still locked, as a running save's is, and a recovery rightly leaves it alone.
  ASSERT_TRUE(KilledSaveLocksReleased(unixFile)) << "the killed save's lock stayed";
}

bool KilledSaveLeftTemporaryFiles(const std::string& unixFolder) {
  const std::vector<std::string> names = FolderNames(unixFolder);
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name[0] == '~'; });
}

}  // namespace

// The saving process's part: runs only when SaveAndKillAt starts this program for it.
TEST(KilledSaveChild, DISABLED_SavesUntilStopped) {
  const std::string target = KilledSaveVariable(kKilledSaveTargetVariable);
  if (target.empty()) GTEST_SKIP() << "started by the killed-save tests";
  killedSaveStopPoint = std::stoi(KilledSaveVariable(kKilledSavePointVariable));
  host_set_step_hook(KilledSaveHook);
  const Bytes picture = KilledSaveNewPicture();
  vcl::WriteFileSafely(vcl::AnsiToUtf16(target), [&](vcl::TStream* stream) {
    const int32_t half = int32_t(picture.size() / 2);
    stream->WriteBuffer(picture.data(), half);
    if (killedSaveStopPoint == kKilledWhileWritingTemporary) KilledSaveStopHere();
    stream->WriteBuffer(picture.data() + half, int32_t(picture.size()) - half);
  });
  ADD_FAILURE() << "the save passed its stop";
}

TEST(KilledSave, TheNextLoadOrSaveLeavesOnePictureWholeAndNoTemporaryFile) {
  struct Case {
    const char* what;
    bool secondLink;
    int point;
    bool finished;  // whether the load finds the new picture (else the old one)
  } cases[] = {
      {"a plain file, writing the temporary file", false, kKilledWhileWritingTemporary, false},
      {"a second link, writing the temporary file", true, kKilledWhileWritingTemporary, false},
      {"a second link, the old bytes copied aside", true, kKilledOldBytesCopiedAside, false},
      {"a second link, during the write over the file", true, kKilledWritingOver, true},
      {"a second link, before the clean-up", true, kKilledBeforeCleanUp, true},
  };
  const Bytes old = KilledSaveOldPicture();
  const Bytes saved = KilledSaveNewPicture();
  const Bytes third = test_files::ToBytes("the picture saved after the killed save");
  for (const Case& c : cases) {
    for (const bool load : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (load ? ", then loaded" : ", then saved again"));
      TestTempFolder folder;
      const std::string file = folder.UnixFile("picture.bmp");
      const std::string other = folder.UnixFile("other name.bmp");
      test_files::WriteFileBytes(file, old);
      if (c.secondLink) {
        ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
      }
      SaveAndKillAt(file, c.point);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(KilledSaveLeftTemporaryFiles(folder.UnixPath())) << "the kill came after the save";
      if (c.point == kKilledWritingOver) {
        const Bytes mixed = test_files::ReadFileBytes(file);
        ASSERT_TRUE(mixed != old && mixed != saved) << "the kill came outside the write over the file";
      }
      const std::u16string name = KilledSavePlatformName(file);
      const Bytes& expected = !load ? third : c.finished ? saved : old;
      if (load) {
        vcl::TFileStream loaded(vcl::Utf16ToAnsi(name), vcl::fmOpenRead | vcl::fmShareDenyWrite);
        EXPECT_TRUE(test_files::StreamBytes(&loaded) == expected) << "as loaded";
      } else {
        vcl::WriteFileSafely(name, [&](vcl::TStream* s) { s->WriteBuffer(third.data(), int32_t(third.size())); });
      }
      EXPECT_TRUE(test_files::ReadFileBytes(file) == expected);
      if (c.secondLink) {
        EXPECT_TRUE(test_files::ReadFileBytes(other) == expected);
      }
      EXPECT_EQ(FolderNames(folder.UnixPath()),
                c.secondLink ? (std::vector<std::string>{"other name.bmp", "picture.bmp"})
                             : std::vector<std::string>{"picture.bmp"});
    }
  }
}

// What follows a save killed while it wrote over a file with two names.
enum class TAfterKill {
  kLoadByOther,            // a load by the other name
  kSaveByOther,            // a save by the other name
  kSaveByOtherThenLoad,    // a save by the other name, then a load by the first
  kWrittenElsewhereThenLoad  // the file written by another program, then a load by the first
};

TEST(KilledSave, AWriteOverInPlaceIsFoundByEveryNameOfTheFile) {
  // The leftovers sit beside the name the save wrote by; a load by the other name found none of
  // them and read the mixed file as whole, and a later save by the other name was overwritten by
  // the dead save's bytes at the next load by the first.
  struct Case {
    const char* what;
    TAfterKill after;
    bool otherFolder;  // the second name in a folder of its own
  } cases[] = {
      {"loaded by the other name", TAfterKill::kLoadByOther, false},
      {"loaded by the other name in another folder", TAfterKill::kLoadByOther, true},
      {"saved by the other name", TAfterKill::kSaveByOther, false},
      {"saved by the other name in another folder", TAfterKill::kSaveByOther, true},
      {"saved by the other name, then loaded by the first", TAfterKill::kSaveByOtherThenLoad, false},
      {"written by another program, then loaded by the first", TAfterKill::kWrittenElsewhereThenLoad, true},
  };
  const Bytes old = KilledSaveOldPicture();
  const Bytes saved = KilledSaveNewPicture();
  const Bytes third = test_files::ToBytes("the picture saved after the killed save");
  for (const int point : {kKilledOldBytesCopiedAside, kKilledWritingOver, kKilledBeforeCleanUp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", killed at point " + std::to_string(point));
      TestTempFolder folder, otherFolder;
      const std::string file = folder.UnixFile("picture.bmp");
      const std::string other = (c.otherFolder ? otherFolder : folder).UnixFile("second-link.bmp");
      test_files::WriteFileBytes(file, old);
      ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
      SaveAndKillAt(file, point);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(KilledSaveLeftTemporaryFiles(folder.UnixPath())) << "the kill came after the save";
      const Bytes& killedResult = point == kKilledOldBytesCopiedAside ? old : saved;
      const std::string otherName = vcl::Utf16ToAnsi(KilledSavePlatformName(other));
      auto saveByOther = [&] {
        vcl::WriteFileSafely(KilledSavePlatformName(other),
                             [&](vcl::TStream* s) { s->WriteBuffer(third.data(), int32_t(third.size())); });
      };
      auto loadByFirst = [&] {
        vcl::TFileStream loaded(vcl::Utf16ToAnsi(KilledSavePlatformName(file)), vcl::fmOpenRead | vcl::fmShareDenyWrite);
        return test_files::StreamBytes(&loaded);
      };
      Bytes expected;
      switch (c.after) {
        case TAfterKill::kLoadByOther: {
          vcl::TFileStream loaded(otherName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
          expected = killedResult;
          EXPECT_TRUE(test_files::StreamBytes(&loaded) == expected) << "as loaded";
          break;
        }
        case TAfterKill::kSaveByOther:
          saveByOther();
          expected = third;
          break;
        case TAfterKill::kSaveByOtherThenLoad:
          saveByOther();
          expected = third;
          EXPECT_TRUE(loadByFirst() == expected) << "as loaded";
          break;
        case TAfterKill::kWrittenElsewhereThenLoad: {
          // Written in place through the other name, as a program that knows nothing of saves
          // recorded does: the dead save must not put its bytes over these.
          std::ofstream(other, std::ios::binary | std::ios::in | std::ios::out)
              .write(reinterpret_cast<const char*>(third.data()), std::streamsize(third.size()));
          expected = test_files::ReadFileBytes(other);
          EXPECT_TRUE(loadByFirst() == expected) << "as loaded";
          break;
        }
      }
      EXPECT_TRUE(test_files::ReadFileBytes(file) == expected);
      EXPECT_TRUE(test_files::ReadFileBytes(other) == expected);
      EXPECT_FALSE(KilledSaveLeftTemporaryFiles(folder.UnixPath())) << testing::PrintToString(FolderNames(folder.UnixPath()));
      EXPECT_FALSE(KilledSaveLeftTemporaryFiles(otherFolder.UnixPath()));
    }
  }
}

TEST(KilledSave, AWriteOverInPlaceThatCannotBeDealtWithRefusesTheLoadByName) {
  TestTempFolder folder;
  const std::string file = folder.UnixFile("picture.bmp");
  const std::string other = folder.UnixFile("second-link.bmp");
  test_files::WriteFileBytes(file, KilledSaveOldPicture());
  ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
  SaveAndKillAt(file, kKilledWritingOver);
  if (HasFatalFailure()) return;
  const Bytes mixed = test_files::ReadFileBytes(file);
  // The save's record, under the file's identity in the user's folder of them, made unreadable.
  const std::string record = KilledSaveRecordOf(file);
  ASSERT_FALSE(record.empty());
  ASSERT_EQ(test_files::ReadFileBytes(record).empty(), false) << record;
  test_files::WriteFileBytes(record, Bytes{});
  for (const std::string& name : {other, file}) {
    SCOPED_TRACE(name);
    const std::string platformName = vcl::Utf16ToAnsi(KilledSavePlatformName(name));
    try {
      vcl::TFileStream loaded(platformName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
      ADD_FAILURE() << "a file a dead save left mixed was read";
    } catch (const vcl::EFOpenError& error) {
      EXPECT_NE(error.Message().find(vcl::FileNameForMessage(KilledSavePlatformName(name))), std::string::npos)
          << error.Message();
    }
    EXPECT_THROW(vcl::WriteFileSafely(KilledSavePlatformName(name), [](vcl::TStream*) {}), vcl::ESaveCreateError);
  }
  EXPECT_TRUE(test_files::ReadFileBytes(file) == mixed);
  // Without the record, its leftovers beside the first name are dealt with as before saves were
  // recorded: the file holds only what the save's write left, so the save is finished.
  ASSERT_EQ(unlink(record.c_str()), 0);
  vcl::RecoverInterruptedSaves(KilledSavePlatformName(file));
  EXPECT_TRUE(test_files::ReadFileBytes(other) == KilledSaveNewPicture());
  EXPECT_EQ(FolderNames(folder.UnixPath()), (std::vector<std::string>{"picture.bmp", "second-link.bmp"}));
}

TEST(KilledSave, ARunningSavesTemporaryFileIsLeftToIt) {
  // A load of the file while another save of it runs takes nothing from that save.
  TestTempFolder folder;
  const std::string file = folder.UnixFile("picture.bmp");
  test_files::WriteFileBytes(file, KilledSaveOldPicture());
  const std::u16string name = KilledSavePlatformName(file);
  const Bytes saved = KilledSaveNewPicture();
  vcl::WriteFileSafely(name, [&](vcl::TStream* stream) {
    stream->WriteBuffer(saved.data(), int32_t(saved.size()) / 2);
    vcl::TFileStream loaded(vcl::Utf16ToAnsi(name), vcl::fmOpenRead | vcl::fmShareDenyWrite);
    EXPECT_EQ(loaded.Size(), int64_t(KilledSaveOldPicture().size()));
    stream->WriteBuffer(saved.data() + saved.size() / 2, int32_t(saved.size() - saved.size() / 2));
  });
  EXPECT_TRUE(test_files::ReadFileBytes(file) == saved);
  EXPECT_EQ(FolderNames(folder.UnixPath()), std::vector<std::string>{"picture.bmp"});
}

TEST(KilledSave, ALongNamesLeftoverIsNotTakenForAnotherThatBeginsAlike) {
  // Names too long for the temporary names to hold whole, alike but for their last letter.
  TestTempFolder folder;
  const std::string killedName = std::string(250, 'p') + "a.bmp";
  const std::string otherName = std::string(250, 'p') + "b.bmp";
  const std::string killed = folder.UnixFile(killedName);
  const std::string other = folder.UnixFile(otherName);
  const Bytes old = KilledSaveOldPicture();
  const Bytes otherPicture = KilledSavePicture(0x3C, 100 * 1024);
  test_files::WriteFileBytes(killed, old);
  ASSERT_EQ(link(killed.c_str(), folder.UnixFile("second name.bmp").c_str()), 0);
  test_files::WriteFileBytes(other, otherPicture);
  SaveAndKillAt(killed, kKilledWritingOver);
  if (HasFatalFailure()) return;
  // Loaded as a file stream's opening does; its narrow names stop short of these paths.
  vcl::RecoverInterruptedSaves(KilledSavePlatformName(other));
  EXPECT_TRUE(test_files::ReadFileBytes(other) == otherPicture);
  EXPECT_TRUE(KilledSaveLeftTemporaryFiles(folder.UnixPath())) << "taken by the other name's load";
  vcl::RecoverInterruptedSaves(KilledSavePlatformName(killed));
  EXPECT_TRUE(test_files::ReadFileBytes(killed) == KilledSaveNewPicture());
  EXPECT_EQ(FolderNames(folder.UnixPath()), (std::vector<std::string>{killedName, otherName, "second name.bmp"}));
}

TEST(KilledSave, LoadsOfManyFilesInOneFolderReadItsEntriesOnceUntilItChanges) {
  // Each load by name looks for a killed save's leftovers; reading the folder every time made a
  // folder of thousands of pictures cost the square of their count.
  TestTempFolder folder;
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i)
    test_files::WriteFileBytes(folder.UnixFile("picture" + std::to_string(i) + ".bmp"), KilledSaveOldPicture());
  const unsigned long before = host_save_recover_folder_reads();
  for (int i = 0; i < kFiles; ++i) {
    vcl::TFileStream loaded(vcl::Utf16ToAnsi(KilledSavePlatformName(folder.UnixFile("picture" + std::to_string(i) + ".bmp"))),
                            vcl::fmOpenRead | vcl::fmShareDenyWrite);
    EXPECT_EQ(loaded.Size(), int64_t(KilledSaveOldPicture().size()));
  }
  EXPECT_LE(host_save_recover_folder_reads() - before, 1u);
  // A dead save's leftover appearing later changes the folder: the next load finds and undoes it.
  test_files::WriteFileBytes(folder.UnixFile("~picture7.bmp.0000abcd.tmp"), KilledSaveNewPicture());
  vcl::TFileStream loaded(vcl::Utf16ToAnsi(KilledSavePlatformName(folder.UnixFile("picture7.bmp"))),
                          vcl::fmOpenRead | vcl::fmShareDenyWrite);
  EXPECT_TRUE(test_files::ReadFileBytes(folder.UnixFile("picture7.bmp")) == KilledSaveOldPicture());
  EXPECT_FALSE(KilledSaveLeftTemporaryFiles(folder.UnixPath()));
}

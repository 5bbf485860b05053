// Settings files with more than one writer and with no room in the temporary folder: two
// processes writing keys of their own into one INI keep every key a write returned for (none is
// undone by the other's replacement of the file, none refused because the other held it open);
// and a write needs room only beside the settings file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/save_checks.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_helpers.h"
#include "vcl/classes/inifiles.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace vcl;

namespace {

constexpr int kIniWriterKeys = 30;
const char kIniPeerFileVariable[] = "MERGEON_INI_PEER_FILE";
const char kIniPeerSectionVariable[] = "MERGEON_INI_PEER_SECTION";
const char kIniPeerEventsVariable[] = "MERGEON_INI_PEER_EVENTS";

std::string IniPeerVariable(const char* name) {
  char value[1024] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

struct TIniPeerHandle {
  HANDLE handle;
  explicit TIniPeerHandle(HANDLE h) : handle(h) {}
  ~TIniPeerHandle() {
    if (handle) CloseHandle(handle);
  }
  TIniPeerHandle(const TIniPeerHandle&) = delete;
  TIniPeerHandle& operator=(const TIniPeerHandle&) = delete;
};

std::string IniWriterValue(const std::string& writer, int key) {
  return writer + " wrote value " + std::to_string(key);
}

// One writer's part, the same in both processes: its keys, each written and read back at once
// (the read holds the file open in this process while the other may be replacing it). Returns
// the keys whose write returned.
std::vector<int> WriteOwnKeys(const std::string& file, const std::string& section, const std::string& writer) {
  std::vector<int> written;
  for (int key = 0; key < kIniWriterKeys; ++key) {
    TIniFile ini(file);
    const std::string ident = writer + std::to_string(key);
    const std::string message =
        MessageOf<EIniFileException>([&] { ini.WriteString(section, ident, IniWriterValue(writer, key)); });
    EXPECT_EQ(message, "(no error)") << ident;
    if (message != "(no error)") continue;
    written.push_back(key);
    EXPECT_EQ(ini.ReadString(section, ident, ""), IniWriterValue(writer, key));
  }
  return written;
}

void ExpectKeysInFile(const std::string& file, const std::string& section, const std::string& writer,
                      const std::vector<int>& keys) {
  for (int key : keys) {
    char value[256] = {};
    GetPrivateProfileStringA(section.c_str(), (writer + std::to_string(key)).c_str(), "", value, sizeof value,
                             file.c_str());
    EXPECT_EQ(std::string(value), IniWriterValue(writer, key)) << writer << key << " was lost";
  }
}

// Points TMP and TEMP, which the platform's temporary folder follows, at a folder for the scope.
class TTempFolderVariables {
 public:
  explicit TTempFolderVariables(const std::string& folder)
      : tmp_(IniPeerVariable("TMP")), temp_(IniPeerVariable("TEMP")) {
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
  }
  ~TTempFolderVariables() {
    SetEnvironmentVariableA("TMP", tmp_.empty() ? nullptr : tmp_.c_str());
    SetEnvironmentVariableA("TEMP", temp_.empty() ? nullptr : temp_.c_str());
  }
  TTempFolderVariables(const TTempFolderVariables&) = delete;
  TTempFolderVariables& operator=(const TTempFolderVariables&) = delete;

 private:
  std::string tmp_, temp_;
};

}  // namespace

// The second process's part: runs only when the two-writer test starts this program for it.
TEST(TIniFileWritersPeer, DISABLED_WritesItsOwnKeys) {
  const std::string file = IniPeerVariable(kIniPeerFileVariable);
  const std::string section = IniPeerVariable(kIniPeerSectionVariable);
  const std::string events = IniPeerVariable(kIniPeerEventsVariable);
  if (file.empty() || section.empty() || events.empty())
    GTEST_SKIP() << "started by TIniFileWriters.TwoProcessesKeepEveryKeyTheirWritesReturnedFor";
  TIniPeerHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, (events + "-peer").c_str()));
  TIniPeerHandle go(OpenEventA(SYNCHRONIZE, FALSE, (events + "-test").c_str()));
  // The events are named after the test's process, which this one also waits on: a test that
  // ends before it signals does not leave this one waiting.
  TIniPeerHandle test(OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::stoul(events.substr(events.rfind('-') + 1)))));
  ASSERT_TRUE(ready.handle && go.handle && test.handle);
  SetEvent(ready.handle);
  HANDLE goOrEnd[] = {go.handle, test.handle};
  ASSERT_EQ(WaitForMultipleObjects(2, goOrEnd, FALSE, INFINITE), WAIT_OBJECT_0) << "the test ended first";
  const std::vector<int> written = WriteOwnKeys(file, section, "Peer");
  ExpectKeysInFile(file, section, "Peer", written);
}

TEST(TIniFileWriters, TwoProcessesKeepEveryKeyTheirWritesReturnedFor) {
  struct Case {
    const char* what;
    const char* testSection;
    const char* peerSection;
  } cases[] = {
      {"one section", "Shared", "Shared"},
      {"two sections", "Test", "Peer"},
  };
  const std::string program = vcl::ParamStr(0);
  ASSERT_FALSE(program.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder folder;
    const std::string file = folder.File("shared.ini");
    test_files::WriteFileBytes(folder.UnixFile("shared.ini"), test_files::ToBytes("; both write here\r\n"));
    const std::string events = std::string("MergeonIniWriters-") + (c.testSection == c.peerSection ? "1" : "2") +
                               "-" + std::to_string(GetCurrentProcessId());
    TIniPeerHandle peerReady(CreateEventA(nullptr, TRUE, FALSE, (events + "-peer").c_str()));
    TIniPeerHandle go(CreateEventA(nullptr, TRUE, FALSE, (events + "-test").c_str()));
    ASSERT_TRUE(peerReady.handle && go.handle);
    // The program's own module, not the launcher script beside it: started as a process of the
    // platform, whose handle can be waited on.
    std::string command = std::string("\"") + program +
                          ".so\" --gtest_also_run_disabled_tests --gtest_filter=TIniFileWritersPeer.*";
    SetEnvironmentVariableA(kIniPeerFileVariable, file.c_str());
    SetEnvironmentVariableA(kIniPeerSectionVariable, c.peerSection);
    SetEnvironmentVariableA(kIniPeerEventsVariable, events.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION peer{};
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &peer);
    for (const char* name : {kIniPeerFileVariable, kIniPeerSectionVariable, kIniPeerEventsVariable})
      SetEnvironmentVariableA(name, nullptr);
    ASSERT_TRUE(started) << command << ": " << GetLastError();
    TIniPeerHandle process(peer.hProcess), thread(peer.hThread);
    HANDLE first[] = {peerReady.handle, process.handle};
    ASSERT_EQ(WaitForMultipleObjects(2, first, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
    SetEvent(go.handle);
    const std::vector<int> written = WriteOwnKeys(file, c.testSection, "Test");
    ASSERT_EQ(WaitForSingleObject(process.handle, INFINITE), WAIT_OBJECT_0);
    DWORD peerCode = 1;
    GetExitCodeProcess(process.handle, &peerCode);
    EXPECT_EQ(peerCode, 0u) << "a write of the peer failed or was lost (its output tells which)";
    // Both writers' keys, once both have ended.
    ExpectKeysInFile(file, c.testSection, "Test", written);
    std::vector<int> all;
    for (int key = 0; key < kIniWriterKeys; ++key) all.push_back(key);
    ExpectKeysInFile(file, c.peerSection, "Peer", all);
    EXPECT_EQ(test_files::FolderNames(folder.UnixPath()), std::vector<std::string>{"shared.ini"});
  }
}

TEST(TIniFileWriters, AFullTemporaryFolderCostsNoWrite) {
  test_files::TSmallDisk disk(256 * 1024, test_files::TSmallDisk::Kind::Memory);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
  disk.LeaveFree(0);
  TTempFolderVariables temporary(disk.File(""));
  char path[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(MAX_PATH, path), 0u);
  ASSERT_TRUE(SameText(std::string(path).substr(0, disk.File("").size()), disk.File(""))) << path;

  TestTempFolder folder;
  const std::string file = folder.File("Mergeon.ini");
  test_files::WriteFileBytes(folder.UnixFile("Mergeon.ini"),
                             test_files::ToBytes("[Form]\r\nLeft=10\r\nTop=20\r\n[Recent]\r\nFile1=one.png\r\n"));
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"a new value", [&] { TIniFile(file).WriteString("Form", "Left", "30"); }, "Form", "Left", "30"},
      {"a new key", [&] { TIniFile(file).WriteInteger("Form", "Width", 640); }, "Form", "Width", "640"},
      {"a deleted key", [&] { TIniFile(file).DeleteKey("Form", "Top"); }, "Form", "Top", ""},
      {"an erased section", [&] { TIniFile(file).EraseSection("Recent"); }, "Recent", "File1", ""},
      {"a file held in memory",
       [&] {
         TMemIniFile ini(file);
         ini.WriteString("Grid", "Columns", "5");
         ini.UpdateFile();
       },
       "Grid", "Columns", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MessageOf<Exception>(c.change), "(no error)");
    EXPECT_EQ(TIniFile(file).ReadString(c.section, c.key, ""), c.expected);
  }
  EXPECT_EQ(test_files::FolderNames(folder.UnixPath()), std::vector<std::string>{"Mergeon.ini"});
}

namespace {

// A reader of a settings file that lets go of it once the folder shows a save's temporary file
// removed unused, or once told the save is over.
struct TLettingGoReader {
  HANDLE folder;
  HANDLE reader;
  std::atomic<bool> saved{false}, refused{false};
};

DWORD WINAPI LetGoAfterARefusal(void* parameter) {
  auto* job = static_cast<TLettingGoReader*>(parameter);
  alignas(DWORD) char changes[4096];
  while (!job->saved && !job->refused) {
    DWORD got = 0;
    if (!ReadDirectoryChangesW(job->folder, changes, sizeof changes, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, &got,
                               nullptr, nullptr))
      break;
    for (DWORD at = 0; got > 0;) {
      const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(changes + at);
      if (change->Action == FILE_ACTION_REMOVED && change->FileName[0] == u'~') job->refused = true;
      if (change->NextEntryOffset == 0) break;
      at += change->NextEntryOffset;
    }
  }
  CloseHandle(job->reader);
  return 0;
}

}  // namespace

// A reader's handle (the platform's reader holds a file open so, without leave to delete it)
// refuses the replacement of a settings file until it is closed: the save is made again rather
// than fail. The reader here lets go once the folder shows a save's temporary file removed
// unused, the trace of a refused replacement.
TEST(TIniFileWriters, ASaveThatMeetsAReadersHandleIsMadeAgain) {
  TestTempFolder folder;
  const std::string file = folder.File("Mergeon.ini");
  test_files::WriteFileBytes(folder.UnixFile("Mergeon.ini"), test_files::ToBytes("[Form]\r\nLeft=10\r\n"));
  struct Case {
    const char* what;
    std::function<void()> save;
  } cases[] = {
      {"a value written", [&] { TIniFile(file).WriteString("Form", "Left", "20"); }},
      {"a file held in memory",
       [&] {
         TMemIniFile ini(file);
         ini.WriteString("Form", "Left", "30");
         ini.UpdateFile();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIniPeerHandle folderHandle(CreateFileA(folder.Path().c_str(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_NE(folderHandle.handle, INVALID_HANDLE_VALUE);
    TLettingGoReader job;
    job.folder = folderHandle.handle;
    job.reader = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(job.reader, INVALID_HANDLE_VALUE);
    TIniPeerHandle letGo(CreateThread(nullptr, 0, LetGoAfterARefusal, &job, 0, nullptr));
    ASSERT_TRUE(letGo.handle);
    const std::string message = MessageOf<Exception>(c.save);
    job.saved = true;
    // Wakes the watch should the save have gone through without a refusal.
    test_files::WriteFileBytes(folder.UnixFile("wake"), test_files::ToBytes("x"));
    ASSERT_EQ(WaitForSingleObject(letGo.handle, INFINITE), WAIT_OBJECT_0);
    DeleteFileA(folder.File("wake").c_str());
    EXPECT_EQ(message, "(no error)");
    EXPECT_TRUE(job.refused) << "the reader's handle refused nothing";
  }
  EXPECT_EQ(TIniFile(file).ReadString("Form", "Left", ""), "30");
}

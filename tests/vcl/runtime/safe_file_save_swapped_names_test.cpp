// Another user who may write a folder may change any name in it at any moment: he renames a link
// to a file of the user's elsewhere, a link to nothing, a FIFO (with or without a writer held
// open) or a folder over a name, or removes it. The program's own names are never followed, so
// whatever he does between two steps of a save or a load, no file of the user's outside the
// folder changes, the target is its old picture or the new one whole (or his own thing with the
// save failed), a failure names the file, nothing waits on a FIFO, and the temporary file grants
// nobody else anything before it is complete.
//
// The steps are the ones the host's step hook reports in a dry run of each operation, so a step
// added later is raced too. Where tests/ordinary_user_file_tests.sh runs a second user's agent
// (tests/swap_agent.sh, its pipes named by MERGEON_SWAP_AGENT), the hook has it act and waits for
// its answer, and has it try to read the temporary file at every step before its mode is given;
// else the hook makes the swaps itself, as every user may in a folder of his own: the program's
// own names are never followed, whoever made the link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clib/host_held_files.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/host_file_handle.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using test_files::Bytes;

namespace {

std::u16string SwapPlatformName(const std::string& unixPath) {
  return vcl::AnsiToUtf16(test_files::PlatformPathOf(unixPath));
}

// A 64 x 48 grey picture's worth of bytes, told apart by a seed.
Bytes SwapPicture(uint8_t seed) {
  Bytes bytes(64 * 48 * 3 + 54);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 11 + i / 97) ^ seed);
  return bytes;
}

// An access list with an entry for another user, as setfacl -m u:OTHER:rw writes it.
std::string SwapAccessList(unsigned other) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 6, other}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
  std::string list(4, '\0');
  list[0] = 2;  // the list's version
  for (const Entry& e : entries) list.append(reinterpret_cast<const char*>(&e), sizeof e);
  return list;
}

std::string SwapAttribute(const std::string& path, const char* name) {
  char value[512];
  const ssize_t got = getxattr(path.c_str(), name, value, sizeof value);
  return got < 0 ? std::string("none") : std::string(value, size_t(got));
}

// What a file of the user's is, to see that nobody changed it: its kind, bytes, owner, group,
// mode, access list and inode (its place).
std::string SwapFileState(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                      std::to_string(info.st_gid) + " inode " + std::to_string(info.st_ino) + " list " +
                      SwapAttribute(path, "system.posix_acl_access");
  if (S_ISREG(info.st_mode)) {
    const Bytes bytes = test_files::ReadFileBytes(path);
    state += " bytes " + std::string(bytes.begin(), bytes.end());
  }
  return state;
}

// The kinds of folder another user may share names with.
struct TSwapFolderKind {
  const char* what;
  unsigned mode;
  bool otherFileSystem;  // on a tmpfs, away from the home
};
const TSwapFolderKind kSwapFolders[] = {
    {"a team folder (setgid, no sticky bit)", 02775, false},
    {"a folder anyone may write (sticky)", 01777, false},
    {"the user's own folder", 0755, false},
    {"a team folder on another file system", 02775, true},
};

enum class TSwapAction { LinkOutside, DanglingLink, Fifo, FifoWithWriter, Folder, Removal };
const char* const kSwapActionNames[] = {"a link to a file of the user's outside", "a link to nothing",
                                        "a FIFO", "a FIFO with a writer held open", "a folder", "removal"};
constexpr int kSwapActionCount = 6;

// The second user's agent, when the run has one: one command a line, one answer a line.
class TSwapAgent {
 public:
  TSwapAgent() {
    const char* pipes = std::getenv("MERGEON_SWAP_AGENT");
    const char* colon = pipes ? std::strchr(pipes, ':') : nullptr;
    if (!colon) return;
    // In the agent's order: it reads its commands first.
    commands_ = open(std::string(pipes, colon).c_str(), O_WRONLY | O_CLOEXEC);
    answers_ = open(colon + 1, O_RDONLY | O_CLOEXEC);
  }
  ~TSwapAgent() {
    if (commands_ >= 0) close(commands_);
    if (answers_ >= 0) close(answers_);
  }
  bool Present() const { return commands_ >= 0 && answers_ >= 0; }
  // Sends a command and waits for its answer ("" when the agent has gone).
  std::string Ask(const std::string& action, const std::string& path, const std::string& target = "") {
    const std::string line = action + "\t" + path + "\t" + target + "\n";
    if (write(commands_, line.data(), line.size()) != ssize_t(line.size())) return "";
    std::string answer;
    char c;
    while (read(answers_, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }

 private:
  int commands_ = -1, answers_ = -1;
};

TSwapAgent& SwapAgent() {
  static TSwapAgent agent;
  return agent;
}

// The names another user acts on: the one the step is about, the save's temporary file, its
// in-place companions, and the target itself.
const char* const kSwapNameKinds[] = {"the step's name", "the temporary", ".new", ".bak", "the target"};
constexpr int kSwapNameKindCount = 5;

enum class TSwapOperation { SaveNew, SaveOver, SaveOverLinked, SaveIntoRefusingFolder, SaveOverColleagues, Load };
const char* const kSwapOperationNames[] = {
    "a save of a new file", "a save over a file", "a save over a file with a second hard link (in place)",
    "a save over a file of a folder that refuses a temporary file (in place, from the temporary folder)",
    "a save over the second user's file the group may write (in place)", "a load"};
constexpr int kSwapOperationCount = 6;

// A folder refuses nothing to root: that operation needs an ordinary user; a colleague's file
// needs the second user.
bool SwapOperationPossible(TSwapOperation operation) {
  if (operation == TSwapOperation::SaveIntoRefusingFolder) return geteuid() != 0;
  if (operation == TSwapOperation::SaveOverColleagues) return SwapAgent().Present();
  return true;
}

// One race: at the `call`th step an operation reports, another user does `action` to a name.
struct TSwapCase {
  int folder;
  TSwapOperation operation;
  int call;
  int nameKind;
  TSwapAction action;
};

// The place of a case: the shared folder, the user's home beside it with a planted tree.
struct TSwapPlace {
  std::string shared, home, target, secret, grouped, listed, inner;
  std::vector<int> fifoWriters;
  std::string tmpfsFolder;  // made on a tmpfs, removed with the place

  ~TSwapPlace() {
    for (const int fd : fifoWriters) close(fd);
    std::error_code ignored;
    if (!tmpfsFolder.empty()) std::filesystem::remove_all(tmpfsFolder, ignored);
  }
};

// The hook's state: the dry run's record, or the case to act on.
struct TSwapRun {
  TSwapPlace* place = nullptr;
  const TSwapCase* swap = nullptr;
  std::vector<std::string> steps;  // the dry run's "step name" per call
  int calls = 0;
  std::string temporary;           // the last temporary name a step reported
  std::string temporaryFolder;     // and the folder it is in
  std::vector<std::string> openTemporaryModes;  // a temporary found granting others something
  bool modeGiven = false;  // the save has come to give the temporary its mode
  bool landed = false;         // the action changed the name
  bool targetSwapped = false;                   // the other user acted on the target's own name
};
TSwapRun* swapRun = nullptr;

std::string SwapBaseName(const char* name) {
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

void SwapReplace(const std::string& path, TSwapAction action, TSwapPlace& place) {
  if (SwapAgent().Present()) {
    static const char* const kAgentActions[] = {"link", "link", "fifo", "fifo-held", "folder", "remove"};
    const std::string target =
        action == TSwapAction::LinkOutside ? place.secret
        : action == TSwapAction::DanglingLink ? place.home + "/no such file"
                                              : std::string();
    SwapAgent().Ask(kAgentActions[int(action)], path, target);
    return;
  }
  const std::string made = path + ".swap";
  unlink(made.c_str());
  switch (action) {
    case TSwapAction::LinkOutside: symlink(place.secret.c_str(), made.c_str()); break;
    case TSwapAction::DanglingLink: symlink((place.home + "/no such file").c_str(), made.c_str()); break;
    case TSwapAction::Fifo:
    case TSwapAction::FifoWithWriter:
      mkfifo(made.c_str(), 0666);
      if (action == TSwapAction::FifoWithWriter) {
        // Read and write: it opens at once and holds a writer, writing nothing.
        const int writer = open(made.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) place.fifoWriters.push_back(writer);
      }
      break;
    case TSwapAction::Folder:
      mkdir(made.c_str(), 0755);
      unlink(path.c_str());  // a folder cannot be renamed over a file
      break;
    case TSwapAction::Removal: unlink(path.c_str()); return;
  }
  rename(made.c_str(), path.c_str());
}

// The path of the folder a step's name is in: the held folder's, or the path's own.
std::string SwapFolderOf(int folder, const char* name) {
  if (folder == AT_FDCWD) {
    const char* slash = std::strrchr(name, '/');
    return slash ? std::string(name, slash) : std::string(".");
  }
  char path[4096] = {};
  const ssize_t got = readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path, sizeof path - 1);
  return got > 0 ? std::string(path, size_t(got)) : std::string();
}

void SwapHook(const char* step, int folder, const char* name) {
  TSwapRun& run = *swapRun;
  const std::string base = SwapBaseName(name);
  const std::string folderPath = SwapFolderOf(folder, name);
  const bool ofTemporary = base.size() > 4 && base.compare(base.size() - 4, 4, ".tmp") == 0;
  if (ofTemporary) {
    run.temporary = base;
    run.temporaryFolder = folderPath;
  }
  // Until its mode is given, the temporary file grants nobody else anything.
  struct stat info {};
  if (ofTemporary && !run.modeGiven && fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
    if ((info.st_mode & 077) != 0)
      run.openTemporaryModes.push_back(std::string(step) + ": mode " + std::to_string(info.st_mode & 0777));
    if (run.place && SwapAgent().Present() && SwapAgent().Ask("read", folderPath + "/" + base) == "read")
      run.openTemporaryModes.push_back(std::string(step) + ": the other user read it");
  }
  if (std::strcmp(step, HOST_STEP_MODE) == 0) run.modeGiven = true;
  const int call = run.calls++;
  if (!run.swap) {
    run.steps.push_back(std::string(step) + " " + base);
    return;
  }
  if (call != run.swap->call || (run.temporary.empty() && run.swap->nameKind >= 1 && run.swap->nameKind <= 3)) return;
  TSwapPlace& place = *run.place;
  std::string victim;
  switch (run.swap->nameKind) {
    case 0: victim = folderPath + "/" + base; break;
    case 1: victim = run.temporaryFolder + "/" + run.temporary; break;
    case 2: victim = run.temporaryFolder + "/" + run.temporary + ".new"; break;
    case 3: victim = run.temporaryFolder + "/" + run.temporary + ".bak"; break;
    default: victim = place.target; break;
  }
  run.targetSwapped = victim == place.target;
  SwapReplace(victim, run.swap->action, place);
  // Whether the folder let him: the name now holds a thing of another kind, or nothing.
  struct stat after {};
  run.landed = lstat(victim.c_str(), &after) != 0 || !S_ISREG(after.st_mode);
}

// Ends the program when a case waits: a FIFO that held a step would hold the suite.
class TSwapWatchdog {
 public:
  explicit TSwapWatchdog(std::string what) : what_(std::move(what)), thread_([this] { Watch(); }) {}
  ~TSwapWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ended_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; })) {
      std::fprintf(stderr, "HANG: %s\n", what_.c_str());
      std::fflush(stderr);
      _exit(9);
    }
  }
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// Makes the shared folder of a kind and the user's home with its planted tree; false when the
// folder kind cannot be had here (no tmpfs away from the home).
bool MakeSwapPlace(const TestTempFolder& root, const TSwapFolderKind& kind, TSwapPlace& place,
                   const std::string& tmpfs) {
  // The other user reaches the folders as he would a home's (Debian's 0755).
  chmod(root.UnixPath().c_str(), 0755);
  place.home = root.UnixFile("home");
  if (kind.otherFileSystem) {
    struct stat shm {}, home {};
    if (tmpfs.empty() || stat(tmpfs.c_str(), &shm) != 0 || stat(root.UnixPath().c_str(), &home) != 0 ||
        shm.st_dev == home.st_dev)
      return false;
    std::string pattern = tmpfs + "/mergeon-swap.XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    place.tmpfsFolder = pattern;
    chmod(pattern.c_str(), 0755);
    place.shared = pattern + "/shared";
  } else {
    place.shared = root.UnixFile("shared");
  }
  if (mkdir(place.home.c_str(), 0755) != 0 || mkdir(place.shared.c_str(), 0755) != 0 ||
      chmod(place.shared.c_str(), kind.mode) != 0)
    return false;
  place.secret = place.home + "/secret.txt";
  place.grouped = place.home + "/grouped.txt";
  place.listed = place.home + "/listed.txt";
  place.inner = place.home + "/inner";
  test_files::WriteFileBytes(place.secret, test_files::ToBytes("private notes"));
  chmod(place.secret.c_str(), 0600);
  test_files::WriteFileBytes(place.grouped, test_files::ToBytes("the group's notes"));
  chmod(place.grouped.c_str(), 0640);
  test_files::WriteFileBytes(place.listed, test_files::ToBytes("a listed file"));
  const std::string list = SwapAccessList(54321);
  setxattr(place.listed.c_str(), "system.posix_acl_access", list.data(), list.size(), 0);
  mkdir(place.inner.c_str(), 0700);
  place.target = place.shared + "/photo.bmp";
  return true;
}

std::vector<std::string> SwapHomeState(const TSwapPlace& place) {
  return {SwapFileState(place.secret), SwapFileState(place.grouped), SwapFileState(place.listed),
          SwapFileState(place.inner), SwapFileState(place.home + "/no such file")};
}

// Runs the operation; the error it raised ("" for none).
std::string RunSwapOperation(TSwapOperation operation, const TSwapPlace& place, const Bytes& saved) {
  try {
    if (operation == TSwapOperation::Load) {
      vcl::TFileStream stream(SwapPlatformName(place.target), vcl::fmOpenRead | vcl::fmShareDenyWrite);
      Bytes read(size_t(stream.Size()));
      if (!read.empty()) stream.ReadBuffer(read.data(), int32_t(read.size()));
    } else {
      vcl::WriteFileSafely(SwapPlatformName(place.target),
                           [&](vcl::TStream* s) { s->WriteBuffer(saved.data(), int32_t(saved.size())); });
    }
  } catch (const vcl::Exception& e) {
    return vcl::Utf16ToUtf8(e.WideMessage());
  }
  return "";
}

// Sets up the target for the operation; false where the folder does not let it be made.
bool PrepareSwapTarget(TSwapOperation operation, const TSwapPlace& place, const Bytes& old) {
  if (operation == TSwapOperation::SaveNew) return true;
  if (operation == TSwapOperation::SaveOverColleagues) {
    // Written by the second user from a copy of the user's, for the group to write too.
    const std::string copy = place.home + "/colleague's copy.bmp";
    test_files::WriteFileBytes(copy, old);
    chmod(copy.c_str(), 0644);
    SwapAgent().Ask("colleague", place.target, copy);
    unlink(copy.c_str());
    struct stat made {};
    if (lstat(place.target.c_str(), &made) != 0 || made.st_uid == geteuid()) return false;
  } else {
    test_files::WriteFileBytes(place.target, old);
    chmod(place.target.c_str(), 0640);
  }
  setxattr(place.target.c_str(), "user.note", "kept", 4, 0);
  if (operation == TSwapOperation::SaveOverLinked) link(place.target.c_str(), (place.shared + "/second.bmp").c_str());
  if (operation == TSwapOperation::SaveIntoRefusingFolder) chmod(place.shared.c_str(), 0555);
  return true;
}

// Lets the place be removed again.
void EndSwapTarget(TSwapOperation operation, const TSwapPlace& place, const TSwapFolderKind& kind) {
  if (operation == TSwapOperation::SaveIntoRefusingFolder) chmod(place.shared.c_str(), kind.mode);
}

void CheckSwapTarget(const TSwapCase& c, const TSwapPlace& place, const TSwapRun& run, const std::string& error,
                     const struct stat& before);

// Runs one race; true when the other user's action changed the name.
bool RunSwapCase(const TSwapCase& c, const std::string& tmpfs) {
  const TSwapFolderKind& kind = kSwapFolders[c.folder];
  SCOPED_TRACE(std::string(kind.what) + ", " + kSwapOperationNames[int(c.operation)] + ", step call " +
               std::to_string(c.call) + ", " + kSwapNameKinds[c.nameKind] + ", " +
               kSwapActionNames[int(c.action)]);
  TestTempFolder root;
  TSwapPlace place;
  if (!MakeSwapPlace(root, kind, place, tmpfs)) return false;
  const Bytes old = SwapPicture(0x11), saved = SwapPicture(0x5A);
  if (!PrepareSwapTarget(c.operation, place, old)) return false;
  const std::vector<std::string> homeBefore = SwapHomeState(place);
  struct stat before {};
  lstat(place.target.c_str(), &before);
  TSwapRun run;
  run.place = &place;
  run.swap = &c;
  swapRun = &run;
  host_set_step_hook(SwapHook);
  std::string error;
  {
    TSwapWatchdog watchdog(std::string(kind.what) + ", " + kSwapOperationNames[int(c.operation)]);
    error = RunSwapOperation(c.operation, place, saved);
  }
  host_set_step_hook(nullptr);
  swapRun = nullptr;
  if (SwapAgent().Present()) SwapAgent().Ask("release", "");
  EndSwapTarget(c.operation, place, kind);
  EXPECT_EQ(SwapHomeState(place), homeBefore) << "a file of the user's outside the folder changed";
  EXPECT_TRUE(run.openTemporaryModes.empty()) << run.openTemporaryModes.front();
  CheckSwapTarget(c, place, run, error, before);
  return run.landed;
}

// The target after a race: the old picture or the new one whole (the new one when the save
// passed, keeping the old file's identity), or, where the other user changed the target's own
// name, his thing; a failure names the file.
void CheckSwapTarget(const TSwapCase& c, const TSwapPlace& place, const TSwapRun& run, const std::string& error,
                     const struct stat& before) {
  const Bytes old = SwapPicture(0x11), saved = SwapPicture(0x5A);
  struct stat target {};
  const bool regular = lstat(place.target.c_str(), &target) == 0 && S_ISREG(target.st_mode);
  const Bytes now = regular ? test_files::ReadFileBytes(place.target) : Bytes();
  if (!error.empty()) {
    EXPECT_NE(error.find("photo.bmp"), std::string::npos) << "the failure names no file: " << error;
    EXPECT_EQ(error.find("Write fault"), std::string::npos) << error;
  }
  if (run.targetSwapped) return;
  const bool saving = c.operation != TSwapOperation::Load;
  if (saving && error.empty()) {
    ASSERT_TRUE(regular && now == saved) << "the save passed for done without the new picture";
    if (c.operation == TSwapOperation::SaveNew) return;
    // The file keeps what it was: its mode, owner, group and attributes.
    EXPECT_EQ(target.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(target.st_uid, before.st_uid);
    EXPECT_EQ(target.st_gid, before.st_gid);
    EXPECT_EQ(SwapAttribute(place.target, "user.note"), "kept");
  } else if (c.operation == TSwapOperation::SaveNew) {
    EXPECT_TRUE(!regular || now == saved) << SwapFileState(place.target);
  } else {
    EXPECT_TRUE(regular && (now == old || now == saved)) << "the target is neither picture: "
                                                         << SwapFileState(place.target);
  }
}

}  // namespace

TEST(SafeFileSaveSwappedNames, NoSwapOfANameAtAnyStepReachesAFileOfTheUsersOrHoldsTheProgram) {
  const std::string tmpfs = "/dev/shm";
  std::printf("the swaps are made by %s\n", SwapAgent().Present() ? "the second user's agent" : "this user");
  std::vector<TSwapCase> all;
  // The dry runs: the steps each operation takes, in one folder of each kind.
  for (int folder = 0; folder < int(std::size(kSwapFolders)); ++folder) {
    for (int operation = 0; operation < kSwapOperationCount; ++operation) {
      TestTempFolder root;
      TSwapPlace place;
      if (!SwapOperationPossible(TSwapOperation(operation)) || !MakeSwapPlace(root, kSwapFolders[folder], place, tmpfs) ||
          !PrepareSwapTarget(TSwapOperation(operation), place, SwapPicture(0x11)))
        continue;
      TSwapRun run;
      swapRun = &run;
      host_set_step_hook(SwapHook);
      const std::string error = RunSwapOperation(TSwapOperation(operation), place, SwapPicture(0x5A));
      host_set_step_hook(nullptr);
      EndSwapTarget(TSwapOperation(operation), place, kSwapFolders[folder]);
      swapRun = nullptr;
      ASSERT_EQ(error, "") << kSwapOperationNames[operation];
      ASSERT_FALSE(run.steps.empty()) << "the seam reported no step of " << kSwapOperationNames[operation];
      for (int call = 0; call < int(run.steps.size()); ++call)
        for (int name = 0; name < kSwapNameKindCount; ++name)
          for (int action = 0; action < kSwapActionCount; ++action)
            all.push_back({folder, TSwapOperation(operation), call, name, TSwapAction(action)});
    }
  }
  ASSERT_FALSE(all.empty());
  // The whole product on demand; else each step and action once per folder, with a name and an
  // operation from the seed.
  const char* whole = std::getenv("MERGEON_SWAP_EVERY_CASE");
  std::vector<TSwapCase> chosen;
  if (whole && *whole == '1') {
    chosen = all;
  } else {
    const char* given = std::getenv("MERGEON_SWAP_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device()();
    std::printf("swap cases from seed %u (MERGEON_SWAP_SEED to run them again; MERGEON_SWAP_EVERY_CASE=1 for all)\n",
                seed);
    std::mt19937 pick(seed);
    // Every (folder, operation, call, action) there is, each with one name kind.
    for (const TSwapCase& c : all)
      if (c.nameKind == 0) {
        TSwapCase one = c;
        one.nameKind = int(pick() % kSwapNameKindCount);
        chosen.push_back(one);
      }
  }
  std::printf("%zu swap cases of %zu\n", chosen.size(), all.size());
  size_t landed = 0;
  for (const TSwapCase& c : chosen) {
    if (RunSwapCase(c, tmpfs)) ++landed;
    if (HasFatalFailure()) return;
  }
  // Shown, not judged: in a folder of the user's own the other user can change nothing.
  std::printf("%zu of the swaps changed their name\n", landed);
}

// A private picture stays private while it is saved: its temporary file grants nobody else
// anything until it is complete, and the saved file keeps its mode and access list (another
// user's entry and its mask), whatever the folder.
TEST(SafeFileSaveSwappedNames, APrivateFileStaysPrivateWhileSavedAndKeepsItsAccessList) {
  struct Case {
    const char* what;
    unsigned folderMode, fileMode;
    bool listed;
  } cases[] = {
      {"a 0600 file in the user's own folder", 0755, 0600, false},
      {"a 0600 file in a folder anyone may write", 01777, 0600, false},
      {"a 0640 file with another user's entry in its access list", 0755, 0640, true},
      {"a listed file in a team folder", 02775, 0640, true},
  };
  const Bytes old = SwapPicture(0x11), saved = SwapPicture(0x5A);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder root;
    const std::string folder = root.UnixFile("pictures");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    const std::string target = folder + "/private.bmp";
    test_files::WriteFileBytes(target, old);
    ASSERT_EQ(chmod(target.c_str(), c.fileMode), 0);
    if (c.listed) {
      const std::string list = SwapAccessList(54321);
      if (setxattr(target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no access lists";
    }
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    const std::string listBefore = SwapAttribute(target, "system.posix_acl_access");
    std::vector<unsigned> seen;  // the modes of the temporary files found while writing
    vcl::WriteFileSafely(SwapPlatformName(target), [&](vcl::TStream* s) {
      s->WriteBuffer(saved.data(), int32_t(saved.size()));
      for (const std::string& name : test_files::FolderNames(folder)) {
        struct stat info {};
        if (name[0] == '~' && stat((folder + "/" + name).c_str(), &info) == 0)
          seen.push_back(info.st_mode & 0777);
      }
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 0600u) << "the temporary file's mode, in octal: " << std::oct << seen[0];
    EXPECT_TRUE(test_files::ReadFileBytes(target) == saved);
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(SwapAttribute(target, "system.posix_acl_access"), listBefore);
  }
}

// A FIFO under a picture's name, held open by another user with nothing or a picture's first
// bytes written, is refused at once by name; so is one nobody holds.
TEST(SafeFileSaveSwappedNames, ANameThatLeadsToNoRegularFileIsRefusedAtOnce) {
  const char* const rows[] = {"no writer", "a writer held, writing nothing", "a writer that wrote a PNG signature"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(rows[row]);
    TestTempFolder root;
    const std::string fifo = root.UnixFile("pic.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const int writer = row == 0 ? -1 : open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (row == 2) {
      ASSERT_EQ(write(writer, "\x89PNG\r\n\x1a\n", 8), 8);
    }
    std::string error;
    {
      TSwapWatchdog watchdog(std::string("a load of a FIFO, ") + rows[row]);
      try {
        vcl::TFileStream stream(SwapPlatformName(fifo), vcl::fmOpenRead | vcl::fmShareDenyWrite);
        // Opened all the same, the read is what would wait for the writer.
        char head[16];
        stream.Read(head, sizeof head);
      } catch (const vcl::EFOpenError& e) {
        error = vcl::Utf16ToUtf8(e.WideMessage());
      }
    }
    if (writer >= 0) close(writer);
    EXPECT_EQ(error, "Cannot open file \"" + root.File("pic.png") + "\". " +
                         vcl::Utf16ToUtf8(vcl::NotRegularFileReason()));
  }
}

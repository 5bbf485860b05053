// The program's start-up beside a bare Winelib program (bench/bare_window.cpp) that shows one
// window of the main form's size, 850 x 585: both started the same way, as their own processes
// (the program's launcher script, a clean environment, the display this bench runs on), each
// timed from its start to its window mapped and to that window drawn as it stays, and its
// resident memory at rest once drawn, with the processor time its process and its main thread
// had used by then (the platform's server and services, which a cold start also starts, are
// processes of their own and not counted).
//   cold: a new copy of the prefix for every start, no wineserver running for it;
//   warm: the same prefix each time, its wineserver kept running between the starts.
// The window is found on the display by its class (the executable's name); "drawn" is the first
// of the samples the bench takes of its pixels, every few milliseconds, that equals the image it
// rests at (unchanged for kSettledMs). Rows take turns, kRounds rounds, each figure the median;
// the program's figures are printed as ratios to the bare program's (goal: a cold start-up at
// most 1.3 times the bare program's; the warm one is printed beside it).
//
// Run under the X11 driver with the X11 prefix (the children copy it):
//   WINEPREFIX=<build>/wineprefix-x11 tools/x11-test <build>/bench/startup_bench.exe [ROUNDS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultRounds = 5;
// A window unchanged this long has been drawn as it stays.
constexpr double kSettledMs = 1500;
// A start that shows no settled window in this time is reported as failed: a cold start took
// 23 s on a loaded machine.
constexpr double kLimitMs = 90000;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct TProgram {
  std::string label;      // as printed
  std::string launcher;   // the launcher script the build writes beside the program
  std::string className;  // the class of its windows: the executable's name
};

// One start's figures; all negative where it failed.
struct TStart {
  double mappedMs = -1, drawnMs = -1, restingMegabytes = -1;
  double processCpuMs = -1, threadCpuMs = -1;
};

// The top-level window of the class that is mapped and largest, or 0.
Window FindWindow(Display* display, const std::string& className) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  long largest = 0;
  for (unsigned int i = 0; i < count; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(display, children[i], &hint)) continue;
    const bool ours = (hint.res_name && strcasecmp(hint.res_name, className.c_str()) == 0) ||
                      (hint.res_class && strcasecmp(hint.res_class, className.c_str()) == 0);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!ours) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    const long area = long(attributes.width) * attributes.height;
    if (area > largest) {
      largest = area;
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

// A fingerprint of the window's pixels (FNV-1a over its rows), 0 when they cannot be read.
uint64_t WindowFingerprint(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  uint64_t hash = 1469598103934665603ull;
  const size_t rowBytes = size_t(attributes.width) * size_t(image->bits_per_pixel / 8);
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(image->data) + size_t(y) * size_t(image->bytes_per_line);
    for (size_t x = 0; x < rowBytes; ++x) hash = (hash ^ row[x]) * 1099511628211ull;
  }
  XDestroyImage(image);
  return hash ? hash : 1;
}

// The process's resident memory in megabytes, from /proc.
double ResidentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kilobytes = 0;
      status >> kilobytes;
      return kilobytes / 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

// The processor milliseconds used by a process (`thread` 0) or by one of its threads: the user
// and system ticks of its stat file, the 14th and 15th fields, counted after the name in
// parentheses.
double ProcessorMs(pid_t pid, pid_t thread = 0) {
  const std::string path = "/proc/" + std::to_string(pid) + (thread ? "/task/" + std::to_string(thread) : "") + "/stat";
  std::ifstream stat(path);
  std::string text;
  std::getline(stat, text);
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  double ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index >= 14) ticks += std::atof(field.c_str());
  return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// The environment every start gets: the same for both programs.
std::vector<std::string> StartEnvironment(const std::string& prefix) {
  std::vector<std::string> environment = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
                                          "WINEDLLOVERRIDES=mscoree,mshtml="};
  for (const char* name : {"PATH", "HOME", "USER", "LANG", "DISPLAY", "XAUTHORITY", "TMPDIR"})
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  return environment;
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::vector<char*> argv, envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a command to its end in the start environment of the prefix.
void RunToEnd(const std::vector<std::string>& arguments, const std::string& prefix) {
  const pid_t pid = Spawn(arguments, StartEnvironment(prefix));
  if (pid > 0) waitpid(pid, nullptr, 0);
}

// Starts the program in the prefix and follows its window until it rests; then ends it.
TStart TimeStart(Display* display, const TProgram& program, const std::string& prefix) {
  TStart start;
  const double begin = NowMs();
  const pid_t pid = Spawn({program.launcher}, StartEnvironment(prefix));
  if (pid <= 0) return start;
  Window window = 0;
  uint64_t last = 0;
  double lastChange = 0;
  for (;;) {
    const double now = NowMs() - begin;
    if (now > kLimitMs) break;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return TStart{};
    if (!window) {
      window = FindWindow(display, program.className);
      if (window) start.mappedMs = now;
    }
    if (window) {
      const uint64_t fingerprint = WindowFingerprint(display, window);
      if (fingerprint != last) {
        last = fingerprint;
        lastChange = now;
      } else if (fingerprint && now - lastChange >= kSettledMs) {
        start.drawnMs = lastChange;
        start.restingMegabytes = ResidentMegabytes(pid);
        // The launcher gave its process to the platform's loader, which runs the program's
        // main thread on the process's first thread.
        start.processCpuMs = ProcessorMs(pid);
        start.threadCpuMs = ProcessorMs(pid, pid);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (start.drawnMs < 0) return TStart{};
  return start;
}

struct TRow {
  const TProgram* program;
  bool cold;
  std::vector<double> mapped, drawn, resting, processCpu, threadCpu;
  int failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const char* basePrefix = std::getenv("WINEPREFIX");
  Display* display = XOpenDisplay(nullptr);
  if (!basePrefix || !display) {
    std::fprintf(stderr, "startup_bench: run under tools/x11-test with WINEPREFIX set to the X11 prefix\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXErrors);
  const std::string build = MERGEON_BUILD_DIR, tools = std::string(MERGEON_SOURCE_DIR) + "/tools";
  const TProgram programs[] = {{"program", build + "/app/mergeon.exe", "mergeon.exe"},
                               {"bare", build + "/bench/bare_window.exe", "bare_window.exe"}};
  const std::string work = "/tmp/mergeon-startup-" + std::to_string(getpid());
  // The warm prefix of each program, its wineserver kept running.
  std::vector<std::string> warmPrefixes;
  for (const TProgram& program : programs) {
    const std::string prefix = work + "/warm-" + program.className;
    RunToEnd({tools + "/clone-wineprefix", basePrefix, prefix}, prefix);
    RunToEnd({"/bin/sh", "-c", "wineserver -p"}, prefix);
    TimeStart(display, program, prefix);  // untimed: the prefix's first start
    warmPrefixes.push_back(prefix);
  }
  std::vector<TRow> rows;
  for (bool cold : {true, false})
    for (const TProgram& program : programs) rows.push_back(TRow{&program, cold, {}, {}, {}, {}, {}});
  int coldCount = 0;
  for (int round = 0; round < rounds; ++round) {
    for (TRow& row : rows) {
      const size_t k = size_t(row.program - programs);
      std::string prefix = warmPrefixes[k];
      if (row.cold) {
        prefix = work + "/cold-" + std::to_string(coldCount++);
        RunToEnd({tools + "/clone-wineprefix", basePrefix, prefix}, prefix);
      }
      const TStart start = TimeStart(display, *row.program, prefix);
      if (row.cold) {
        RunToEnd({"/bin/sh", "-c", "wineserver -k"}, prefix);
        RunToEnd({"/bin/rm", "-rf", prefix}, prefix);
      }
      if (start.drawnMs < 0) {
        ++row.failed;
        continue;
      }
      row.mapped.push_back(start.mappedMs);
      row.drawn.push_back(start.drawnMs);
      row.resting.push_back(start.restingMegabytes);
      row.processCpu.push_back(start.processCpuMs);
      row.threadCpu.push_back(start.threadCpuMs);
      std::printf("round %d %-7s %-4s mapped %7.0f ms  drawn %7.0f ms  processor %6.0f ms, main thread %6.0f ms  at rest "
                  "%6.1f MB\n",
                  round + 1, row.program->label.c_str(), row.cold ? "cold" : "warm", start.mappedMs, start.drawnMs,
                  start.processCpuMs, start.threadCpuMs, start.restingMegabytes);
      std::fflush(stdout);
    }
  }
  for (const std::string& prefix : warmPrefixes) RunToEnd({"/bin/sh", "-c", "wineserver -k"}, prefix);
  RunToEnd({"/bin/rm", "-rf", work}, work);
  std::ifstream load("/proc/loadavg");
  std::string loadAverage;
  load >> loadAverage;
  std::printf("\nStart-up of one 850 x 585 window, medians of %d starts (load average now %s); milliseconds from "
              "the start, the processor milliseconds of the process and of its main thread by the time it rests, "
              "resident megabytes at rest:\n",
              rounds, loadAverage.c_str());
  std::printf("%-8s %-5s %9s %9s %15s %10s %12s %9s %7s\n", "", "", "mapped", "drawn", "mapped->drawn", "processor",
              "main thread", "at rest", "failed");
  for (const TRow& row : rows) {
    const double mapped = Median(row.mapped), drawn = Median(row.drawn);
    std::vector<double> gaps;
    for (size_t i = 0; i < row.drawn.size(); ++i) gaps.push_back(row.drawn[i] - row.mapped[i]);
    std::printf("%-8s %-5s %9.0f %9.0f %15.0f %10.0f %12.0f %9.1f %7d\n", row.program->label.c_str(),
                row.cold ? "cold" : "warm", mapped, drawn, Median(gaps), Median(row.processCpu), Median(row.threadCpu),
                Median(row.resting), row.failed);
  }
  for (bool cold : {true, false}) {
    const TRow *ours = nullptr, *bare = nullptr;
    for (const TRow& row : rows)
      if (row.cold == cold) (row.program == &programs[0] ? ours : bare) = &row;
    const double ratio = Median(ours->drawn) / std::max(1.0, Median(bare->drawn));
    const double cpuRatio = Median(ours->processCpu) / std::max(1.0, Median(bare->processCpu));
    if (cold)
      std::printf("cold: drawn %.2f times the bare program's (goal: at most 1.30, %s)", ratio, ratio <= 1.3 ? "met" : "OVER");
    else
      std::printf("warm: drawn %.2f times the bare program's", ratio);
    std::printf("; processor time %.2f times; memory at rest %.2f times\n", cpuRatio,
                Median(ours->resting) / std::max(0.1, Median(bare->resting)));
  }
  XCloseDisplay(display);
  return 0;
}

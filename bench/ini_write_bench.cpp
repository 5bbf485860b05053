// One value written into a settings file of 20, 200 and 2,000 keys (sections of 20 keys each):
// TIniFile::WriteString, which has the platform change a copy beside the file, checks the copy
// whole and replaces the file with it under the writers' lock, against the platform's own
// writer (WritePrivateProfileStringA) doing the same change on a file of its own with the same
// content. Each write gives a key of the file a new value, so that every write changes the file.
// The goal: a TIniFile write costs at most five times the platform's writer.
//
// Google Benchmark's processor time of the calling thread, the median of kIniRepetitions runs;
// the closing table sets the two side by side.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/ini_write_bench.exe
#include <cstdio>
#include <string>

#include "bench/bench_common.h"
#include "vcl/classes/inifiles.h"
#include "vcl/runtime/win.h"

namespace {

constexpr int kIniKeyCounts[] = {20, 200, 2000};
constexpr int kIniKeysPerSection = 20;
constexpr int kIniRepetitions = 9;

std::string IniBenchFolder() {
  static const std::string folder = [] {
    char path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, path);
    std::string made = std::string(path) + "mergeon-ini-write-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(made.c_str(), nullptr);
    return made;
  }();
  return folder;
}

std::string IniSection(int key) { return "Section" + std::to_string(key / kIniKeysPerSection); }
std::string IniKey(int key) { return "Key" + std::to_string(key); }

// A fresh settings file of `keys` keys, as the platform writes one.
std::string WriteIniFile(const std::string& name, int keys) {
  const std::string file = IniBenchFolder() + "\\" + name;
  std::string text;
  for (int key = 0; key < keys; ++key) {
    if (key % kIniKeysPerSection == 0) text += "[" + IniSection(key) + "]\r\n";
    text += IniKey(key) + "=value of key " + std::to_string(key) + "\r\n";
  }
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(handle);
  return file;
}

// The value of the i-th write: every key in turn, a new value each round.
template <class Write>
void RunIniWrites(benchmark::State& state, Write write) {
  const int keys = int(state.range(0));
  int round = 0;
  for (auto _ : state) {
    const int key = round % keys;
    write(IniSection(key), IniKey(key), "round " + std::to_string(round));
    ++round;
  }
}

void TIniFileWrite(benchmark::State& state) {
  const std::string file = WriteIniFile("ours-" + std::to_string(state.range(0)) + ".ini", int(state.range(0)));
  vcl::TIniFile ini(file);
  RunIniWrites(state, [&](const std::string& section, const std::string& key, const std::string& value) {
    ini.WriteString(section, key, value);
  });
}

void PlatformWrite(benchmark::State& state) {
  const std::string file = WriteIniFile("platform-" + std::to_string(state.range(0)) + ".ini", int(state.range(0)));
  RunIniWrites(state, [&](const std::string& section, const std::string& key, const std::string& value) {
    WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
  });
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
}


}  // namespace

int main(int argc, char** argv) {
  for (auto* row : {benchmark::RegisterBenchmark("TIniFileWrite", TIniFileWrite),
                    benchmark::RegisterBenchmark("PlatformWrite", PlatformWrite)}) {
    for (int keys : kIniKeyCounts) row->Arg(keys);
    row->Unit(benchmark::kMillisecond)->Repetitions(kIniRepetitions)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  bench::CPUMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nProcessor time per write, medians of %d runs (ms):\n%8s %12s %12s %8s\n", kIniRepetitions, "keys",
              "TIniFile", "platform", "ratio");
  for (int keys : kIniKeyCounts) {
    const double ours = reporter.Median("TIniFileWrite/" + std::to_string(keys));
    const double platform = reporter.Median("PlatformWrite/" + std::to_string(keys));
    std::printf("%8d %12.3f %12.3f %8.2f\n", keys, ours, platform, platform > 0 ? ours / platform : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}

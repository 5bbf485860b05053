// Loading time of a skin whose sections form one long PARENTCLASS chain (each section the
// parent of the one before, only the last writing its values), at 100, 200, 400 and 800
// sections: the whole load of the folder skin (values, inheritance, masks and the resolved
// indexes). The peer is the platform's own INI reader going over the same Options.dat, every
// key of every section once. Time per section staying flat as the chain grows shows the load
// growing linearly with the file.
//
// Then one 100 x 30 paint of the section at the start of the chain (its texture, gradient and
// border all inherited from the far end) beside the same paint of the far end itself: the same
// pixels, and as the look-ups are resolved once, the same time however long the chain.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/skin_loading_bench.exe
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_manager.h"
#include "vcl/runtime/win.h"

using namespace skin;

namespace {

constexpr int kSizes[] = {100, 200, 400, 800};
constexpr int kPaintSizes[] = {800, 12800};

std::string TempRoot() {
  static const std::string root = [] {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string dir = std::string(path) + "mergeon-skin-loading-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
  }();
  return root;
}

std::string SkinName(int sections) { return "Chain" + std::to_string(sections); }

// The folder skin of `sections` chained sections; returns its Options.dat.
std::string WriteChainSkin(int sections) {
  const std::string folder = TempRoot() + SkinName(sections);
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string text = "[GLOBALINFO]\r\nVERSION=6.5\r\nCOLOR=15790320\r\n";
  for (int i = 0; i < sections; ++i) {
    text += "[CHAIN" + std::to_string(i) + "]\r\n";
    if (i + 1 < sections) {
      text += "PARENTCLASS=CHAIN" + std::to_string(i + 1) + "\r\n";
    } else {
      text += "COLOR=4660\r\nFONTCOLOR=255\r\nGLOW=2\r\nGRADIENTDATA=1;2;50;0;0\r\nGRADIENTPERCENT=50\r\n";
      text += "IMAGEPERCENT=50\r\nPATTERN=~0000~0000~0008~0008~01~1\r\n";
      text += "BORDERSMASK=^0000^0016^0048^0032^0004^0004^0004^0004^3^1^0^0\r\n";
    }
  }
  const std::string file = folder + "\\Options.dat";
  // Through the platform: the C++ library would take the drive-letter path for a Unix one.
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(handle);
  return file;
}

void OursBench(benchmark::State& state) {
  const int sections = int(state.range(0));
  WriteChainSkin(sections);
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  manager->SetSkinDirectory(TempRoot());
  for (auto _ : state) {
    manager->SetSkinName(SkinName(sections));
    benchmark::DoNotOptimize(manager->Sections.data());
  }
  if (manager->Sections.size() != size_t(sections) + 1)
    state.SkipWithError(("the skin did not load: " + std::to_string(manager->Sections.size()) + " sections " + manager->LastLoadError()).c_str());
  state.counters["sections/s"] = benchmark::Counter(sections, benchmark::Counter::kIsIterationInvariantRate);
}

void PlatformBench(benchmark::State& state) {
  const int sections = int(state.range(0));
  const std::string file = WriteChainSkin(sections);
  std::vector<char> names(1 << 20), keys(1 << 16);
  for (auto _ : state) {
    const DWORD length = GetPrivateProfileSectionNamesA(names.data(), DWORD(names.size()), file.c_str());
    for (const char* name = names.data(); name < names.data() + length && *name; name += std::strlen(name) + 1)
      benchmark::DoNotOptimize(GetPrivateProfileSectionA(name, keys.data(), DWORD(keys.size()), file.c_str()));
  }
  state.counters["sections/s"] = benchmark::Counter(sections, benchmark::Counter::kIsIterationInvariantRate);
}

// One paint of CHAIN0 (the chain's start) or of the section at its far end.
void PaintBench(benchmark::State& state, bool chainStart) {
  const int sections = int(state.range(0));
  WriteChainSkin(sections);
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  manager->SetSkinDirectory(TempRoot());
  manager->SetSkinName(SkinName(sections));
  const std::string name = chainStart ? "CHAIN0" : "CHAIN" + std::to_string(sections - 1);
  const int index = manager->FindSectionIndex(name);
  if (index < 0) state.SkipWithError(("the skin did not load: " + manager->LastLoadError()).c_str());
  auto target = CreateBmp24(100, 30);
  const TsBackgroundInfo info{nullptr, 0, 0, 0xC0C0C0, false};
  for (auto _ : state) {
    if (index < 0) break;
    PaintSectionItem(index, name, info, -1, -1, manager.get(), target.get(), vcl::TPoint{0, 0},
                     vcl::TRect{0, 0, 100, 30}, 0, true);
    benchmark::DoNotOptimize(target->ScanLine(0));
  }
  state.counters["paints/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  for (int sections : kSizes) {
    benchmark::RegisterBenchmark(("Ours/" + std::to_string(sections)).c_str(), OursBench)
        ->Arg(sections)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Platform/" + std::to_string(sections)).c_str(), PlatformBench)
        ->Arg(sections)
        ->Unit(benchmark::kMillisecond);
  }
  for (int sections : kPaintSizes) {
    benchmark::RegisterBenchmark(("PaintChainStart/" + std::to_string(sections)).c_str(),
                                 [](benchmark::State& s) { PaintBench(s, true); })
        ->Arg(sections)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PaintFarEnd/" + std::to_string(sections)).c_str(),
                                 [](benchmark::State& s) { PaintBench(s, false); })
        ->Arg(sections)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter("sections/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nA chain of PARENTCLASS sections loaded whole; microseconds per section\n");
  std::printf("%10s %10s %10s\n", "sections", "ours", "platform");
  for (int sections : kSizes) {
    const std::string arg = "/" + std::to_string(sections) + "/" + std::to_string(sections);
    const double ours = reporter.Rate("Ours" + arg), platform = reporter.Rate("Platform" + arg);
    if (ours > 0 && platform > 0) std::printf("%10d %10.1f %10.1f\n", sections, 1e6 / ours, 1e6 / platform);
  }
  benchmark::Shutdown();
  return 0;
}

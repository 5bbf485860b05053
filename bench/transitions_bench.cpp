// Frame cost of every transition at full HD: one frame of each effect on 1920 x 1080 pictures
// at progress 0.25, 0.5 and 0.75, next to a plain BitBlt of the whole frame (the least any
// frame costs, since the player copies each frame onto the view that way). Each effect's
// "x_blit" is its frame time over the BitBlt's; the goal is at most 4, so that any effect
// keeps 60 frames per second on one core. The closing table lists the effects over it. All
// rows take turns (bench/interleaved_runs.h), each the median of kTransitionRounds rounds, with
// the processor time beside the wall clock; the ratios are of the wall clock.
//
// The halftone stretch the expand, shrink, build-up, push-and-squeeze and page-flip effects
// draw with is the platform's; its cost grows with the pixels it writes, so "HalftoneStretch"
// (the whole frame squeezed to three quarters of its width: push and squeeze at 25) shows the
// floor those frames cannot go below while they keep the platform's pictures.
//
// Random points and boxes draw only the items added since the previous frame: each timed frame
// follows an untimed one a sixtieth of a one-second run earlier.
//
// The slowest frames: every frame of each effect's one-second run at 60 frames per second is
// timed, after one untimed run of the whole effect (which takes the first-use costs), and the
// closing table gives each effect's median and slowest frame.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/transitions_bench.exe [ROW-NAME-PART]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/transitions/transition_effect_table.h"
#include "imaging/transitions/transition_frames.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kProgresses[] = {0.25, 0.5, 0.75};
// One frame of a one-second run at 60 frames per second, in steps.
constexpr int32_t kFrameSteps = 1024 / 60;
// The most a frame may take, so that a busy machine still draws 60 frames per second with room.
constexpr double kFrameGoalSeconds = 0.008;
constexpr int kTransitionRounds = 5;

using Clock = std::chrono::steady_clock;

void FillNoise(vcl::TBitmap* bitmap, uint32_t seed) {
  GdiFlush();
  for (int y = 0; y < bitmap->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int i = 0; i < bitmap->Width() * 3; ++i) row[i] = uint8_t(bench::Noise(seed));
  }
}

// Pan and zoom moves over a picture of twice the frame's size, from its top-left quarter to
// the whole picture.
TIEBitmap& PanZoomPicture() {
  static TIEBitmap picture(2 * kWidth, 2 * kHeight, ie24RGB);
  static bool filled = false;
  if (!filled) {
    uint32_t seed = 0x2468ACE;
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        const uint32_t v = bench::Noise(seed);
        picture.SetPixel24(x, y, TRGB{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
      }
    filled = true;
  }
  return picture;
}

TTransitionFrames& Frames() {
  static TTransitionFrames frames;
  if (!frames.Prepared()) {
    frames.Prepare(kWidth, kHeight);
    FillNoise(frames.Source(), 0x1234567);
    FillNoise(frames.Target(), 0x7654321);
    frames.SetBackground(vcl::clNavy);
    frames.SetPanZoom(&PanZoomPicture(), vcl::Rect(0, 0, kWidth, kHeight), vcl::Rect(0, 0, 2 * kWidth, 2 * kHeight));
  }
  return frames;
}

// Every frame of one effect's run, in seconds: the median, the slowest, how many.
struct FrameTimes {
  double median = 0, slowest = 0;
  size_t frames = 0;
};

FrameTimes TimeEveryFrame(int32_t type) {
  TTransitionFrames& frames = Frames();
  auto run = [&](std::vector<double>* times) {
    frames.DrawFrame(type, 0);
    for (int32_t step = kFrameSteps; step <= TransitionStepMax; step += kFrameSteps) {
      const auto start = Clock::now();
      frames.DrawFrame(type, step);
      GdiFlush();
      if (times) times->push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
  };
  run(nullptr);
  std::vector<double> times;
  run(&times);
  FrameTimes result;
  if (times.empty()) return result;
  std::sort(times.begin(), times.end());
  result.median = times[times.size() / 2];
  result.slowest = times.back();
  result.frames = times.size();
  return result;
}

void Blit() {
  TTransitionFrames& frames = Frames();
  BitBlt(frames.Frame()->Canvas()->Handle(), 0, 0, kWidth, kHeight, frames.Target()->Canvas()->Handle(), 0, 0, SRCCOPY);
  GdiFlush();
}

void HalftoneStretch() {
  TTransitionFrames& frames = Frames();
  HDC dst = frames.Frame()->Canvas()->Handle();
  SetStretchBltMode(dst, HALFTONE);
  StretchBlt(dst, 0, 0, kWidth * 3 / 4, kHeight, frames.Target()->Canvas()->Handle(), 0, 0, kWidth, kHeight, SRCCOPY);
  GdiFlush();
}

// One frame of the effect, timed alone: the effects that draw over earlier frames first draw,
// untimed, the source and the frame a sixtieth of a run earlier.
bench::TRunTimes EffectFrame(int32_t type, int32_t step) {
  TTransitionFrames& frames = Frames();
  frames.DrawFrame(type, 0);
  if (type == iettRandomPoints || type == iettRandomBoxes) frames.DrawFrame(type, step - kFrameSteps);
  return bench::TimeOnce([&] {
    frames.DrawFrame(type, step);
    GdiFlush();
  });
}

std::string EffectName(int32_t type) {
  const TEffect* effect = FindTransitionEffect(type);
  std::string name = effect ? effect->Name : "Pan Zoom";
  for (char& c : name)
    if (c == ' ') c = '_';
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%03d_", type);
  return prefix + name;
}

}  // namespace

int main(int argc, char** argv) {
  Frames();
  bench::TInterleavedRuns runs;
  // The yardstick of every ratio runs whatever the filter keeps.
  runs.Add("BitBlt_full_frame", Blit);
  if (argc > 1) runs.SetFilter(argv[1]);
  runs.Add("HalftoneStretch_three_quarter_frame", HalftoneStretch);
  std::vector<std::string> names;
  for (int32_t type = 1; type <= iettPanZoom; ++type) {
    for (double progress : kProgresses) {
      const int32_t step = static_cast<int32_t>(progress * TransitionStepMax);
      const std::string name = EffectName(type) + "/" + std::to_string(int(progress * 100));
      if (!runs.Wanted(name)) continue;
      names.push_back(name);
      runs.AddMeasured(name, [type, step] { return EffectFrame(type, step); });
    }
  }
  runs.Run(kTransitionRounds);
  runs.Print();

  const double blitMs = runs.Medians("BitBlt_full_frame").wallMs;
  std::map<std::string, double> ratios;
  for (const std::string& name : names) ratios[name] = blitMs > 0 ? runs.Medians(name).wallMs / blitMs : 0;
  const double halftoneMs = runs.Medians("HalftoneStretch_three_quarter_frame").wallMs;
  if (halftoneMs > 0 && blitMs > 0) std::printf("\nHalftone stretch of three quarters of a frame: %.2fx the BitBlt\n", halftoneMs / blitMs);
  const double blitSeconds = blitMs / 1000;
  std::printf("\nFull-frame BitBlt: %.3f ms. Effects over 4x of it:\n", blitMs);
  int over = 0;
  for (const auto& [name, ratio] : ratios)
    if (ratio > 4) {
      std::printf("  %-60s %6.2fx\n", name.c_str(), ratio);
      ++over;
    }
  if (over == 0) std::printf("  none\n");
  // Only the effects the filter kept.
  std::map<std::string, int32_t> effects;
  for (const auto& [name, ratio] : ratios) effects[name.substr(0, name.find('/'))] = std::atoi(name.c_str());
  std::printf("\nEvery frame of a one-second run at 60 frames per second, after an untimed run; effects whose\n"
              "slowest frame takes over %.0f ms (median and slowest frame, x: the median over a BitBlt):\n",
              kFrameGoalSeconds * 1000);
  int slow = 0;
  for (const auto& [effect, type] : effects) {
    const FrameTimes t = TimeEveryFrame(type);
    if (t.slowest > kFrameGoalSeconds) {
      std::printf("  %-50s %3zu frames %7.2f ms median %7.2f ms slowest %7.2fx\n", effect.c_str(), t.frames,
                  t.median * 1000, t.slowest * 1000, t.median / blitSeconds);
      ++slow;
    }
  }
  if (slow == 0) std::printf("  none\n");
  return 0;
}

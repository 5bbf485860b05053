// A user's sequence replayed on the program's real skinned main window under the X11 driver:
// a base, an overlay and a mask loaded, the opacity track bar's thumb dragged step by step,
// then "100%" clicked, then "Fit Window", the whole cycle again a few times. For each action
// the first run is shown beside the median of its repeats (the main thread's processor time
// from the input to an idle, repainted window, and the fresh pages the process mapped), so
// that a first action costlier than its repeats shows; the process's resident memory is
// followed after every action, and any fall of it is reported where it happens, with the
// action after it.
//
// Run under a virtual display with a prefix that uses the X11 driver:
//   WINEPREFIX=<build>/wineprefix-x11 tools/x11-test <build>/bench/mask_zoom_replay.exe [MEGAPIXELS] [STEPS] [CYCLES]
// (12 megapixels, 20 opacity steps and 3 cycles when not given).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/library_startup.h"
#include "app/main_form.h"
#include "bench/interleaved_runs.h"
#include "bench/window_actions.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/win.h"

namespace {

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A fall of the resident memory this large between two actions is reported.
constexpr double kReportedFallMb = 8;

// Each action's runs in order, and the resident memory after the last action.
struct TReplayLog {
  std::vector<std::string> order;
  std::map<std::string, std::vector<bench::TRunTimes>> runs;
  double residentMb = 0;
  std::string lastAction;

  void Add(const std::string& action, const bench::TRunTimes& t) {
    if (runs.find(action) == runs.end()) order.push_back(action);
    runs[action].push_back(t);
    const double now = ResidentMb();
    if (residentMb - now >= kReportedFallMb)
      std::printf("resident memory fell by %.1f MB during \"%s\" (after \"%s\"): %.0f ms, %.0f pages\n",
                  residentMb - now, action.c_str(), lastAction.c_str(), t.threadCpuMs, t.pageFaults);
    residentMb = now;
    lastAction = action;
  }

  void Print() const {
    std::printf("%-14s | %5s | first: %8s %7s | repeats: %8s %7s\n", "action", "runs", "ms", "pages", "ms", "pages");
    for (const std::string& action : order) {
      const auto& all = runs.at(action);
      std::vector<double> ms, pages;
      for (size_t i = 1; i < all.size(); ++i) {
        ms.push_back(all[i].threadCpuMs);
        pages.push_back(all[i].pageFaults);
      }
      std::printf("%-14s | %5zu | %15.1f %7.0f |", action.c_str(), all.size(), all[0].threadCpuMs, all[0].pageFaults);
      if (ms.empty())
        std::printf(" %17s\n", "-");
      else
        std::printf(" %17.1f %7.0f\n", bench::Median(ms), bench::Median(pages));
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int megapixels = argc > 1 ? std::atoi(argv[1]) : 12;
  const int steps = argc > 2 ? std::atoi(argv[2]) : 20;
  const int cycles = argc > 3 ? std::atoi(argv[3]) : 3;
  const int width = megapixels == 1 ? 1152 : megapixels == 12 ? 4000 : megapixels == 48 ? 8000 : 0;
  if (width == 0 || steps < 1 || cycles < 1) {
    std::fprintf(stderr, "usage: mask_zoom_replay [1|12|48] [STEPS] [CYCLES]\n");
    return 2;
  }
  const int height = width * 3 / 4;
  try {
    // As WinMain starts the program.
    vcl::Application->Initialize();
    app::StartLibraries();
    vcl::Application->SetTitle("Mergeon");
    const std::string folder = "/tmp/mergeon-replay-" + std::to_string(getpid());
    if (std::system(("mkdir -p " + folder).c_str()) != 0) return 1;
    const std::string base = bench::SavePng(width, height, 1, folder + "/base.png");
    const std::string overlay = bench::SavePng(width, height, 2, folder + "/overlay.png");
    const std::string mask = bench::SavePng(width, height, 3, folder + "/mask.png");

    app::TForm1* form = nullptr;
    vcl::Application->CreateForm(form);
    form->Show();
    bench::RunUntilIdle();
    TReplayLog log;
    log.residentMb = ResidentMb();
    auto timed = [&](const std::string& action, const std::function<void()>& work) {
      log.Add(action, bench::TimeOnce([&] {
                work();
                bench::RunUntilIdle();
              }));
    };
    timed("base load", [&] { form->LoadBase(base); });
    timed("overlay load", [&] { form->LoadOverlay(overlay); });
    form->OverlayEditBtnClick(form->OverlayEditBtn);
    form->MaskEditBtnClick(form->MaskEditBtn);
    bench::RunUntilIdle();
    timed("mask load", [&] { form->LoadMask(mask); });
    int missed = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
      const vcl::TRect thumb = form->OpacityBar->ThumbRect();
      POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
      ClientToScreen(form->OpacityBar->Handle(), &grip);
      SetCursorPos(grip.x, grip.y);
      bench::RunUntilIdle();
      bench::SendMouse(MOUSEEVENTF_LEFTDOWN);
      bench::RunUntilIdle();
      for (int i = 0; i < steps; ++i) {
        const int before = form->OpacityBar->Position();
        timed("opacity step", [&] { bench::MovePointer({grip.x - 6 * (i % 2 ? 0 : 1), grip.y}); });
        if (form->OpacityBar->Position() == before) ++missed;
      }
      bench::SendMouse(MOUSEEVENTF_LEFTUP);
      bench::RunUntilIdle();
      timed("100%", [&] { bench::ClickCentreOf(form->Zoom100Btn->Handle()); });
      if (form->ImageView1->Zoom() != 100) ++missed;
      timed("Fit Window", [&] { bench::ClickCentreOf(form->ZoomFitBtn->Handle()); });
      if (form->ImageView1->Zoom() == 100) ++missed;
    }
    std::printf("%d MP, %d opacity steps a cycle, %d cycles: the main thread's processor time (ms) and the fresh pages\n"
                "of each action's first run and the median of its repeats.\n",
                megapixels, steps, cycles);
    log.Print();
    if (missed) std::printf("%d actions missed their aim (the thumb or the zoom did not change)\n", missed);
    delete form;
    bench::RunUntilIdle();
    (void)std::system(("rm -rf " + folder).c_str());
    app::StopLibraries();
  } catch (...) {
    std::fprintf(stderr, "mask_zoom_replay: an exception ended the run\n");
    return 1;
  }
  return 0;
}

// The program's answer time on a 4000 x 3000 picture, on its real main window under the X11
// driver: from a command (a blend-mode change, an opacity step, the fit and 100 % views, a PNG
// loaded into the base slot) to the moment the message loop is idle again with everything
// repainted. Next to each: the merge pipeline alone (the command's handler without the loop
// that paints), and for the load libpng decoding the same file. The blend-mode change and the
// opacity step are measured again with a mask of the picture's size loaded. A command and its
// pipeline alone take turns, each known by the median of its kRepeats runs; beside the wall
// clock, the main thread's processor time (what holds up the user's next frame).
//
// Run under a virtual display with a prefix that uses the X11 driver:
//   tools/make-wineprefix <build>/wineprefix-x11 x11   (once, under xvfb-run -a)
//   xvfb-run -a env WINEPREFIX=<build>/wineprefix-x11 <build>/bench/app_answer_bench.exe
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main_form.h"
#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "formats/file_format_list.h"
#include "skin/controls/register_controls.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/win.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kRepeats = 5;

// Runs the message loop until nothing but timers is left to do: every paint the command
// caused has been done. The display server is then asked for a pixel, which returns only once
// it has drawn what was sent before.
void RunUntilIdle() {
  for (;;) {
    vcl::Application->ProcessMessages();
    if ((GetQueueStatus(QS_ALLINPUT) & ~QS_TIMER) == 0) {
      MSG msg;
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
      if (msg.message == WM_TIMER) break;
    }
  }
  GdiFlush();
  HDC screen = GetDC(nullptr);
  (void)GetPixel(screen, 0, 0);
  ReleaseDC(nullptr, screen);
}

// The medians of kRepeats runs of `step`: the wall clock and the main thread's processor time.
struct Medians {
  double wallMs = 0, threadMs = 0;
};

// One run of `step`, ended by an idle loop when `untilIdle` (timed) or followed by one (untimed).
bench::TRunTimes RunOnce(const std::function<void(int)>& step, int i, bool untilIdle) {
  const bench::TRunTimes times = bench::TimeOnce([&] {
    step(i);
    if (untilIdle) RunUntilIdle();
  });
  if (!untilIdle) RunUntilIdle();
  return times;
}

Medians MediansOf(const std::vector<bench::TRunTimes>& runs) {
  std::vector<double> wall, thread;
  for (const bench::TRunTimes& t : runs) {
    wall.push_back(t.wallMs);
    thread.push_back(t.threadCpuMs);
  }
  return {bench::Median(wall), bench::Median(thread)};
}

// The command until idle and its handler alone, taking turns kRepeats times.
std::pair<Medians, Medians> CommandAndPipeline(const std::function<void(int)>& step) {
  std::vector<bench::TRunTimes> command, pipeline;
  for (int i = 0; i < kRepeats; ++i) {
    command.push_back(RunOnce(step, 2 * i, true));
    pipeline.push_back(RunOnce(step, 2 * i + 1, false));
  }
  return {MediansOf(command), MediansOf(pipeline)};
}

// The medians of kRepeats runs of `step`, each ended by an idle loop when `untilIdle`; `prepare`
// runs untimed before each.
Medians MedianMs(const std::function<void(int)>& step, bool untilIdle, const std::function<void(int)>& prepare = {}) {
  std::vector<bench::TRunTimes> runs;
  for (int i = 0; i < kRepeats; ++i) {
    if (prepare) {
      prepare(i);
      RunUntilIdle();
    }
    runs.push_back(RunOnce(step, i, untilIdle));
  }
  return MediansOf(runs);
}

// Smooth colour ramps with noise: a picture a PNG encoder neither wastes nor spares much on.
std::vector<std::vector<uint8_t>> Picture(uint32_t seed) {
  std::vector<std::vector<uint8_t>> rows(kHeight, std::vector<uint8_t>(kWidth * 3));
  uint32_t state = seed;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t noise = bench::Noise(state);
      uint8_t* p = &rows[y][x * 3];
      p[0] = uint8_t(x * 255 / kWidth + (noise & 15));
      p[1] = uint8_t(y * 255 / kHeight + (noise >> 8 & 15));
      p[2] = uint8_t((x + y) * 255 / (kWidth + kHeight) + (noise >> 16 & 15));
    }
  return rows;
}

peers::Bytes EncodePng(std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t*> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  peers::Bytes file;
  if (!peers::WritePNG({kWidth, kHeight, pointers.data()}, 6, 1, file)) std::abort();
  return file;
}

std::string Save(const peers::Bytes& file, const std::string& unixPath) {
  std::ofstream(unixPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  return "Z:" + unixPath;
}

struct Row {
  std::string what;
  Medians ours, peer;
  const char* peerName;
};

}  // namespace

int main() {
  try {
    vcl::Application->Initialize();
    formats::RegisterPictureFormats();
    skin::RegisterSkinnedControls();
    app::TForm1* form = nullptr;
    vcl::Application->CreateForm(form);
    form->Show();
    RunUntilIdle();

    const std::string folder = "/tmp/mergeon-answer-bench-" + std::to_string(getpid());
    if (std::system(("mkdir -p " + folder).c_str()) != 0) return 1;
    auto basePixels = Picture(1), overlayPixels = Picture(2), maskPixels = Picture(3);
    const peers::Bytes basePng = EncodePng(basePixels), overlayPng = EncodePng(overlayPixels);
    const std::string basePath = Save(basePng, folder + "/base.png");
    const std::string overlayPath = Save(overlayPng, folder + "/overlay.png");
    const std::string maskPath = Save(EncodePng(maskPixels), folder + "/mask.png");

    std::vector<Row> rows;
    // The load: libpng decoding the same file into rows of its own.
    std::vector<std::vector<uint8_t>> decoded(kHeight, std::vector<uint8_t>(kWidth * 3));
    std::vector<uint8_t*> decodedRows;
    for (auto& row : decoded) decodedRows.push_back(row.data());
    const Medians peerLoad = MedianMs(
        [&](int) {
          if (!peers::ReadPNG(basePng, {kWidth, kHeight, decodedRows.data()})) std::abort();
        },
        false);
    form->LoadOverlay(overlayPath);
    RunUntilIdle();
    const Medians load = MedianMs([&](int) { form->LoadBase(basePath); }, true);
    rows.push_back({"PNG load into the base slot", load, peerLoad, "libpng decode"});

    auto blendChange = [&](int i) {
      form->BlendComboBox->SetItemIndex(1 + i % 3);
      form->BlendComboBoxChange(form->BlendComboBox);
    };
    const auto [blend, blendPipeline] = CommandAndPipeline(blendChange);
    rows.push_back({"blend-mode change", blend, blendPipeline, "pipeline alone"});

    // A drag moves the bar and the bar tells the form.
    // The same change as a user makes it: a click opens the mode box's list on its palette, a
    // click on an item closes it and runs the change; timed from the second click.
    form->OverlayEditBtnClick(form->OverlayEditBtn);
    RunUntilIdle();
    auto click = [](POINT at) {
      SetCursorPos(at.x, at.y);
      INPUT input[2] = {};
      input[0].type = input[1].type = INPUT_MOUSE;
      input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      SendInput(2, input, sizeof(INPUT));
    };
    // The mode box's list opens from its arrow button (a click on its text only places the caret).
    // It opens scrolled to the mode already chosen, so the item to click is found in the open
    // list itself: a guessed place would land on the chosen mode again now and then, and such a
    // click changes nothing and times nothing.
    std::vector<int> meant, got;  // the item each click was aimed at, the mode after it
    const auto openList = [&](int i) {
      if (i > 0) got.push_back(form->BlendComboBox->ItemIndex());
      RECT box{};
      GetWindowRect(form->BlendComboBox->Handle(), &box);
      click({box.right - (box.bottom - box.top) / 2, (box.top + box.bottom) / 2});
    };
    const Medians clicked = MedianMs(
        [&](int i) {
          COMBOBOXINFO info{};
          info.cbSize = sizeof info;
          if (!GetComboBoxInfo(form->BlendComboBox->Handle(), &info) || !IsWindowVisible(info.hwndList)) {
            meant.push_back(-1);  // the list did not open
            return;
          }
          const int chosen = form->BlendComboBox->ItemIndex();
          const int count = int(SendMessageW(info.hwndList, LB_GETCOUNT, 0, 0));
          const int top = int(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0));
          // One to three items below the top of the list, never the mode already chosen.
          int target = std::min(top + 1 + i % 3, count - 1);
          if (target == chosen) target = target + 1 < count ? target + 1 : top;
          meant.push_back(target);
          RECT item{};
          SendMessageW(info.hwndList, LB_GETITEMRECT, WPARAM(target), LPARAM(&item));
          POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
          ClientToScreen(info.hwndList, &at);
          click(at);
        },
        true, openList);
    rows.push_back({"blend-mode change by clicks", clicked, blendPipeline, "pipeline alone"});
    got.push_back(form->BlendComboBox->ItemIndex());
    int landed = 0;
    for (size_t k = 0; k < meant.size(); ++k) landed += meant[k] >= 0 && meant[k] == got[k];
    // A click that missed its item times something else: the row counts only when all landed.
    std::fprintf(stderr, "the clicks chose the item they were aimed at %d of %d times\n", landed, kRepeats);

    auto opacityStep = [&](int i) {
      form->OpacityBar->SetPosition(250 - i * 5);
      form->OpacityBarChange(form->OpacityBar);
    };
    const auto [opacity, opacityPipeline] = CommandAndPipeline(opacityStep);
    rows.push_back({"opacity drag step", opacity, opacityPipeline, "pipeline alone"});

    auto views = [&](int i) {
      if (i % 2)
        form->Zoom100BtnClick(form->Zoom100Btn);
      else
        form->ZoomFitBtnClick(form->ZoomFitBtn);
    };
    const auto [viewsIdle, viewsHandler] = CommandAndPipeline(views);
    rows.push_back({"fit / 100% view", viewsIdle, viewsHandler, "handler alone"});

    // The same commands with a mask of the picture's size loaded.
    form->LoadMask(maskPath);
    // At the zoom the rows without a mask ran at (the view rows ended at 100 %, where the view
    // shows its scroll bars): the two sets of rows then do the same work but for the mask.
    form->ZoomFitBtnClick(form->ZoomFitBtn);
    RunUntilIdle();
    const auto [maskedBlend, maskedBlendPipeline] = CommandAndPipeline(blendChange);
    rows.push_back({"blend-mode change, masked", maskedBlend, maskedBlendPipeline, "pipeline alone"});
    const auto [maskedOpacity, maskedOpacityPipeline] = CommandAndPipeline(opacityStep);
    rows.push_back({"opacity drag step, masked", maskedOpacity, maskedOpacityPipeline, "pipeline alone"});

    std::printf("%d x %d picture, X11 driver; medians of %d, ms from the command to an idle, repainted window (wall)\n"
                "and the main thread's processor time meanwhile (thread)\n",
                kWidth, kHeight, kRepeats);
    std::printf("%-28s | %9s %9s | %9s %9s %-15s | %6s\n", "what", "ours", "thread", "peer", "thread", "", "x");
    for (const Row& row : rows)
      std::printf("%-28s | %9.1f %9.1f | %9.1f %9.1f %-15s | %6.2f\n", row.what.c_str(), row.ours.wallMs,
                  row.ours.threadMs, row.peer.wallMs, row.peer.threadMs, row.peerName, row.ours.wallMs / row.peer.wallMs);
    std::fflush(stdout);
    (void)std::system(("rm -rf " + folder).c_str());
    delete form;
  } catch (...) {
    std::fprintf(stderr, "app_answer_bench: an exception ended the run\n");
    return 1;
  }
  return 0;
}

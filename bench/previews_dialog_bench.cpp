// How long the parameters preview dialog keeps its user waiting while a large JPEG 2000 preview
// runs: the dialog opens on the JPEG 2000 page of a large picture with "Lock Preview" on, and a
// rate of "250" is typed key by key ("2", "25", "250"), one key per tick of a 10 ms timer. The
// gap between two ticks while the dialog is up is the call of the user-interface thread in
// between (the message loop runs no timer while a handler works), taken in wall time and in the
// thread's processor time (on a shared machine the wall clock also counts the waits for a
// processor). Two gaps are reported: the longest of the run, and the one in which the last
// rate's result arrived (the tick that first sees its compressed size). The run ends there.
//
// Beside it, the peer: the same picture encoded at rate 0.25 and decoded back once, in the
// calling thread, through the I/O object (the work one preview must do). Each row prints the
// median over the rounds, and the process's peak resident memory above the start of the run.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_previews_bench.exe
// (MERGEON_PREVIEWS_BENCH_SIZE=WxH for another picture, MERGEON_PREVIEWS_BENCH_ROUNDS=n).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/interleaved_runs.h"
#include "imaging/dialogs/io_previews.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "tests/support/peak_memory.h"
#include "vcl/controls/application.h"
#include "vcl/controls/timer.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

struct TBenchSize {
  int width = 6000, height = 4000;
};

TBenchSize SizeFromEnvironment() {
  TBenchSize size;
  if (const char* text = std::getenv("MERGEON_PREVIEWS_BENCH_SIZE")) {
    int w = 0, h = 0;
    if (std::sscanf(text, "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 20000 && h <= 20000) size = {w, h};
  }
  return size;
}

int RoundsFromEnvironment() {
  const char* text = std::getenv("MERGEON_PREVIEWS_BENCH_ROUNDS");
  const int rounds = text ? std::atoi(text) : 0;
  return rounds >= 1 && rounds <= 20 ? rounds : 1;
}

// A photograph-like picture: smooth gradients with fine texture, so that the encoder has work.
std::unique_ptr<TIEBitmap> BenchPicture(const TBenchSize& size) {
  auto bitmap = std::make_unique<TIEBitmap>(size.width, size.height, ie24RGB);
  uint32_t noise = 12345;
  for (int y = 0; y < size.height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->GetScanline(y));
    for (int x = 0; x < size.width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int grain = int((noise >> 24) & 15);
      row[3 * x] = uint8_t((x * 255 / size.width + grain) & 255);
      row[3 * x + 1] = uint8_t((y * 255 / size.height + grain) & 255);
      row[3 * x + 2] = uint8_t(((x + y) / 7 + grain) & 255);
    }
  }
  return bitmap;
}

// The compressed size the dialog shows for the rate, from one encode in the calling thread.
std::string EncodedSizeCaption(TIEBitmap* picture, double rate) {
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(picture);
  io->Params().J2000Rate = rate;
  io->Params().J2000ColorSpace = 1;
  io->Params().SamplesPerPixel = 3;
  io->Params().BitsPerSample = 8;
  vcl::TMemoryStream stream;
  io->SaveJ2KToStream(&stream);
  return std::to_string(stream.Size()) + " bytes";
}

void EncodeAndDecode(TIEBitmap* picture) {
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(picture);
  io->Params().J2000Rate = 0.25;
  io->Params().J2000ColorSpace = 1;
  io->Params().SamplesPerPixel = 3;
  io->Params().BitsPerSample = 8;
  vcl::TMemoryStream stream;
  io->SaveJ2KToStream(&stream);
  TIEBitmap result;
  std::unique_ptr<TImageIO> back = TImageIO::CreateFromBitmap(&result);
  stream.SetPosition(0);
  back->LoadJ2KFromStream(&stream);
}

// One call of the user-interface thread: its wall and processor time.
struct TCallTimes {
  double wallMs = 0, cpuMs = 0;
};

struct TDialogRun {
  TCallTimes longest;  // the longest wall gap and, apart, the most processor time of one gap
  TCallTimes arrival;  // the gap in which the last rate's result arrived
  bool completed = false;
};

TDialogRun TypeRateInDialog(TIEBitmap* picture, const std::string& expected) {
  TDialogRun run;
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(picture);
  io->SetPreviewsParams(ioppDefaultLockPreview);
  io->Params().J2000Rate = 1;
  TfIOPreviews* form = nullptr;
  io->OnIOPreview = [&](vcl::TObject*, vcl::TForm* shown) { form = static_cast<TfIOPreviews*>(shown); };
  vcl::TTimer timer(nullptr);
  timer.SetInterval(10);
  const char* keys[] = {"2", "25", "250"};
  size_t next = 0;
  TCallTimes lastTick{-1, -1};
  timer.OnTimer = [&](vcl::TObject*) {
    if (!form || !form->FormState().Contains(vcl::fsModal)) return;
    const TCallTimes now{bench::ClockMs(CLOCK_MONOTONIC), bench::ClockMs(CLOCK_THREAD_CPUTIME_ID)};
    const TCallTimes gap{now.wallMs - lastTick.wallMs, now.cpuMs - lastTick.cpuMs};
    const bool measured = lastTick.wallMs >= 0;
    if (measured) {
      run.longest.wallMs = std::max(run.longest.wallMs, gap.wallMs);
      run.longest.cpuMs = std::max(run.longest.cpuMs, gap.cpuMs);
    }
    lastTick = now;
    TfIOPreviews::TPage& page = form->Page(TfIOPreviews::pkJ2000);
    if (next < 3) {
      SetWindowTextA(page.Quality->Handle(), keys[next++]);
    } else if (page.CompressedSize->Caption() == expected) {
      if (measured) run.arrival = gap;
      run.completed = true;
      form->SetModalResult(vcl::mrCancel);
    }
  };
  io->DoPreviews(512);
  timer.SetEnabled(false);
  return run;
}

}  // namespace

int main(int, char**) {
  ImageIOStaticInit();
  RegisterPreviewsDialog();
  const TBenchSize size = SizeFromEnvironment();
  const int rounds = RoundsFromEnvironment();
  std::unique_ptr<TIEBitmap> picture = BenchPicture(size);
  const std::string expected = EncodedSizeCaption(picture.get(), 0.25);
  std::printf("picture %d x %d, rate 0.25 encodes to %s, %d round(s)\n", size.width, size.height, expected.c_str(),
              rounds);

  std::vector<double> peerMs, dialogMs, longestWall, longestCpu, arrivalWall, arrivalCpu;
  uint64_t peerPeak = 0, dialogPeak = 0;
  bool allCompleted = true;
  for (int round = 0; round < rounds; ++round) {
    test_files::ResetPeakMemory();
    const uint64_t peerBase = test_files::PeakMemoryBytes();
    peerMs.push_back(bench::TimeOnce([&] { EncodeAndDecode(picture.get()); }).wallMs);
    peerPeak = std::max(peerPeak, test_files::PeakMemoryBytes() - peerBase);

    test_files::ResetPeakMemory();
    const uint64_t dialogBase = test_files::PeakMemoryBytes();
    TDialogRun run;
    dialogMs.push_back(bench::TimeOnce([&] { run = TypeRateInDialog(picture.get(), expected); }).wallMs);
    dialogPeak = std::max(dialogPeak, test_files::PeakMemoryBytes() - dialogBase);
    longestWall.push_back(run.longest.wallMs);
    longestCpu.push_back(run.longest.cpuMs);
    arrivalWall.push_back(run.arrival.wallMs);
    arrivalCpu.push_back(run.arrival.cpuMs);
    allCompleted = allCompleted && run.completed;
  }
  std::printf("%-52s %10.0f ms  peak +%6.0f MB\n", "peer: one encode and decode, calling thread", bench::Median(peerMs),
              double(peerPeak) / 1048576.0);
  std::printf("%-52s %10.0f ms  peak +%6.0f MB\n", "dialog: open, type \"250\", last result shown",
              bench::Median(dialogMs), double(dialogPeak) / 1048576.0);
  std::printf("%-52s %10.1f ms  processor %8.1f ms\n", "dialog: longest user-interface call, wall",
              bench::Median(longestWall), bench::Median(longestCpu));
  std::printf("%-52s %10.1f ms  processor %8.1f ms\n", "dialog: the call in which the last result arrived",
              bench::Median(arrivalWall), bench::Median(arrivalCpu));
  if (!allCompleted) std::printf("the dialog never showed the last rate's result\n");
  return allCompleted ? 0 : 1;
}

// What reading and writing form data costs as it grows: a memo's lines, a list box's items and a
// status bar's panels (a collection) at 3,000, 30,000 and 300,000, panels side by side on one form
// at 5,000 to 40,000, and the main form's own text. Each row writes a form holding that much with
// vcl::WriteComponent, reads the text into a fresh form with vcl::ReadComponent and frees that
// form; the medians of the rounds are printed with the time per line (item, component) and the
// process's peak resident memory above the start of the step (the largest of the rounds).
// Reading, writing and freeing that follow the text keep the time per line of the largest row
// within 1.5 times the smallest's.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/form_data_bench.exe [row filter]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "app/main_form.h"
#include "bench/interleaved_runs.h"
#include "tests/support/peak_memory.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"

namespace {

// Every row takes the same rounds: a single round of the largest rows counted the fresh pages
// of its first allocations, which the smaller rows' medians left out.
constexpr int kFormDataRounds = 3;

// A form holding `count` of one kind of thing, made in code.
using TFormFiller = std::function<void(vcl::TForm* form, int count)>;

void FillMemo(vcl::TForm* form, int count) {
  auto* memo = new vcl::TMemo(form);
  memo->SetName("BenchMemo");
  memo->SetParent(form);
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(1, char('a' + i % 26)) + "\r\n";
  memo->Lines()->SetText(text);
}

void FillListBox(vcl::TForm* form, int count) {
  auto* list = new vcl::TListBox(form);
  list->SetName("BenchList");
  list->SetParent(form);
  vcl::TStringsUpdate update(list->Items());
  for (int i = 0; i < count; ++i) list->Items()->Add("item " + std::to_string(i));
}

void FillStatusBar(vcl::TForm* form, int count) {
  auto* bar = new vcl::TStatusBar(form);
  bar->SetName("BenchBar");
  bar->SetParent(form);
  vcl::TCollectionUpdate update(bar->Panels());
  for (int i = 0; i < count; ++i) bar->Panels()->Add()->SetWidth(10 + i % 50);
}

void FillPanels(vcl::TForm* form, int count) {
  for (int i = 0; i < count; ++i) {
    auto* panel = new vcl::TPanel(form);
    panel->SetName("Panel" + std::to_string(i));
    panel->SetParent(form);
    panel->SetBounds(i % 100 * 8, i / 100 * 8, 8, 8);
  }
}

std::string FormText(vcl::TComponent* root) {
  vcl::TStringStream text("");
  vcl::WriteComponent(&text, root);
  return text.DataString();
}

struct TFormDataStep {
  double ms = 0;
  uint64_t peakBytes = 0;
  std::string error;
};

// The median time of the rounds of `step` and its largest peak memory above its start.
TFormDataStep Measure(int rounds, const std::function<void()>& prepare, const std::function<void()>& step,
                      const std::function<void()>& after) {
  TFormDataStep result;
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    prepare();
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    try {
      times.push_back(bench::TimeOnce(step).wallMs);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    // The peak after the reset may read below the start where the step gave memory back.
    const uint64_t peak = test_files::PeakMemoryBytes();
    result.peakBytes = std::max(result.peakBytes, peak > before ? peak - before : 0);
    after();
    if (!result.error.empty()) break;
  }
  result.ms = bench::Median(times);
  return result;
}

void PrintStep(const std::string& row, const char* direction, int count, const char* unit, const TFormDataStep& step) {
  if (!step.error.empty()) {
    std::printf("%-30s %-6s %8d %-10s failed: %s\n", row.c_str(), direction, count, unit, step.error.c_str());
    return;
  }
  std::printf("%-30s %-6s %8d %-10s %10.1f ms %9.3f us/%s  peak %7.1f MB\n", row.c_str(), direction, count, unit,
              step.ms, step.ms * 1000.0 / count, unit, double(step.peakBytes) / (1 << 20));
  std::fflush(stdout);
}

// One row: the form filled with `count`, written, its text read into a fresh form, and that
// form freed.
void RunFormDataRow(const std::string& name, const char* unit, int count, const TFormFiller& fill) {
  const int rounds = kFormDataRounds;
  std::string text;
  std::unique_ptr<vcl::TForm> source;
  const TFormDataStep written = Measure(
      rounds,
      [&] {
        source = std::make_unique<vcl::TForm>(nullptr);
        source->SetName("BenchHolder");
        fill(source.get(), count);
      },
      [&] { text = FormText(source.get()); }, [&] { source.reset(); });
  PrintStep(name, "write", count, unit, written);
  if (!written.error.empty()) return;
  std::unique_ptr<vcl::TForm> target;
  const TFormDataStep read = Measure(
      rounds, [&] { target = std::make_unique<vcl::TForm>(nullptr); },
      [&] {
        vcl::TStringStream stream(text);
        vcl::ReadComponent(&stream, target.get());
      },
      [&] { target.reset(); });
  PrintStep(name, "read", count, unit, read);
  if (!read.error.empty()) return;
  const TFormDataStep freed = Measure(
      rounds,
      [&] {
        target = std::make_unique<vcl::TForm>(nullptr);
        vcl::TStringStream stream(text);
        vcl::ReadComponent(&stream, target.get());
      },
      [&] { target.reset(); }, [] {});
  PrintStep(name, "free", count, unit, freed);
}

// The main form's own text: written whole, and read into a main form made without it (what
// making the form reads).
void RunMainFormRow() {
  app::StartLibraries();
  {
    std::unique_ptr<app::TForm1> form(vcl::NewForm<app::TForm1>(nullptr));
    std::string text;
    const TFormDataStep written = Measure(kFormDataRounds, [] {}, [&] { text = FormText(form.get()); }, [] {});
    const std::string name = "main form (" + std::to_string(text.size()) + " bytes)";
    PrintStep(name, "write", 1, "form", written);
    std::unique_ptr<app::TForm1> target;
    const TFormDataStep read = Measure(
        kFormDataRounds, [&] { target = std::make_unique<app::TForm1>(nullptr); },
        [&] {
          vcl::TStringStream stream(text);
          vcl::ReadComponent(&stream, target.get());
        },
        [&] { target.reset(); });
    PrintStep(name, "read", 1, "form", read);
  }
  app::StopLibraries();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string filter = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return filter.empty() || name.find(filter) != std::string::npos; };
  struct TFormDataRow {
    const char* name;
    const char* unit;
    std::vector<int> counts;
    TFormFiller fill;
  };
  const TFormDataRow rows[] = {
      {"memo lines", "line", {3000, 30000, 300000}, FillMemo},
      {"list-box items", "item", {3000, 30000, 300000}, FillListBox},
      {"status-bar panels (collection)", "item", {3000, 30000, 300000}, FillStatusBar},
      {"panels side by side", "component", {5000, 10000, 20000, 40000}, FillPanels},
  };
  for (const TFormDataRow& row : rows) {
    if (!wanted(row.name)) continue;
    for (int count : row.counts) RunFormDataRow(row.name, row.unit, count, row.fill);
  }
  if (wanted("main form")) RunMainFormRow();
  return 0;
}

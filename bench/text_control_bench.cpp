// A key in the memo editor (TIETextControl) in a 190 x 140 box holding 1,000, 5,000 and 20,000
// characters: a typed character (taken back untimed), an arrow (Right and Left in turn), Backspace
// (the character typed back untimed) and a paste at the start of as many characters as the memo holds (the memo
// set back untimed), each repainted at once, against the platform's multi-line edit doing the
// same in a box of the same size with the same text.
// The goal: a key costs at most 16 ms at 20,000 characters; a paste costs in proportion to
// the pasted text.
//
// Google Benchmark's processor time of the calling (main) thread, the median of
// kMemoRepetitions runs; the closing table sets the two side by side.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/text_control_bench.exe
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_common.h"
#include "imaging/base/system_info.h"
#include "imaging/vect/text_control.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/win.h"

namespace {

constexpr int kMemoLengths[] = {1000, 5000, 20000};
constexpr int kMemoRepetitions = 7;
constexpr int kMemoKeysPerRun = 60;
constexpr int kMemoBoxWidth = 190, kMemoBoxHeight = 140;

enum MemoAction { kTypeCharacter, kArrow, kBackspace, kPaste };
const char* const kMemoActionNames[] = {"Type", "Arrow", "Backspace", "Paste"};

std::string MemoBenchText(int length) {
  static const char* const words[] = {"layer ", "a ", "composite ", "of ", "pictures ", "with\n", "masks ", "and "};
  std::string text;
  for (size_t w = 0; text.size() < size_t(length); ++w) text += words[w % 8];
  text.resize(size_t(length));
  return text;
}

void PutOnClipboard(const std::string& text) {
  if (!imaging::OpenClipboardRetry()) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  if (auto* data = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(data, text.data(), text.size());
    GlobalUnlock(block);
  }
  if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  CloseClipboard();
}

// A key as a window receives it, then the paint it asked for.
void PressKey(HWND window, WORD key, char typed, bool ctrl = false) {
  BYTE state[256] = {}, saved[256];
  GetKeyboardState(state);
  std::memcpy(saved, state, sizeof(state));
  if (ctrl) state[VK_CONTROL] = 0x80;
  SetKeyboardState(state);
  SendMessageA(window, WM_KEYDOWN, key, 1);
  if (typed) SendMessageA(window, WM_CHAR, static_cast<uint8_t>(typed), 1);
  SendMessageA(window, WM_KEYUP, key, 0xC0000001);
  SetKeyboardState(saved);
  UpdateWindow(window);
}

// One editor under the benchmark: ours or the platform's, holding the memo, caret at the start.
struct MemoUnderTest {
  std::unique_ptr<vcl::TForm> form;
  imaging::TIETextControl* memo = nullptr;
  HWND window = nullptr;

  MemoUnderTest(bool ours, const std::string& text) {
    form = std::make_unique<vcl::TForm>(nullptr);
    form->SetBounds(40, 40, 300, 250);
    form->Show();
    if (ours) {
      memo = new imaging::TIETextControl(form.get());
      memo->SetParent(form.get());
      memo->SetBounds(0, 0, kMemoBoxWidth, kMemoBoxHeight);
      memo->MemoFont()->SetName("Arial");
      memo->MemoFont()->SetHeight(-14);
      window = memo->Handle();
    } else {
      window = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                               kMemoBoxWidth, kMemoBoxHeight, form->Handle(), nullptr, GetModuleHandleA(nullptr),
                               nullptr);
      SendMessageA(window, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    SetText(text);
    SetFocus(window);
  }
  ~MemoUnderTest() {
    if (!memo && window) DestroyWindow(window);
  }

  void SetText(const std::string& text) {
    if (memo) {
      memo->SetContent(text, {}, {});
      memo->BeginEdit();
      memo->Repaint();
    } else {
      std::string platformText;
      for (char c : text) platformText += c == '\n' ? std::string("\r\n") : std::string(1, c);
      SetWindowTextA(window, platformText.c_str());
      SendMessageA(window, EM_SETSEL, 0, 0);
      UpdateWindow(window);
    }
    vcl::Application->ProcessMessages();
  }
};

void RunMemoKeys(benchmark::State& state, bool ours) {
  const int length = int(state.range(0));
  const auto action = MemoAction(state.range(1));
  const std::string text = MemoBenchText(length);
  if (action == kPaste) PutOnClipboard(text);
  MemoUnderTest editor(ours, text);
  bool right = true;
  for (auto _ : state) {
    switch (action) {
      case kTypeCharacter:
        PressKey(editor.window, 'X', 'x');
        state.PauseTiming();
        PressKey(editor.window, VK_BACK, 0);
        state.ResumeTiming();
        break;
      case kArrow:
        PressKey(editor.window, right ? VK_RIGHT : VK_LEFT, 0);
        right = !right;
        break;
      case kBackspace:
        state.PauseTiming();
        PressKey(editor.window, 'X', 'x');
        state.ResumeTiming();
        PressKey(editor.window, VK_BACK, 0);
        break;
      case kPaste:
        PressKey(editor.window, 'V', 0x16, true);  // Ctrl+V, with the control character it types
        state.PauseTiming();
        editor.SetText(text);
        state.ResumeTiming();
        break;
    }
  }
}

void OursMemoKey(benchmark::State& state) { RunMemoKeys(state, true); }
void PlatformEditKey(benchmark::State& state) { RunMemoKeys(state, false); }


}  // namespace

int main(int argc, char** argv) {
  for (auto* row : {benchmark::RegisterBenchmark("OursMemoKey", OursMemoKey),
                    benchmark::RegisterBenchmark("PlatformEditKey", PlatformEditKey)}) {
    for (int length : kMemoLengths)
      for (int action = kTypeCharacter; action <= kPaste; ++action) row->Args({length, action});
    row->Unit(benchmark::kMillisecond)->Iterations(kMemoKeysPerRun)->Repetitions(kMemoRepetitions);
    row->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  bench::CPUMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nProcessor time per key, medians of %d runs (ms):\n%8s %10s %12s %12s\n", kMemoRepetitions,
              "length", "key", "memo", "platform");
  for (int length : kMemoLengths)
    for (int action = kTypeCharacter; action <= kPaste; ++action) {
      const std::string args = std::to_string(length) + "/" + std::to_string(action);
      std::printf("%8d %10s %12.3f %12.3f\n", length, kMemoActionNames[action], reporter.Median("OursMemoKey/" + args),
                  reporter.Median("PlatformEditKey/" + args));
    }
  benchmark::Shutdown();
  return 0;
}

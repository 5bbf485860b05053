// The floor under the program's waiting Open dialog: the platform's own Open dialog, explorer
// style with a hook that does nothing (as the program asks for it), owned by a plain window and
// shown on a folder of files, without the program's libraries or skin. Once the dialog has
// settled, nothing typed: its main thread's processor time in 10 s, per second, and per wake-up
// (the file-name field's caret blinks twice a second; each blink is one wake-up): what the
// platform alone spends, beside the program's row "Open dialog waiting" in app_answer_bench,
// which prints the same figures. Then, in a spell of its own (a hook on the thread's messages
// costs the thread requests to the server), the messages the thread took.
// Run under the X11 driver: tools/x11-test build/bench/bare_open_dialog_bench.exe
#include <windows.h>
#include <commdlg.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/waiting_thread_watch.h"

namespace {

constexpr DWORD kListingMs = 2000;

struct Watch {
  clockid_t mainClock{};
  DWORD mainThread = GetCurrentThreadId();
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND dialog = nullptr;
  bench::TWaitingSpell spell;
  std::atomic<bool> counting{false};
  std::vector<std::string> taken;  // what the thread took from its queue while listed
};
Watch watch;

LRESULT CALLBACK NoteTaken(int code, WPARAM removed, LPARAM param) {
  if (code == HC_ACTION && removed == PM_REMOVE && watch.counting) {
    const auto* msg = reinterpret_cast<const MSG*>(param);
    char name[64] = {};
    GetClassNameA(msg->hwnd, name, sizeof name);
    char item[96];
    std::snprintf(item, sizeof item, "0x%04X to %s", msg->message, name);
    watch.taken.push_back(item);
  }
  return CallNextHookEx(nullptr, code, removed, param);
}

UINT_PTR CALLBACK QuietHook(HWND wnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_INITDONE) {
    watch.dialog = GetParent(wnd);
    SetEvent(watch.shown);
  }
  return 0;
}

DWORD WINAPI Sample(void*) {
  if (WaitForSingleObject(watch.shown, 30000) != WAIT_OBJECT_0) return 0;
  Sleep(bench::kWaitingSettleMs);
  watch.spell = bench::WatchWaitingThread(watch.mainClock, bench::kWaitingSpellSeconds);
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, NoteTaken, nullptr, watch.mainThread);
  watch.counting = true;
  Sleep(kListingMs);
  watch.counting = false;
  UnhookWindowsHookEx(hook);
  PostMessageW(watch.dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

// A folder of files enough for the dialog's list to scroll, as the program's tests show it.
std::string MakeFolder() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "bare-open-dialog-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < 80; ++i) {
    const std::string name = folder + "\\picture-" + std::to_string(100 + i) + ".bmp";
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return folder;
}

void RemoveFolder(const std::string& folder) {
  for (int i = 0; i < 80; ++i) DeleteFileA((folder + "\\picture-" + std::to_string(100 + i) + ".bmp").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

int main() {
  pthread_getcpuclockid(pthread_self(), &watch.mainClock);
  const std::string folder = MakeFolder();
  HWND owner = CreateWindowExA(0, "Static", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  SetForegroundWindow(owner);
  // The pointer off the dialog, as where a user's hand rests (a pointer resting on the file list
  // adds the platform's polling of whether it left).
  SetCursorPos(1279, 799);
  char file[MAX_PATH] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "Pictures\0*.bmp;*.png;*.jpg\0All files\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  ofn.lpfnHook = QuietHook;
  HANDLE sampler = CreateThread(nullptr, 0, Sample, nullptr, 0, nullptr);
  GetOpenFileNameA(&ofn);
  WaitForSingleObject(sampler, INFINITE);
  CloseHandle(sampler);
  DestroyWindow(owner);
  RemoveFolder(folder);
  const bench::TWaitingSpell& spell = watch.spell;
  if (spell.msPerSecond.empty()) {
    std::fprintf(stderr, "the dialog was never shown\n");
    return 1;
  }
  std::printf("bare Open dialog waiting: main thread %.1f ms per 10 s (goal of the program: under 5), a second: median "
              "%.2f ms, seconds:",
              spell.PerTenSeconds(), bench::Median(spell.msPerSecond));
  for (double ms : spell.msPerSecond) std::printf(" %.2f", ms);
  std::printf("\nper wake-up: %zu wake-ups, cheapest %.3f ms, median %.3f ms\n", spell.burstMs.size(),
              spell.CheapestBurst(), spell.MedianBurst());
  std::printf("messages taken in %lu ms after: %zu\n", static_cast<unsigned long>(kListingMs), watch.taken.size());
  std::vector<std::pair<std::string, int>> counts;
  for (const std::string& item : watch.taken) {
    auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == item; });
    if (at == counts.end()) counts.push_back({item, 1}); else ++at->second;
  }
  for (const auto& [item, count] : counts) std::printf("  %5d  %s\n", count, item.c_str());
  return 0;
}

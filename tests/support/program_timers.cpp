#include "tests/support/program_timers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "tests/support/screen_capture.h"

namespace program_timers {

namespace {

using SetTimerCall = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
using KillTimerCall = BOOL(WINAPI*)(HWND, UINT_PTR);

SetTimerCall platformSetTimer = nullptr;
KillTimerCall platformKillTimer = nullptr;
DWORD ledgerThread = 0;

// A timer by its window and identifier (the identifier the platform gave for a timer of no window).
using TTimerKey = std::pair<HWND, UINT_PTR>;
struct TTimerEntry {
  DWORD interval = 0;
  DWORD lastTick = 0;  // when it was set or last ticked (GetTickCount)
};

// Never destroyed: the program's objects kill their timers while the process ends, after the
// destructors of this file's statics would have run.
std::mutex& LedgerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<TTimerKey, TTimerEntry>& Ledger() {
  static auto* ledger = new std::map<TTimerKey, TTimerEntry>;
  return *ledger;
}

bool OnLedgerThread(HWND wnd) {
  return ledgerThread != 0 && (wnd ? GetWindowThreadProcessId(wnd, nullptr) : GetCurrentThreadId()) == ledgerThread;
}

UINT_PTR WINAPI LedgerSetTimer(HWND wnd, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  const UINT_PTR made = platformSetTimer(wnd, id, milliseconds, procedure);
  if (made && OnLedgerThread(wnd)) {
    // The platform ticks no sooner than every ten milliseconds.
    const std::lock_guard<std::mutex> hold(LedgerLock());
    Ledger()[{wnd, wnd ? id : made}] = {std::max<DWORD>(milliseconds, USER_TIMER_MINIMUM), GetTickCount()};
  }
  return made;
}

BOOL WINAPI LedgerKillTimer(HWND wnd, UINT_PTR id) {
  {
    const std::lock_guard<std::mutex> hold(LedgerLock());
    Ledger().erase({wnd, id});
  }
  return platformKillTimer(wnd, id);
}

// Routes the module's import of `function` (its slot in the import table holding the platform's
// address) to `replacement`; the platform's function is returned, null when the module does not
// import it.
void* RouteImport(HMODULE module, void* function, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (!base || !function || dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return nullptr;
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
       ++library) {
    for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk); slot->u1.Function; ++slot) {
      if (slot->u1.Function != reinterpret_cast<ULONG_PTR>(function)) continue;
      DWORD was = 0;
      const bool opened = VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was) != FALSE;
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      if (opened) VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
      return function;
    }
  }
  return nullptr;
}

// When the timer next falls due, as seen from `now`: a tick the ledger did not see (a nested loop
// of the program's dispatched it) moves it on by whole intervals.
DWORD NextDue(const TTimerEntry& timer, DWORD now) {
  const DWORD since = now - timer.lastTick;
  return timer.lastTick + (since / timer.interval + 1) * timer.interval;
}

}  // namespace

void StartLedger() {
  if (ledgerThread) return;
  ledgerThread = GetCurrentThreadId();
  HMODULE user32 = GetModuleHandleA("user32.dll");
  HMODULE program = GetModuleHandleA(nullptr);
  platformSetTimer = reinterpret_cast<SetTimerCall>(reinterpret_cast<void*>(GetProcAddress(user32, "SetTimer")));
  platformKillTimer = reinterpret_cast<KillTimerCall>(reinterpret_cast<void*>(GetProcAddress(user32, "KillTimer")));
  // Both or neither: a ledger that sees timers set but not killed would wait on dead ones.
  if (RouteImport(program, reinterpret_cast<void*>(platformKillTimer), reinterpret_cast<void*>(&LedgerKillTimer)))
    RouteImport(program, reinterpret_cast<void*>(platformSetTimer), reinterpret_cast<void*>(&LedgerSetTimer));
}

void NoteTick(const MSG& message) {
  if (message.message != WM_TIMER || GetCurrentThreadId() != ledgerThread) return;
  const std::lock_guard<std::mutex> hold(LedgerLock());
  const auto timer = Ledger().find({message.hwnd, message.wParam});
  if (timer != Ledger().end()) timer->second.lastTick = GetTickCount();
}

void WaitUntilTimersDueWithinHaveTicked(int spanMs) {
  if (GetCurrentThreadId() != ledgerThread) return;
  const DWORD start = GetTickCount();
  const auto noneDue = [&] {
    const DWORD now = GetTickCount();
    const std::lock_guard<std::mutex> hold(LedgerLock());
    for (auto timer = Ledger().begin(); timer != Ledger().end();) {
      // A window's timers end with it.
      if (timer->first.first && !IsWindow(timer->first.first)) {
        timer = Ledger().erase(timer);
        continue;
      }
      if (NextDue(timer->second, now) - start <= DWORD(spanMs)) return false;
      ++timer;
    }
    return true;
  };
  // The bound only guards against a thread that stops ticking its timers.
  screen_test::PumpUntil(noneDue, spanMs + 5000);
}

}  // namespace program_timers

#include "tests/support/other_clipboard_program.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/file_helpers.h"

namespace clipboard_peer {

namespace {

constexpr DWORD kPlatformNoticesMs = 5000;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Waits, handling the thread's messages, until `done` or the bound passes.
bool WaitFor(bool (*done)(DWORD), DWORD since) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kPlatformNoticesMs) {
    if (done(since)) return true;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  return done(since);
}

bool ClipboardChangedSince(DWORD sequence) { return GetClipboardSequenceNumber() != sequence; }
bool ClipboardClosed(DWORD) { return GetOpenClipboardWindow() == nullptr; }

// This program copies a text, and the platform owns the display's clipboard with it: the platform
// asks a program for what it offers only when that program takes the clipboard from the platform.
bool PlatformOwnsTheClipboard() {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 5);
  if (text) {
    std::memcpy(GlobalLock(text), "mine", 5);
    GlobalUnlock(text);
    if (!SetClipboardData(CF_TEXT, text)) GlobalFree(text);
  }
  CloseClipboard();
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kPlatformNoticesMs) {
    const std::vector<std::string> targets = Targets();
    if (std::find(targets.begin(), targets.end(), "UTF8_STRING") != targets.end()) {
      DWORD settled = GetTickCount();
      WaitFor([](DWORD since) { return GetTickCount() - since >= 500; }, settled);
      return true;
    }
    Sleep(20);
  }
  return false;
}

// The silent owner: a window of its own takes the CLIPBOARD selection, and every request for
// what it offers goes unanswered. It says "owned" once the server has it as the owner, "asked"
// at each request, and "cleared" when another program has taken the clipboard from it.
const char* const kSilentOwnerScript = R"(import ctypes, sys, time
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
clipboard = x.XInternAtom(display, b"CLIPBOARD", 0)
x.XSetSelectionOwner(display, clipboard, window, 0)
if x.XGetSelectionOwner(display, clipboard) != window:
    sys.exit(1)
print("owned", flush=True)
event = ctypes.create_string_buffer(256)
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
while True:
    x.XNextEvent(display, event)
    kind = ctypes.c_int.from_buffer(event).value
    if kind == 30:  # SelectionRequest: noted, never answered
        print("asked", flush=True)
    elif kind == 29:  # SelectionClear: another program owns the clipboard now
        print("cleared", flush=True)
)";

}  // namespace

bool Available() { return test_files::HaveTool("xclip"); }

std::vector<std::string> Targets() {
  std::string out;
  if (test_files::RunShell("timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null", &out) != 0) return {};
  std::vector<std::string> targets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) targets.push_back(line);
  return targets;
}

bool ReadTarget(const std::string& target, const std::string& file) {
  return test_files::RunShell("timeout 10 xclip -selection clipboard -t " + Quoted(target) + " -o > " + Quoted(file)) == 0 &&
         !test_files::ReadFileBytes(file).empty();
}

TOtherProgramCopy::~TOtherProgramCopy() { End(); }

void TOtherProgramCopy::End() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  pid_ = 0;
}

bool TOtherProgramCopy::Offer(const std::string& target, const std::string& file) {
  // The platform's clipboard format for the target: a picture file as a bitmap, a PNG under its
  // registered name, any other target under its own name.
  const UINT format = target == "image/bmp"   ? UINT(CF_DIB)
                      : target == "image/png" ? RegisterClipboardFormatA("PNG")
                                              : RegisterClipboardFormatA(target.c_str());
  // Now and then the platform misses a new owner right after a clipboard of this program's:
  // the offer is made again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    End();
    // From a clipboard the platform owns, so that the next change is the platform taking this offer.
    if (!PlatformOwnsTheClipboard()) return false;
    const DWORD sequence = GetClipboardSequenceNumber();
    // In the foreground of a shell of its own (-quiet), so that its process is the one named here.
    std::string out;
    if (test_files::RunShell("xclip -quiet -selection clipboard -t " + Quoted(target) + " -i " + Quoted(file) +
                                 " >/dev/null 2>&1 & echo $!",
                             &out) != 0)
      return false;
    pid_ = std::atoi(out.c_str());
    if (pid_ <= 0) return false;
    // The platform empties its clipboard when it sees the new owner, and puts what the owner
    // offers on it before it closes it again.
    if (WaitFor(ClipboardChangedSince, sequence) && WaitFor(ClipboardClosed, 0) && IsClipboardFormatAvailable(format))
      return true;
  }
  End();
  return false;
}

}  // namespace clipboard_peer

namespace clipboard_peer {

TSilentOwner::~TSilentOwner() { End(); }

void TSilentOwner::End() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  pid_ = 0;
}

bool TSilentOwner::HasSaid(const char* word) const {
  const test_files::Bytes words = test_files::ReadFileBytes(said_);
  return std::string(words.begin(), words.end()).find(word) != std::string::npos;
}

bool TSilentOwner::Said(const char* word) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kPlatformNoticesMs) {
    if (HasSaid(word)) return true;
    if (kill(pid_, 0) != 0) break;
    Sleep(5);
  }
  return false;
}

bool TSilentOwner::LostTheClipboard() const { return pid_ > 0 && HasSaid("cleared"); }

bool TSilentOwner::WaitUntilAsked() { return pid_ > 0 && Said("asked"); }

bool TSilentOwner::Take() {
  End();
  const std::string folder = test_files::MakeTempDir();
  const std::string script = folder + "/silent_owner.py";
  said_ = folder + "/said";
  const std::string& said = said_;
  test_files::WriteFileBytes(script, test_files::ToBytes(kSilentOwnerScript));
  std::string out;
  if (test_files::RunShell("python3 " + Quoted(script) + " > " + Quoted(said) + " 2>&1 & echo $!", &out) != 0) return false;
  pid_ = std::atoi(out.c_str());
  if (pid_ <= 0) return false;
  // Its word that the server made it the owner.
  if (Said("owned")) return true;
  End();
  return false;
}

}  // namespace clipboard_peer

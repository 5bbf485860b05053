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

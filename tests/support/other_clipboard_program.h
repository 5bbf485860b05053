// Another program on the test's X display that uses the clipboard (xclip): it reads what this
// program copied and offers pictures and blocks of its own, as any other program of the desktop
// does. Each offer is a running program that owns the clipboard until another program takes it;
// the object ends it when it goes. For the screen tests (tools/x11-test), where the platform's
// clipboard is the display's.
#pragma once

#include <string>
#include <vector>

#include "vcl/runtime/win.h"

namespace clipboard_peer {

// Whether xclip is on the PATH.
bool Available();

// The targets another program sees offered on the clipboard; empty when none.
std::vector<std::string> Targets();
// Another program pastes the target into a file (a Unix path); false when it got nothing.
bool ReadTarget(const std::string& target, const std::string& file);

// Another program that copies: it owns the clipboard with one target until a program takes it.
class TOtherProgramCopy {
 public:
  TOtherProgramCopy() = default;
  ~TOtherProgramCopy();
  TOtherProgramCopy(const TOtherProgramCopy&) = delete;
  TOtherProgramCopy& operator=(const TOtherProgramCopy&) = delete;

  // Offers the file's bytes as the target and waits until the platform has seen the new owner
  // (its clipboard changed); false when either failed.
  bool Offer(const std::string& target, const std::string& file);

 private:
  void End();
  int pid_ = 0;
};

// Another program that takes the clipboard and then answers nothing, as a hung program does:
// the platform, asked for the clipboard, waits on it in vain.
class TSilentOwner {
 public:
  TSilentOwner() = default;
  ~TSilentOwner();
  TSilentOwner(const TSilentOwner&) = delete;
  TSilentOwner& operator=(const TSilentOwner&) = delete;

  // Starts the program and returns once it owns the display's clipboard (the platform may not
  // have seen it yet); false when it could not.
  bool Take();
  // Returns once the platform has asked the program for what it offers (and waits on its
  // answer); false when it was not asked.
  bool WaitUntilAsked();
  // Whether another program has taken the clipboard from it since: the platform no longer waits
  // on it.
  bool LostTheClipboard() const;

 private:
  void End();
  bool HasSaid(const char* word) const;
  // Waits until the program has said the word, or has ended.
  bool Said(const char* word);
  int pid_ = 0;
  std::string said_;
};

}  // namespace clipboard_peer

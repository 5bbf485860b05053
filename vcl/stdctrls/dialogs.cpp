#include "vcl/stdctrls/dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vcl/controls/window_subclass.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/stdctrls/file_dialog_fit.h"
#include "vcl/stdctrls/file_dialog_unusable_names.h"
#include "vcl/stdctrls/file_list_script_fonts.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

// ---- TCommonDialog ---------------------------------------------------------------------------

namespace {

// The property by which a hook finds its dialog object, on the window the hook runs in.
constexpr char kDialogProperty[] = "VclCommonDialog";

BOOL CALLBACK ForgetDialogObject(HWND wnd, LPARAM) {
  RemovePropA(wnd, kDialogProperty);
  return TRUE;
}

}  // namespace

TCommonDialog::TCommonDialog(TComponent* owner) : TComponent(owner) {}

TCommonDialog::~TCommonDialog() {
  *alive_ = false;
  if (!handle_) return;
  // Freed while its platform dialog is up (by OnShow or OnClose): the hooks find the object no
  // more, and the dialog goes as if cancelled.
  ForgetDialogObject(handle_, 0);
  EnumChildWindows(handle_, ForgetDialogObject, 0);
  if (!closing_) PostMessageA(handle_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// Copies: the handler may free the dialog, and with it the event.
void TCommonDialog::DoShow() {
  FireEvent(OnShow, this);
}

void TCommonDialog::DoClose() {
  FireEvent(OnClose, this);
}

HWND TCommonDialog::OwnerWindow(HWND parentWnd) { return parentWnd ? parentWnd : GetActiveWindow(); }

// An exception may not unwind through the platform's dialog code: it is kept, the dialog is
// cancelled, and Execute raises it once the platform call has returned.
void TCommonDialog::Failed(HWND dialogWnd) {
  if (!failure_) failure_ = std::current_exception();
  if (dialogWnd) PostMessageA(dialogWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

UINT_PTR TCommonDialog::HookMessage(HWND dialogWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // OnShow and OnClose may free the dialog.
  const std::shared_ptr<const bool> alive = alive_;
  try {
    switch (msg) {
      case WM_INITDIALOG:
        handle_ = dialogWnd;
        break;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == CDN_INITDONE && !shown_) {
          shown_ = true;
          DoShow();
        }
        break;
      }
      case WM_DESTROY:
        // OnClose may free the dialog's owner, whose window takes the dialog's down with it and
        // tells it of its end again: the dialog closes once.
        if (closing_) break;
        closing_ = true;
        if (shown_) DoClose();
        if (*alive) handle_ = nullptr;
        break;
      default:
        break;
    }
  } catch (...) {
    // A dialog freed by the handler that raised has no Execute left to raise it.
    if (*alive) Failed(msg == WM_DESTROY ? nullptr : dialogWnd);
  }
  (void)wParam;
  return 0;
}

namespace {

// The platform's dialog gives its owner input back as it ends and hides only then. Given back
// input, a window has its hints for the window manager written anew, and a window manager may
// take it for a window shown afresh and stack it over the dialog: the window next below the
// dialog as it goes, which that window manager hands the keyboard to, was then another
// program's. Put on top again at that moment, as the program's modal forms are, the dialog lies
// over its owner once more, so that the keyboard goes back to the owner.
class TOwnerGivenBackWatch {
 public:
  // `dialog` is the dialog object's record of its window, read while `alive` says the object is.
  TOwnerGivenBackWatch(HWND owner, const HWND& dialog, std::shared_ptr<const bool> alive)
      : owner_(owner ? GetAncestor(owner, GA_ROOT) : nullptr), dialog_(dialog), alive_(std::move(alive)) {
    if (owner_ && !SetWindowSubclass(owner_, Watch, kWatchId, reinterpret_cast<DWORD_PTR>(this))) owner_ = nullptr;
  }
  TOwnerGivenBackWatch(const TOwnerGivenBackWatch&) = delete;
  TOwnerGivenBackWatch& operator=(const TOwnerGivenBackWatch&) = delete;
  ~TOwnerGivenBackWatch() {
    if (owner_ && IsWindow(owner_)) RemoveWindowSubclass(owner_, Watch, kWatchId);
  }

 private:
  static constexpr UINT_PTR kWatchId = 0x4F57;  // "OW"

  static LRESULT CALLBACK Watch(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    const LRESULT result = DefSubclassProc(wnd, msg, wParam, lParam);
    try {
      const auto* watch = reinterpret_cast<TOwnerGivenBackWatch*>(data);
      const HWND dialog = *watch->alive_ ? watch->dialog_ : nullptr;
      if (msg == WM_ENABLE && wParam && dialog && IsWindow(dialog) && IsWindowVisible(dialog))
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } catch (...) {
    }
    return result;
  }

  HWND owner_;
  const HWND& dialog_;
  std::shared_ptr<const bool> alive_;
};

}  // namespace

template <class Call>
bool TCommonDialog::RunDialog(HWND owner, Call call) {
  failure_ = nullptr;
  shown_ = false;
  closing_ = false;
  const std::shared_ptr<const bool> alive = alive_;
  bool accepted;
  {
    const TOwnerGivenBackWatch ownerWatch(owner, handle_, alive);
    accepted = call();
  }
  if (!*alive) return false;
  handle_ = nullptr;
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
  return accepted;
}

// The dialogs that have no CDN_INITDONE are shown once their WM_INITDIALOG is through.
namespace {
template <class Dialog>
Dialog* DialogOfHook(HWND wnd, UINT msg, LPARAM lParam, LPARAM (*custData)(LPARAM)) {
  if (msg == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<Dialog*>(custData(lParam));
    SetPropA(wnd, kDialogProperty, dialog);
    return dialog;
  }
  auto* dialog = static_cast<Dialog*>(GetPropA(wnd, kDialogProperty));
  if (msg == WM_NCDESTROY) RemovePropA(wnd, kDialogProperty);
  return dialog;
}
}  // namespace

// ---- TOpenDialog -----------------------------------------------------------------------------

namespace {
// Room for one path, and for the folder plus many names when several files may be chosen.
constexpr std::size_t kSingleFileBuffer = 4096;
constexpr std::size_t kMultiFileBuffer = 65536;

struct TOptionFlag {
  TOpenOption option;
  DWORD flag;
};
constexpr TOptionFlag kOpenOptionFlags[] = {
    {ofReadOnly, OFN_READONLY},
    {ofOverwritePrompt, OFN_OVERWRITEPROMPT},
    {ofHideReadOnly, OFN_HIDEREADONLY},
    {ofNoChangeDir, OFN_NOCHANGEDIR},
    {ofShowHelp, OFN_SHOWHELP},
    {ofNoValidate, OFN_NOVALIDATE},
    {ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
    {ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
    {ofPathMustExist, OFN_PATHMUSTEXIST},
    {ofFileMustExist, OFN_FILEMUSTEXIST},
    {ofCreatePrompt, OFN_CREATEPROMPT},
    {ofShareAware, OFN_SHAREAWARE},
    {ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
    {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
    {ofNoNetworkButton, OFN_NONETWORKBUTTON},
    {ofNoLongNames, OFN_NOLONGNAMES},
    {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
    {ofEnableIncludeNotify, OFN_ENABLEINCLUDENOTIFY},
    {ofEnableSizing, OFN_ENABLESIZING},
    {ofDontAddToRecent, OFN_DONTADDTORECENT},
    {ofForceShowHidden, OFN_FORCESHOWHIDDEN},
};

LPARAM OpenCustData(LPARAM lParam) { return reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData; }

// The platform's file dialog cannot take a name longer than the longest path it opens: past
// that it overruns its own stack on Return and never comes back. Its file-name field (an edit
// inside the file-name combo box, or a plain edit in older layouts) takes no more than that,
// typed or proposed, counted in UTF-16 units as the platform counts a path (a character outside
// the basic plane takes two).
constexpr std::size_t kLongestFileName = MAX_PATH - 1;

BOOL CALLBACK LimitFileNameEdit(HWND wnd, LPARAM) {
  char className[8] = {};
  GetClassNameA(wnd, className, sizeof className);
  if (lstrcmpiA(className, "Edit") != 0) return TRUE;
  SendMessageA(wnd, EM_LIMITTEXT, kLongestFileName, 0);
  return FALSE;
}

constexpr int kFileNameCombo = 0x47C;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1

void LimitFileNameField(HWND dialogWnd) {
  if (HWND combo = GetDlgItem(dialogWnd, kFileNameCombo))
    EnumChildWindows(combo, LimitFileNameEdit, 0);
  else if (HWND edit = GetDlgItem(dialogWnd, kFileNameEdit))
    LimitFileNameEdit(edit, 0);
}

BOOL CALLBACK FindFileNameEdit(HWND wnd, LPARAM found) {
  char className[8] = {};
  GetClassNameA(wnd, className, sizeof className);
  if (lstrcmpiA(className, "Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = wnd;
  return FALSE;
}

// The file-name field: the edit inside the file-name combo box, or a plain edit.
HWND FileNameEditOf(HWND dialogWnd) {
  HWND edit = nullptr;
  if (HWND combo = GetDlgItem(dialogWnd, kFileNameCombo))
    EnumChildWindows(combo, FindFileNameEdit, reinterpret_cast<LPARAM>(&edit));
  else
    edit = GetDlgItem(dialogWnd, kFileNameEdit);
  return edit;
}

const char kFileNameTooLong[] = "The file name is too long: a name may have at most 259 characters.";
}  // namespace

// Notes when typed or pasted text did not fit the file-name field and was cut at its limit, until
// the field is shorter again: a cut name would be opened as some other file.
class TFileNameCutWatch : public TWindowSubclass {
 public:
  bool Cut() const { return cut_; }

 protected:
  LRESULT SubclassProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // Only what changes the text is looked at; the questions asked here are messages too.
    const bool changesText = msg == WM_CHAR || msg == WM_PASTE || msg == WM_CUT || msg == WM_CLEAR ||
                             (msg == WM_KEYDOWN && wParam == VK_DELETE) || msg == WM_SETTEXT ||
                             msg == EM_REPLACESEL;
    if (!changesText || looking_) return CallPrevious(msg, wParam, lParam);
    looking_ = true;
    HWND edit = Window();
    const std::size_t before = std::size_t(GetWindowTextLengthW(edit));
    DWORD selStart = 0, selEnd = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    const std::size_t kept = before - std::min<std::size_t>(before, selEnd - selStart);
    std::size_t inserted = 0;
    if (msg == WM_CHAR && wParam >= 32) inserted = 1;
    if (msg == WM_PASTE) inserted = ClipboardTextLength(edit);
    looking_ = false;
    const LRESULT result = CallPrevious(msg, wParam, lParam);
    if (!IsWindow(edit)) return result;
    looking_ = true;
    if (kept + inserted > kLongestFileName) cut_ = true;
    if (std::size_t(GetWindowTextLengthW(edit)) < kLongestFileName) cut_ = false;
    looking_ = false;
    return result;
  }

 private:
  static std::size_t ClipboardTextLength(HWND owner) {
    std::size_t length = 0;
    if (!OpenClipboard(owner)) return 0;
    // In UTF-16 units, as the field counts what it takes.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const WCHAR* text = static_cast<const WCHAR*>(GlobalLock(data))) {
        length = std::size_t(lstrlenW(text));
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return length;
  }

  bool cut_ = false;
  bool looking_ = false;
};

namespace {
const char kPathTooLong[] =
    "The path is too long: a folder and file name may have at most 259 characters together.";

std::u16string DialogFieldText(HWND wnd) {
  std::vector<WCHAR> text(std::size_t(std::max(GetWindowTextLengthW(wnd), 0)) + 1, 0);
  GetWindowTextW(wnd, text.data(), int(text.size()));
  return std::u16string(text.begin(), text.begin() + lstrlenW(text.data()));
}

// The folder the platform's dialog joins a typed name to: the process's current folder, which
// it keeps at the folder shown. Measured in the platform's own characters, of any length.
std::u16string DialogCurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::vector<WCHAR> folder(std::size_t(size) + 1, 0);
  if (size == 0 || GetCurrentDirectoryW(size, folder.data()) >= size) return {};
  std::u16string path(folder.begin(), folder.begin() + lstrlenW(folder.data()));
  if (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

// The names in the file-name field: the text, or each name in quotes when several are given.
std::vector<std::u16string> NamesInFileNameField(const std::u16string& text) {
  if (text.find(u'"') == std::u16string::npos) return {text};
  std::vector<std::u16string> names;
  for (std::size_t open = text.find(u'"'); open != std::u16string::npos;) {
    const std::size_t close = text.find(u'"', open + 1);
    names.push_back(text.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1));
    if (close == std::u16string::npos) break;
    open = text.find(u'"', close + 1);
  }
  return names;
}

bool IsDialogPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The length of the path the dialog writes for a name before it tidies it: a full path stands
// alone, one from the drive's root follows the drive, any other follows the folder; the default
// extension joins a name without one.
std::size_t JoinedPathLength(const std::u16string& folder, const std::u16string& name, std::size_t defaultExtLength) {
  std::size_t length = folder.size() + 1 + name.size();
  if (name.size() >= 3 && name[1] == u':' && IsDialogPathSeparator(name[2]))
    length = name.size();
  else if (name.size() >= 2 && IsDialogPathSeparator(name[0]) && IsDialogPathSeparator(name[1]))
    length = name.size();
  else if (!name.empty() && IsDialogPathSeparator(name[0]))
    length = 2 + name.size();
  const std::size_t lastPart = name.find_last_of(u"\\/");
  const std::size_t dot = name.rfind(u'.');
  const bool hasExtension = dot != std::u16string::npos && (lastPart == std::u16string::npos || dot > lastPart);
  if (defaultExtLength > 0 && !hasExtension) length += 1 + defaultExtLength;
  return length;
}

// A name typed or pasted as a Unix path ("/home/user/base image.png"), which the platform's
// dialog refuses: it takes the "/"s of a name for folder separators. ("//" starts a network name.)
bool IsUnixPath(const std::u16string& name) { return name.size() >= 2 && name[0] == u'/' && name[1] != u'/'; }

// The drive path of a Unix path; the name itself when it is no Unix path, and an empty text when
// no drive reaches it.
std::u16string DrivePathOf(const std::u16string& name) {
  if (!IsUnixPath(name)) return name;
  const std::string unixName = Utf16ToUtf8(name);
  WCHAR* dos = wine_get_dos_file_name(unixName.c_str());
  if (!dos) return {};
  std::u16string drivePath(reinterpret_cast<const char16_t*>(dos));
  HeapFree(GetProcessHeap(), 0, dos);
  // The platform names a path below no drive in its own namespace ("\\?\unix\..."), which the
  // dialog cannot show.
  const bool onADrive = drivePath.size() >= 3 && drivePath[1] == u':' && drivePath[2] == u'\\';
  return onADrive ? drivePath : std::u16string();
}

// The field's text with each Unix path made its drive path; false, with the first path no drive
// reaches in `unreached`, when one is left.
bool FieldWithDrivePaths(const std::u16string& text, std::u16string& result, std::u16string& unreached) {
  const std::vector<std::u16string> names = NamesInFileNameField(text);
  if (text.find(u'"') == std::u16string::npos) {
    result = DrivePathOf(text);
    if (result.empty() && !text.empty()) unreached = text;
    return unreached.empty();
  }
  result.clear();
  for (const std::u16string& name : names) {
    const std::u16string drivePath = DrivePathOf(name);
    if (drivePath.empty() && !name.empty()) {
      unreached = name;
      return false;
    }
    if (!result.empty()) result += u' ';
    result += u'"' + drivePath + u'"';
  }
  return true;
}

BOOL CALLBACK FindFileList(HWND wnd, LPARAM found) {
  char className[16] = {};
  GetClassNameA(wnd, className, sizeof className);
  if (lstrcmpiA(className, "SysListView32") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = wnd;
  return FALSE;
}

// Whether the list's entry names a folder of the current one (entering it joins no name).
bool ListEntryIsFolder(HWND list, int item, const std::u16string& folder) {
  WCHAR text[MAX_PATH] = {};
  LVITEMW entry{};
  entry.iSubItem = 0;
  entry.pszText = text;
  entry.cchTextMax = MAX_PATH;
  SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(item), LPARAM(&entry));
  const std::u16string path = u"\\\\?\\" + folder + u"\\" + std::u16string(text, text + lstrlenW(text));
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

// The platform's explorer-style dialog joins the folder and the chosen name in a buffer of
// MAX_PATH characters on its stack, before its hook hears of the choice: a longer path
// overwrites the dialog's own window handle, the OK notification goes to that garbage, and the
// thread dies in its exception handling. So the two ways into that join are watched and a
// choice that would not fit is refused there: the dialog's OK command (Return in the name
// field, the Open or Save button) and the activation of an entry in the file list (a double
// click, Return), which joins the names that selecting it put into the field.
// The watches sit in the platform's own subclass chain, which takes any number of procedures
// per window: a skin puts its adapters on the dialog and its list as they are made, through the
// library's one-client subclass, and a second client there would not be attached at all.
class TLongPathGuard {
 public:
  TLongPathGuard(HWND dialogWnd, std::size_t defaultExtLength) : dialog_(dialogWnd), defaultExtLength_(defaultExtLength) {
    SetWindowSubclass(dialog_, DialogWatch, kLongPathWatchId, reinterpret_cast<DWORD_PTR>(this));
    FollowFileList();
  }
  TLongPathGuard(const TLongPathGuard&) = delete;
  TLongPathGuard& operator=(const TLongPathGuard&) = delete;

  ~TLongPathGuard() {
    if (IsWindow(dialog_)) RemoveWindowSubclass(dialog_, DialogWatch, kLongPathWatchId);
    if (list_ && IsWindow(list_)) RemoveWindowSubclass(list_, ListWatch, kLongPathWatchId);
  }

  // The list is made anew for every folder shown.
  void FollowFileList() {
    HWND list = nullptr;
    EnumChildWindows(dialog_, FindFileList, reinterpret_cast<LPARAM>(&list));
    if (!list || list == list_) return;
    if (list_ && IsWindow(list_)) RemoveWindowSubclass(list_, ListWatch, kLongPathWatchId);
    list_ = SetWindowSubclass(list, ListWatch, kLongPathWatchId, reinterpret_cast<DWORD_PTR>(this)) ? list : nullptr;
  }

 private:
  static constexpr UINT_PTR kLongPathWatchId = 0x4C50;  // "LP"

  // Makes each Unix path in the field its drive path; true, after telling the user, when no
  // drive reaches one.
  bool RefuseUnixPathsInField() {
    const HWND field = FileNameEditOf(dialog_);
    const std::u16string text = DialogFieldText(field);
    const std::vector<std::u16string> names = NamesInFileNameField(text);
    if (std::none_of(names.begin(), names.end(), IsUnixPath)) return false;
    std::u16string withDrivePaths, unreached;
    if (!FieldWithDrivePaths(text, withDrivePaths, unreached)) {
      const std::u16string message = u"No drive reaches \"" + unreached +
                                     u"\": the platform's drives lead to no folder above it. Choose it from a folder "
                                     u"a drive leads to, or add a drive for it in the platform's settings.";
      MessageBoxW(dialog_, reinterpret_cast<LPCWSTR>(message.c_str()), nullptr, MB_OK | MB_ICONWARNING);
      return true;
    }
    SetWindowTextW(field, reinterpret_cast<LPCWSTR>(withDrivePaths.c_str()));
    return false;
  }

  // A name in the field that the platform cannot hold becomes the short name of the file that
  // has it; true, after telling the user, when no file has it.
  bool TakeShortNameOrRefuse() {
    const HWND field = FileNameEditOf(dialog_);
    const TUnusableNameCheck check = CheckFileNameField(DialogFieldText(field), DialogCurrentFolder());
    if (check.verdict == TUnusableNameVerdict::UseInstead) {
      SetWindowTextW(field, reinterpret_cast<LPCWSTR>(check.replacement.c_str()));
    } else if (check.verdict == TUnusableNameVerdict::Refused) {
      const std::u16string message = UnusableNameMessage(check.refusedName);
      MessageBoxW(dialog_, reinterpret_cast<LPCWSTR>(message.c_str()), nullptr, MB_OK | MB_ICONWARNING);
      return true;
    }
    return false;
  }

  // True, after telling the user, when a name in the field does not fit with the folder.
  bool RefuseNamesInField() {
    const std::u16string folder = DialogCurrentFolder();
    for (const std::u16string& name : NamesInFileNameField(DialogFieldText(FileNameEditOf(dialog_)))) {
      if (name.empty() || JoinedPathLength(folder, name, defaultExtLength_) <= kLongestFileName) continue;
      MessageBoxA(dialog_, kPathTooLong, nullptr, MB_OK | MB_ICONWARNING);
      return true;
    }
    return false;
  }

  // An entry activated in the list: a folder is entered, a file is opened under the names the
  // selection put into the field.
  bool RefuseActivation(HWND list, int item) {
    if (item < 0 || ListEntryIsFolder(list, item, DialogCurrentFolder())) return false;
    return TakeShortNameOrRefuse() || RefuseNamesInField();
  }

  static LRESULT CALLBACK DialogWatch(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    try {
      auto* guard = reinterpret_cast<TLongPathGuard*>(data);
      if (msg == WM_COMMAND && LOWORD(wParam) == IDOK &&
          (guard->TakeShortNameOrRefuse() || guard->RefuseUnixPathsInField() || guard->RefuseNamesInField()))
        return 0;
    } catch (...) {
    }
    return DefSubclassProc(wnd, msg, wParam, lParam);
  }

  static LRESULT CALLBACK ListWatch(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    try {
      auto* guard = reinterpret_cast<TLongPathGuard*>(data);
      if (msg == WM_LBUTTONDBLCLK) {
        LVHITTESTINFO hit{};
        hit.pt = POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
        const int item = int(SendMessageA(list, LVM_HITTEST, 0, LPARAM(&hit)));
        if ((hit.flags & LVHT_ONITEM) && guard->RefuseActivation(list, item)) return 0;
      } else if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
        const int item = int(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
        if (guard->RefuseActivation(list, item)) return 0;
      }
    } catch (...) {
    }
    return DefSubclassProc(list, msg, wParam, lParam);
  }

  HWND dialog_;
  HWND list_ = nullptr;
  std::size_t defaultExtLength_;
};

// The explorer-style hook runs in a child dialog of the real one.
UINT_PTR CALLBACK OpenDialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TOpenDialog* dialog = DialogOfHook<TOpenDialog>(wnd, msg, lParam, OpenCustData);
  if (dialog == nullptr) return 0;
  HWND top = GetParent(wnd);
  HWND dialogWnd = top ? top : wnd;
  if (msg == WM_NOTIFY) {
    const UINT code = reinterpret_cast<NMHDR*>(lParam)->code;
    if (code == CDN_INITDONE) {
      FitFileDialogControls(dialogWnd);
      LimitFileNameField(dialogWnd);
      dialog->nameCutWatch_ = std::make_unique<TFileNameCutWatch>();
      dialog->nameCutWatch_->Attach(FileNameEditOf(dialogWnd));
      dialog->pathGuard_ = std::make_unique<TLongPathGuard>(dialogWnd, PlainExtension(dialog->defaultExt_).size());
      DrawFileListNamesInTheirScripts(dialogWnd);
    } else if (code == CDN_FOLDERCHANGE && dialog->pathGuard_) {
      dialog->pathGuard_->FollowFileList();
      DrawFileListNamesInTheirScripts(dialogWnd);
    } else if (code == CDN_FILEOK && dialog->nameCutWatch_ && dialog->nameCutWatch_->Cut()) {
      // The name the user meant does not fit: saying so beats opening what is left of it.
      MessageBoxA(dialogWnd, kFileNameTooLong, nullptr, MB_OK | MB_ICONWARNING);
      SetWindowLongPtrA(wnd, DWLP_MSGRESULT, 1);
      return 1;
    }
  }
  return dialog->HookMessage(dialogWnd, msg, wParam, lParam);
}

std::string MakeFilterList(const std::string& filter) {
  std::string list = filter;
  std::replace(list.begin(), list.end(), '|', '\0');
  // The list ends with two NULs; an odd last entry (a description without patterns) is kept
  // as the platform reads it: a pair needs both parts.
  list.push_back('\0');
  list.push_back('\0');
  return list;
}

std::string PlainExtension(const std::string& defaultExt) {
  std::size_t start = 0;
  while (start < defaultExt.size() && (defaultExt[start] == '*' || defaultExt[start] == '.')) ++start;
  return defaultExt.substr(start);
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::SetFileName(const std::string& value) {
  fileName_ = value;
  wideFileName_ = AnsiToUtf16(value);
}

// The byte-string name reaches the chosen file through the code page's calls, also in a folder
// named in letters the code page lacks (the short names the platform keeps for such parts).
void TOpenDialog::SetWideFileName(const std::u16string& value) {
  wideFileName_ = value;
  fileName_ = AnsiFileName(value);
}

bool TOpenDialog::Execute(HWND parentWnd) { return DoExecute(false, parentWnd); }

namespace {
// The platform's text of a wide string.
LPCWSTR DialogText(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// The length of the part of a name the field takes: the field's limit, counted in UTF-16 units,
// never splitting a pair that stands for one character.
std::size_t FieldPartOf(const std::u16string& name) {
  std::size_t length = std::min(name.size(), kLongestFileName);
  if (length > 0 && length < name.size() && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF) --length;
  return length;
}

// The platform's dialog copies the folder it opens in into a buffer of MAX_PATH characters on
// its stack and faults past that; its shell cannot show such a folder either (nor by its short
// form). A longer folder (deep folders, a stored value) is left out: the dialog opens where it
// would without one, and the folder stays as it was set.
LPCWSTR DialogStartFolder(const std::u16string& folder) {
  return folder.empty() || folder.size() >= MAX_PATH ? nullptr : DialogText(folder);
}
}  // namespace

bool TOpenDialog::DoExecute(bool save, HWND parentWnd) {
  bool multi = options_.Contains(ofAllowMultiSelect);
  std::vector<char16_t> buffer(multi ? kMultiFileBuffer : kSingleFileBuffer, u'\0');
  // A proposed name is cut to what the dialog's field takes.
  std::copy_n(wideFileName_.begin(), FieldPartOf(wideFileName_), buffer.begin());

  // The texts of the code page widen exactly: the filter's NULs stay where they were.
  const std::string filterBytes = MakeFilterList(filter_);
  const std::u16string filterList = AnsiToUtf16(filterBytes);
  const std::u16string defaultExt = AnsiToUtf16(PlainExtension(defaultExt_));
  const std::u16string title = AnsiToUtf16(title_);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerWindow(parentWnd);
  ofn.hInstance = GetModuleHandleA(nullptr);
  ofn.lpstrFilter = filter_.empty() ? nullptr : DialogText(filterList);
  ofn.nFilterIndex = static_cast<DWORD>(std::max(filterIndex_, 0));
  ofn.lpstrFile = reinterpret_cast<LPWSTR>(buffer.data());
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = DialogStartFolder(initialDir_);
  ofn.lpstrTitle = title.empty() ? nullptr : DialogText(title);
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : DialogText(defaultExt);
  ofn.Flags = 0;
  for (const TOptionFlag& entry : kOpenOptionFlags)
    if (options_.Contains(entry.option)) ofn.Flags |= entry.flag;
  if (!options_.Contains(ofOldStyleDialog)) {
    ofn.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
    ofn.lpfnHook = OpenDialogHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
  }

  const std::shared_ptr<const bool> alive = AliveFlag();
  bool accepted = RunDialog(ofn.hwndOwner, [&] { return save ? GetSaveFileNameW(&ofn) != FALSE : GetOpenFileNameW(&ofn) != FALSE; });
  if (!*alive) return false;
  nameCutWatch_.reset();
  pathGuard_.reset();
  if (!accepted) return false;
  filterIndex_ = static_cast<int>(ofn.nFilterIndex);
  ReadResult(buffer.data(), ofn.Flags);
  return true;
}

void TOpenDialog::ReadResult(const char16_t* buffer, DWORD flags) {
  options_.Exclude(ofReadOnly).Exclude(ofExtensionDifferent);
  if (flags & OFN_READONLY) options_.Include(ofReadOnly);
  if (flags & OFN_EXTENSIONDIFFERENT) options_.Include(ofExtensionDifferent);

  wideFiles_.clear();
  std::u16string first = buffer;
  const char16_t* next = buffer + first.size() + 1;
  if (options_.Contains(ofAllowMultiSelect) && *next != u'\0') {
    // Several files: the folder, then each name, then an empty string.
    std::u16string folder = first;
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    while (*next != u'\0') {
      std::u16string name = next;
      wideFiles_.push_back(folder + name);
      next += name.size() + 1;
    }
  } else {
    wideFiles_.push_back(first);
  }
  files_->Clear();
  for (const std::u16string& file : wideFiles_) files_->Add(AnsiFileName(file));
  SetWideFileName(wideFiles_.front());
}

// ---- TColorDialog ----------------------------------------------------------------------------

namespace {
LPARAM ColorCustData(LPARAM lParam) { return reinterpret_cast<CHOOSECOLORA*>(lParam)->lCustData; }

std::string CustomColorName(int index) { return std::string("Color") + static_cast<char>('A' + index); }
}  // namespace

UINT_PTR CALLBACK ColorDialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TColorDialog* dialog = DialogOfHook<TColorDialog>(wnd, msg, lParam, ColorCustData);
  if (dialog == nullptr) return 0;
  dialog->HookMessage(wnd, msg, wParam, lParam);
  if (msg == WM_INITDIALOG) {
    NMHDR done{wnd, 0, static_cast<UINT>(CDN_INITDONE)};
    dialog->HookMessage(wnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&done));
    return TRUE;
  }
  return 0;
}

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner), customColors_(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute(HWND parentWnd) {
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) {
    custom[i] = 0xFFFFFF;
    std::string value = customColors_->Values(CustomColorName(i));
    if (!value.empty()) {
      int64_t number = 0;
      if (TryStrToInt64("$" + value, number)) custom[i] = static_cast<COLORREF>(number) & 0xFFFFFF;
    }
  }

  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = OwnerWindow(parentWnd);
  cc.rgbResult = static_cast<COLORREF>(ColorToRGB(color_));
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  if (options_.Contains(cdFullOpen)) cc.Flags |= CC_FULLOPEN;
  if (options_.Contains(cdPreventFullOpen)) cc.Flags |= CC_PREVENTFULLOPEN;
  if (options_.Contains(cdShowHelp)) cc.Flags |= CC_SHOWHELP;
  if (options_.Contains(cdSolidColor)) cc.Flags |= CC_SOLIDCOLOR;
  if (options_.Contains(cdAnyColor)) cc.Flags |= CC_ANYCOLOR;
  cc.lpfnHook = ColorDialogHook;
  cc.lCustData = reinterpret_cast<LPARAM>(this);

  const std::shared_ptr<const bool> alive = AliveFlag();
  bool accepted = RunDialog(cc.hwndOwner, [&] { return ChooseColorA(&cc) != FALSE; });
  if (!*alive || !accepted) return false;
  color_ = static_cast<TColor>(cc.rgbResult);
  TStringsUpdate update(customColors_.get());
  customColors_->Clear();
  for (int i = 0; i < 16; ++i) customColors_->Add(CustomColorName(i) + "=" + Format("%.6x", static_cast<int32_t>(custom[i])));
  return true;
}

// ---- TFontDialog -----------------------------------------------------------------------------

namespace {
LPARAM FontCustData(LPARAM lParam) { return reinterpret_cast<CHOOSEFONTA*>(lParam)->lCustData; }

struct TFontOptionFlag {
  TFontDialogOption option;
  DWORD flag;
};
constexpr TFontOptionFlag kFontOptionFlags[] = {
    {fdAnsiOnly, CF_ANSIONLY},
    {fdTrueTypeOnly, CF_TTONLY},
    {fdEffects, CF_EFFECTS},
    {fdFixedPitchOnly, CF_FIXEDPITCHONLY},
    {fdForceFontExist, CF_FORCEFONTEXIST},
    {fdNoFaceSel, CF_NOFACESEL},
    {fdNoOEMFonts, CF_NOOEMFONTS},
    {fdNoSimulations, CF_NOSIMULATIONS},
    {fdNoSizeSel, CF_NOSIZESEL},
    {fdNoStyleSel, CF_NOSTYLESEL},
    {fdNoVectorFonts, CF_NOVECTORFONTS},
    {fdShowHelp, CF_SHOWHELP},
    {fdWysiwyg, CF_WYSIWYG},
    {fdLimitSize, CF_LIMITSIZE},
    {fdScalableOnly, CF_SCALABLEONLY},
    {fdApplyButton, CF_APPLY},
};
// The "Apply" button of the font dialog.
constexpr int kFontApplyButton = 0x402;
}  // namespace

UINT_PTR CALLBACK FontDialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TFontDialog* dialog = DialogOfHook<TFontDialog>(wnd, msg, lParam, FontCustData);
  if (dialog == nullptr) return 0;
  dialog->HookMessage(wnd, msg, wParam, lParam);
  if (msg == WM_INITDIALOG) {
    NMHDR done{wnd, 0, static_cast<UINT>(CDN_INITDONE)};
    dialog->HookMessage(wnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&done));
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == kFontApplyButton && dialog->OnApply) {
    // OnApply may free the dialog (its window then goes as cancelled): a failure raised after
    // that has no Execute left to reach.
    const std::shared_ptr<const bool> alive = dialog->AliveFlag();
    try {
      LOGFONTA logFont{};
      SendMessageA(wnd, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&logFont));
      dialog->ApplyLogFont(logFont, static_cast<COLORREF>(ColorToRGB(dialog->font_->Color())));
      FireEvent(dialog->OnApply, dialog, wnd);
    } catch (...) {
      if (*alive) dialog->Failed(wnd);
    }
    return TRUE;
  }
  return 0;
}

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

void TFontDialog::ApplyLogFont(const LOGFONTA& logFont, COLORREF color) {
  HFONT handle = CreateFontIndirectA(&logFont);
  if (handle == nullptr) return;
  font_->SetHandle(handle);
  font_->SetColor(static_cast<TColor>(color));
}

bool TFontDialog::Execute(HWND parentWnd) {
  LOGFONTA logFont{};
  GetObjectA(font_->Handle(), sizeof(logFont), &logFont);

  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerWindow(parentWnd);
  cf.lpLogFont = &logFont;
  cf.rgbColors = static_cast<COLORREF>(ColorToRGB(font_->Color()));
  cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK;
  switch (device_) {
    case fdScreen: cf.Flags |= CF_SCREENFONTS; break;
    case fdPrinter: cf.Flags |= CF_PRINTERFONTS; break;
    case fdBoth: cf.Flags |= CF_BOTH; break;
  }
  for (const TFontOptionFlag& entry : kFontOptionFlags)
    if (options_.Contains(entry.option)) cf.Flags |= entry.flag;
  cf.nSizeMin = minFontSize_;
  cf.nSizeMax = maxFontSize_;
  cf.lpfnHook = FontDialogHook;
  cf.lCustData = reinterpret_cast<LPARAM>(this);

  const std::shared_ptr<const bool> alive = AliveFlag();
  bool accepted = RunDialog(cf.hwndOwner, [&] { return ChooseFontA(&cf) != FALSE; });
  if (!*alive || !accepted) return false;
  ApplyLogFont(logFont, cf.rgbColors);
  return true;
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TCommonDialog, p) {
  p.Bool("Ctl3D", &TCommonDialog::Ctl3D, &TCommonDialog::SetCtl3D, true)
      .Integer("HelpContext", &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext, 0)
      .Event("OnClose", &TCommonDialog::OnClose)
      .Event("OnShow", &TCommonDialog::OnShow);
}

VCL_PUBLISHED(TOpenDialog, p) {
  p.String("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt)
      .String("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName)
      .String("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter)
      .Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex, 1)
      .String("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir)
      .Wide(&TOpenDialog::WideInitialDir, &TOpenDialog::SetWideInitialDir)
      .Set("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions,
           {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
            "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
            "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
            "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
            "ofDontAddToRecent", "ofForceShowHidden"},
           TOpenOptions{ofHideReadOnly, ofEnableSizing})
      .String("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

VCL_PUBLISHED(TSaveDialog, p) { (void)p; }

VCL_PUBLISHED(TColorDialog, p) {
  p.Integer("Color", &TColorDialog::Color, &TColorDialog::SetColor, clBlack)
      .Idents(ColorToIdent, IdentToColor)
      .Object("CustomColors", &TColorDialog::CustomColors, &TColorDialog::SetCustomColors)
      .Set("Options", &TColorDialog::Options, &TColorDialog::SetOptions,
           {"cdFullOpen", "cdPreventFullOpen", "cdShowHelp", "cdSolidColor", "cdAnyColor"}, TColorDialogOptions{});
}

VCL_PUBLISHED(TFontDialog, p) {
  p.Object("Font", &TFontDialog::Font, &TFontDialog::SetFont)
      .Enum("Device", &TFontDialog::Device, &TFontDialog::SetDevice, {"fdScreen", "fdPrinter", "fdBoth"}, fdScreen)
      .Integer("MinFontSize", &TFontDialog::MinFontSize, &TFontDialog::SetMinFontSize, 0)
      .Integer("MaxFontSize", &TFontDialog::MaxFontSize, &TFontDialog::SetMaxFontSize, 0)
      .Set("Options", &TFontDialog::Options, &TFontDialog::SetOptions,
           {"fdAnsiOnly", "fdTrueTypeOnly", "fdEffects", "fdFixedPitchOnly", "fdForceFontExist", "fdNoFaceSel",
            "fdNoOEMFonts", "fdNoSimulations", "fdNoSizeSel", "fdNoStyleSel", "fdNoVectorFonts", "fdShowHelp",
            "fdWysiwyg", "fdLimitSize", "fdScalableOnly", "fdApplyButton"},
           TFontDialogOptions{fdEffects})
      .Event("OnApply", &TFontDialog::OnApply);
}

}  // namespace vcl

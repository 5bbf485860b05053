/*
 * Saves and restores a form's window placement, its active control and a version stamp, in an ini
 * file or a registry key, and can limit the form's sizing. After loading, the component takes over
 * its owner form's OnShow, OnCloseQuery and OnDestroy. It restores on show, saves on close or
 * destroy, and then calls the handler it replaced. Storage is opened for one save or restore and
 * closed after it; single reads and writes open it only for themselves when nothing is open. A
 * shared alive flag, cleared in the destructor, lets each step stop once a user handler has freed
 * the placement.
 */
#include "placement/form_placement.h"

#include <algorithm>

#include "placement/ini_storage.h"
#include "placement/window_placement.h"
#include "vcl/controls/application.h"
#include "vcl/classes/inifiles.h"
#include "vcl/classes/registry.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;

namespace placement {

namespace {

// Maps the published root to a registry handle. prCurrentUser, and any value outside the list,
// fall to HKEY_CURRENT_USER.
HKEY RegistryRootKey(TPlacementRegRoot root) {
  switch (root) {
    case prLocalMachine: return HKEY_LOCAL_MACHINE;
    case prCurrentConfig: return HKEY_CURRENT_CONFIG;
    case prClassesRoot: return HKEY_CLASSES_ROOT;
    case prUsers: return HKEY_USERS;
    case prDynData: return HKEY_DYN_DATA;
    default: return HKEY_CURRENT_USER;
  }
}

// The sizing-border hit codes HTLEFT .. HTBOTTOMRIGHT.
bool IsSizingBorder(LRESULT hitCode) { return hitCode >= HTLEFT && hitCode <= HTBOTTOMRIGHT; }

// Passes a caught save or restore failure to the application's handler. Without an Application
// object the failure goes unreported.
void ReportPlacementException(TObject* sender) {
  if (Application != nullptr) Application->HandleException(sender);
}

}  // namespace

// ---- TWinMinMaxInfo --------------------------------------------------------------------------

#define MINMAX_PROPERTY(Name, Index)                                          \
  p.Integer(                                                                 \
      Name, [](TWinMinMaxInfo* info) { return info->GetMinMaxInfo(Index); }, \
      [](TWinMinMaxInfo* info, int v) { info->SetMinMaxInfo(Index, v); }, 0)

// Each property reads and writes one slot of the MINMAXINFO record through Field. The default 0
// marks a slot HookMessage leaves to the platform.
VCL_PUBLISHED(TWinMinMaxInfo, p) {
  MINMAX_PROPERTY("MaxPosLeft", 0);
  MINMAX_PROPERTY("MaxPosTop", 1);
  MINMAX_PROPERTY("MaxSizeHeight", 2);
  MINMAX_PROPERTY("MaxSizeWidth", 3);
  MINMAX_PROPERTY("MaxTrackHeight", 4);
  MINMAX_PROPERTY("MaxTrackWidth", 5);
  MINMAX_PROPERTY("MinTrackHeight", 6);
  MINMAX_PROPERTY("MinTrackWidth", 7);
}

#undef MINMAX_PROPERTY

LONG& TWinMinMaxInfo::Field(int index) {
  switch (index) {
    case 0: return info_.ptMaxPosition.x;
    case 1: return info_.ptMaxPosition.y;
    case 2: return info_.ptMaxSize.y;
    case 3: return info_.ptMaxSize.x;
    case 4: return info_.ptMaxTrackSize.y;
    case 5: return info_.ptMaxTrackSize.x;
    case 6: return info_.ptMinTrackSize.y;
    case 7: return info_.ptMinTrackSize.x;
    default: throw ERangeError("Range check error");
  }
}

// The const_cast only reuses Field's switch; the reference it returns is read here, never written.
int TWinMinMaxInfo::GetMinMaxInfo(int index) const { return const_cast<TWinMinMaxInfo*>(this)->Field(index); }

// Setting a slot to its current value does nothing, so the owner hears only of real changes. A
// real change makes the owner reset its maximized position and reconsider the window hook.
void TWinMinMaxInfo::SetMinMaxInfo(int index, int value) {
  LONG& field = Field(index);
  if (field == value) return;
  field = value;
  if (owner_ != nullptr) owner_->MinMaxInfoChanged();
}

// True when all eight slots are 0. With no resize lock as well, UpdateWindowHook then detaches the
// hook.
bool TWinMinMaxInfo::DefaultMinMaxInfo() const {
  for (int i = 0; i < 8; ++i)
    if (GetMinMaxInfo(i) != 0) return false;
  return true;
}

// Copies the whole record and notifies the owner once, even when nothing differs. Any other kind
// of source goes to TPersistent::Assign.
void TWinMinMaxInfo::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TWinMinMaxInfo*>(source)) {
    info_ = other->info_;
    if (owner_ != nullptr) owner_->MinMaxInfoChanged();
    return;
  }
  TPersistent::Assign(source);
}

// ---- TFormPlacement: published properties ------------------------------------------------------

VCL_PUBLISHED(TFormPlacement, p) {
  // Options default to fpState and fpPosition. IniFileName and IniSection are written to form data
  // only when their Stored tests allow it.
  p.Bool("Active", &TFormPlacement::Active, &TFormPlacement::SetActive, true)
      .String("IniFileName", &TFormPlacement::IniFileName, &TFormPlacement::SetIniFileName)
      .Stored(&TFormPlacement::IsIniFileNameStored)
      .String("IniSection", &TFormPlacement::IniSection, &TFormPlacement::SetIniSection)
      .Stored(&TFormPlacement::IsIniSectionStored)
      .Object("MinMaxInfo", &TFormPlacement::MinMaxInfo, &TFormPlacement::SetMinMaxInfo)
      .Set("Options", &TFormPlacement::Options, &TFormPlacement::SetOptions,
           {"fpState", "fpPosition", "fpActiveControl"}, TPlacementOptions{fpState, fpPosition})
      .Bool("PreventResize", &TFormPlacement::PreventResize, &TFormPlacement::SetPreventResize, false)
      .Enum("RegistryRoot", &TFormPlacement::RegistryRoot, &TFormPlacement::SetRegistryRoot,
            {"prCurrentUser", "prLocalMachine", "prCurrentConfig", "prClassesRoot", "prUsers", "prDynData"},
            prCurrentUser)
      .Bool("UseRegistry", &TFormPlacement::UseRegistry, &TFormPlacement::SetUseRegistry, false)
      .Integer("Version", &TFormPlacement::Version, &TFormPlacement::SetVersion, 0)
      .Event("OnSavePlacement", &TFormPlacement::OnSavePlacement)
      .Event("OnRestorePlacement", &TFormPlacement::OnRestorePlacement);
}

// ---- TFormPlacement: life ----------------------------------------------------------------------

TFormPlacement::TFormPlacement(TComponent* owner)
    : TComponent(owner), minMaxInfo_(std::make_unique<TWinMinMaxInfo>(this)) {
  // An owner that is not a form leaves the option set empty, so no window state, position or
  // active control is saved or restored.
  if (owner == nullptr || !owner->Is<TForm>()) options_ = TPlacementOptions{};
  // The hook is made in every state. Only UpdateWindowHook attaches it to a window.
  windowHook_ = new TFormWindowHook(this);
  // Made here again on reading: form data never writes it.
  windowHook_->SetSubComponent(true);
  // Every message the hooked window receives passes through HookMessage after the window's own
  // handling, so HookMessage can overwrite the result.
  windowHook_->AfterMessage = [this](TObject* sender, TMessage& message, bool& handled) {
    HookMessage(sender, message, handled);
  };
}

// Clearing the alive flag first tells any save, restore or event chain still on the stack that the
// placement is gone.
TFormPlacement::~TFormPlacement() {
  *alive_ = false;
  // Drops any storage an interrupted save or restore left open.
  CloseStorage();
  // At design time Loaded takes over no events and the hook is never attached, so there is nothing
  // to undo.
  if (!ComponentState().Contains(csDesigning)) {
    windowHook_->SetWinControl(nullptr);
    UnhookFormEvents();
  }
}

// Events are taken over only after loading, so the handlers that form data gave the form become
// the former ones.
void TFormPlacement::Loaded() {
  TComponent::Loaded();
  if (ComponentState().Contains(csDesigning)) return;
  HookFormEvents();
}

TCustomForm* TFormPlacement::OwnerForm() const { return dynamic_cast<TCustomForm*>(Owner()); }

// ---- The form's events -----------------------------------------------------------------------

template <auto FormEvent, class Sig>
void TFormPlacement::TakeOverFormEvent(vcl::TEventSlot<Sig>& event, vcl::TEventSlot<Sig>& former) {
  using THandler = TFormEventHandler<FormEvent>;
  // The slot may hold the placement's handler directly, or wrapped in a shared handler (checked
  // below).
  const THandler* own = event.template target<THandler>();
  // Code that read the event through its published property holds it shared.
  if (auto* shared = event.template target<TSharedHandler<Sig>>())
    if (shared->Code()) own = shared->Code()->template target<THandler>();
  // Without this check, a second call would store the placement's own handler as the former one,
  // and the event would then call itself through it.
  if (own != nullptr && own->placement == this) return;
  // The former handler is kept so the placement's handler can call it and UnhookFormEvents can put
  // it back.
  former = event;
  event = THandler{this};
}

void TFormPlacement::HookFormEvents() {
  if (TCustomForm* form = OwnerForm()) {
    // A later level of form data may have put handlers of its own into the events: those become
    // the former ones; an event still holding the placement's handler is left as it is.
    TakeOverFormEvent<&TFormPlacement::FormShow>(form->OnShow, saveFormShow_);
    TakeOverFormEvent<&TFormPlacement::FormCloseQuery>(form->OnCloseQuery, saveFormCloseQuery_);
    TakeOverFormEvent<&TFormPlacement::FormDestroy>(form->OnDestroy, saveFormDestroy_);
    // The maximize button is read once: preventing resizes has taken it away since.
    if (!formEventsHooked_) {
      // The maximize button is read before UpdatePreventResize can remove it, so turning
      // PreventResize off later can give it back.
      formEventsHooked_ = true;
      defaultMaximize_ = form->BorderIcons().Contains(biMaximize);
      if (preventResize_) UpdatePreventResize();
    }
  }
  // Attaches the hook only while size limits are set or resizing is prevented.
  UpdateWindowHook();
}

void TFormPlacement::UnhookFormEvents() {
  TCustomForm* form = OwnerForm();
  // A form being destroyed has no events left to give back.
  if (!formEventsHooked_ || form == nullptr || form->ComponentState().Contains(csDestroying)) return;
  // Puts back the handlers saved when the events were taken over, overwriting anything assigned to
  // these events since then.
  form->OnShow = saveFormShow_;
  form->OnCloseQuery = saveFormCloseQuery_;
  form->OnDestroy = saveFormDestroy_;
  // The next HookFormEvents will read the maximize button again.
  formEventsHooked_ = false;
}

void TFormPlacement::FormShow(TObject* sender) {
  // A stored value's handler may free the placement: the rest of the show goes with it.
  const std::shared_ptr<const bool> alive = alive_;
  // With Active off the restore is skipped, but the former OnShow still runs.
  if (active_) {
    try {
      // A failure is reported and the show goes on. If the placement was freed during the restore,
      // the exception is rethrown, because nothing of the placement may be touched after that.
      RestoreFormState();
    } catch (...) {
      if (!*alive) throw;
      ReportPlacementException(this);
    }
    if (!*alive) return;
  }
  // The former handler may free the form, and the placement with it: it is the last step.
  vcl::FireEvent(saveFormShow_, sender);
}

void TFormPlacement::FormCloseQuery(TObject* sender, bool& canClose) {
  // The former handler may free the form, and the placement with it: the close ends there.
  const std::shared_ptr<const bool> alive = alive_;
  // The former handler runs first and may set canClose to false. The close ends here when the call
  // reports that the watched placement is gone.
  if (!vcl::FireEventWatching(saveFormCloseQuery_, {alive}, sender, canClose)) return;
  TCustomForm* form = OwnerForm();
  // Saves only on an accepted close of a form that still has its window.
  if (canClose && active_ && form != nullptr && form->HandleAllocated()) {
    try {
      SaveFormState();
    } catch (...) {
      if (!*alive) throw;
      // Told once, while the form is still there to answer over: the same failure again when
      // the form is destroyed would come after its window has gone.
      saved_ = true;
      ReportPlacementException(this);
    }
  }
}

void TFormPlacement::FormDestroy(TObject* sender) {
  // saved_ is set by a successful save on close, so a form that was closed and then destroyed
  // saves once. For example: show (restore clears saved_), then close (save sets it), then destroy
  // (no save).
  if (active_ && !saved_) {
    // destroying_ makes SavePlacement write Visible as "1" for this save only.
    destroying_ = true;
    const std::shared_ptr<const bool> alive = alive_;
    try {
      SaveFormState();
    } catch (...) {
      if (!*alive) throw;
      ReportPlacementException(this);
    }
    if (!*alive) return;
    destroying_ = false;
  }
  vcl::FireEvent(saveFormDestroy_, sender);
}

// ---- Saving and restoring --------------------------------------------------------------------

void TFormPlacement::SaveFormState() {
  // An active placement does not save before a restore has run, so it cannot overwrite the stored
  // layout before reading it. An inactive placement has no such check.
  if (!restored_ && active_) return;
  // Opened once for all the writes below. Each write finds the storage open, so WithStorage
  // neither reopens nor closes it between them.
  OpenStorage(false);
  // A stored value's handler may free the placement (its destructor closes the storage).
  const std::shared_ptr<const bool> alive = alive_;
  try {
    // Written first, whatever the options, so RestoreFormState can compare it with Version.
    WriteIntValue("FormVersion", version_);
    SavePlacement();
    if (!*alive) return;
    DoSave();
    if (!*alive) return;
    saved_ = true;
  } catch (...) {
    // Closes the storage only while the placement exists, since its members are gone otherwise.
    // The exception goes on in either case.
    if (*alive) CloseStorage();
    throw;
  }
  CloseStorage();
}

void TFormPlacement::RestoreFormState() {
  // Cleared so that a close after this restore saves again.
  saved_ = false;
  OpenStorage(true);
  const std::shared_ptr<const bool> alive = alive_;
  try {
    // A missing value reads 0. Example: with Version 2 and a stored FormVersion of 1 (or none),
    // the placement, OnRestorePlacement and the active control are all skipped. With Version 0,
    // every stored layout is applied.
    if (ReadIntValue("FormVersion", 0) >= version_) {
      RestorePlacement();
      if (!*alive) return;
      // Set before DoRestore, so a save the handler starts is not refused by SaveFormState's
      // check.
      restored_ = true;
      DoRestore();
      if (!*alive) return;
      TCustomForm* form = OwnerForm();
      if (options_.Contains(fpActiveControl) && form != nullptr) {
        std::string name = ReadValue("ActiveControl", "");
        // A name that matches no windowed control, or a control that cannot take focus, leaves the
        // active control as it was.
        auto* control = dynamic_cast<TWinControl*>(form->FindComponent(name));
        if (control != nullptr && control->CanFocus()) form->SetActiveControl(control);
      }
    }
    // A layout older than Version still counts as restored: the next save replaces it.
    restored_ = true;
  } catch (...) {
    if (*alive) CloseStorage();
    throw;
  }
  CloseStorage();
  // Sets the maximized position again after the stored placement has been applied, once the
  // storage is closed.
  ResetMaximizedPosition();
}

void TFormPlacement::SavePlacement() {
  TCustomForm* form = OwnerForm();
  if (form == nullptr) return;
  std::string section = IniSection();
  // State and position share one stored record. Either option writes it, and LoadWindowPlacement
  // is told which of the two parts to apply.
  if (options_.Contains(fpState) || options_.Contains(fpPosition)) {
    SaveWindowPlacement(form, Storage(), section);
    IniWriteString(Storage(), section, "Visible", destroying_ ? "1" : "0");
  }
  // The control is stored by component name, so RestoreFormState finds it again with
  // FindComponent.
  if (options_.Contains(fpActiveControl) && form->ActiveControl() != nullptr)
    IniWriteString(Storage(), section, "ActiveControl", form->ActiveControl()->Name());
}

void TFormPlacement::RestorePlacement() {
  if (TCustomForm* form = OwnerForm())
    LoadWindowPlacement(form, Storage(), IniSection(), options_.Contains(fpState), options_.Contains(fpPosition));
}

// Copies: the handler may free the placement, and with it the event (its callers end then).
void TFormPlacement::DoSave() {
  vcl::FireEvent(OnSavePlacement, this);
}

void TFormPlacement::DoRestore() {
  vcl::FireEvent(OnRestorePlacement, this);
}

// ---- The settings file -----------------------------------------------------------------------

std::string TFormPlacement::IniFileName() const {
  // At design time the raw, possibly empty, value is returned, so a default is never shown or
  // stored as if it had been set. At run time an empty name becomes the default registry key or
  // the default ini file name, depending on UseRegistry.
  if (!iniFileName_.empty() || ComponentState().Contains(csDesigning)) return iniFileName_;
  return useRegistry_ ? DefaultRegistryKey() : DefaultIniFileName();
}

std::string TFormPlacement::IniSection() const {
  if (!iniSection_.empty() || ComponentState().Contains(csDesigning)) return iniSection_;
  // An empty section at run time becomes a default derived from the owner.
  return DefaultIniSection(Owner());
}

TObject* TFormPlacement::Storage() const {
  // OpenStorage makes at most one of the two stores.
  if (regIniFile_) return regIniFile_.get();
  return iniFile_.get();
}

void TFormPlacement::OpenStorage(bool readOnly) {
  // A nested open reuses the store already open, with the access it was opened with.
  if (Storage() != nullptr) return;
  if (!useRegistry_) {
    // The name goes to the platform as it stands: one without a folder lands in the Windows
    // folder, which stays writable where the program's own folder may not be.
    iniFile_ = std::make_unique<TIniFile>(IniFileName());
    return;
  }
  std::string key = IniFileName();
  // A read-only restore asks only for read access, so it works under keys the user cannot write.
  auto registry = std::make_unique<TRegIniFile>(key, readOnly ? KEY_READ : KEY_ALL_ACCESS);
  // Under the current user the key is passed to the constructor as it stands, with no OpenKey call
  // here.
  if (registryRoot_ != prCurrentUser) {
    registry->SetRootKey(RegistryRootKey(registryRoot_));
    // Opens the key under the chosen root, creating it only when writing.
    if (!registry->OpenKey(key, !readOnly)) {
      // Nothing stored under that root yet: reads give their defaults.
      if (readOnly) return;
      // A save raises when the key can be neither opened nor created.
      throw ERegistryException(Format("Failed to create key %s", key));
    }
  }
  regIniFile_ = std::move(registry);
}

void TFormPlacement::CloseStorage() {
  iniFile_.reset();
  regIniFile_.reset();
}

template <class Work>
auto TFormPlacement::WithStorage(bool readOnly, Work work) {
  // With a store already open, the work runs on it and leaves it open for the caller that opened
  // it.
  if (Storage() != nullptr) return work();
  // Otherwise the store lives for this one call and is closed both on success and on failure.
  OpenStorage(readOnly);
  try {
    auto result = work();
    CloseStorage();
    return result;
  } catch (...) {
    CloseStorage();
    throw;
  }
}

std::string TFormPlacement::ReadString(const std::string& section, const std::string& ident,
                                       const std::string& defaultValue) {
  return WithStorage(true, [&] { return IniReadString(Storage(), section, ident, defaultValue); });
}

void TFormPlacement::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  WithStorage(false, [&] {
    IniWriteString(Storage(), section, ident, value);
    return true;
  });
}

std::u16string TFormPlacement::ReadWideString(const std::string& section, const std::string& ident,
                                              const std::u16string& defaultValue) {
  return WithStorage(true, [&] { return IniReadWideString(Storage(), section, ident, defaultValue); });
}

void TFormPlacement::WriteWideString(const std::string& section, const std::string& ident,
                                     const std::u16string& value) {
  WithStorage(false, [&] {
    IniWriteWideString(Storage(), section, ident, value);
    return true;
  });
}

std::string TFormPlacement::ReadValue(const std::string& ident, const std::string& defaultValue) {
  return ReadString(IniSection(), ident, defaultValue);
}

void TFormPlacement::WriteValue(const std::string& ident, const std::string& value) {
  WriteString(IniSection(), ident, value);
}

int32_t TFormPlacement::ReadIntValue(const std::string& ident, int32_t defaultValue) {
  return WithStorage(true, [&] { return IniReadInteger(Storage(), IniSection(), ident, defaultValue); });
}

void TFormPlacement::WriteIntValue(const std::string& ident, int32_t value) {
  WithStorage(false, [&] {
    IniWriteInteger(Storage(), IniSection(), ident, value);
    return true;
  });
}

// ---- Size limits -----------------------------------------------------------------------------

void TFormPlacement::SetPreventResize(bool value) {
  // Without an owner form the value is not kept. An unchanged value does nothing.
  if (OwnerForm() == nullptr || value == preventResize_) return;
  preventResize_ = value;
  // ResetMaximizedPosition returns early while preventResize_ is set, so it acts only when
  // resizing is turned back on.
  ResetMaximizedPosition();
  UpdatePreventResize();
}

void TFormPlacement::UpdateWindowHook() {
  TCustomForm* form = OwnerForm();
  bool needed = (!minMaxInfo_->DefaultMinMaxInfo() || preventResize_) &&
                !ComponentState().Contains(csDesigning) && form != nullptr;
  windowHook_->SetWinControl(needed ? form : nullptr);
}

void TFormPlacement::UpdatePreventResize() {
  TCustomForm* form = OwnerForm();
  if (form == nullptr || ComponentState().Contains(csDesigning)) return;
  // Read again before the button is removed, so a button given since the last read is the one
  // restored later.
  if (preventResize_) defaultMaximize_ = form->BorderIcons().Contains(biMaximize);
  bool wasActive = active_;
  // Active is held off while the icons change, so a placement event they set off neither saves nor
  // restores. It is put back on failure as well.
  active_ = false;
  try {
    TBorderIcons icons = form->BorderIcons();
    // A dialog border never gets the button back. Example: a button read earlier, a bsSizeable
    // border and PreventResize off add biMaximize.
    if (!preventResize_ && defaultMaximize_ && form->BorderStyle() != bsDialog)
      icons.Include(biMaximize);
    else
      icons.Exclude(biMaximize);
    form->SetBorderIcons(icons);
  } catch (...) {
    active_ = wasActive;
    throw;
  }
  active_ = wasActive;
  // While loading, the hook waits for HookFormEvents, which attaches it.
  if (!ComponentState().Contains(csLoading)) UpdateWindowHook();
}

void TFormPlacement::ResetMaximizedPosition() {
  TCustomForm* form = OwnerForm();
  // Runs only when no limits are set and resizing is not prevented; otherwise the limits' own
  // ptMaxPosition, or the fixed size, governs the window.
  if (form == nullptr || !form->HandleAllocated() || ComponentState().Contains(csLoading) || preventResize_ ||
      !minMaxInfo_->DefaultMinMaxInfo())
    return;
  HWND wnd = form->WindowHandle();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(wnd, &placement)) return;
  // SetWindowPlacement applies showCmd, so a hidden window is kept hidden by setting SW_HIDE here.
  if (!IsWindowVisible(wnd)) placement.showCmd = SW_HIDE;
  POINT frame{0, 0};
  // Example: a sizeable form whose frame metric is 4 gets a maximized position of (-4, -4), which
  // places its frame just past the screen edge. Borders not listed keep (0, 0).
  switch (form->BorderStyle()) {
    case bsSingle:
    case bsToolWindow:
      frame = {GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)};
      break;
    case bsSizeable:
    case bsSizeToolWin:
      frame = {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
      break;
    case bsDialog:
      frame = {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
      break;
    default:
      break;
  }
  placement.ptMaxPosition = {-frame.x, -frame.y};
  SetWindowPlacement(wnd, &placement);
}

void TFormPlacement::MinMaxInfoChanged() {
  ResetMaximizedPosition();
  if (!ComponentState().Contains(csLoading)) UpdateWindowHook();
}

void TFormPlacement::HookMessage(TObject*, TMessage& message, bool&) {
  TCustomForm* form = OwnerForm();
  // Fixed size: the minimum and maximum tracking sizes both equal the current size. A form with no
  // window, or a hidden one, is left to the platform.
  if (preventResize_ && form != nullptr) {
    switch (message.Msg) {
      case WM_GETMINMAXINFO:
        if (form->HandleAllocated() && IsWindowVisible(form->WindowHandle())) {
          auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
          info->ptMinTrackSize = {form->Width(), form->Height()};
          info->ptMaxTrackSize = {form->Width(), form->Height()};
          message.Result = 1;
        }
        break;
      case WM_NCHITTEST:
        // The result already holds the form's answer. Sizing-border codes become HTNOWHERE, so the
        // edges show no resize cursor and cannot be dragged.
        if (IsSizingBorder(message.Result)) message.Result = HTNOWHERE;
        break;
      case WM_INITMENUPOPUP:
        // The window menu: the form's own handling (its main menu's included) ran already.
        if (HIWORD(message.LParam) != 0) {
          auto menu = reinterpret_cast<HMENU>(message.WParam);
          EnableMenuItem(menu, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
          EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | MF_GRAYED);
          message.Result = 1;
        }
        break;
      default:
        break;
    }
    return;
  }
  if (message.Msg != WM_GETMINMAXINFO) return;
  auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
  // Only non-zero slots replace the values the platform proposed.
  if (!minMaxInfo_->DefaultMinMaxInfo()) {
    const MINMAXINFO& limits = minMaxInfo_->Record();
    auto copy = [](LONG value, LONG& target) {
      if (value != 0) target = value;
    };
    copy(limits.ptMinTrackSize.x, info->ptMinTrackSize.x);
    copy(limits.ptMinTrackSize.y, info->ptMinTrackSize.y);
    // The form's own minimum (its constraints, scaled with it to the screen's text size) holds the
    // window whatever the platform is told: a smaller minimum answered here would have a stored
    // place fitted at a size the window never takes, and the wider window run past the screen.
    if (form != nullptr) {
      info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, form->Constraints()->MinWidth());
      info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, form->Constraints()->MinHeight());
    }
    copy(limits.ptMaxTrackSize.x, info->ptMaxTrackSize.x);
    copy(limits.ptMaxTrackSize.y, info->ptMaxTrackSize.y);
    copy(limits.ptMaxSize.x, info->ptMaxSize.x);
    copy(limits.ptMaxSize.y, info->ptMaxSize.y);
    copy(limits.ptMaxPosition.x, info->ptMaxPosition.x);
    copy(limits.ptMaxPosition.y, info->ptMaxPosition.y);
    // A minimum larger than the work area of the window's monitor (a small screen, a panel along
    // its edge) would hold the window, maximised too, past that area's edges.
    if (form != nullptr && form->HandleAllocated() && vcl::Screen) {
      const vcl::TRect work = vcl::Screen->MonitorWorkAreaRect(form->WindowHandle());
      // Example: a minimum width of 2000 on a monitor whose work area is 1366 wide is cut to 1366.
      info->ptMinTrackSize.x = std::min<LONG>(info->ptMinTrackSize.x, work.right - work.left);
      info->ptMinTrackSize.y = std::min<LONG>(info->ptMinTrackSize.y, work.bottom - work.top);
    }
  } else {
    // With no limits set, the maximized window's corner goes to (0, 0).
    info->ptMaxPosition = {0, 0};
  }
  message.Result = 1;
}

}  // namespace placement

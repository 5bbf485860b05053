// TsSkinProvider: construction, the hook into the form, preparation for a skin, destruction
// and the published properties.
#include "skin/forms/skin_provider.h"

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/hooked_forms.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/control_adapters.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/adapters/scroll_support.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "skin/forms/border_form.h"
#include "skin/forms/dwm_services.h"
#include "skin/forms/skinned_menus.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/exceptions.h"

namespace skin {

// Provider of the MDI parent form. Children use it to invalidate the menu line and to hold its
// painting, and a provider clears it in its destructor when it points to itself.
TsSkinProvider* MdiFormProvider = nullptr;
// A provider resets this to null in its destructor when it points to itself, so the pointer never
// outlives its provider.
TsSkinProvider* ActiveChildProvider = nullptr;
bool ButtonPressed = false;
// Reset to false whenever the provider of a hooked MDI child is destroyed.
bool ChildOverMaximized = false;

namespace {

}  // namespace

TsSkinProvider::TsSkinProvider(vcl::TComponent* owner) : vcl::TComponent(owner) {
  // A skin manager put on the form later becomes the provider's own.
  HearInsertions();
  // The owner must be a form. For any other owner the constructor throws EAbort, so no provider
  // exists without a form.
  auto* form = dynamic_cast<vcl::TCustomForm*>(owner);
  if (!form) throw vcl::EAbort("TsSkinProvider component may be used with forms only!");

  // A form that is already served keeps its provider, unless that one was made automatically
  // (prepared for the skin by now or not).
  if (auto* existing = FromForm(form); existing && existing != this) {
    // An automatic provider gives way to the hand-placed one. A provider made by hand is kept, and
    // this one becomes passive: it installs no window hook, and AfterConstruction, Loaded,
    // PrepareForm and most helpers return early for it.
    if (existing->automatic_)
      delete existing;
    else
      passive_ = true;
  }

  form_ = form;
  // The common data is owned here and starts on the "FORM" section. The section index itself is
  // resolved later, in ResolveSectionIndexes or Loaded.
  skinData_ = std::make_unique<TsCommonData>(this, false);
  skinData_->ControlCode = ccSkinProvider;
  skinData_->SetSkinSection("FORM");
  // If the form's control state holds any flag at this point, the skin data is marked as having an
  // update still to apply.
  if (!form->ControlState().Empty()) skinData_->UpdatePending = true;
  addedTitle_ = std::make_unique<TacAddedTitle>(this);
  titleButtons_ = std::make_unique<TsTitleButtons>(this);
  titleIcon_ = std::make_unique<TsTitleIcon>();
  // Each title and MDI child button gets its own hit code, which is how a non-client hit test is
  // matched to a button.
  ButtonMin.HitCode = kHitMinButton;
  ButtonMax.HitCode = kHitMaxButton;
  ButtonClose.HitCode = kHitClose;
  ButtonHelp.HitCode = kHitHelp;
  ChildClose.HitCode = kHitChildClose;
  ChildRestore.HitCode = kHitChildRestore;
  ChildMinimize.HitCode = kHitChildMinimize;

  if (!passive_) {
    form->SetDoubleBuffered(false);
    // Both background bitmaps start empty, at 0 by 0 pixels.
    ButtonsBackground = CreateBmp24(0, 0);
    MenuLineBackground = CreateBmp24(0, 0);
    mdiLinkPending_ = true;
    Cutouts.clear();
    // A count of -1 is the same value RefreshFrame, DiscardFrameCache and UpdateExtBorders set
    // when the frame changes: the menu line has to be counted again.
    menuLineCount_ = -1;
    // Every message to the form now passes through WndProc, which gets the next handler in the
    // chain. The handle is kept so the destructor can remove exactly this hook, and hooked_ tells
    // it a hook exists.
    hook_ = form->WindowProc.Install(
        [this](vcl::TMessage& message, const vcl::TWindowProcNext& next) { WndProc(message, next); });
    hooked_ = true;
    // The form draws no caption of its own on text and activation changes: it sends
    // WM_NCPAINT instead, which this provider answers.
    form->SetOwnerDrawnFrame(true);
    RegisterHookedForm(form);
    formActive_ = true;
  }
  // Set last: the destructor tears down the hook, border form and system menu only when
  // construction reached this point.
  constructed_ = true;
}

// Builds a provider for a form that has none. initPending_ keeps AfterConstruction, Loaded and
// PrepareForm from doing anything yet. automatic_ lets a provider later placed on the form by hand
// delete this one.
TsSkinProvider* TsSkinProvider::CreateForForm(vcl::TCustomForm* form) {
  auto* provider = new TsSkinProvider(form);
  provider->initPending_ = !provider->passive_;
  provider->automatic_ = true;
  provider->AfterConstruction();
  return provider;
}

TsSkinProvider::~TsSkinProvider() {
  *alive_ = false;
  // An outline drag still in progress is ended. The outline is drawn and mouse capture released
  // only while the form still exists, and capture only if the form holds it.
  if (OutlineDragRunning()) {
    bool formAlive = !FormDestroying();
    if (formAlive) DrawDragOutline();
    CancelOutlineDragOf(this);
    if (formAlive && GetCapture() == FormHandle()) ReleaseCapture();
  }
  // The client adapter paints from this provider: it goes first.
  mdiLink_.reset();
  // A cover over the MDI icons shown during a child's menu loop is hidden before the child
  // disappears.
  if (ChildMenuLoop) HideMdiIconsCover();
  // A child going takes its buttons, icon and menu out of its MDI form's menu line.
  if (constructed_ && hooked_ && form_ && form_->FormStyle() == vcl::fsMDIChild) {
    ChildOverMaximized = false;
    TsSkinProvider* mdi = MdiFormProvider;
    if (mdi && mdi != this && !mdi->FormDestroying()) {
      mdi->InvalidateMenuLine();
      if (HWND mdiWnd = mdi->FormHandle()) SendMessageA(mdiWnd, WM_NCPAINT, 1, 0);
    }
  }
  // The scroll adapter is freed before the border form and hook. FreeScrollAdapter passes no
  // window once the form is destroying.
  FreeScrollAdapter();
  if (constructed_) {
    borderForm_.reset();
    FreeButtonTimers();
    if (hooked_) {
      // The hook is removed before the frame calls below, so the non-client messages they cause
      // reach the form's own handling, not WndProc.
      hook_.Remove();
      UnregisterHookedForm(form_);
      // A form that lives on gets its platform frame back.
      if (!FormDestroying()) {
        form_->SetOwnerDrawnFrame(false);
        if (HWND wnd = form_->WindowHandle()) {
          // Puts back the system menu style that UpdateSysMenuStyle took away.
          if (sysMenuRemoved_) SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) | WS_SYSMENU);
          SetWindowRgn(wnd, nullptr, FALSE);
          // SWP_FRAMECHANGED makes the platform recompute the non-client area after the region is
          // dropped.
          SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
      }
    }
    // The system menu is owned here. Notification nulls the pointer if the component is removed
    // elsewhere first.
    delete systemMenu_;
    systemMenu_ = nullptr;
  }
  // The thread hook's record of an automatic provider forgets it, so that the hook frees the
  // record instead of keeping a pointer to a freed provider.
  for (TacProvider* record : ProviderList)
    if (record && record->FormProvider == this) record->FormProvider = nullptr;
  // Global pointers are cleared last, so no other provider keeps a pointer to this one.
  if (ActiveChildProvider == this) ActiveChildProvider = nullptr;
  if (MdiFormProvider == this) MdiFormProvider = nullptr;
}

void TsSkinProvider::AfterConstruction() {
  inherited::AfterConstruction();
  // Nothing is prepared for a passive or pending provider, in design mode, or without a manager
  // whose skin is active.
  if (passive_ || initPending_ || !Manager() || !ManagerActive() || HasComponentState(this, vcl::csDesigning)) return;
  PrepareForm();
}

// Unlike AfterConstruction, this does not require the manager to be active. It only needs the
// section to resolve to a skinned one.
void TsSkinProvider::Loaded() {
  inherited::Loaded();
  if (passive_ || initPending_ || !Manager() || HasComponentState(this, vcl::csDesigning)) return;
  if (!skinData_->IsSkinned(true)) {
    // The section is looked up only now that the manager may have been read too.
    skinData_->ResolveSkinIndexes();
    if (!skinData_->IsSkinned(true)) return;
  }
  ActivateSkin();
}

// A skin manager inserted anywhere becomes the provider's manager unless the provider already has
// its own. Removing that own manager or the system menu clears the reference to it.
void TsSkinProvider::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  inherited::Notification(component, operation);
  if (!skinData_) return;
  if (operation == vcl::opInsert) {
    if (auto* manager = dynamic_cast<TsSkinManager*>(component); manager && !skinData_->HasOwnManager())
      skinData_->SetSkinManager(manager);
  } else if (operation == vcl::opRemove) {
    if (component == skinData_->SkinManager() && skinData_->HasOwnManager()) skinData_->ForgetOwnManager();
    if (component == systemMenu_) systemMenu_ = nullptr;
  }
}

// The form is asked through SM_ALPHACMD with cmdGetProvider. The reply is an interface pointer,
// and the dynamic_cast yields null when there is no reply or the owner is not a TsSkinProvider.
TsSkinProvider* TsSkinProvider::FromForm(vcl::TCustomForm* form) {
  if (!form) return nullptr;
  auto* owner = reinterpret_cast<IacProviderOwner*>(
      form->Perform(SM_ALPHACMD, MAKEWPARAM(0, cmdGetProvider), 0));
  return dynamic_cast<TsSkinProvider*>(owner);
}

// ---- State ----

TsSkinManager* TsSkinProvider::Manager() const { return skinData_ ? skinData_->GetSkinManager() : nullptr; }

// Active means there is a manager, it has skin data, and that data's Active flag is set.
bool TsSkinProvider::ManagerActive() const {
  TsSkinManager* manager = Manager();
  return manager && manager->SkinData() && manager->SkinData()->Active;
}

bool TsSkinProvider::Skinned() const { return skinData_ && skinData_->IsSkinned(true); }

// A missing form counts as destroying, as does either the form or this provider being in
// csDestroying.
bool TsSkinProvider::FormDestroying() const {
  return !form_ || HasComponentState(form_, vcl::csDestroying) || HasComponentState(this, vcl::csDestroying);
}

HWND TsSkinProvider::FormHandle() const { return form_ ? form_->WindowHandle() : nullptr; }

// Showing requires a window handle, no destruction in progress and a visible window.
bool TsSkinProvider::FormShowing() const {
  HWND wnd = FormHandle();
  return wnd && !FormDestroying() && IsWindowVisible(wnd);
}

// ---- Preparation ----

void TsSkinProvider::ResolveSectionIndexes() {
  // With no manager both title and caption indexes become -1. TitleSkinIndex looks a negative
  // title index up again on demand.
  skinData_->ResolveSkinIndexes();
  TsSkinManager* manager = Manager();
  titleIndex_ = manager ? manager->FindSectionIndex(TitleSectionName()) : -1;
  captionIndex_ = manager ? manager->FindSectionIndex("CAPTION") : -1;
}

void TsSkinProvider::PrepareForm() {
  // Preparation needs a window handle, so a provider built before the form's window exists waits
  // for a later call.
  if (initPending_ || passive_ || !Manager() || !form_ || !FormHandle()) return;
  skinData_->Loaded();
  // The system menu is created only once and refreshed on every call.
  if (!systemMenu_) systemMenu_ = new TsSystemMenu(this);
  UpdateSysMenuStyle(ManagerActive());
  systemMenu_->UpdateItems(false);
  // The MDI client link is made at most once, and only while the manager is active. When the skin
  // is inactive the flag stays set so a later call can still make it.
  if (mdiLinkPending_ && ManagerActive()) {
    mdiLinkPending_ = false;
    if (form_->FormStyle() == vcl::fsMDIForm && !HasComponentState(form_, vcl::csDesigning)) SetMdiLink(true);
  }
  ResolveSectionIndexes();
  InitTitleButtons();
  // A skinned child changes what its MDI form's menu line holds.
  if (form_->FormStyle() == vcl::fsMDIChild && MdiFormProvider && MdiFormProvider != this &&
      !MdiFormProvider->FormDestroying() && Skinned())
    MdiFormProvider->InvalidateMenuLine();
  // The colour is not applied while the form is being created or read, or while this provider is
  // loading.
  if (!form_->ControlState().Contains(vcl::csCreating) && !HasComponentState(form_, vcl::csReading) &&
      !HasComponentState(this, vcl::csLoading))
    ApplyFormColor();
  HookMenus(Skinned());
  // The menu bar is redrawn only on the first preparation.
  if (!MenuRefreshed) {
    MenuRefreshed = true;
    RefreshMenu();
  }
  // External borders are decided only for a form that is showing and not loading. For a hidden
  // form, UpdateExtBorders runs later through the setters.
  if (!HasComponentState(form_, vcl::csLoading) && FormShowing()) {
    TsSkinManager* manager = Manager();
    UpdateExtBorders(manager && manager->GetExtendedBorders());
  }
}

void TsSkinProvider::ActivateSkin() {
  // DWM transitions are forced off before the frame is prepared.
  if (HWND wnd = FormHandle()) ForceDisableDwmTransitions(wnd, true);
  PrepareForm();
  CreateCtrlAdapter();
  if (systemMenu_) systemMenu_->UpdateItems(false);
  InitTitleButtons();
  // The MDI client is connected last, after the control adapter and title buttons exist.
  if (mdiLink_) mdiLink_->ConnectToClient();
}


void TsSkinProvider::ApplyFormColor() {
  TsSkinManager* manager = Manager();
  // A custom colour in the skin data is never overwritten. With useGlobalColor_ off the colour is
  // left as it is.
  if (!manager || !form_ || skinData_->CustomColor()) return;
  if (useGlobalColor_ && Skinned())
    form_->SetColor(manager->GetGlobalColor());
  else if (useGlobalColor_ && !Skinned())
    form_->SetColor(vcl::clBtnFace);
}

// Example: an active skin with drawNonClientArea_ set strips WS_SYSMENU and records the removal.
// With drawNonClientArea_ cleared, the style gets WS_SYSMENU back while the flag stays set. When
// the skin goes inactive the style is restored once and the flag is cleared.
void TsSkinProvider::UpdateSysMenuStyle(bool active) {
  HWND wnd = FormHandle();
  if (!wnd) return;
  LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
  if (active && ((style & WS_SYSMENU) || sysMenuRemoved_)) {
    sysMenuRemoved_ = true;
    LONG_PTR wanted = drawNonClientArea_ ? style & ~LONG_PTR(WS_SYSMENU) : style | WS_SYSMENU;
    if (wanted != style) SetWindowLongPtrA(wnd, GWL_STYLE, wanted);
  } else if (!active && sysMenuRemoved_) {
    if (!(style & WS_SYSMENU)) SetWindowLongPtrA(wnd, GWL_STYLE, style | WS_SYSMENU);
    sysMenuRemoved_ = false;
  }
}

void TsSkinProvider::RefreshFrame() {
  // Marks the frame cache stale, forces a full repaint and a menu line recount, then asks the form
  // to repaint its frame at once.
  skinData_->CacheStale = true;
  FullRepaint = true;
  menuLineCount_ = -1;
  if (HWND wnd = FormHandle()) SendMessageA(wnd, WM_NCPAINT, 1, 0);
}

void TsSkinProvider::RefreshMenu() {
  // The platform recomputes the menu bar when the menu announces a change.
  static bool refreshing = false;
  // The static flag stops re-entry while DrawMenuBar runs. A form without a menu, or with an empty
  // one, is skipped.
  if (refreshing || !form_ || !form_->Menu() || form_->Menu()->Items()->Count() == 0) return;
  refreshing = true;
  try {
    if (HWND wnd = FormHandle()) DrawMenuBar(wnd);
  } catch (...) {
    // The flag is reset before rethrowing, so one failure does not block all later refreshes.
    refreshing = false;
    throw;
  }
  refreshing = false;
}

// The form's menus get skinned drawing: the menu bar's items when the provider paints the
// frame, popups and the bar's drop-downs when the manager skins popups. Only the default
// manager's menu painter hooks, so that two managers never fight over one menu.
void TsSkinProvider::FollowSkinnedPopups(TsSkinManager* manager) {
  // Only a change coming from this provider's own manager re-hooks the menus, and not while the
  // form is going away.
  if (manager && manager == Manager() && !FormDestroying()) HookMenus(Skinned());
}

void TsSkinProvider::HookMenus(bool active) {
  TsSkinManager* manager = Manager();
  // Only the default manager's menu painter hooks menus, and never in design mode.
  if (!form_ || !manager || manager != DefaultManager || HasComponentState(form_, vcl::csDesigning)) return;
  TsSkinableMenus* menus = SkinableMenus(manager);
  if (!menus) return;
  // A new skin may bring another border mask.
  menus->SetSkinBorderWidth(-1);
  menus->UpdateActive();
  const bool popups = active && manager->SkinnedPopups();
  // The system menu is the provider's own component, out of reach of the walk below.
  if (systemMenu_) menus->HookMenu(systemMenu_, popups);
  for (int i = 0; i < form_->ComponentCount(); ++i) {
    vcl::TComponent* component = form_->Components(i);
    if (auto* mainMenu = dynamic_cast<vcl::TMainMenu*>(component)) {
      // The bar itself is skinned only when the provider draws the non-client area. Its top items
      // get skinned drop-downs whenever popups are skinned.
      menus->HookMainMenu(mainMenu, active && drawNonClientArea_);
      for (int j = 0; j < mainMenu->Items()->Count(); ++j) menus->HookItem(mainMenu->Items()->Items(j), popups);
    } else if (auto* popup = dynamic_cast<vcl::TPopupMenu*>(component)) {
      menus->HookMenu(popup, popups);
    } else if (auto* item = dynamic_cast<vcl::TMenuItem*>(component)) {
      // Items belonging to a main menu are left to the main menu branch above.
      if (!dynamic_cast<vcl::TMainMenu*>(item->GetParentMenu())) menus->HookItem(item, popups);
    }
  }
  // The merged menu is hooked last, after the form's own menus.
  HookMergedMenu(active);
}

void TsSkinProvider::UpdateExtBorders(bool allow) {
  // Never for passive providers, borderless or parented forms, or MDI children. The form must also
  // be drawn by the provider, allowed by AllowExtBorders, and not being destroyed.
  bool wanted = allow && !passive_ && form_ && HasBorder() && drawNonClientArea_ && !form_->Parent() &&
                form_->FormStyle() != vcl::fsMDIChild && allowExtBorders_ && !FormDestroying();
  // No change needed: an existing external border is only repainted.
  if (wanted == HasExtBorder()) {
    if (wanted) RepaintBorderForm(true);
    return;
  }
  // The frame image changes its size and depth: it is made anew, and so is the region.
  skinData_->CacheBitmap.reset();
  skinData_->CacheStale = true;
  TitleImage.reset();
  menuLineCount_ = -1;
  RegionChanged = true;
  if (wanted) {
    // The border form shares this provider's skin data. The region is built only while the form is
    // showing.
    borderForm_ = std::make_unique<TacBorderForm>(this);
    borderForm_->SkinData = skinData_.get();
    if (FormShowing()) {
      BuildRegionCutouts();
      SetWindowRegion(true);
    }
    RepaintBorderForm(true);
  } else {
    borderForm_.reset();
    // Without the external border the short title no longer applies, and a visible form gets its
    // region and frame redrawn.
    ShortTitle = false;
    if (HWND wnd = FormHandle(); wnd && FormShowing()) {
      BuildRegionCutouts();
      SetWindowRegion(true);
      RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
  }
}

void TsSkinProvider::RepaintBorderForm(bool repaint) {
  if (!borderForm_ || FormDestroying()) return;
  if (repaint) skinData_->CacheStale = true;
  // 255 is passed as the border's opacity value on every repaint.
  borderForm_->UpdateLayeredBorder(repaint, 255);
}

void TsSkinProvider::UpdateScrollAdapter() {
  auto* scrolling = dynamic_cast<vcl::TScrollingWinControl*>(form_);
  // Only a form that scrolls, has a window, has AutoScroll on and is not passive or being
  // destroyed gets an adapter.
  if (passive_ || FormDestroying() || !scrolling || !form_->HandleAllocated() || !scrolling->AutoScroll()) return;
  HWND wnd = FormHandle();
  if (Skinned() && drawNonClientArea_) {
    if (ScrollSupport().UninitializeFlatSB) ScrollSupport().UninitializeFlatSB(wnd);
    // A detached adapter is freed and replaced by a new one bound to the form's window.
    if (scrollAdapter_ && scrollAdapter_->Detached) FreeScrollAdapter();
    if (!scrollAdapter_)
      scrollAdapter_ = MakeAdapter<TacScrollWnd>(true, wnd, skinData_->SkinSection(), Manager(), skinData_.get());
  } else {
    FreeScrollAdapter();
    // With the skin or frame drawing off, the adapter is freed and flat scroll bars are restored.
    if (ScrollSupport().InitializeFlatSB) ScrollSupport().InitializeFlatSB(wnd);
  }
}

void TsSkinProvider::FreeScrollAdapter() {
  if (!scrollAdapter_) return;
  TacMainWnd* adapter = scrollAdapter_;
  // The member is cleared before removal, so code reached during RemoveAdapter finds no adapter.
  // No window is passed once it is gone or the form is destroying.
  scrollAdapter_ = nullptr;
  HWND wnd = form_ ? form_->WindowHandle() : nullptr;
  RemoveAdapter(wnd && IsWindow(wnd) && !FormDestroying() ? wnd : nullptr, true, true, adapter);
}

// The form's controls are adapted once the skin reaches the form at run time.
void TsSkinProvider::CreateCtrlAdapter() {
  // Created at most once, and only for an active provider with a skinned manager at run time,
  // outside loading and destruction.
  if (ctrlAdapter_ || passive_ || !form_ || !Manager() || !Skinned() || HasComponentState(this, vcl::csDesigning) ||
      HasComponentState(this, vcl::csLoading) || FormDestroying())
    return;
  ctrlAdapter_ = std::make_unique<TacCtrlAdapter>(this);
  ctrlAdapter_->AddAllItems(nullptr);
}

void TsSkinProvider::AdaptControls(vcl::TWinControl* control) {
  if (!ctrlAdapter_) {
    // The application's OnSkinItem, asked about the controls, may free the form and this
    // provider, or the control.
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<const bool> controlAlive = control ? control->AliveFlag() : nullptr;
    CreateCtrlAdapter();
    // With no control, creating the adapter already added all items, so there is nothing more to
    // do.
    if (!control || !*alive || !*controlAlive) return;
  }
  if (ctrlAdapter_) ctrlAdapter_->AddAllItems(control);
}

// The items are told that the skin went (each gives its window its own look back) before the
// adapter frees them.
void TsSkinProvider::RemoveCtrlAdapter() {
  if (!ctrlAdapter_ || HasComponentState(this, vcl::csDesigning)) return;
  vcl::TMessage message{};
  message.Msg = SM_ALPHACMD;
  message.WParam = MAKEWPARAM(0, cmdSkinRemoved);
  // The items receive the manager that is leaving as LParam.
  message.LParam = LPARAM(Manager());
  ctrlAdapter_->BroadcastToItems(message);
  ctrlAdapter_.reset();
}

void TsSkinProvider::BroadcastToAdapter(const vcl::TMessage& message) {
  if (ctrlAdapter_) ctrlAdapter_->BroadcastToItems(message);
}

void TsSkinProvider::LockForm(bool withMdiParent) {
  skinData_->BeginUpdate();
  // Painting is held both in the skin data and in the window. Each LockForm must be matched by an
  // UnlockForm with the same argument.
  if (form_ && form_->HandleAllocated()) form_->Perform(WM_SETREDRAW, 0, 0);
  // A child's state change redraws its MDI form too: that one holds its painting as well.
  TsSkinProvider* mdi = MdiFormProvider;
  if (withMdiParent && form_ && form_->FormStyle() == vcl::fsMDIChild && mdi && mdi != this && !mdi->FormDestroying())
    mdi->LockForm(false);
}

void TsSkinProvider::UnlockForm(bool withMdiParent) {
  skinData_->EndUpdate(false);
  if (form_ && form_->HandleAllocated()) form_->Perform(WM_SETREDRAW, 1, 0);
  TsSkinProvider* mdi = MdiFormProvider;
  if (withMdiParent && form_ && form_->FormStyle() == vcl::fsMDIChild && mdi && mdi != this && !mdi->FormDestroying())
    mdi->UnlockForm(false);
}

// An empty TitleSkin falls back to the "FORMTITLE" section.
std::string TsSkinProvider::TitleSectionName() const { return titleSkin_.empty() ? "FORMTITLE" : titleSkin_; }

int32_t TsSkinProvider::TitleSkinIndex() {
  if (titleIndex_ < 0) {
    TsSkinManager* manager = Manager();
    titleIndex_ = manager ? manager->FindSectionIndex(TitleSectionName()) : -1;
  }
  return titleIndex_;
}

void TsSkinProvider::DiscardFrameCache() {
  skinData_->CacheStale = true;
  TitleImage.reset();
  menuLineCount_ = -1;
  // The section indexes are also reset, so the next TitleSkinIndex call looks the title section up
  // again.
  titleIndex_ = captionIndex_ = -1;
}

void TsSkinProvider::UpdateWindowRegion() {
  BuildRegionCutouts();
  SetWindowRegion(true);
}

void TsSkinProvider::ShapeExtendedBorder() {
  if (!borderForm_ || !borderForm_->Handle()) return;
  SetWindowRgn(borderForm_->Handle(), borderForm_->BuildRegion(), FALSE);  // the system owns it now
}

void TsSkinProvider::RefreshExtendedBorder() {
  if (borderForm_) borderForm_->UpdateLayeredBorder(true, 255);
}

// ---- Property setters ----

void TsSkinProvider::SetAllowExtBorders(bool value) {
  if (allowExtBorders_ == value) return;
  allowExtBorders_ = value;
  // While loading only the value is stored. PrepareForm applies external borders once the form is
  // shown.
  if (HasComponentState(this, vcl::csLoading)) return;
  TsSkinManager* manager = Manager();
  UpdateExtBorders(manager && manager->GetExtendedBorders());
  skinData_->CacheStale = true;
  if (HWND wnd = FormHandle()) RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TsSkinProvider::SetCaptionAlignment(vcl::TAlignment value) {
  if (captionAlignment_ == value) return;
  captionAlignment_ = value;
  skinData_->CacheStale = true;
  if (FormShowing()) RepaintFrame();
}

void TsSkinProvider::SetShowAppIcon(bool value) {
  if (showAppIcon_ == value) return;
  showAppIcon_ = value;
  skinData_->CacheStale = true;
  if (FormShowing()) SendMessageA(FormHandle(), WM_NCPAINT, 1, 0);
}

void TsSkinProvider::SetTitleSkin(const std::string& value) {
  if (titleSkin_ == value) return;
  titleSkin_ = value;
  // Resetting the cached index makes TitleSkinIndex look up the new section name.
  titleIndex_ = -1;
  skinData_->CacheStale = true;
  if (FormShowing()) SendMessageA(FormHandle(), WM_NCPAINT, 1, 0);
}

// Only stored. Nothing is repainted here.
void TsSkinProvider::SetMenuLineSkin(const std::string& value) { menuLineSkin_ = value; }

void TsSkinProvider::SetUseGlobalColor(bool value) {
  if (useGlobalColor_ == value) return;
  useGlobalColor_ = value;
  TsSkinManager* manager = Manager();
  if (!form_ || HasComponentState(this, vcl::csLoading)) return;
  // Turning the option off sets clBtnFace without checking the skin or a custom colour. Turning it
  // on applies the global colour only to a skinned form without a custom colour.
  if (manager && Skinned() && value && !skinData_->CustomColor())
    form_->SetColor(manager->GetGlobalColor());
  else if (!value)
    form_->SetColor(vcl::clBtnFace);
}

void TsSkinProvider::SetDrawNonClientArea(bool value) {
  if (drawNonClientArea_ == value) return;
  drawNonClientArea_ = value;
  if (HasComponentState(this, vcl::csDesigning) || passive_) return;
  HWND wnd = FormHandle();
  if (value) {
    // Takes the system menu style away again. The frame is rebuilt only if the form is showing and
    // skinned.
    UpdateSysMenuStyle(true);
    if (FormShowing() && Skinned()) {
      skinData_->CacheStale = true;
      TitleImage.reset();
      RegionChanged = true;
      TsSkinManager* manager = Manager();
      UpdateExtBorders(manager && manager->GetExtendedBorders());
      RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
      UpdateScrollAdapter();
    }
  } else {
    // Switching frame drawing off drops the external border and scroll adapter. The window's theme
    // is reset, the system menu style is restored, and the region is cleared while the window is
    // visible.
    UpdateExtBorders(false);
    FreeScrollAdapter();
    if (wnd) {
      if (SetWindowThemeFunc) SetWindowThemeFunc(wnd, nullptr, nullptr);
      if (sysMenuRemoved_) SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) | WS_SYSMENU);
      if (IsWindowVisible(wnd)) SetWindowRgn(wnd, nullptr, TRUE);
      RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    }
  }
}

// Each entry pairs a streamed property name with its getter and, where given, its setter. Enum
// entries list their value names in order.
VCL_PUBLISHED(TsSkinProvider, p) {
  using C = TsSkinProvider;
  p.Object("AddedTitle", &C::AddedTitle, &C::SetAddedTitle)
      .Bool("AllowExtBorders", &C::AllowExtBorders, &C::SetAllowExtBorders, true)
      .Enum("CaptionAlignment", &C::CaptionAlignment, &C::SetCaptionAlignment,
            {"taLeftJustify", "taRightJustify", "taCenter"}, vcl::taLeftJustify)
      .Bool("DrawNonClientArea", &C::DrawNonClientArea, &C::SetDrawNonClientArea, true)
      .Object("SkinData", &C::SkinData)
      .Enum("GripMode", &C::GripMode, &C::SetGripMode, {"gmNone", "gmRightBottom"}, gmNone)
      .Bool("MakeSkinMenu", &C::MakeSkinMenu, &C::SetMakeSkinMenu, false)
      .String("MenuLineSkin", &C::MenuLineSkin, &C::SetMenuLineSkin)
      .Enum("ResizeMode", &C::ResizeMode, &C::SetResizeMode, {"rmStandard", "rmBorder"}, rmStandard)
      .Bool("ScreenSnap", &C::ScreenSnap, &C::SetScreenSnap, false)
      .Integer("SnapBuffer", &C::SnapBuffer, &C::SetSnapBuffer, 10)
      .Bool("ShowAppIcon", &C::ShowAppIcon, &C::SetShowAppIcon, true)
      .Object("TitleButtons", &C::TitleButtons, &C::SetTitleButtons)
      .Object("TitleIcon", &C::TitleIcon, &C::SetTitleIcon)
      .String("TitleSkin", &C::TitleSkin, &C::SetTitleSkin)
      .Bool("UseGlobalColor", &C::UseGlobalColor, &C::SetUseGlobalColor, true)
      .Event("OnExtHitTest", &C::OnExtHitTest)
      .Event("OnSkinItem", &C::OnSkinItem);
}

}  // namespace skin

/*
 * Helpers the skinned controls share: fading or briefly pressed repaints after mouse events, hint
 * suspension that remembers the application's ShowHint, a test that a control lies inside its
 * parent, and redraw switched off around focus handling. Two file-level flags link SuspendHints
 * and RestoreHints, so only a restore that follows a suspend gives the value back.
 */
#include "skin/controls/control_support.h"

#include "skin/engine/skin_utils.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

const vcl::TEnumNames AnimatEventNames{"aeMouseEnter", "aeMouseLeave", "aeMouseDown", "aeMouseUp", "aeGlobalDef"};
const vcl::TEnumNames DisabledKindNames{"dkBlended", "dkGrayed"};
const vcl::TEnumNames AlignmentNames{"taLeftJustify", "taRightJustify", "taCenter"};

bool ForcePressed = false;

void FadeOnEvent(TsFadeTimer*& timer, TsCommonData* link, TacAnimatEvents events, TacAnimatEvent event, bool halve) {
  RepaintWithFade(timer, link, halve, 2, IsAnimEventEnabled(event, events, link->GetSkinManager()));
}

void ShowPressBeforeRelease(TsFadeTimer* timer, TsCommonData* link, vcl::TWinControl* control) {
  // Nothing to show without a timer or once the fade has reached its last step.
  if (!timer || timer->FadeStepNo >= timer->FadeSteps) return;
  timer->SetEnabled(false);
  link->CacheStale = true;
  // ForcePressed is true only during the synchronous RDW_UPDATENOW repaint, so just that paint
  // shows pressed; the 30 ms sleep keeps it on screen.
  ForcePressed = true;
  RedrawWindow(control->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ForcePressed = false;
  Sleep(30);
}

namespace {
bool hintsSuspended = false;
bool rememberedShowHint = true;
}  // namespace

void SuspendHints() {
  // Without an Application the flag stays false, so a later RestoreHints does nothing.
  if (hintsSuspended || !vcl::Application) return;
  rememberedShowHint = vcl::Application->ShowHint();
  vcl::Application->SetShowHint(false);
  hintsSuspended = true;
}

void RestoreHints() {
  if (!hintsSuspended) return;
  hintsSuspended = false;
  if (vcl::Application) vcl::Application->SetShowHint(rememberedShowHint);
}

bool HintsSuspended() { return hintsSuspended; }

bool LiesInsideParent(vcl::TControl* control) {
  vcl::TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent) return false;
  return RectContainsRect(parent->ClientRect(), control->BoundsRect());
}

bool FocusHandlingMayDraw(vcl::TWinControl* control, UINT msg) {
  if (msg == vcl::CM_ENTER) return bool(control->OnEnter);
  if (msg == vcl::CM_EXIT) return bool(control->OnExit);
  // With no handle the style cannot be read, so drawing is assumed.
  if (control->OnEnter || control->OnExit || !control->HandleAllocated()) return true;
  return (GetWindowLongA(control->Handle(), GWL_STYLE) & BS_TYPEMASK) != BS_OWNERDRAW;
}

void HandleFocusMessage(vcl::TWinControl* control, UINT msg, const std::function<void()>& handle) {
  if (!FocusHandlingMayDraw(control, msg)) {
    handle();
    return;
  }
  control->Perform(WM_SETREDRAW, 0, 0);
  // The focus change's handlers (OnEnter, OnExit) may free the control.
  const std::shared_ptr<const bool> alive = control->AliveFlag();
  // The scope exit turns redrawing back on even when handle throws, unless the control has been
  // freed.
  vcl::TScopeExit redraw([control, alive] {
    if (*alive) control->Perform(WM_SETREDRAW, 1, 0);
  });
  handle();
}

}  // namespace skin

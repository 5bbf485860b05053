/*
 * Gives one window the skin's look without changing its class. The constructor binds a skin link,
 * either given or owned, and a manager. Start saves the state to restore and hooks the window:
 * through the owner control's window-procedure chain when there is a windowed control, or by
 * subclassing a bare window. WndProc handles destruction, sizing, text, hover, printing and the
 * SM_ALPHACMD commands, and passes the rest on through CallPrevWndProc. Detach reverses what Start
 * and the constructor changed. The free routines read window text and geometry, fill the link's
 * cache and let the parent's background show through the border mask's corners.
 */
#include "skin/forms/adapters/main_wnd.h"

#include <algorithm>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/graphics/mask_geometry.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_painting.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "skin/forms/form_skinning.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/colours.h"

namespace skin {

bool CreatingDialogChildren = false;
uint32_t CheckStyle = 0;

namespace {

// Raised in the constructor and lowered in the destructor, so it counts adapters that were made
// and not yet freed.
int liveAdapters = 0;

}  // namespace

int TacMainWnd::LiveCount() { return liveAdapters; }

// One message on its way through the adapter via the control's chain; `gone` is set when the
// adapter is freed inside it.
struct TacMainWnd::Frame {
  const vcl::TWindowProcNext* next;
  Frame* outer;
  bool gone;
};

TacMainWnd::TacMainWnd(HWND wnd, const std::string& section, TsSkinManager* manager, TsCommonData* skinLink)
    : Wnd(wnd), Manager(manager) {
  ++liveAdapters;
  // Visual styles off, so that what the window still paints itself is plain.
  if (SetWindowThemeFunc && section != "DIALOG") SetWindowThemeFunc(wnd, L" ", L" ");
  // A given link is only borrowed; a link made here is owned and is deleted in the destructor.
  if (skinLink) {
    SkinLink = skinLink;
    if (!Manager) Manager = skinLink->GetSkinManager();
  } else {
    SkinLink = new TsCommonData(nullptr, true);
    OwnsSkinLink = true;
    if (manager && !manager->GetIsDefault()) SkinLink->SetSkinManager(manager);
  }
  if (!Manager) Manager = DefaultManager;
  // A section the link already holds is kept, unless it is "UNKNOWN"; the argument only fills an
  // empty one.
  if (SkinLink->SkinSection().empty() || SkinLink->SkinSection() == "UNKNOWN") SkinLink->SetSkinSection(section);
  // A negative SectionIndex means the link's indexes were never resolved; a resolved link is left
  // as it is.
  if (SkinLink->SectionIndex < 0) SkinLink->ResolveSkinIndexes();
  // The global is read once here, so only adapters built while a dialog's children are being
  // created are in dialog mode.
  DialogMode = CreatingDialogChildren;
  CachedText = GetWindowTextWide(wnd);
}

void TacMainWnd::Start(bool frameRefresh) {
  // Called before the window is hooked, so the saved state is the window's own and no adapter
  // message has touched it yet.
  SaveInitialState();
  // Cleared so that ApplyOnce applies the skin parameters again on first use after a start.
  ParamsApplied = false;
  // Scroll adapters take their own path, which receives frameRefresh; for any other adapter the
  // flag has no effect here.
  if (auto* scroll = dynamic_cast<TacScrollWnd*>(this))
    scroll->InitScrollWnd(Wnd, frameRefresh);
  else
    AttachWndAdapter();
  if (vcl::TControl* owner = OwnerControl()) {
    vcl::TControlStyle style = owner->ControlStyle();
    // Set while the adapter paints the window; Detach removes the flag again unless the owner is
    // being destroyed.
    style.Include(vcl::csOpaque);
    owner->SetControlStyle(style);
  }
}

TacMainWnd::~TacMainWnd() {
  // Holders of AliveFlag see the adapter gone from here on, even while one of its messages is
  // still running.
  life_.Fall();
  // Each DispatchControlMessage still on the stack is marked, so its guard does not write to this
  // freed adapter when it unwinds.
  for (Frame* frame = frame_; frame; frame = frame->outer) frame->gone = true;
  // A window whose control is gone has nothing to give back; any other is always restored.
  if (!Detached) Detach(false, false);
  Detached = true;
  if (OwnsSkinLink) delete SkinLink;
  SkinLink = nullptr;
  Manager = nullptr;
  --liveAdapters;
}

bool TacMainWnd::SkinActive() const { return Manager && Manager->Active() && Manager->SkinData()->Active; }

void TacMainWnd::AttachWndAdapter() {
  Notifying = false;
  // The property is how GetWndAdapter finds the adapter; Detach removes it only if it still points
  // here.
  if (Wnd && IsWindow(Wnd)) SetPropA(Wnd, AdapterProperty, this);
  auto* control = dynamic_cast<vcl::TWinControl*>(OwnerControl());
  if (!control) {
    // A window with no windowed control is subclassed directly, and its passed-on messages go
    // through CallPrevious.
    subclassedBare_ = Attach(Wnd);
    return;
  }
  // A control's window (a provider's form among them) is subclassed through its chain: the
  // link sees the window's messages before the control does, and stays through RecreateWnd.
  controlLink_ = control->WindowProc.Install(
      [this](vcl::TMessage& message, const vcl::TWindowProcNext& next) { DispatchControlMessage(message, next); },
      vcl::wlWindow);
  // A text the control sets on itself reaches the platform's procedure, which draws its plain
  // face at once; the adapter handles it as a text sent to the window, so that every change of
  // the text ends with the skinned face and the text the adapter draws is the window's.
  textLink_ = control->WindowProc.Install(
      [this](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        // handlingText_ is true while the adapter itself handles a WM_SETTEXT. When it passes that
        // text on, this layer forwards it instead of dispatching it a second time.
        if (message.Msg == WM_SETTEXT && !handlingText_)
          DispatchControlMessage(message, next);
        else
          next(message);
      },
      vcl::wlWindowProc);
}

void TacMainWnd::DispatchControlMessage(vcl::TMessage& message, const vcl::TWindowProcNext& next) {
  // An exception goes on to the control's window procedure, which hands it to the
  // application; the frame is taken off on the way unless the adapter went meanwhile.
  struct FrameGuard {
    // The guard's destructor pops the frame and restores the text flag. That happens on a normal
    // return and on an exception, and is skipped when the adapter was freed during the message.
    TacMainWnd* self;
    Frame frame;
    bool wasHandlingText;
    ~FrameGuard() {
      if (frame.gone) return;
      self->frame_ = frame.outer;
      self->handlingText_ = wasHandlingText;
    }
  } guard{this, Frame{&next, frame_, false}, handlingText_};
  // The innermost frame is the current message's, so CallPrevWndProc continues that message's own
  // chain even when messages nest.
  frame_ = &guard.frame;
  handlingText_ = message.Msg == WM_SETTEXT;
  WndProc(message);
}

LRESULT TacMainWnd::SubclassProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  vcl::TMessage message(msg, wParam, lParam);
  WndProc(message);
  return message.Result;
}

LRESULT TacMainWnd::CallPrevWndProc(UINT msg, WPARAM wParam, LPARAM& lParam) {
  // For a control's window the message continues down the chain from where this adapter was
  // called. The changed LParam is copied back to the caller.
  if (frame_) {
    vcl::TMessage message(msg, wParam, lParam);
    (*frame_->next)(message);
    lParam = message.LParam;
    return message.Result;
  }
  if (subclassedBare_) return CallPrevious(msg, wParam, lParam);
  // Once unhooked, or with no path at all, a passed-on message gets 0.
  return 0;
}

void TacMainWnd::Unsubclass() {
  controlLink_.Remove();
  textLink_.Remove();
  if (subclassedBare_) vcl::TWindowSubclass::Detach();
  subclassedBare_ = false;
}

void TacMainWnd::Detach(bool refreshFrame, bool frameChanged) {
  // Makes Detach safe to call twice; the destructor relies on this after RemoveAdapter.
  if (Detached) return;
  Detached = true;
  const bool alive = Wnd && IsWindow(Wnd);
  Unsubclass();
  // The theme comes back once the window's own procedure is its first again: the notice of
  // the change reaches the control itself (a scroll adapter, detached, would swallow it, and
  // the control would go on painting without its theme).
  if (alive && SetWindowThemeFunc) SetWindowThemeFunc(Wnd, nullptr, nullptr);
  if (alive && GetPropA(Wnd, AdapterProperty) == this) RemovePropA(Wnd, AdapterProperty);
  // Runs even when the window is already gone, so the owner control gets its saved state back in
  // either case.
  RestoreInitialState();
  if (vcl::TControl* owner = OwnerControl()) {
    // A control being destroyed is not given a style change.
    if (!owner->ComponentState().Contains(vcl::csDestroying)) {
      vcl::TControlStyle style = owner->ControlStyle();
      style.Exclude(vcl::csOpaque);
      owner->SetControlStyle(style);
    }
  }
  if (refreshFrame && alive && IsWindowVisible(Wnd)) RefreshFrame(Wnd, frameChanged);
}

void TacMainWnd::ReadGeometry() {
  ReadWndGeometry(Wnd, ParentWindow, WindowBox, PosInParent, WindowWidth, WindowHeight, ParentBox);
}

void TacMainWnd::CopyBorderFromCache(HDC given, int width, int height, int strip) {
  HDC dc = given ? given : GetWindowDC(Wnd);
  if (!dc) return;
  CopyBorderStrips(dc, 0, 0, width, height, SkinLink->CacheBitmap->Canvas()->Handle(), 0, 0, strip);
  if (!given) ReleaseDC(Wnd, dc);
}

void TacMainWnd::WndProc(vcl::TMessage& m) {
  switch (m.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY: {
      // A glow still shown for the window is updated before the window goes.
      if (SkinLink && SkinLink->GlowHandle >= 0) SkinLink->UpdateGlowEffect(true, Wnd);
      PassOn(m);
      TacMainWnd* self = this;
      // The adapter is detached but not freed here. A copy of the pointer is passed because
      // RemoveAdapter takes a reference.
      RemoveAdapter(Wnd, false, false, self);
      return;
    }
    case WM_UPDATEUISTATE:
      // Answered here and not passed on, so neither the control nor the platform's procedure sees
      // it.
      m.Result = 0;
      return;
    case WM_SIZE:
      // A new size invalidates the composed image in the cache.
      if (SkinLink) SkinLink->CacheStale = true;
      break;
    case WM_SETTEXT:
      // Passed on once; the cached text follows.
      PassOn(m);
      CachedText = GetWindowTextWide(Wnd);
      return;
    case WM_MOUSEMOVE:
      if (DefaultManager && !IsDesigning(DefaultManager) && IsWindowEnabled(Wnd) && DefaultManager->HotWindow() != Wnd)
        DefaultManager->SetHotWindow(Wnd);
      break;
    case WM_PRINT:
      // The print DC travels as the WM_PAINT wParam, and the answer of that paint becomes the
      // result.
      m.Result = SendMessageA(Wnd, WM_PAINT, m.WParam, m.LParam);
      return;
    default:
      break;
  }
  // Only SM_ALPHACMD reaches the command switch, and only while the manager is active; everything
  // else goes straight on.
  if (!SkinLink || !Manager || !Manager->Active() || m.Msg != SM_ALPHACMD) {
    PassOn(m);
    return;
  }
  // Commands that carry a manager in lParam act only when it is this link's manager, so a notice
  // meant for another manager is just passed on.
  const LPARAM ours = LPARAM(SkinLink->GetSkinManager());
  switch (m.WParamHi()) {
    case cmdSkinSet:
      if (m.LParam == ours) {
        SkinLink->ResolveSkinIndexes();
        SkinLink->CacheStale = true;
        PassAlphaCmdToChildren(OwnerControl(), Wnd, m);
      }
      PassOn(m);
      return;
    case cmdSkinRemoved:
      if (m.LParam == ours) RestoreInitialState();
      PassOn(m);
      return;
    case cmdSkinRefresh:
      // A refresh for another manager breaks out of the switch and is passed on at the end.
      if (m.LParam != ours) break;
      SkinLink->ResolveSkinIndexes();
      SkinLink->CacheStale = true;
      SkinLink->SetUpdating(false);
      SendMessageA(Wnd, WM_PAINT, 0, 0);
      return;
    case cmdRepaint:
      if (!SkinLink->UpdatePending) break;
      SkinLink->UpdatePending = false;
      // The pending flag is cleared, then set again while the link still reports updating. The
      // full redraw happens only once updating has ended, and otherwise the flag stays set for a
      // later cmdRepaint.
      SkinLink->UpdatePending = SkinLink->IsUpdating();
      if (!SkinLink->UpdatePending)
        RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
      return;
    case cmdIsSkinned:
      m.Result = 1;
      return;
    case cmdGetStale:
      m.Result = SkinLink->UpdatePending ? 1 : 0;
      return;
    case cmdGetShowsParent:
      if (!OwnerControl()) break;
      ProcessAlphaCmd(m, SkinLink);
      return;
    case cmdGetBgColor:
      PassOn(m);
      // The control's answer wins when it is nonzero; otherwise the link's colour for state 0 is
      // used.
      if (m.Result == 0) m.Result = SkinLink->BgColorForState(0, Wnd);
      return;
    case cmdPaintToCache:
      // Paints only if the cache is stale, and never with the flat border.
      PaintWndCache(SkinLink, Wnd, false);
      PassOn(m);
      return;
    case cmdGetBackground:
      if (m.LParam) SkinLink->ProvideBgInfo(*reinterpret_cast<TsBackgroundRequest*>(m.LParam), 0, Wnd);
      return;
    case cmdGetApplication:
      m.Result = LRESULT(vcl::Application);
      return;
    default:
      break;
  }
  PassOn(m);
}

// ---- Free routines ----------------------------------------------------------------------------

TacMainWnd* GetWndAdapter(HWND wnd) {
  // Whatever the property holds is taken as the adapter; a window without the property gives null.
  return wnd && IsWindow(wnd) ? static_cast<TacMainWnd*>(GetPropA(wnd, AdapterProperty)) : nullptr;
}

void RemoveAdapter(HWND wnd, bool freeIt, bool frameChanged, TacMainWnd*& adapter) {
  if (!adapter) return;
  if (!adapter->Detached) {
    // Scroll bars are freed before the detach restores the window.
    if (auto* scroll = dynamic_cast<TacScrollWnd*>(adapter)) scroll->FreeBars();
    // The frame is refreshed only when a window handle was given.
    adapter->Detach(wnd != nullptr, frameChanged);
  }
  if (freeIt) {
    // Freeing does not depend on Detached, so an adapter detached earlier is still deleted and the
    // caller's pointer set to null.
    delete adapter;
    adapter = nullptr;
  }
}

void RefreshFrame(HWND wnd, bool frameChanged) {
  if (frameChanged)
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  else
    SendMessageA(wnd, WM_NCPAINT, 1, 0);
}

std::u16string GetWindowTextWide(HWND wnd) {
  if (!wnd || !IsWindow(wnd)) return std::u16string();
  const int length = GetWindowTextLengthW(wnd);
  if (length <= 0) return std::u16string();
  // One extra character is allocated for the terminator that GetWindowTextW writes.
  std::u16string text(size_t(length) + 1, u'\0');
  const int got = GetWindowTextW(wnd, reinterpret_cast<LPWSTR>(text.data()), length + 1);
  // The count is clamped to [0, length], so a failed read (0) gives an empty text. For example,
  // length 5 and got 5 keep all 5 characters.
  text.resize(size_t(std::clamp(got, 0, length)));
  return text;
}

std::string GetWindowTextAnsi(HWND wnd) {
  if (!wnd || !IsWindow(wnd)) return std::string();
  int length = GetWindowTextLengthW(wnd);
  if (length <= 0) return std::string();
  std::vector<WCHAR> wide(size_t(length) + 1);
  int got = GetWindowTextW(wnd, wide.data(), length + 1);
  if (got <= 0) return std::string();
  // The first call only measures the bytes needed; the second converts. Since got excludes the
  // terminator, the result has none.
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), got, nullptr, 0, nullptr, nullptr);
  std::string text(size_t(std::max(bytes, 0)), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), got, text.data(), bytes, nullptr, nullptr);
  return text;
}

void ReadWndGeometry(HWND wnd, HWND& parentWindow, RECT& windowBox, POINT& posInParent, int32_t& width,
                     int32_t& height, RECT& parentBox) {
  GetWindowRect(wnd, &windowBox);
  parentWindow = GetParent(wnd);
  // With no parent, parentBox stays zero and posInParent stays in screen coordinates.
  parentBox = RECT{};
  if (parentWindow) GetWindowRect(parentWindow, &parentBox);
  width = windowBox.right - windowBox.left;
  height = windowBox.bottom - windowBox.top;
  posInParent = POINT{windowBox.left, windowBox.top};
  if (parentWindow) ScreenToClient(parentWindow, &posInParent);
}

void PassAlphaCmdToChildren(vcl::TControl* control, HWND wnd, vcl::TMessage& message) {
  // A windowed control forwards to its child controls, and a bare window to its child windows. A
  // non-windowed control passes nothing on.
  if (auto* container = dynamic_cast<vcl::TWinControl*>(control))
    PassMessageToChildControls(container, message);
  else if (!control)
    PassMessageToChildWindows(wnd, message);
}

LRESULT RequestTopLevelAdapt(HWND wnd) {
  // GetParent of a top-level popup answers its owner (the application's window for a dialog
  // or borderless form), which skins nothing: the climb ends at the first window that is no
  // child.
  HWND top = wnd;
  while (top && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD))
    if (HWND parent = GetParent(top))
      top = parent;
    else
      break;
  // The command goes to the highest window in the WS_CHILD chain, or to wnd itself when wnd is not
  // a child.
  return SendMessageA(top, SM_ALPHACMD, MAKEWPARAM(0, cmdControlLoaded), 0);
}

bool HasMultiStateBorder(TsCommonData* link) {
  if (!link) return false;
  TsSkinManager* manager = link->GetSkinManager();
  if (!manager || !manager->IsSectionIndexValid(link->SectionIndex) || !manager->IsMaskIndexValid(link->BorderMaskIndex))
    return false;
  // Index checks come first, so Masks is never indexed with an invalid value.
  return manager->Masks[size_t(link->BorderMaskIndex)].ImageCount > 1;
}

vcl::TWinControl* FindWinControlByHandle(HWND wnd, vcl::TComponent* root) {
  if (!root || !wnd) return nullptr;
  for (int i = 0; i < root->ComponentCount(); ++i) {
    vcl::TComponent* component = root->Components(i);
    // Each component is checked before the components it owns, and the search stops at the first
    // window that matches.
    if (auto* win = dynamic_cast<vcl::TWinControl*>(component))
      if (win->HandleAllocated() && win->WindowHandle() == wnd) return win;
    if (vcl::TWinControl* found = FindWinControlByHandle(wnd, component)) return found;
  }
  return nullptr;
}

void EmptyPaintCycle(HWND wnd, bool wholeWindow) {
  if (wholeWindow) InvalidateRect(wnd, nullptr, TRUE);
  PAINTSTRUCT ps{};
  BeginPaint(wnd, &ps);
  EndPaint(wnd, &ps);
}

void SizeCacheToWindow(TsCommonData* link, HWND wnd) {
  if (!link) return;
  // The first call creates the bitmap; later calls only fix its format and handle type, and resize
  // it when the size differs.
  if (!link->CacheBitmap) link->CacheBitmap = CreateBmp24(0, 0);
  RECT r{};
  GetWindowRect(wnd, &r);
  // Negative sizes are clamped to 0.
  const int w = std::max<int>(r.right - r.left, 0), h = std::max<int>(r.bottom - r.top, 0);
  vcl::TBitmap* cache = link->CacheBitmap.get();
  if (cache->PixelFormat() != vcl::pf24bit) cache->SetPixelFormat(vcl::pf24bit);
  if (cache->HandleType() != vcl::bmDIB) cache->SetHandleType(vcl::bmDIB);
  if (cache->Width() != w || cache->Height() != h) cache->SetSize(w, h);
}

void PaintWndCache(TsCommonData* link, HWND wnd, bool flatBorder) {
  // Does nothing unless the cache is stale, so repeated requests repaint nothing until something
  // clears it.
  if (!link || !link->CacheStale || !wnd) return;
  TsBackgroundInfo info;
  GetWndParentBgInfo(wnd, info);
  SizeCacheToWindow(link, wnd);
  vcl::TBitmap* cache = link->CacheBitmap.get();
  const int w = cache->Width(), h = cache->Height();
  TsSkinManager* manager = link->GetSkinManager();
  const int32_t borderColour = manager && manager->SkinData() ? manager->SkinData()->BorderColor : SkinKeyColor;
  // A flat border with a real skin border colour (not the key colour and not 0) becomes a
  // window-coloured fill inside a 1-pixel frame of that colour. Without such a colour the section
  // is painted instead.
  if (flatBorder && manager && borderColour != SkinKeyColor && borderColour != 0) {
    PaintSolidRect(cache->Canvas()->Handle(), {0, 0, w, h}, vcl::clWindow);
    PaintSolidFrame(cache->Canvas()->Handle(), {0, 0, w, h}, 1, 1, 1, 1, borderColour);
  } else if (HWND parent = GetParent(wnd); parent && manager && manager->IsSectionIndexValid(link->SectionIndex)) {
    RECT r{};
    GetWindowRect(wnd, &r);
    POINT pos{r.left, r.top};
    ScreenToClient(parent, &pos);
    // State 1 while focused or hot, else 0.
    const int32_t state = link->HasFocus || link->MouseOver ? 1 : 0;
    if (flatBorder) {
      const int32_t saved = link->BorderMaskIndex;
      // The mask index is cleared only for this paint, so the section's flat look is drawn without
      // its border mask; it is then put back.
      link->BorderMaskIndex = -1;
      PaintSkinDataItem(link, info, true, false, cache, {pos.x, pos.y}, {0, 0, w, h}, state);
      link->BorderMaskIndex = saved;
    } else {
      PaintSkinDataItem(link, info, true, false, cache, {pos.x, pos.y}, {0, 0, w, h}, state);
    }
  }
  vcl::TControl* owner = link->LinkedControl;
  if (owner && !owner->Enabled()) {
    // A disabled owner first gets cmdDisabledPaint, then the cache is blended over the parent's
    // background at the control's position.
    SendMessageA(wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdDisabledPaint), 0);
    TsBackgroundInfo parentInfo;
    link->GetParentBgInfo(parentInfo);
    ApplyDisabledKind(cache, TsDisabledKind{dkBlended}, owner->Parent(), {owner->Left(), owner->Top()}, parentInfo);
  }
  // Cleared last, so any early return above leaves the cache marked stale.
  link->CacheStale = false;
}

void PaintAdapterCorners(TsCommonData* link, int32_t state, TacMainWnd* adapter) {
  // Dialog-mode adapters get no corner restoration.
  if (!link || !adapter || adapter->DialogMode) return;
  TsSkinManager* manager = link->GetSkinManager();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  if (!manager || !cache || !manager->IsMaskIndexValid(link->BorderMaskIndex)) return;
  const int W = adapter->WindowWidth, H = adapter->WindowHeight;
  if (W < 2 || H < 2) return;

  // A copy of the mask, so the defaults set below never change the manager's mask.
  TsMaskData mask = manager->Masks[size_t(link->BorderMaskIndex)];
  TsBackgroundInfo parent;
  GetWndParentBgInfo(adapter->Wnd, parent);
  // The parent's bitmap is shifted by the window's position so that its pixels line up with the
  // window. Without a bitmap, the fill colour is converted to RGB.
  if (parent.Ready && parent.Bitmap) {
    parent.X += adapter->PosInParent.x;
    parent.Y += adapter->PosInParent.y;
  } else {
    parent.Ready = false;
    parent.FillColor = vcl::ColorToRGB(parent.FillColor);
  }
  // A mask with an image but no frame count is treated as 3 state frames of type 1 spanning the
  // whole image.
  if (mask.ImageCount == 0 && mask.Image) {
    mask.ImageCount = 3;
    mask.MaskType = 1;
    mask.ImageRect = {0, 0, mask.Image->Width(), mask.Image->Height()};
  }
  vcl::TBitmap* bitmap = MaskBitmap(mask);
  if (!bitmap) return;
  if (mask.ImageCount < 1) mask.ImageCount = 1;
  const vcl::TRect& R = mask.ImageRect;
  state = std::clamp<int32_t>(state, 0, mask.ImageCount - 1);
  // Example: ImageRect width 90, ImageCount 3, state 1 gives X = 30. With MaskType 1 the frame
  // height FH is half the rect's height. With WL = WR = 4, midW = 30 − 8 = 22, so the right
  // corners start at source x = 26 inside the frame.
  const int X = (R.right - R.left) * state / mask.ImageCount;
  const int T = std::max<int>(mask.MaskType, 0);
  const int FH = (R.bottom - R.top) / (T + 1);
  const int midW = (R.right - R.left) / mask.ImageCount - mask.WL - mask.WR;
  const int WL = mask.WL, WT = mask.WT, WR = mask.WR, WB = mask.WB;
  struct Corner {
    int sx, sy, w, h, cx, cy;
  } const table[] = {
      {0, 0, WL, WT, 0, 0},
      {0, FH - WB, WL, WB, 0, H - WB},
      {WL + midW, FH - WB, WR, WB, W - WR, H - WB},
      {WL + midW, 0, WR, WT, W - WR, 0},
  };
  for (const Corner& c : table) {
    // A border side of zero width or height has no corner to restore.
    if (c.w <= 0 || c.h <= 0) continue;
    const int left = R.left + X + c.sx, top = R.top + c.sy;
    // Type 0 uses the key colour with an inclusive source rectangle (right − 1). Masked types pass
    // exclusive rectangles for both the cache and the source.
    if (T == 0)
      RestoreCornerKeyColor(cache, bitmap, c.cx, c.cy, {left, top, left + c.w - 1, top + c.h - 1}, parent);
    else
      RestoreCornerMasked(cache, {c.cx, c.cy, c.cx + c.w, c.cy + c.h}, {left, top, left + c.w, top + c.h}, bitmap,
                          parent);
  }
}

}  // namespace skin

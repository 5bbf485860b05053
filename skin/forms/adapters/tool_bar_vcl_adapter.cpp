/*
 * Skins a framework tool bar by hooking its advanced custom-draw events instead of its paint
 * messages. The constructor fills only events that are empty. GiveEventsBack, called by the
 * destructor and RestoreInitialState, clears an event only while it still holds this adapter's
 * hook. The bar hook fills the client area from a cache built from the parent's background and the
 * bar's section. The button hook composes each button into its own bitmap over that cache. WndProc
 * tracks the hot button on non-flat bars and the button whose menu dropped, repaints the buttons
 * concerned, and shifts children's background answers by the client offset.
 */
#include "skin/forms/adapters/tool_bar_vcl_adapter.h"

#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/tool_button_glyph.h"
#include "skin/engine/skin_painting.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/controls/menus.h"
#include "vcl/graphics/imagelist.h"

namespace skin {

namespace {

// The handlers put into the bar's events: named types, so that the adapter can tell its own
// handlers from the application's when it gives the events back.
struct BarDrawHook {
  // OwnsBarEvents recognises this hook by its type and by this pointer.
  TacToolBarVCLWnd* adapter;
  void operator()(vcl::TToolBar* bar, const vcl::TRect& rect, vcl::TCustomDrawStage stage, bool& defaultDraw) const {
    adapter->AdvancedCustomDraw(bar, rect, stage, defaultDraw);
  }
};

struct ButtonDrawHook {
  TacToolBarVCLWnd* adapter;
  void operator()(vcl::TToolBar* bar, vcl::TToolButton* button, vcl::TCustomDrawState state,
                  vcl::TCustomDrawStage stage, vcl::TTBCustomDrawFlags& flags, bool& defaultDraw) const {
    adapter->AdvancedCustomDrawButton(bar, button, state, stage, flags, defaultDraw);
  }
};

// WndProc treats this message as the end of a drop-down, clearing DroppedButton and HotButton.
constexpr UINT kDropDownClosed = 0x1400;

// A null component counts as gone, as does one being destroyed.
bool Alive(vcl::TComponent* component) {
  return component && !component->ComponentState().Contains(vcl::csDestroying);
}

}  // namespace

TacToolBarVCLWnd::TacToolBarVCLWnd(HWND wnd, const std::string& section, TsSkinManager* manager,
                                   TsCommonData* skinLink)
    : TacMainWnd(wnd, section.empty() ? "TOOLBAR" : section, manager, skinLink),
      bar_(dynamic_cast<vcl::TToolBar*>(OwnerControl())) {
  if (!bar_) return;
  // An application handler already in an event is kept, and that event is then not skinned.
  if (!bar_->OnAdvancedCustomDraw) bar_->OnAdvancedCustomDraw = BarDrawHook{this};
  if (!bar_->OnAdvancedCustomDrawButton) bar_->OnAdvancedCustomDrawButton = ButtonDrawHook{this};
}

TacToolBarVCLWnd::~TacToolBarVCLWnd() { GiveEventsBack(); }

bool TacToolBarVCLWnd::OwnsBarEvents() const {
  // target returns null when the event holds any other callable type, so application handlers and
  // empty events are never cleared. The pointer check tells two adapters apart.
  const BarDrawHook* hook = bar_ ? bar_->OnAdvancedCustomDraw.target<BarDrawHook>() : nullptr;
  return hook && hook->adapter == this;
}

bool TacToolBarVCLWnd::OwnsButtonEvents() const {
  const ButtonDrawHook* hook = bar_ ? bar_->OnAdvancedCustomDrawButton.target<ButtonDrawHook>() : nullptr;
  return hook && hook->adapter == this;
}

void TacToolBarVCLWnd::GiveEventsBack() {
  // A bar on its way out has already dropped its events.
  if (!Alive(bar_)) {
    bar_ = nullptr;
    return;
  }
  // Afterwards bar_ is null, so ButtonAtPoint, RepaintButton and the hooks' bar check all stop
  // acting on the bar.
  if (OwnsBarEvents()) bar_->OnAdvancedCustomDraw = nullptr;
  if (OwnsButtonEvents()) bar_->OnAdvancedCustomDrawButton = nullptr;
  bar_ = nullptr;
}

void TacToolBarVCLWnd::RestoreInitialState() {
  GiveEventsBack();
  // The dropped and hot buttons are forgotten along with the events.
  DroppedButton = nullptr;
  HotButton = -1;
}

bool TacToolBarVCLWnd::Skinned() const { return !Detached && SkinActive() && SkinLink && SkinLink->IsSkinned(false); }

// Returns the index of the first item whose rectangle, in client coordinates, holds the point. It
// returns -1 for none, for an index past the bar's button list, and for styles ordered at or after
// tbsSeparator.
int TacToolBarVCLWnd::ButtonAtPoint(POINT point) const {
  if (!bar_) return -1;
  const int count = int(SendMessageA(Wnd, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (!SendMessageA(Wnd, TB_GETITEMRECT, WPARAM(i), LPARAM(&r)) || !PtInRect(&r, point)) continue;
    if (i >= bar_->ButtonCount()) return -1;
    return bar_->Buttons(i)->Style() < vcl::tbsSeparator ? i : -1;
  }
  return -1;
}

// Always repaints the whole cache from the parent's background at the bar's position and marks it
// current; callers decide whether it is needed.
void TacToolBarVCLWnd::PrepareCache() {
  ReadGeometry();
  SizeCacheToWindow(SkinLink, Wnd);
  TsBackgroundInfo parent;
  GetWndParentBgInfo(Wnd, parent);
  PaintSkinDataItem(SkinLink, parent, true, false, SkinLink->CacheBitmap.get(), {PosInParent.x, PosInParent.y},
                    {0, 0, WindowWidth, WindowHeight}, 0);
  SkinLink->CacheStale = false;
}

void TacToolBarVCLWnd::PaintNonClient(HDC given) {
  vcl::TRect client;
  GetClientRectInWindow(Wnd, client);
  ReadGeometry();
  // A client area that fills the window leaves no frame to draw.
  if (client.left == 0 && client.top == 0 && client.right == WindowWidth && client.bottom == WindowHeight) return;
  // Rebuilt when stale, missing or of another width; a change of height alone is not checked.
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap || SkinLink->CacheBitmap->Width() != WindowWidth) PrepareCache();
  HDC dc = given ? given : GetWindowDC(Wnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  // Clipping out the client area limits the copy to the frame.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  BitBlt(dc, 0, 0, WindowWidth, WindowHeight, SkinLink->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  RestoreDC(dc, saved);
  if (!given) ReleaseDC(Wnd, dc);
}

void TacToolBarVCLWnd::AdvancedCustomDraw(vcl::TToolBar* bar, const vcl::TRect& rect, vcl::TCustomDrawStage stage,
                                          bool& defaultDraw) {
  // Another bar, or a bar not skinned, is drawn by the platform.
  if (!Skinned() || bar != bar_) {
    defaultDraw = true;
    return;
  }
  SkinLink->UpdatePending = SkinLink->IsUpdating();
  // Stages other than pre-paint draw nothing further.
  if (stage != vcl::cdPrePaint) {
    defaultDraw = false;
    return;
  }
  // While updating, defaultDraw is left as the caller gave it.
  if (SkinLink->UpdatePending) return;
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap || SkinLink->CacheBitmap->Width() != WindowWidth) PrepareCache();
  vcl::TRect client;
  GetClientRectInWindow(Wnd, client);
  // The platform's pre-paint rectangle may cover only its buttons: the whole client area is
  // filled (the paint DC is clipped to what needs painting anyway).
  (void)rect;
  // The area is in client coordinates; the cache is in window coordinates, hence the client offset
  // in the source point.
  const vcl::TRect area{0, 0, client.right - client.left, client.bottom - client.top};
  HDC dc = bar->Canvas()->Handle();
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  // Opaque and windowless children paint themselves: their area is left out.
  for (int i = 0; i < bar->ControlCount(); ++i) {
    vcl::TControl* child = bar->Controls(i);
    // Tool buttons are skipped here because the button hook draws them.
    if (!child || !child->Visible() || dynamic_cast<vcl::TToolButton*>(child)) continue;
    const bool windowless = dynamic_cast<vcl::TWinControl*>(child) == nullptr;
    // Windowless controls are painted afterwards, and opaque windowed ones paint themselves, so
    // the cache is kept off both.
    if (windowless || child->ControlStyle().Contains(vcl::csOpaque))
      ExcludeClipRect(dc, child->Left(), child->Top(), child->Left() + child->Width(), child->Top() + child->Height());
  }
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
         SkinLink->CacheBitmap->Canvas()->Handle(), client.left + area.left, client.top + area.top, SRCCOPY);
  RestoreDC(dc, saved);
  // After the clip is restored, windowless controls are drawn over the background and the window
  // children are sent a repaint.
  PaintGraphicControlsToDC(dc, bar, {0, 0});
  SendRepaintToChildren(bar);
  // The frame is redrawn whenever the bar has one.
  if (client.left != 0 || client.top != 0 || client.right != WindowWidth || client.bottom != WindowHeight)
    SendMessageA(Wnd, WM_NCPAINT, 0, 0);
}

void TacToolBarVCLWnd::AdvancedCustomDrawButton(vcl::TToolBar* bar, vcl::TToolButton* button,
                                                vcl::TCustomDrawState state, vcl::TCustomDrawStage stage,
                                                vcl::TTBCustomDrawFlags& flags, bool& defaultDraw) {
  if (!Skinned() || bar != bar_ || !button) {
    defaultDraw = true;
    return;
  }
  // The adapter draws the whole button; later stages draw nothing.
  defaultDraw = false;
  if (stage != vcl::cdPrePaint) return;
  TsSkinManager* manager = SkinLink->GetSkinManager();
  if (!manager) return;
  const int index = button->Index();
  // On non-flat bars the hot look comes from HotButton, which WndProc tracks.
  if (!bar->Flat() && !IsDesigning(bar) && index == HotButton) state.Include(vcl::cdsHot);
  flags.Include(vcl::tbNoEdges);
  flags.Include(vcl::tbNoEtchedEffect);

  RECT r{};
  if (!SendMessageA(Wnd, TB_GETITEMRECT, WPARAM(index), LPARAM(&r))) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  auto part = CreateBmp24(w, h);
  vcl::TCanvas* canvas = part->Canvas();
  canvas->Font()->Assign(bar->Font());

  vcl::TCustomDrawState onlyDisabled;
  onlyDisabled.Include(vcl::cdsDisabled);
  int drawState = 0;
  const bool pressedLook = state.Contains(vcl::cdsSelected) || state.Contains(vcl::cdsChecked) || button->Marked() ||
                           button->Indeterminate() || button->Down();
  // drawState is 0 normal, 1 hot or 2 pressed. Marked, indeterminate, or any state other than
  // empty or disabled-only gives 2 with a pressed look and 1 without. Otherwise Down alone gives
  // 2. For example, {cdsHot} gives 1, {cdsHot,cdsSelected} gives 2, and {} with Down gives 2.
  if (button->Marked() || button->Indeterminate() || (!(state == vcl::TCustomDrawState{}) && !(state == onlyDisabled)))
    drawState = pressedLook ? 2 : 1;
  else if (button->Down())
    drawState = 2;

  // The cache behind the button: its place in the client area plus the bar's edges and border.
  const int edges = (bar->EdgeInner() != vcl::esNone ? 1 : 0) + (bar->EdgeOuter() != vcl::esNone ? 1 : 0);
  // Each edge that is set counts 1 pixel, and the border counts twice. For example, both edges
  // set, BorderWidth 1, ebLeft set and ebTop not give ox 4 and oy 2.
  const int border = bar->BorderWidth() * 2;
  const int ox = bar->EdgeBorders().Contains(vcl::ebLeft) ? edges + border : border;
  const int oy = bar->EdgeBorders().Contains(vcl::ebTop) ? edges + border : border;
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap || SkinLink->CacheBitmap->Width() != WindowWidth) PrepareCache();
  BitBlt(canvas->Handle(), 0, 0, w, h, SkinLink->CacheBitmap->Canvas()->Handle(), r.left + ox, r.top + oy, SRCCOPY);
  TsBackgroundInfo behind;
  FillBmpBgInfo(SkinLink->CacheBitmap.get(), r.left + ox, r.top + oy, behind);

  const int section = manager->FindSectionIndex("TOOLBUTTON");
  const int borderMask = manager->FindMaskIndex(section, "TOOLBUTTON", "BORDERSMASK");
  // The arrow is the vertical scroll bar's width less 2, for example 17 gives 15; other buttons
  // have none.
  const int arrowWidth = button->Style() == vcl::tbsDropDown ? GetSystemMetrics(SM_CXVSCROLL) - 2 : 0;
  const int contentWidth = w - arrowWidth;
  PaintSectionItem(section, "TOOLBUTTON", behind, -1, -1, manager, part.get(), {r.left + ox, r.top + oy},
                   {0, 0, w, h}, drawState, true);

  vcl::TCustomImageList* images = bar->Images();
  const bool hasImage = images && button->ImageIndex() >= 0 && button->ImageIndex() < images->Count();
  const int p = drawState == 2 ? 1 : 0;
  const std::string caption = button->Caption();
  // In list mode the text starts right of the image, or at 1 without images. Otherwise it is
  // centred below the image, with image, 3-pixel gap and text centred as a block. For example, h
  // 40, image 16 and th 13 give m 4, top 23 and bottom 36.
  if (bar->ShowCaptions() && !caption.empty()) {
    RECT text{};
    if (bar->List()) {
      text = RECT{images ? images->Width() + 6 : 1, 2, contentWidth - 2, h - 2};
    } else {
      const int tw = canvas->TextWidth(caption), th = canvas->TextHeight("A");
      const int m = images ? (h - images->Height() - th - 3) / 2 : (h - th) / 2;
      const int top = images ? m + images->Height() + 3 : m;
      text = RECT{(contentWidth - tw) / 2 - 1, top, contentWidth - (contentWidth - tw) / 2 + 2, h - m};
    }
    // A pressed caption moves 1 pixel right and down, as the image does.
    OffsetRect(&text, p, p);
    canvas->Brush()->SetStyle(vcl::bsClear);
    WriteSectionText(canvas, caption, button->Enabled(), manager, drawState > 0,
                     GetParentFontSkinIndex(button, section, manager), DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                     {text.left, text.top, text.right, text.bottom});
  }
  if (hasImage) DrawToolButtonGlyph(bar, button, state, part.get());
  if (button->Style() == vcl::tbsDropDown) {
    const int glyph =
        manager->FindMaskIndex(manager->FindSectionIndex("SCROLLBTNBOTTOM"), "SCROLLBTNBOTTOM", "GLYPHMASK");
    if (manager->IsMaskIndexValid(glyph)) {
      // The arrow looks pressed while this button's menu is dropped or the button is down.
      const bool open = (button == DroppedButton && button->DropdownMenu()) || button->Down();
      const int arrowState = open ? 2 : (state.Contains(vcl::cdsHot) ? 1 : 0);
      if (manager->IsMaskIndexValid(borderMask)) {
        TsBackgroundInfo partBehind;
        FillBmpBgInfo(part.get(), contentWidth, 0, partBehind);
        // The border mask covers only the arrow part.
        PaintSlicedMask(part.get(), {contentWidth, 0, w, h}, false, partBehind, manager->Masks[size_t(borderMask)],
                        arrowState, false);
      }
      int32_t fw = 0, fh = 0;
      manager->MaskFrameSize(glyph, fw, fh);
      // The arrow is centred vertically against the bar's ButtonHeight, not the item rectangle.
      PaintMaskGlyph(part.get(), {(arrowWidth - fw - 3) / 2 + contentWidth + 2, (bar->ButtonHeight() - fh) / 2},
                     arrowState, EmptyBackgroundInfo, manager->Masks[size_t(glyph)], kGlyphNormal);
    }
  }
  // Disabled and indeterminate buttons are blended with the cache behind them.
  if (!button->Enabled() || button->Indeterminate()) {
    TsBackgroundInfo parentInfo;
    FillBmpBgInfo(SkinLink->CacheBitmap.get(), r.left + ox, r.top + oy, parentInfo);
    ApplyDisabledKind(part.get(), TsDisabledKind{dkBlended}, nullptr, {0, 0}, parentInfo);
  }
  // The button goes to its client-coordinate place on the bar's canvas.
  BitBlt(bar->Canvas()->Handle(), r.left, r.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
}

// Paints one button outside WM_PAINT. The origin of the window DC is moved by the client offset so
// client-coordinate rectangles land in place, and the bar's canvas borrows the DC for the call.
// The empty state means the hot look comes only from HotButton.
void TacToolBarVCLWnd::RepaintButton(int index) {
  if (!bar_ || index < 0 || index >= bar_->ButtonCount()) return;
  vcl::TToolButton* button = bar_->Buttons(index);
  if (!button->Visible()) return;
  HDC dc = GetWindowDC(Wnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  vcl::TRect client;
  GetClientRectInWindow(Wnd, client);
  SetWindowOrgEx(dc, -client.left, -client.top, nullptr);
  bar_->Canvas()->SetHandle(dc);
  bool defaultDraw = false;
  vcl::TTBCustomDrawFlags flags;
  try {
    AdvancedCustomDrawButton(bar_, button, vcl::TCustomDrawState{}, vcl::cdPrePaint, flags, defaultDraw);
  } catch (...) {
    bar_->Canvas()->SetHandle(nullptr);
    RestoreDC(dc, saved);
    ReleaseDC(Wnd, dc);
    throw;
  }
  bar_->Canvas()->SetHandle(nullptr);
  RestoreDC(dc, saved);
  ReleaseDC(Wnd, dc);
}

void TacToolBarVCLWnd::WndProc(vcl::TMessage& m) {
  // With no skin link or a detached adapter, everything goes to the base.
  if (Detached || !SkinLink) {
    TacMainWnd::WndProc(m);
    return;
  }
  if (m.Msg == SM_ALPHACMD) {
    const uint16_t command = m.WParamHi();
    // When this adapter's manager removes or refreshes the skin, the dropped button is forgotten.
    if ((command == cmdSkinRemoved || command == cmdSkinRefresh) && m.LParam == LPARAM(SkinLink->GetSkinManager()))
      DroppedButton = nullptr;
    if (command == cmdGetBackground && m.LParam) {
      // A child asks: the answer is in window coordinates, the child lies in the client area.
      ReadGeometry();
      auto& request = *reinterpret_cast<TsBackgroundRequest*>(m.LParam);
      SkinLink->ProvideBgInfo(request, 0, Wnd);
      vcl::TRect client;
      GetClientRectInWindow(Wnd, client);
      // The offsets grow by the client area's place in the window.
      request.OffsetX += client.left;
      request.OffsetY += client.top;
      return;
    }
  }
  const bool skinned = Skinned();
  if (skinned) {
    switch (m.Msg) {
      case WM_ERASEBKGND:
        m.Result = 1;
        return;
      case WM_NCPAINT:
        // The frame is not painted during an animation.
        if (!AnimationInProgress) PaintNonClient(nullptr);
        m.Result = 0;
        return;
      case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        if (!dc) break;
        vcl::TRect client;
        GetClientRectInWindow(Wnd, client);
        // The frame is drawn first. The client is then painted through WM_PAINT into the same DC,
        // with the origin moved to the client area and clipped to it. A null DC falls through to
        // the base.
        PaintNonClient(dc);
        const int saved = SaveDC(dc);
        OffsetWindowOrgEx(dc, -client.left, -client.top, nullptr);
        IntersectClipRect(dc, 0, 0, client.right - client.left, client.bottom - client.top);
        SendMessageA(Wnd, WM_PAINT, m.WParam, 0);
        RestoreDC(dc, saved);
        m.Result = 0;
        return;
      }
      case vcl::CN_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(m.LParam);
        // A hot index at or past the last button is cleared when a button is deleted.
        if (header && header->code == TBN_DELETINGBUTTON && bar_ && HotButton >= bar_->ButtonCount() - 1)
          HotButton = -1;
        if (header && header->code == TBN_DROPDOWN && bar_) {
          auto* notice = reinterpret_cast<NMTOOLBARA*>(m.LParam);
          // The notice carries a command id, which is mapped to an index so the arrow can be drawn
          // open.
          const int index = int(SendMessageA(Wnd, TB_COMMANDTOINDEX, WPARAM(notice->iItem), 0));
          if (index >= 0 && index < bar_->ButtonCount()) {
            DroppedButton = bar_->Buttons(index);
            DroppedButton->Repaint();
          }
        }
        break;
      }
      default:
        break;
    }
  }
  TacMainWnd::WndProc(m);
  // Hot and drop-down tracking run after the default handling, and only for a skinned, attached
  // bar.
  if (!skinned || Detached || !bar_) return;
  switch (m.Msg) {
    case WM_SIZE:
      RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE);
      break;
    case WM_MOUSEMOVE: {
      if (bar_->Flat() || IsDesigning(bar_)) break;
      // The coordinates are sign-extended through int16_t, so positions left of or above the bar
      // stay negative.
      const int index = ButtonAtPoint(POINT{int16_t(LOWORD(m.LParam)), int16_t(HIWORD(m.LParam))});
      // Nothing changes when the hot index is the same; over a disabled button the previous hot
      // button stays.
      if (index == HotButton || (index >= 0 && !bar_->Buttons(index)->Enabled())) break;
      const int previous = HotButton;
      HotButton = index;
      // The old and the new hot button are repainted, except a button that is down, whose look
      // doesn't change.
      if (previous >= 0 && previous < bar_->ButtonCount() && !bar_->Buttons(previous)->Down()) RepaintButton(previous);
      if (index >= 0 && !bar_->Buttons(index)->Down()) RepaintButton(index);
      break;
    }
    case kDropDownClosed:
      if (DroppedButton) {
        vcl::TToolButton* closed = DroppedButton;
        HotButton = -1;
        DroppedButton = nullptr;
        // Repainted after clearing DroppedButton, so the arrow is drawn closed.
        closed->Repaint();
      }
      break;
    case WM_MOUSELEAVE:
    case vcl::CM_MOUSELEAVE: {
      if (bar_->Flat() || IsDesigning(bar_)) break;
      const int previous = HotButton;
      HotButton = -1;
      // Leaving the bar clears the hot button and repaints it unless it is down.
      if (previous >= 0 && previous < bar_->ButtonCount() && !bar_->Buttons(previous)->Down()) RepaintButton(previous);
      break;
    }
    default:
      break;
  }
}

}  // namespace skin

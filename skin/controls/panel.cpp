/*
 * Paints a panel from its skin section, either through a cached bitmap in its TsCommonData or
 * straight onto the DC when UsesCache is false. PaintPanel picks the way. The cache path rebuilds
 * the image with PrepareCache when CacheNeedsRedraw says so and copies it with
 * CopyCacheExceptChildren. The direct path, PaintDirect, mixes the section's colour and
 * transparency with the parent's background. WndProc answers skin commands, hands children its
 * background through cmdGetBackground, and takes over paint, erase and print. Several steps run
 * the user's OnPaint, which may free the panel, so they hold an AliveFlag and stop when it turns
 * false.
 */
#include "skin/controls/panel.h"

#include "skin/controls/skin_commands.h"
#include "skin/controls/cache_painting.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/skinned_borders.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

TsPanel::TsPanel(vcl::TComponent* owner) : vcl::TPanel(owner) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccPanel;
}

TsPanel::~TsPanel() = default;

void TsPanel::AfterConstruction() {
  vcl::TPanel::AfterConstruction();
  // Makes a panel created in code set up its skin once built; Loaded repeats this after streaming.
  skinData_->Loaded();
}

void TsPanel::Loaded() {
  vcl::TPanel::Loaded();
  skinData_->Loaded();
}

int32_t TsPanel::FrameWidth() const {
  // Each bevel that is not bvNone adds BevelWidth: BevelWidth 1, two bevels and BorderWidth 2 give
  // 4.
  int32_t bevels = (BevelInner() != vcl::bvNone ? 1 : 0) + (BevelOuter() != vcl::bvNone ? 1 : 0);
  return BevelWidth() * bevels + BorderWidth();
}

bool TsPanel::UsesCache() const {
  // A custom colour stops the cache from being used, unless an animation is running.
  return (skinData_->CacheRequired() && !skinData_->CustomColor()) || AnimationInProgress;
}

// False while skinData_ is null as well as when the panel is unskinned.
bool TsPanel::ShowingSkinned() const { return skinData_ && skinData_->IsSkinned(false); }

void TsPanel::Paint() {
  vcl::TPanel::Paint();
  // The handler may free the panel (the callers check).
  if (!Showing()) return;
  vcl::FireEvent(OnPaint, this, Canvas());
}

void TsPanel::PaintWindow(HDC dc) {
  // In a paint-copy of a skinned panel the plain paint is skipped, because PaintPanel draws the
  // whole face.
  if (!(ControlState().Contains(vcl::csPaintCopy) && ShowingSkinned())) {
    // The plain paint runs OnPaint, which may free the panel.
    const std::shared_ptr<const bool> alive = AliveFlag();
    vcl::TPanel::PaintWindow(dc);
    if (!*alive) return;
  }
  // PaintPanel does nothing for an unskinned or hidden panel, so those keep only the plain paint.
  PaintPanel(dc, true);
}

void TsPanel::PaintCaption(vcl::TRect rect, vcl::TCanvas* canvas, HDC dc) {
  std::unique_ptr<vcl::TCanvas> own;
  if (!canvas) {
    if (!dc) return;
    own = std::make_unique<vcl::TCanvas>();
    // A bare DC is wrapped in a temporary canvas and detached again before that canvas is
    // destroyed.
    own->SetHandle(dc);
    canvas = own.get();
  }
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(vcl::bsClear);
  int32_t h = TextHeightOf(canvas, "W");
  // The caption is centred on the whole panel height by the height of "W": Height 41 and h 13 give
  // top 14 and bottom 27.
  rect.top = (Height() - h) / 2;
  rect.bottom = rect.top + h;
  WriteSkinDataText(canvas, Caption(), Enabled(), false, skinData_.get(),
                    uint32_t(AlignToDrawTextFlags(this, Alignment())), rect);
  if (own) own->SetHandle(nullptr);
}

void TsPanel::PrepareCache() {
  // Without cache use, a paint-copy or an existing bitmap, no image is built.
  if (!UsesCache() && !dynamic_cast<vcl::TControl*>(this)->ControlState().Contains(vcl::csPaintCopy) &&
      !skinData_->CacheBitmap)
    return;
  TsCommonData* link = skinData_.get();
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  const vcl::TRect whole{0, 0, Width(), Height()};
  PaintSkinDataItemFromParent(link, Parent(), FillsMaskCentre(), false, cache, vcl::TPoint{Left(), Top()}, whole, 0);
  vcl::TRect content = whole;
  // The caption goes inside the bevels and border.
  InflateRect(&content, -FrameWidth(), -FrameWidth());
  PaintCaption(content, cache->Canvas(), nullptr);
  // The handler may free the panel, and its cache with it: the callers end with it.
  if (!vcl::FireEventWatching(OnPaint, {AliveFlag()}, this, cache->Canvas())) return;
  // Only a panel that survived its OnPaint clears the stale flag.
  link->CacheStale = false;
}

void TsPanel::PaintDirect(HDC dc) {
  TsCommonData* link = skinData_.get();
  TsSkinManager* m = link->GetSkinManager();
  // The section's colour and transparency come from the manager's entry at SectionIndex.
  const TsGeneralData& s = m->Sections[size_t(link->SectionIndex)];
  link->UpdatePending = false;
  const int32_t b = link->GetBorderWidth();
  const vcl::TRect whole{0, 0, Width(), Height()};
  int saved = SaveDC(dc);
  ExcludeGraphicControls(dc, this, 0, 0);
  TsBackgroundRequest request;
  int32_t parentColour;
  // With a custom colour, the panel's own colour also stands in for the parent's.
  if (link->CustomColor()) {
    request.Kind = bkColor;
    parentColour = vcl::ColorToRGB(Color());
  } else {
    RequestCtrlBackground(request, Parent(), false);
    // A bitmap parent yields SkinKeyColor as a marker, not a real colour.
    parentColour = request.Kind == bkBitmap ? SkinKeyColor : vcl::ColorToRGB(request.Color);
  }
  vcl::TRect inner = whole;
  // A fully transparent section over a parent bitmap shows that bitmap at the panel's offset,
  // drawing the skinned border first and copying the bitmap only inside it.
  if (s.Transparency == 100 && request.Kind == bkBitmap && request.Bitmap) {
    link->UpdatePending = link->IsUpdating();
    if (!link->UpdatePending) {
      HDC source = request.Bitmap->Canvas()->Handle();
      const int32_t x = request.OffsetX + Left(), y = request.OffsetY + Top();
      if (b == 0) {
        BitBlt(dc, 0, 0, Width(), Height(), source, x, y, SRCCOPY);
      } else {
        PaintSkinnedBorder(dc, whole, b, 0, link, inner);
        BitBlt(dc, b, b, Width() - 2 * b, Height() - 2 * b, source, x + b, y + b, SRCCOPY);
      }
    }
  } else {
    const int32_t own = link->CustomColor() ? vcl::ColorToRGB(Color()) : s.Color;
    int32_t fill = own;
    // Transparency 100 takes the parent's colour unless that is the bitmap marker; a partial value
    // blends the two with ratio Transparency/100, for example 0.4 for 40.
    if (s.Transparency == 100)
      fill = parentColour == SkinKeyColor ? own : parentColour;
    else if (s.Transparency > 0 && parentColour != SkinKeyColor)
      fill = BlendColors(vcl::TColor(parentColour), vcl::TColor(own), s.Transparency / 100.0);
    if (b > 0) {
      PaintSkinnedBorder(dc, whole, b, 0, link, inner);
      PaintSolidRect(dc, inner, vcl::TColor(fill));
    } else {
      PaintSolidRect(dc, whole, vcl::TColor(fill));
    }
  }
  vcl::TRect content = whole;
  InflateRect(&content, -FrameWidth(), -FrameWidth());
  PaintCaption(content, nullptr, dc);
  if (OnPaint) {
    // The handler may free the panel: the DC is the caller's, the rest goes with the panel.
    if (!vcl::FireEventWatching(OnPaint, {AliveFlag()}, this, Canvas())) {
      RestoreDC(dc, saved);
      return;
    }
  }
  RestoreDC(dc, saved);
  // Graphic controls are drawn after the DC state is restored, except when the panel is only being
  // copied.
  if (!ControlState().Contains(vcl::csPaintCopy)) PaintGraphicControlsToDC(dc, this, vcl::TPoint{0, 0});
  // The direct mode keeps no image.
  if (link->CacheBitmap) link->CacheBitmap->SetSize(0, 0);
}

void TsPanel::PaintPanel(HDC dc, bool repaintChildren) {
  if (!Showing() || !ShowingSkinned()) return;
  // With no DC, the panel's own canvas handle is used.
  if (!dc) dc = Canvas()->Handle();
  TsCommonData* link = skinData_.get();
  // Both ways run OnPaint, which may free the panel: the paint ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (UsesCache()) {
    // While updating, nothing is drawn and UpdatePending stays set, so cmdRepaint redraws later.
    link->UpdatePending = link->IsUpdating();
    if (!link->UpdatePending) {
      const bool redo = CacheNeedsRedraw(link, dc, Width(), Height());
      // ParentImageForced keeps the current image even when a redraw is due.
      if (redo && !link->ParentImageForced) PrepareCache();
      if (!*alive) return;
      const vcl::TRect whole{0, 0, Width(), Height()};
      CopyCacheExceptChildren(this, link, whole, whole, dc, false, 0, 0);
      if (!ControlState().Contains(vcl::csPaintCopy)) PaintGraphicControlsToDC(dc, this, vcl::TPoint{0, 0});
    }
  } else {
    PaintDirect(dc);
    if (!*alive) return;
  }
  // Children are told to repaint after the panel's face is complete.
  if (repaintChildren) SendRepaintToChildren(this);
}

void TsPanel::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (IsCommonSkinCommand(message)) {
    // Setting or removing a skin clears csOpaque from the panel's style.
    auto notOpaque = [this] { SetControlStyle(ControlStyle().Exclude(vcl::csOpaque)); };
    auto toChildren = [&] { PassMessageToChildControls(this, message); };
    // The children hear every manager's news: before the panel when a skin is set, after it
    // otherwise.
    AnswerSkinCommand(this, message, link,
                      {.SkinSet = {.Before =
                                       [&](bool) {
                                         notOpaque();
                                         toChildren();
                                       },
                                   .After =
                                       [this](bool) {
                                         Invalidate();
                                         return true;
                                       },
                                   .EveryManager = true},
                       .SkinRemoved = {.Before = [&](bool) { notOpaque(); },
                                       .After =
                                           [&](bool own) {
                                             if (own) Invalidate();
                                             toChildren();
                                             return true;
                                           },
                                       .EveryManager = true},
                       .SkinRefresh = {.After =
                                           [&](bool own) {
                                             // Only the panel's own manager refresh redraws it at
                                             // once, and not while loading.
                                             if (own && HandleAllocated() && !IsLoading(this)) {
                                               InvalidateRect(Handle(), nullptr, TRUE);
                                               RedrawWindow(Handle(), nullptr, nullptr,
                                                            RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
                                             }
                                             toChildren();
                                             return true;
                                           },
                                       .EveryManager = true}});
    return;
  }
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      // Background requests are answered before the ready and skinned checks, so children get a
      // background either way.
      case cmdGetBackground: {
        if (link->CacheStale && !link->IsUpdating() && UsesCache()) {
          // OnPaint may free the panel: no background is given then.
          const std::shared_ptr<const bool> alive = AliveFlag();
          PrepareCache();
          if (!*alive) return;
        }
        auto* request = reinterpret_cast<TsBackgroundRequest*>(message.LParam);
        // A null request returns with no result.
        if (!request) return;
        link->ProvideBgInfo(*request, 0, HandleAllocated() ? Handle() : nullptr);
        // Children lie in the client area, inside a platform border.
        if (ClientWidth() != Width() && request->Kind == bkBitmap && !request->DrawIntoDC) {
          // Width 104 with ClientWidth 100 gives a 2-pixel border added to both offsets.
          const int32_t border = (Width() - ClientWidth()) / 2;
          request->OffsetX += border;
          request->OffsetY += border;
        }
        // A result of 1 tells the asker that the request was filled.
        message.Result = 1;
        return;
      }
    }
  }
  if (ControlReadyToPaint(this) && ShowingSkinned()) {
    if (message.Msg == SM_ALPHACMD) {
      switch (AlphaCommand(message)) {
        case cmdRepaint:
          // A deferred repaint is carried out once updating has ended; children are told to
          // repaint in every case.
          if (link->UpdatePending) {
            link->UpdatePending = link->IsUpdating();
            if (!link->UpdatePending)
              RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
          }
          SendRepaintToChildren(this);
          return;
        case cmdGetStale:
          // Reports 1 while the skin data is updating.
          message.Result = link->IsUpdating() ? 1 : 0;
          return;
        default:
          ProcessAlphaCmd(message, link);
          return;
      }
    }
    switch (message.Msg) {
      case WM_SIZE:
        // A new size makes the cached image stale; the message then goes on to the base handler.
        link->CacheStale = true;
        break;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        // Focus messages go straight to the base handler, skipping the skin's preprocessing.
        vcl::TPanel::WndProc(message);
        return;
      case WM_PAINT:
        if (Visible() || IsDesigning(this)) {
          PAINTSTRUCT ps{};
          // The paint is ended whatever it raised or freed (OnPaint may free the panel, even from
          // the erase BeginPaint asks for), through the window kept here: else the DC stays taken.
          const HWND wnd = Handle();
          const std::shared_ptr<const bool> alive = AliveFlag();
          HDC paintDC = BeginPaint(wnd, &ps);
          vcl::TScopeExit endPaint([&] { EndPaint(wnd, &ps); });
          if (!*alive) return;
          link->UpdatePending = link->IsUpdating();
          // A DC passed in WParam is painted instead of the one from BeginPaint.
          HDC dc = message.WParam ? reinterpret_cast<HDC>(message.WParam) : paintDC;
          if (UsesCache() && !link->UpdatePending) {
            // During the cached paint, csCustomPaint is set and Canvas() is bound to dc.
            vcl::TControlStateScope customPaint(this, vcl::csCustomPaint);
            vcl::TCanvasBinding binding(Canvas(), dc, this);
            PaintPanel(dc, true);
          } else if (!link->UpdatePending) {
            PaintPanel(dc, true);
          }
          message.Result = 0;
          return;
        }
        break;
      case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        // An ordinary erase paints the direct-mode panel here; a paint-copy or a WParam equal to
        // LParam asks for a copy of the background instead.
        if (!ControlState().Contains(vcl::csPaintCopy) && message.WParam != WPARAM(message.LParam)) {
          link->UpdatePending = link->IsUpdating();
          if (!UsesCache() && !link->UpdatePending && dc) PaintPanel(dc, true);
        } else if (dc) {
          // A copy of the panel's background is asked for.
          if (link->CacheStale) {
            const std::shared_ptr<const bool> alive = AliveFlag();
            PrepareCache();
            if (!*alive) return;
          }
          if (UsesCache() && link->CacheBitmap && !link->CacheStale)
            BitBlt(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
          else
            PaintSolidRect(dc, vcl::TRect{0, 0, Width(), Height()}, vcl::TColor(GetWindowBgColor(Handle())));
        }
        // The erase is always reported as done.
        message.Result = 1;
        return;
      }
      case WM_WINDOWPOSCHANGING:
        // Moving a panel with a transparent section changes what lies beneath it, so the image
        // must be rebuilt.
        if (link->SectionIsTransparent()) link->CacheStale = true;
        break;
      case WM_PRINT: {
        link->UpdatePending = false;
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        if (dc) {
          const std::shared_ptr<const bool> alive = AliveFlag();
          // Printing always rebuilds the cache; a null DC prints nothing, and the base handler
          // never runs.
          PrepareCache();
          if (!*alive) return;
          if (link->CacheBitmap && link->CacheBitmap->Width() > 0) {
            PaintTransparentCorners(link, 0);
            const vcl::TRect whole{0, 0, Width(), Height()};
            CopyCacheExceptChildren(this, link, whole, whole, dc, false, 0, 0);
            PaintGraphicControlsToDC(dc, this, vcl::TPoint{0, 0});
          } else {
            // With no cached image the panel is painted directly, without repainting children.
            PaintPanel(dc, false);
          }
        }
        return;
      }
      case vcl::CM_VISIBLECHANGED:
        // A visibility change rebuilds the image and drops any deferred repaint, then skips
        // preprocessing.
        link->CacheStale = true;
        link->UpdatePending = false;
        vcl::TPanel::WndProc(message);
        return;
      case vcl::CM_COLORCHANGED:
        if (link->CustomColor()) link->CacheStale = true;
        break;
      case vcl::CM_TEXTCHANGED:
        // A text change only invalidates the skin of a parented panel; the base handler is not
        // called.
        if (Parent()) link->Invalidate();
        return;
    }
    PreprocessControlMessage(message, link);
    vcl::TPanel::WndProc(message);
    // A font change matters only when there is a caption to redraw.
    if (message.Msg == WM_SETFONT && !Caption().empty()) {
      link->CacheStale = true;
      Repaint();
    } else if (message.Msg == vcl::CM_ENABLEDCHANGED) {
      link->Invalidate();
    }
  } else {
    vcl::TPanel::WndProc(message);
  }
  // Copies, each the last step of its message: the handler may free the panel, and the event.
  if (message.Msg == vcl::CM_MOUSEENTER) {
    vcl::FireEvent(OnMouseEnter, this);
  } else if (message.Msg == vcl::CM_MOUSELEAVE) {
    vcl::FireEvent(OnMouseLeave, this);
  }
}

VCL_PUBLISHED(TsPanel, p) {
  using C = TsPanel;
  // SkinData is published as a sub-object, along with the OnPaint, OnMouseEnter and OnMouseLeave
  // events.
  p.Object("SkinData", &C::SkinData)
      .Event("OnPaint", &C::OnPaint)
      .Event("OnMouseEnter", &C::OnMouseEnter)
      .Event("OnMouseLeave", &C::OnMouseLeave);
}

}  // namespace skin

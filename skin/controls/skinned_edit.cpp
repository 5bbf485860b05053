/*
 * A skinned single-line edit. WndProc first answers skin commands, then, while the control is
 * skinned, takes over WM_PAINT, erasing, WM_NCPAINT and WM_PRINT and otherwise defers to the base
 * edit. The skinned picture lives in the link's cache bitmap: ComposeCache paints the section item
 * and the text, FinishCache lays the disabled look over it and clears CacheStale, and PaintBorder
 * copies the frame strips from that cache into the window DC. The link's CacheStale and
 * UpdatePending flags decide when the cache is composed again and when a held-back repaint is
 * finally made. The bound label is updated after each message the edit survives.
 */
#include "skin/controls/skinned_edit.h"

#include <string>

#include "skin/controls/bound_label_tracking.h"
#include "skin/controls/cache_painting.h"
#include "skin/controls/skin_commands.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

TsEdit::TsEdit(vcl::TComponent* owner)
    : vcl::TEdit(owner), skinData_(std::make_unique<TsCommonData>(this, true)) {
  skinData_->ControlCode = ccEdit;
  boundLabel_ = std::make_unique<TsBoundLabel>(skinData_.get());
}

// The label is freed first, while the skin data it was given still exists.
TsEdit::~TsEdit() {
  boundLabel_.reset();
  skinData_.reset();
}

void TsEdit::AfterConstruction() {
  vcl::TEdit::AfterConstruction();
  // Skin data is loaded both here and in Loaded, so a control built in code and one read from form
  // data both end up with resolved skin settings.
  skinData_->Loaded();
}

void TsEdit::Loaded() {
  vcl::TEdit::Loaded();
  skinData_->Loaded();
}

void TsEdit::SetDisabledKind(TsDisabledKind value) {
  if (disabledKind_ == value) return;
  disabledKind_ = value;
  // Only a real change invalidates, so setting the current value again costs no repaint.
  skinData_->Invalidate();
}

// 0 with no border, 2 with a 3D border, 1 with a flat one; used both to inset the text and as the
// width of the border strips copied from the cache.
int32_t TsEdit::FrameWidth() { return BorderStyle() != vcl::bsNone ? (Ctl3D() ? 2 : 1) : 0; }

void TsEdit::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (message.Msg == SM_ALPHACMD) {
    // Skin set and removal need nothing beyond the link's own handling.
    const TSkinNewsSteps linkOnly{.After = [](bool) { return true; }};
    if (AnswerSkinCommand(this, message, link,
                          {.SkinSet = linkOnly,
                           .SkinRemoved = linkOnly,
                           .SkinRefresh = {.After = [this](bool) {
                             if (!AnimationInProgress && HandleAllocated())
                               RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
                             return true;
                           }}}))
      return;
    // cmdGetShowsParent is always answered 0. cmdGetBgColor is answered here only while unskinned;
    // skinned, it goes on to the shared handling.
    switch (HIWORD(message.WParam)) {
      case cmdGetShowsParent:
        message.Result = 0;
        return;
      case cmdGetBgColor:
        if (!link->IsSkinned()) {
          message.Result = vcl::ColorToRGB(Color());
          return;
        }
        break;
      default:
        break;
    }
  }
  // A handler the message runs (OnResize, say) may free the edit: the message ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // Not skinned or not ready: the base edit does everything, and the label is touched only if the
  // edit survived.
  if (!ControlReadyToPaint(this) || !link->IsSkinned(false)) {
    vcl::TEdit::WndProc(message);
    if (*alive) UpdateBoundLabel(message);
    return;
  }
  switch (message.Msg) {
    case WM_PAINT:
      PaintSkinned(message);
      return;
    case WM_ERASEBKGND:
    case vcl::CN_DRAWITEM:
      if (AnimationInProgress) return;
      // The pending flag is kept so that a later cmdRepaint (see the default branch below) makes
      // the repaint that was held back here.
      link->UpdatePending = link->IsUpdating();
      if (link->UpdatePending) return;
      // A disabled edit is drawn from the cache; erasing would only flicker.
      if (Enabled()) vcl::TEdit::WndProc(message);
      return;
    case WM_NCPAINT:
      // The base is skipped, so the platform's own border is never drawn over the skinned one.
      if (!AnimationInProgress) PaintBorder();
      return;
    case WM_PRINT:
      PrintSkinned(message);
      return;
    case vcl::CM_COLORCHANGED:
      // A custom colour is part of the cached image, so the cache is marked stale; the base edit
      // still handles the change.
      if (link->CustomColor()) link->CacheStale = true;
      break;
    default:
      break;
  }
  // A true result means the shared handling consumed the message.
  if (PreprocessControlMessage(message, link)) return;
  vcl::TEdit::WndProc(message);
  if (!*alive) return;
  switch (message.Msg) {
    case WM_SIZE:
      // After a resize the border strips are copied again, because the frame's geometry comes from
      // the cache.
      if (HandleAllocated()) Perform(WM_NCPAINT, 0, 0);
      break;
    case WM_KILLFOCUS:
    case vcl::CM_EXIT:
      // Losing focus ends both the focused and the hot look, so the cache is stale and the client
      // is repainted.
      link->HasFocus = false;
      link->MouseOver = false;
      link->CacheStale = true;
      if (Visible()) Repaint();
      break;
    case WM_SETTEXT:
    case WM_SETFONT:
    case vcl::CM_VISIBLECHANGED:
    case vcl::CM_ENABLEDCHANGED:
    case vcl::CM_TEXTCHANGED:
      // Text, font, visibility and enabled changes alter the composed picture; while loading or
      // animating they are left for the later full paint.
      if (!ComponentState().Contains(vcl::csLoading) && !AnimationInProgress) {
        link->Invalidate();
        if (HandleAllocated()) Perform(WM_NCPAINT, 0, 0);
      }
      break;
    default:
      // SM_ALPHACMD has no case of its own here, so cmdRepaint arrives in this branch; it repaints
      // the client and the border once the held update is released.
      if (message.Msg == SM_ALPHACMD && HIWORD(message.WParam) == cmdRepaint && link->UpdatePending) {
        link->UpdatePending = false;
        Repaint();
        Perform(WM_NCPAINT, 0, 0);
      }
      break;
  }
  UpdateBoundLabel(message);
}

// Takes the colours from the section's hot or normal entry, but only where the application has set
// no custom colour or font, and only when they differ from the current ones.
void TsEdit::ChooseStateColours() {
  TsCommonData* link = skinData_.get();
  const TsGeneralData& section = link->GetSkinManager()->Sections[size_t(link->SectionIndex)];
  const bool hot = link->InHotState();
  const vcl::TColor colour = vcl::TColor(hot ? section.HotColor : section.Color);
  const vcl::TColor fontColour = vcl::TColor(hot ? section.HotFontColor[0] : section.FontColor[0]);
  if (!link->CustomColor() && Color() != colour) SetColor(colour);
  if (!link->CustomFont() && Font()->Color() != fontColour) Font()->SetColor(fontColour);
}

void TsEdit::PaintSkinned(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  link->UpdatePending = link->IsUpdating();
  if (AnimationInProgress || link->UpdatePending) {
    // BeginPaint/EndPaint validate the update region without drawing, so WM_PAINT is not sent
    // again while the update is held back.
    PAINTSTRUCT ps;
    BeginPaint(Handle(), &ps);
    EndPaint(Handle(), &ps);
    return;
  }
  ChooseStateColours();
  // Enabled, the platform paints its client with the colours chosen above; disabled, the cache
  // with its disabled look is copied to the message's DC instead.
  if (Enabled())
    vcl::TEdit::WndProc(message);
  else
    PaintFromCache(reinterpret_cast<HDC>(message.WParam));
}

// The composed frame with the platform's own client area inside it, put together off screen so
// that neither covers the other. The client is printed whatever parts the caller asked for:
// the frame comes from the cache, and without its client the picture would show no text.
void TsEdit::PrintSkinned(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  HDC dc = reinterpret_cast<HDC>(message.WParam);
  // Printing always composes a fresh cache and clears any held update.
  link->UpdatePending = false;
  PrepareCache();
  PaintTransparentCorners(link, 0);
  const int32_t b = FrameWidth();
  auto image = CreateBmp24(Width(), Height());
  HDC imageDC = image->Canvas()->Handle();
  BitBlt(imageDC, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  // Example: Width 100, Height 21 and a 3D border (b = 2) give a 96 by 17 client image placed at
  // (2, 2). A disabled edit, or one no larger than its frame, keeps the cache's own client.
  if (Enabled() && Width() > 2 * b && Height() > 2 * b) {
    auto client = CreateBmp24(Width() - 2 * b, Height() - 2 * b);
    vcl::TMessage inner(WM_PRINT, reinterpret_cast<WPARAM>(client->Canvas()->Handle()),
                        PRF_CLIENT | PRF_ERASEBKGND);
    vcl::TEdit::WndProc(inner);
    BitBlt(imageDC, b, b, client->Width(), client->Height(), client->Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  BitBlt(dc, 0, 0, Width(), Height(), imageDC, 0, 0, SRCCOPY);
  message.Result = 0;
}

void TsEdit::PaintFromCache(HDC dc) {
  // PrepareCache is handed over as the way to compose the cache when it is needed.
  PaintWholeCache(this, skinData_.get(), dc, true, [this] { PrepareCache(); });
}

void TsEdit::PaintBorder() {
  TsCommonData* link = skinData_.get();
  if (AnimationInProgress || !HandleAllocated()) return;
  link->UpdatePending = link->IsUpdating();
  if (link->UpdatePending) return;
  // The window DC includes the non-client area, which WM_NCPAINT has to cover; the scope guard
  // restores and releases it on every exit below this point.
  HDC dc = GetWindowDC(Handle());
  int saved = SaveDC(dc);
  vcl::TScopeExit release([&] {
    RestoreDC(dc, saved);
    ReleaseDC(Handle(), dc);
  });
  if (link->CacheStale) PrepareCache();
  PaintTransparentCorners(link, 0);
  // Only strips FrameWidth() wide around the edge are copied, so the client area the platform
  // paints is left untouched.
  CopyBorderStrips(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, FrameWidth());
}

void TsEdit::PrepareCache() {
  // Order matters: the disabled look has to go over the fully composed image, and FinishCache is
  // the step that marks the cache current.
  ComposeCache();
  FinishCache();
}

void TsEdit::ComposeCache() {
  TsCommonData* link = skinData_.get();
  link->PrepareCacheBmp();
  TsBackgroundInfo info;
  link->GetParentBgInfo(info);
  PaintSkinDataItem(link, info, true, true, link->CacheBitmap.get(), vcl::TPoint{Left(), Top()},
                    vcl::TRect{0, 0, Width(), Height()}, link->InHotState() ? 1 : 0);
  PaintText();
}

void TsEdit::FinishCache() {
  TsCommonData* link = skinData_.get();
  if (!Enabled()) {
    TsBackgroundInfo parentInfo;
    link->GetParentBgInfo(parentInfo);
    // The disabled look is blended over the finished image using the parent's background at the
    // edit's position.
    ApplyDisabledKind(link->CacheBitmap.get(), disabledKind_, Parent(), vcl::TPoint{Left(), Top()}, parentInfo);
  }
  link->CacheStale = false;
}

void TsEdit::PaintText() {
  TsCommonData* link = skinData_.get();
  vcl::TCanvas* canvas = link->CacheBitmap->Canvas();
  canvas->Font()->Assign(Font());
  const int32_t n = FrameWidth();
  // Example: Width 100, Height 21 and a 3D frame give the rect {3, 3, 98, 19}.
  const vcl::TRect rect{n + 1, n + 1, Width() - n, Height() - n};
  std::string text = Text();
  // A password edit caches one mask character for each character of its text, so five characters
  // become five mask characters.
  if (PasswordChar() != '\0') text = std::string(text.size(), PasswordChar());
  WriteSkinDataText(canvas, text, true, link->InHotState(), link, DT_SINGLELINE | DT_NOPREFIX, rect);
}

void TsEdit::UpdateBoundLabel(const vcl::TMessage& message) {
  TrackBoundLabel(boundLabel_.get(), this, disabledKind_, message);
}

VCL_PUBLISHED(TsEdit, p) {
  using C = TsEdit;
  // SkinData and BoundLabel have no setter: they are published as read-only objects.
  p.Object("SkinData", &C::SkinData, nullptr)
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, {"dkBlended", "dkGrayed"}, TsDisabledKind{dkBlended})
      .Object("BoundLabel", &C::BoundLabel, nullptr);
}

}  // namespace skin

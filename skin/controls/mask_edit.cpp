/*
 * Gives a masked edit a skinned look by drawing its background, frame and text into a cached
 * bitmap held by its TsCommonData, then copying that picture, or only its frame strips, onto the
 * window. WndProc sends skin commands to SkinCommand and lets an unskinned or not-ready edit run
 * the base handler alone. Otherwise SkinnedMessage may claim paint, erase, non-client and print
 * messages before the base handler sees them. Text, colour and change messages only mark the cache
 * stale, and PrepareCache rebuilds it when a paint, border copy or print next needs it. After a
 * message is handled, the bound label is updated.
 */
#include "skin/controls/mask_edit.h"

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

namespace {
// The platform's client edge is 2 pixels whatever the 3-D look; that is what the frame covers.
constexpr int32_t kPaintedFrame = 2;
}  // namespace

TsMaskEdit::TsMaskEdit(vcl::TComponent* owner)
    : vcl::TMaskEdit(owner), skinData_(std::make_unique<TsCommonData>(this, true)) {
  // Removing csSetCaption means naming the control no longer copies the name into its text, so the
  // edit starts empty.
  SetControlStyle(ControlStyle() - vcl::TControlStyle{vcl::csSetCaption});
  skinData_->ControlCode = ccEdit;
  // A section already set on the common data is kept; only an empty one falls back to "EDIT".
  if (skinData_->SkinSection().empty()) skinData_->SetSkinSection("EDIT");
  // The label is given the common data's pointer, so it must be made after skinData_.
  boundLabel_ = std::make_unique<TsBoundLabel>(skinData_.get());
}

TsMaskEdit::~TsMaskEdit() {
  // The label points into the common data, so it is destroyed first.
  boundLabel_.reset();
  skinData_.reset();
}

void TsMaskEdit::AfterConstruction() {
  vcl::TMaskEdit::AfterConstruction();
  // Makes a control created in code set up its skin once it is fully built; Loaded repeats this
  // after streamed properties are read.
  skinData_->Loaded();
}

void TsMaskEdit::Loaded() {
  vcl::TMaskEdit::Loaded();
  skinData_->Loaded();
}

void TsMaskEdit::SetDisabledKind(TsDisabledKind value) {
  if (disabledKind_ == value) return;
  disabledKind_ = value;
  skinData_->Invalidate();
}

// A border of 3 pixels with Ctl3D, 2 when flat, and 0 with bsNone.
int32_t TsMaskEdit::BorderWidth() { return BorderStyle() != vcl::bsNone ? (Ctl3D() ? 3 : 2) : 0; }

// 1 in the hot (mouse-over) state, 0 otherwise; painting and text drawing choose their path by
// this value.
int32_t TsMaskEdit::CurrentState() { return skinData_->InHotState() ? 1 : 0; }

// With a mask, EditText includes the mask's literals and blanks, so that is what gets drawn.
std::string TsMaskEdit::ShownText() { return IsMasked() ? EditText() : Text(); }

bool TsMaskEdit::SkinCommand(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  // Set, removed and refresh commands share the common answer; only the After steps are this
  // edit's own.
  if (IsCommonSkinCommand(message))
    return AnswerSkinCommand(this, message, link,
                             {.SkinSet = {.After = [](bool) { return true; }},
                              .SkinRemoved = {.After =
                                                  [this](bool) {
                                                    Invalidate();
                                                    return true;
                                                  }},
                              .SkinRefresh = {.After = [this](bool) {
                                // The frame is drawn in WM_NCPAINT, so a refresh redraws the
                                // non-client area before the client.
                                if (HandleAllocated()) Perform(WM_NCPAINT, 0, 0);
                                Repaint();
                                return true;
                              }}});
  switch (HIWORD(message.WParam)) {
    case cmdRepaint:
      // Only a repaint that an earlier erase or non-client paint deferred while updating is done
      // here; false lets WndProc handle the message as usual.
      if (!link->UpdatePending) return false;
      link->UpdatePending = false;
      if (HandleAllocated()) {
        InvalidateRect(Handle(), nullptr, TRUE);
        Perform(WM_NCPAINT, 0, 0);
      }
      return true;
    default:
      return false;
  }
}

void TsMaskEdit::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  // A skin command that SkinCommand does not answer goes on down the normal path.
  if (message.Msg == SM_ALPHACMD && SkinCommand(message)) return;
  // A handler the message runs (a key's) may free the edit: nothing of it is touched after.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // A plain edit, or one not yet ready to paint, gets the base behaviour with no skin work.
  if (!link->IsSkinned(false) || !ControlReadyToPaint(this)) {
    vcl::TMaskEdit::WndProc(message);
    if (*alive) UpdateBoundLabel(message);
    return;
  }
  // True means SkinnedMessage handled the message completely and the base handler must not run.
  if (SkinnedMessage(message)) return;
  PreprocessControlMessage(message, link);
  vcl::TMaskEdit::WndProc(message);
  if (!*alive) return;
  switch (message.Msg) {
    // Focus changes only redraw the window, while font, visibility and enabled changes invalidate
    // the skin data.
    case WM_SETFOCUS:
      Invalidate();
      break;
    case WM_SETFONT:
    case vcl::CM_VISIBLECHANGED:
    case vcl::CM_ENABLEDCHANGED:
      link->Invalidate();
      break;
    default:
      break;
  }
  UpdateBoundLabel(message);
}

bool TsMaskEdit::SkinnedMessage(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  switch (message.Msg) {
    case WM_SETTEXT:
      // A new text must show in the cached image too, not only at design time.
      link->CacheStale = true;
      return false;
    case WM_PAINT:
      // In the hot state the platform paints the client (its own text) and the frame is copied
      // over it; in the plain state the whole cached image is drawn.
      if (CurrentState() != 0) {
        vcl::TMaskEdit::WndProc(message);
        PaintBorder();
      } else {
        PaintHandler(reinterpret_cast<HDC>(message.WParam));
      }
      return true;
    case WM_ERASEBKGND:
    case vcl::CN_DRAWITEM:
      // During an animation the erase is swallowed. While updating, UpdatePending is set so that a
      // later cmdRepaint redraws.
      if (AnimationInProgress) return true;
      link->UpdatePending = link->IsUpdating();
      if (!link->UpdatePending) vcl::TMaskEdit::WndProc(message);
      return true;
    case WM_NCPAINT: {
      if (AnimationInProgress) return true;
      link->UpdatePending = link->IsUpdating();
      if (!link->UpdatePending && HandleAllocated()) {
        // The window DC covers the non-client frame; the scope guard releases it even if painting
        // throws.
        HDC dc = GetWindowDC(Handle());
        vcl::TScopeExit release([&] { ReleaseDC(Handle(), dc); });
        PaintBorder(dc);
      }
      return true;
    }
    case WM_PRINT: {
      HDC dc = reinterpret_cast<HDC>(message.WParam);
      link->UpdatePending = false;
      // A print copies frame strips BorderWidth wide (3 with Ctl3D), whereas on-screen border
      // copies use kPaintedFrame.
      if (link->CacheStale) PrepareCache();
      PaintTransparentCorners(link, 0);
      PaintHandler(dc);
      CopyBorderStrips(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, BorderWidth());
      return true;
    }
    case vcl::CM_COLORCHANGED:
    case vcl::CM_CHANGED:
    case vcl::CM_TEXTCHANGED:
      // Returning false after marking the cache stale lets the base handler still process the
      // change.
      link->CacheStale = true;
      return false;
    default:
      return false;
  }
}

void TsMaskEdit::PaintHandler(HDC dc) {
  PaintWholeCache(this, skinData_.get(), dc, false, [this] { PrepareCache(); });
}

void TsMaskEdit::PaintBorder(HDC dc) {
  // An edit with no border has no frame to copy.
  if (BorderStyle() == vcl::bsNone) return;
  CopyBorderFromCache(dc);
}

void TsMaskEdit::CopyBorderFromCache(HDC dc, const std::function<void(HDC)>& afterCopy) {
  TsCommonData* link = skinData_.get();
  // Nothing is copied while the edit or its parent is hidden, the control is being created, the
  // skin is updating, or there is no window handle.
  if (!Parent() || !Visible() || !Parent()->Visible() || ControlState().Contains(vcl::csCreating) ||
      link->IsUpdating() || !HandleAllocated())
    return;
  // A null dc makes this method take the window DC and release it again; a dc passed in stays the
  // caller's and only has its state saved and restored.
  HDC target = dc ? dc : GetWindowDC(Handle());
  const int saved = SaveDC(target);
  vcl::TScopeExit release([&] {
    RestoreDC(target, saved);
    if (!dc) ReleaseDC(Handle(), target);
  });
  if (link->CacheStale) PrepareCache();
  PaintTransparentCorners(link, 0);
  CopyBorderStrips(target, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, kPaintedFrame);
  if (afterCopy) afterCopy(target);
}

void TsMaskEdit::PrepareCache() {
  TsCommonData* link = skinData_.get();
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  // Without a skin the cache is just the control's Color with the text on top.
  if (!link->IsSkinned()) {
    cache->Canvas()->Brush()->SetStyle(vcl::bsSolid);
    cache->Canvas()->Brush()->SetColor(Color());
    cache->Canvas()->FillRect(vcl::TRect{0, 0, Width(), Height()});
    PaintText();
    return;
  }
  TsBackgroundInfo info;
  link->GetParentBgInfo(info);
  const vcl::TPoint position{Left(), Top()};
  const vcl::TRect whole{0, 0, Width(), Height()};
  // A single border paints the skin item with its frame in the current state; any other style
  // paints only the section background.
  if (BorderStyle() == vcl::bsSingle)
    PaintSkinDataItem(link, info, true, true, cache, position, whole, CurrentState());
  else
    PaintSkinDataBg(link, info, false, cache, position, whole);
  PaintText();
  // The disabled effect is applied after the text, so the text is dimmed as well.
  if (!Enabled()) ApplyDisabledKind(cache, disabledKind_, Parent(), position, info);
  // The stale flag is cleared last, once the whole picture is complete.
  link->CacheStale = false;
}

void TsMaskEdit::PaintText() {
  TsCommonData* link = skinData_.get();
  std::string text = ShownText();
  // Empty text leaves the background as it is.
  if (text.empty()) return;
  vcl::TCanvas* canvas = link->CacheBitmap->Canvas();
  canvas->Font()->Assign(Font());
  const int32_t a = BorderWidth();
  const int32_t h = canvas->TextHeight(text);
  // The rectangle is one text line high, below the border; for example, BorderWidth 3 and text
  // height 13 give top 3 and bottom 18.
  const vcl::TRect rect{a, a, Width() - a, a + h + 2};
  uint32_t flags = DT_NOPREFIX | DT_EXTERNALLEADING;
  if (PasswordChar() != '\0') {
    // A password shows one PasswordChar per character, and the flags switch to left-justified
    // without external leading.
    text = std::string(text.size(), PasswordChar());
    flags = uint32_t(AlignToDrawTextFlags(this, vcl::taLeftJustify)) | DT_NOPREFIX;
  }
  WriteSkinDataText(canvas, text, true, CurrentState() != 0, link, flags, rect);
}

void TsMaskEdit::UpdateBoundLabel(const vcl::TMessage& message) {
  TrackBoundLabel(boundLabel_.get(), this, disabledKind_, message);
}

VCL_PUBLISHED(TsMaskEdit, p) {
  using C = TsMaskEdit;
  // DisabledKind is published with its two names and defaults to dkBlended; SkinData and
  // BoundLabel are published as sub-objects.
  p.Object("SkinData", &C::SkinData, nullptr)
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, {"dkBlended", "dkGrayed"}, TsDisabledKind{dkBlended})
      .Object("BoundLabel", &C::BoundLabel, nullptr);
}

}  // namespace skin

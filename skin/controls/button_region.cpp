/*
 * Keeps at most one pending region for a button window: Begin makes it, the border painter cuts
 * into it, and Apply hands it to the window and forgets the handle, so neither Drop nor the
 * destructor deletes a region the window owns. Remove takes the region off and clears the
 * first-apply state.
 */
#include "skin/controls/button_region.h"

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"

namespace skin {

void TacButtonRegion::Begin(int32_t width, int32_t height) {
  // While Stale is clear nothing changes, and any pending region is kept as it is.
  if (!Stale) return;
  Drop();
  pending_ = CreateRectRgn(0, 0, width, height);
}

void TacButtonRegion::Drop() {
  if (pending_) DeleteObject(pending_);
  pending_ = nullptr;
}

void TacButtonRegion::Apply(vcl::TWinControl* control, TsCommonData* link, bool parentImageReady, bool faceShown) {
  if (!pending_ || !control->HandleAllocated()) return;
  const bool redraw = (!applied_ && !faceShown) || GlobalSkinChanging;
  SetWindowRgn(control->Handle(), pending_, redraw);
  // The window owns the region now, so it is forgotten here, not deleted.
  pending_ = nullptr;
  applied_ = true;
  const vcl::TRect bounds = control->BoundsRect();
  TsSkinManager* m = link->GetSkinManager();
  vcl::TWinControl* parent = control->Parent();
  if (m && m->IsMaskIndexValid(link->BorderMaskIndex) && !parentImageReady && parent && parent->HandleAllocated() &&
      (RectWidth(bounds) < RectWidth(lastBounds_) || RectHeight(bounds) < RectHeight(lastBounds_))) {
    const vcl::TRect& o = lastBounds_;
    const int32_t mask = link->BorderMaskIndex;
    const int32_t mr = m->MaskMarginRight(mask), mt = m->MaskMarginTop(mask);
    const int32_t mb = m->MaskMarginBottom(mask), ml = m->MaskMarginLeft(mask);
    // The old bounds are in the parent's coordinates; these are its top-right, bottom-right and
    // bottom-left corner cells, sized by the mask's margins.
    const RECT corners[3] = {{o.right - mr, o.top, o.right, o.top + mt},
                             {o.right - mr, o.bottom - mb, o.right, o.bottom},
                             {o.left, o.bottom - mb, o.left + ml, o.bottom}};
    for (const RECT& r : corners) InvalidateRect(parent->Handle(), &r, TRUE);
  }
  lastBounds_ = bounds;
}

void TacButtonRegion::Remove(vcl::TWinControl* control) {
  Drop();
  if (control->HandleAllocated()) SetWindowRgn(control->Handle(), nullptr, FALSE);
  // Cleared so the next applied region redraws the window, as the first one does.
  applied_ = false;
}

}  // namespace skin

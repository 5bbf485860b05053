/*
 * Helpers the skinned controls use around their cached images: tests for whether a cache must be
 * composed again, a paint that copies the whole cache to the window, and a guard that raises a
 * memory shortage once per size. Both staleness tests read a PartlyHidden flag the previous paint
 * set and then set it afresh, so a control clipped at one paint is composed again at the next.
 */
#include "skin/controls/cache_painting.h"

#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/window_messages.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

bool ControlInsideParent(vcl::TControl* control) {
  vcl::TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent) return true;
  vcl::TRect client = parent->ClientRect();
  return control->Left() >= client.left && control->Top() >= client.top &&
         control->Left() + control->Width() <= client.right && control->Top() + control->Height() <= client.bottom;
}

bool UpdateStaleBeforePaint(TsCommonData* link) {
  vcl::TControl* control = link->LinkedControl;
  // Reads PartlyHidden from the last paint before it is overwritten below.
  link->CacheStale = link->CacheStale || link->PartlyHidden ||
                     (control && control->Parent() && SendAlphaCmdCtrl(control->Parent(), cmdGetPartlyHidden, 0) != 0);
  link->PartlyHidden = !ControlInsideParent(control);
  return link->CacheStale;
}

bool CacheNeedsRedraw(TsCommonData* link, HDC dc, int32_t width, int32_t height) {
  // Decided before PartlyHidden is updated, so a clip seen now makes the next paint recompose.
  const bool redo = link->PartlyHidden || link->CacheStale || !link->CacheBitmap ||
                    link->CacheBitmap->Width() != width || link->CacheBitmap->Height() != height;
  if (link->ShowsParentImage()) {
    RECT clip{};
    GetClipBox(dc, &clip);
    link->PartlyHidden = clip.right - clip.left != width || clip.bottom - clip.top != height;
  } else {
    link->PartlyHidden = false;
  }
  return redo;
}

void PaintWholeCache(vcl::TWinControl* control, TsCommonData* link, HDC dc, bool respectFrozen,
                     const std::function<void()>& prepareCache, const std::function<void(HDC)>& afterCopy) {
  if (!control->HandleAllocated()) return;
  HWND window = control->Handle();
  PAINTSTRUCT ps{};
  // During an animation the window is not validated, so both BeginPaint and EndPaint are skipped.
  const bool paintStarted = !AnimationInProgress;
  if (paintStarted) BeginPaint(window, &ps);
  HDC target = dc ? dc : GetWindowDC(window);
  const int saved = dc ? 0 : SaveDC(target);
  vcl::TScopeExit finish([&] {
    if (!dc) {
      RestoreDC(target, saved);
      ReleaseDC(window, target);
    }
    if (paintStarted) EndPaint(window, &ps);
  });
  link->UpdatePending = link->IsUpdating();
  // Leaves through the scope guard, so the DC and the paint are still released.
  if (link->UpdatePending) return;
  if (UpdateStaleBeforePaint(link) && !(respectFrozen && link->ParentImageForced)) prepareCache();
  PaintTransparentCorners(link, 0);
  BitBlt(target, 0, 0, control->Width(), control->Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  if (afterCopy) afterCopy(target);
}

bool TCacheShortage::Compose(const vcl::TControl* control, const std::function<void()>& compose) {
  const int32_t width = control->Width(), height = control->Height();
  try {
    compose();
  } catch (const vcl::EOutOfResources&) {
    // A first failure at 100x30 records that size and rethrows; a second at 100x30 returns false
    // quietly; a success resets the size to -1, so the next failure raises again.
    if (width == width_ && height == height_) return false;
    width_ = width;
    height_ = height;
    throw;
  }
  width_ = height_ = -1;
  return true;
}

}  // namespace skin

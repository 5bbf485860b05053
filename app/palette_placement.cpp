#include "app/palette_placement.h"

#include <algorithm>

namespace app {

namespace {

bool PlacesOverlap(const vcl::TRect& a, const vcl::TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool PlaceFree(const vcl::TRect& place, int viewWidth, int viewHeight, const std::vector<vcl::TRect>& taken) {
  if (place.left < 0 || place.top < 0 || place.right > viewWidth || place.bottom > viewHeight) return false;
  return std::none_of(taken.begin(), taken.end(), [&](const vcl::TRect& other) { return PlacesOverlap(place, other); });
}

}  // namespace

void ClampPalette(vcl::TControl* palette, vcl::TWinControl* view) {
  // The palette lies in the view's client: its frame and scroll bars are no room.
  const int width = view->ClientWidth(), height = view->ClientHeight();
  if (palette->Left() < 0) palette->SetLeft(0);
  if (width - palette->Width() < palette->Left()) palette->SetLeft(width - palette->Width());
  if (palette->Top() < 0) palette->SetTop(0);
  if (height - palette->Height() < palette->Top()) palette->SetTop(height - palette->Height());
}

void TPalettePlacement::Record(const std::vector<vcl::TControl*>& palettes) {
  palettes_.clear();
  for (vcl::TControl* palette : palettes)
    palettes_.push_back({palette, palette->Left(), palette->Top(), palette->Left(), palette->Top(), false});
}

void TPalettePlacement::Place(vcl::TWinControl* view) {
  const int viewWidth = view->ClientWidth(), viewHeight = view->ClientHeight();
  // The palettes moved stay where they were moved, and the others make room for them.
  std::vector<vcl::TRect> taken;
  for (TPalette& palette : palettes_) {
    vcl::TControl* control = palette.control;
    palette.moved = palette.moved || control->Left() != palette.givenLeft || control->Top() != palette.givenTop;
    if (!palette.moved) continue;
    ClampPalette(control, view);
    taken.push_back(control->BoundsRect());
  }
  for (TPalette& palette : palettes_) {
    if (palette.moved) continue;
    vcl::TControl* control = palette.control;
    const int width = control->Width(), height = control->Height();
    auto at = [&](int left, int top) { return vcl::TRect{left, top, left + width, top + height}; };
    vcl::TRect place = at(palette.designedLeft, palette.designedTop);
    if (!PlaceFree(place, viewWidth, viewHeight, taken)) {
      // The first free place down the columns from the left: beside or below those placed.
      std::vector<int> lefts{0}, tops{0};
      for (const vcl::TRect& other : taken) {
        lefts.push_back(other.right);
        tops.push_back(other.bottom);
      }
      std::sort(lefts.begin(), lefts.end());
      std::sort(tops.begin(), tops.end());
      bool found = false;
      for (int left : lefts) {
        for (int top : tops)
          if (PlaceFree(at(left, top), viewWidth, viewHeight, taken)) {
            place = at(left, top);
            found = true;
            break;
          }
        if (found) break;
      }
      // No room for it clear of the others: its designed place, kept inside the view.
      if (!found) {
        control->SetBounds(palette.designedLeft, palette.designedTop, width, height);
        ClampPalette(control, view);
        place = control->BoundsRect();
      }
    }
    control->SetBounds(place.left, place.top, width, height);
    palette.givenLeft = place.left;
    palette.givenTop = place.top;
    taken.push_back(place);
  }
}

}  // namespace app

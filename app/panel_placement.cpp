#include "app/panel_placement.h"

#include <algorithm>
#include <cstdint>

namespace app {

namespace {

bool PanelOverlaps(const vcl::TRect& a, const vcl::TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool PanelPlaceFree(const vcl::TRect& place, int areaWidth, int areaHeight, const std::vector<vcl::TRect>& taken) {
  if (place.left < 0 || place.top < 0 || place.right > areaWidth || place.bottom > areaHeight) return false;
  return std::none_of(taken.begin(), taken.end(), [&](const vcl::TRect& other) { return PanelOverlaps(place, other); });
}

// A palette's place in the panel's parent's client: the palettes lie in the view, the notice
// panel in the scroll box around it.
vcl::TRect PaletteInPanelParent(vcl::TControl* palette, vcl::TWinControl* view, vcl::TWinControl* panelParent) {
  const vcl::TRect bounds = palette->BoundsRect();
  if (view == panelParent) return bounds;
  const vcl::TPoint at = panelParent->ScreenToClient(view->ClientToScreen(vcl::Point(bounds.left, bounds.top)));
  return vcl::Bounds(at.x, at.y, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

}  // namespace

std::optional<vcl::TRect> FreePanelPlace(const vcl::TRect& centred, int areaWidth, int areaHeight,
                                         const std::vector<vcl::TRect>& taken) {
  if (PanelPlaceFree(centred, areaWidth, areaHeight, taken)) return centred;
  const int width = centred.right - centred.left, height = centred.bottom - centred.top;
  // A free place, if any, can be slid until it meets an edge of the area or of a taken place,
  // across or along: the nearest one is among those.
  std::vector<int> lefts{centred.left, 0, areaWidth - width}, tops{centred.top, 0, areaHeight - height};
  for (const vcl::TRect& other : taken) {
    lefts.insert(lefts.end(), {other.right, other.left - width});
    tops.insert(tops.end(), {other.bottom, other.top - height});
  }
  std::optional<vcl::TRect> nearest;
  int64_t nearestDistance = 0;
  for (int left : lefts)
    for (int top : tops) {
      const vcl::TRect place = vcl::Bounds(left, top, width, height);
      if (!PanelPlaceFree(place, areaWidth, areaHeight, taken)) continue;
      const int64_t dx = left - centred.left, dy = top - centred.top;
      const int64_t distance = dx * dx + dy * dy;
      if (!nearest || distance < nearestDistance) {
        nearest = place;
        nearestDistance = distance;
      }
    }
  return nearest;
}

void KeepPanelClearOfPalettes(vcl::TControl* panel, vcl::TWinControl* view, const std::vector<vcl::TWinControl*>& palettes) {
  vcl::TWinControl* parent = panel ? panel->Parent() : nullptr;
  const bool placing = parent && panel->Visible() && view->HandleAllocated() && parent->HandleAllocated();
  std::vector<vcl::TRect> taken;
  if (placing)
    for (vcl::TWinControl* palette : palettes)
      if (palette->Visible()) taken.push_back(PaletteInPanelParent(palette, view, parent));
  if (placing) {
    const std::optional<vcl::TRect> place = FreePanelPlace(panel->BoundsRect(), parent->ClientWidth(), parent->ClientHeight(), taken);
    if (place) panel->SetBoundsRect(*place);
  }
  // What the panel still covers cannot be seen, so it must not be worked either: not by a click
  // that would land on the panel, nor by keys.
  const vcl::TRect covering = placing ? panel->BoundsRect() : vcl::TRect{};
  for (vcl::TWinControl* palette : palettes) {
    const bool covered = placing && palette->Visible() && PanelOverlaps(covering, PaletteInPanelParent(palette, view, parent));
    if (palette->Enabled() == covered) palette->SetEnabled(!covered);
  }
}

}  // namespace app

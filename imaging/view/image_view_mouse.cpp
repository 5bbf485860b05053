// What the mouse does in the view, by MouseInteract: zoom by clicks, scroll by dragging, draw
// and move selections, and move, resize and rotate layers by their grips; the cursors that
// tell which; scrolling while a drag goes past the image.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "imaging/base/geometry.h"
#include "imaging/base/number_helpers.h"
#include "imaging/base/text_helpers.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/timer.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

// Cursor identifiers set by this file: the scroll cursor during a scroll drag, the move cursor
// over a movable selection or layer, and the plus variants of the two crosshair settings shown
// while Shift adds to a selection.
constexpr vcl::TCursor crScroll = 1782, crMove = 1790, crCrossPlus = 1791, crCross2 = 1793, crCross2Plus = 1794;
// Shown while SelectMagicWand runs on release, then replaced by RestoreCursor.
constexpr vcl::TCursor crBusy = -11;
// Click zoom levels below 100, in ascending order; at 100 and above the click steps go by 100
// instead.
constexpr double kZoomSteps[] = {2, 5, 10, 25, 33, 50, 75, 100};

// The next level up: 30 gives 33, 75 gives 100, 100 gives 200 and 150 gives 250; anything below 2
// gives 2.
double ZoomInStep(double zoom) {
  if (zoom >= 100) return zoom + 100;
  for (double step : kZoomSteps)
    if (step > zoom) return step;
  return zoom + 100;
}

// The next level down: 250 gives 150 and 200 gives 100, while 150 gives 100 and 100 gives 75, the
// largest step below the zoom. At 2 or below the result stays 2, so clicking never zooms out past
// it.
double ZoomOutStep(double zoom) {
  if (zoom >= 200) return zoom - 100;
  double result = 2;
  for (double step : kZoomSteps)
    if (step < zoom) result = step;
  return result;
}

// Every selecting mode, used by IdleMouseMove to pick the selection cursors.
constexpr int32_t kSelectModes = miSelect | miSelectPolygon | miSelectCircle | miSelectMagicWand | miSelectLasso;
// The layer modes, any of which lets a press pick, move, resize or rotate layers.
constexpr int32_t kLayerModes = miMoveLayers | miResizeLayers | miRotateLayers;

// The first rule that matches trims the new set; the moving scroll goes with anything.
int32_t TrimMouseInteract(int32_t current, int32_t m) {
  // A bit counts as added when it is in the new set but not in the current one. For example, with
  // current = miZoom|miSelect and m = miZoom|miSelect|miScroll, miScroll is added and the result
  // is miZoom|miScroll, so miSelect drops out.
  auto added = [&](int32_t bit) { return (m & bit) && !(current & bit); };
  // When nothing in the chain matches, the whole requested set is kept. The layer rules test m
  // itself rather than added bits, so they apply even to layer modes that were already on.
  int32_t keep = ~0;
  if (added(miScroll))
    keep = miZoom | miScroll;
  else if (added(miSelect))
    keep = miZoom | miSelect;
  else if (added(miSelectPolygon))
    keep = miSelectPolygon;
  else if (added(miSelectCircle))
    keep = miZoom | miSelectCircle;
  else if (added(miSelectLasso))
    keep = miZoom | miSelectLasso;
  else if (added(miSelectZoom))
    keep = miZoom | miSelectZoom;
  else if (added(miZoom))
    keep = miZoom | miScroll | miSelect | miSelectCircle | miSelectZoom | miSelectLasso;
  else if (added(miSelectMagicWand))
    keep = miSelectMagicWand;
  else if (m & miRotateLayers)
    keep = miMoveLayers | miRotateLayers;
  else if (m & (miMoveLayers | miResizeLayers))
    keep = miMoveLayers | miResizeLayers;
  // miMovingScroll survives whenever it was requested, whatever rule trimmed the rest.
  return m & (keep | miMovingScroll);
}

}  // namespace

// ---- modes ----

void TImageView::SetMouseInteract(int32_t value) {
  // Setting the same set again has no effect, and an open polygon stays open.
  if (value == mouseInteract_) return;
  // Any change of mode made while a polygon is being drawn in polygon mode ends that polygon, even
  // when the new set still contains miSelectPolygon.
  if (polygonDrawing_ && (mouseInteract_ & miSelectPolygon)) {
    // An open polygon ends as it stands.
    DropLastPolygonPoint();
    // The mask is cleared before EndSelect, the same pair MouseUp uses to finish a new selection.
    mask_->Clear();
    EndSelect();
    polygonDrawing_ = false;
    Invalidate();
  }
  // The set is trimmed against the old mode, so only the bits being newly added choose which modes
  // stay.
  value = TrimMouseInteract(mouseInteract_, value);
  // Rotation is shown live only in the rotate mode: elsewhere the pixels take it.
  if (!(value & miRotateLayers))
    ApplyLayersRotation(-1);
  else if (cropOnRotate_)
    CropLayersToAlpha(-1);
  // The new set is stored last, so the rotation and crop calls above still run while
  // mouseInteract_ holds the old set.
  mouseInteract_ = value;
}

// One ApplyLayersRotation(-1) call is made as soon as any layer has a rotation other than 0; the
// loop goes no further.
void TImageView::ApplyPendingRotations() {
  for (auto& layer : layers_)
    if (layer->Rotate() != 0) {
      ApplyLayersRotation(-1);
      return;
    }
}

// ---- helpers ----

void TImageView::BeginClientBase() {
  // The calls nest, and only the outermost one saves selectionBase_ and switches it to the client
  // area; the inner calls just count.
  if (baseNesting_++ == 0) {
    savedSelectionBase_ = selectionBase_;
    selectionBase_ = iesbClientArea;
  }
}

void TImageView::EndClientBase() {
  // The saved base returns when the outermost call ends. An End with no matching Begin finds the
  // count at 0 and changes nothing.
  if (baseNesting_ > 0 && --baseNesting_ == 0) selectionBase_ = savedSelectionBase_;
}

// With no current layer the point is returned unchanged. Otherwise it is clamped to the layer's
// DrawnDest, read as x, y, width and height. The max keeps clamp's upper bound from falling below
// its lower one when a size is negative. For example, with d = {10, 20, 100, 50}, the point (5,
// 80) becomes (10, 70).
vcl::TPoint TImageView::ClampToLayer(int32_t x, int32_t y) {
  if (layersCurrent_ < 0) return vcl::TPoint{x, y};
  const auto& d = layers_[layersCurrent_]->DrawnDest;
  return vcl::TPoint{std::clamp(x, d[0], std::max(d[0], d[0] + d[2])), std::clamp(y, d[1], std::max(d[1], d[1] + d[3]))};
}

// forceAlt_ acts as if Alt were held for every Alt test in this file.
bool TImageView::AltHeld(vcl::TShiftState shift) const { return shift.Contains(vcl::ssAlt) || forceAlt_; }

// The grip numbers are paired, and ResizeLayerByGrip shows what each pair does. 1 and 3 are the
// top-left and bottom-right corners, and 2 and 4 the top-right and bottom-left. 5 and 6 are the
// left and right sides, and 7 and 8 the top and bottom. Both grips of a pair share one cursor.
vcl::TCursor TImageView::GripCursor(int32_t grip) const {
  switch (grip) {
    case 1:
    case 3:
      return 1786;
    case 2:
    case 4:
      return 1788;
    case 5:
    case 6:
      return 1789;
    case 7:
    case 8:
      return 1787;
    default:
      // Grip 0, grip 9 and any other value give the configured cursor.
      return cursorSetting_;
  }
}

// The stored client points move opposite to the scroll, so they keep marking the same image place.
// With dx = 5, a lastPoint_.x of 100 becomes 95.
void TImageView::OffsetMousePoints(int32_t dx, int32_t dy) {
  lastPoint_.x -= dx;
  lastPoint_.y -= dy;
  previous_.x -= dx;
  previous_.y -= dy;
  previousRaw_.x -= dx;
  previousRaw_.y -= dy;
}

// While the cursor lies past the image during a drag, the view scrolls by the overshoot: once
// per move, and again on each tick of the drag timer while the cursor stays there. Scrolling on
// to the view's limit within one move cost a repaint for every overshoot's width of the zoomed
// picture (seconds at a high zoom) with the main thread answering nothing meanwhile. A move's
// changing event may free the view: false then, and the drag ends.
bool TImageView::DragAutoScroll() {
  // Without a window or a readable cursor there is nothing to scroll, but the drag goes on.
  if (!HandleAllocated()) return true;
  POINT p{};
  if (!GetCursorPos(&p) || !::ScreenToClient(Handle(), &p)) return true;
  // This is the signed distance past the range left to left + extent - 1. With left = 10 and
  // extent = 100, v = 5 gives -5, v = 115 gives 6 and v = 50 gives 0.
  auto overshoot = [](int32_t v, int32_t left, int32_t extent) {
    if (v < left) return v - left;
    if (v > left + extent - 1) return v - (left + extent - 1);
    return 0;
  };
  const int32_t dx = overshoot(p.x, offsetX_, extentX_), dy = overshoot(p.y, offsetY_, extentY_);
  // Back inside the image, the timer stops, so ticks no longer send moves.
  if (dx == 0 && dy == 0) {
    StopDragScroll();
    return true;
  }
  // The flag is taken before SetViewXY, whose events may free the view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  const int32_t oldX = viewX_, oldY = viewY_;
  // autoScrolling_ is set only for the length of the SetViewXY call. It is cleared afterwards,
  // even when the call throws, as long as the view still exists.
  autoScrolling_ = true;
  try {
    SetViewXY(viewX_ + dx, viewY_ + dy);
  } catch (...) {
    if (*alive) autoScrolling_ = false;
    throw;
  }
  if (!*alive) return false;
  autoScrolling_ = false;
  // At the view's limit nothing moved, so the timer stops rather than ticking without effect.
  if (viewX_ == oldX && viewY_ == oldY) {
    StopDragScroll();
    return true;
  }
  // The press anchors follow the scroll that actually happened (old origin minus new). If viewX_
  // goes from 100 to 105, anchor_.x drops by 5, so MouseUp's moved test still compares image
  // places.
  anchor_.x += oldX - viewX_;
  anchor_.y += oldY - viewY_;
  mouseDownClamped_.x += oldX - viewX_;
  mouseDownClamped_.y += oldY - viewY_;
  OffsetMousePoints(dx, dy);
  // The timer runs only while the mouse is captured. It is created once, owned by the view, and
  // kept for later drags. Each 40 ms tick replays a move through DragScrollTick.
  if (MouseCapture()) {
    if (!dragScrollTimer_) {
      dragScrollTimer_ = new vcl::TTimer(this);
      dragScrollTimer_->SetInterval(40);
      dragScrollTimer_->OnTimer = [this](vcl::TObject*) { DragScrollTick(); };
    }
    // The timer is enabled again on each overshooting move, since StopDragScroll only disables it.
    dragScrollTimer_->SetEnabled(true);
  }
  return true;
}

// The drag goes on as a move to where the cursor is, with the keys and buttons held now.
void TImageView::DragScrollTick() {
  // Once capture is lost the drag is over, and the timer stops.
  if (!HandleAllocated() || !MouseCapture()) {
    StopDragScroll();
    return;
  }
  POINT p{};
  // If the cursor cannot be read, only this tick is skipped; the timer keeps running.
  if (!GetCursorPos(&p) || !::ScreenToClient(Handle(), &p)) return;
  WPARAM keys = 0;
  // The key flags are rebuilt from the live key state, where a negative GetKeyState means the key
  // is down.
  const std::pair<int, WPARAM> held[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON}, {VK_MBUTTON, MK_MBUTTON},
                                         {VK_SHIFT, MK_SHIFT},     {VK_CONTROL, MK_CONTROL}};
  for (const auto& [key, flag] : held)
    if (GetKeyState(key) < 0) keys |= flag;
  // SendMessageW runs MouseMove before returning. That move's own DragAutoScroll scrolls again or
  // stops the timer.
  SendMessageW(Handle(), WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
}

void TImageView::StopDragScroll() {
  // The timer is only disabled, never freed, so DragAutoScroll can enable it again.
  if (dragScrollTimer_) dragScrollTimer_->SetEnabled(false);
}

// ---- press ----

void TImageView::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseDown, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIEView::MouseDown(button, shift, x, y);
  if (!*alive) return;
  // The focus move's handlers (another control's OnExit, this view's OnEnter) may free the view.
  if (vcl::TCustomForm* form = vcl::GetParentForm(this); form && form->Visible() && CanFocus()) SetFocus();
  if (!*alive) return;
  // The filter is saved here so MouseUp can put it back after the change just below.
  filterAtDown_ = zoomFilter_;
  // A right press while the left button is held is ignored.
  if (button == vcl::mbRight && shift.Contains(vcl::ssLeft)) return;
  const bool left = button == vcl::mbLeft;
  const bool rightSelectsLayers = button == vcl::mbRight && (selectionOptions_ & iesoRightButtonSelectLayers);
  // A button other than the left one goes further only in zoom mode (the right click zooms out on
  // release) or when the right button is set to select layers.
  if (!left && !(mouseInteract_ & miZoom) && !rightSelectsLayers) return;
  // With delayZoomFilter_ set, the gesture runs with no zoom filter unless the mode scrolls;
  // MouseUp restores filterAtDown_.
  if (!(mouseInteract_ & miScroll) && delayZoomFilter_) zoomFilter_ = rfNone;
  BeginClientBase();
  try {
    // This is the press point clamped to the drawn image area. The max keeps the clamp valid when
    // an extent is zero or negative.
    mouseDownClamped_ = vcl::TPoint{std::clamp(x, offsetX_, std::max(offsetX_, offsetX_ + extentX_)),
                                    std::clamp(y, offsetY_, std::max(offsetY_, offsetY_ + extentY_))};
    // All three points start at the press point clamped to the current layer. MouseUp compares the
    // release point against anchor_ to decide whether anything moved.
    anchor_ = previous_ = lastPoint_ = ClampToLayer(x, y);
    // The raw points are unclamped; scroll drags and layer deltas are measured from them.
    mouseDown_ = previousRaw_ = vcl::TPoint{x, y};
    // Scroll drags place the view relative to this origin rather than step by step.
    originAtDown_ = vcl::TPoint{viewX_, viewY_};
    countAtDown_ = GetSelectionPolygonCount();
    // Both flags are reset for each press. MouseUp reads wheelSincePress_ to skip the click zoom.
    layerMoved_ = false;
    wheelSincePress_ = false;
    const int32_t m = mouseInteract_;
    if (left && (m & (miSelectPolygon | miSelectLasso))) {
      // Rotations still pending are applied to the pixels before any selection changes.
      ApplyPendingRotations();
      if (!DoBeforeSelectionChange()) return;
      // A result of 0 means the press is on the selection and will move it, as the last branch of
      // SelectionMouseMove does; any other value draws.
      moveState_ = MoveHitTest(x, y, shift);
      if (moveState_ != 0) {
        int32_t px = x, py = y;
        // With Alt held, and a last vertex that is not a separator, the new vertex is constrained
        // to 45-degree steps from that vertex, taken in client coordinates through the current
        // layer.
        if (AltHeld(shift) && !polygon_.empty() && polygon_.back().x != TIEMask::PolygonSeparator &&
            layersCurrent_ >= 0) {
          TIELayer* layer = layers_[layersCurrent_].get();
          ConstrainTo45Degrees(layer->LayerToClientX(polygon_.back().x), layer->LayerToClientY(polygon_.back().y), px,
                               py);
        }
        // This is the first vertex of a new shape. Shift with multiSelect_ starts another
        // sub-polygon; otherwise the old selection is cleared. While a polygon is already open,
        // the point is simply appended.
        if (!polygonDrawing_) {
          if (shift.Contains(vcl::ssShift) && multiSelect_)
            StartNewSubPolygon();
          else
            ClearSelection();
        }
        AddPolygonPoint(px, py);
        polygonDrawing_ = true;
        // MouseMove's hover branch treats a lasso like no polygon at all, so only a true polygon
        // gets the rubber line.
        lassoDrawing_ = (m & miSelectLasso) != 0;
        if (!DoSelectionChanging()) return;
      }
    } else if (left && (m & miSelect)) {
      ApplyPendingRotations();
      if (!DoBeforeSelectionChange()) return;
      // A grip other than 0 means the press resizes the selection, and then no hit test is made.
      selGrip_ = GripAtPointUnlessShift(x, y, shift);
      if (selGrip_ == 0) moveState_ = MoveHitTest(x, y, shift);
      if (selGrip_ == 0 && moveState_ != 0) {
        rectDrawing_ = true;
        // With no fixed aspect ratio, the rectangle starts at the press point at once; with one
        // set, it starts on the first drag move.
        if (selectionAspectRatio_ == 0) DragRectSelection(x, y, shift);
        if (!*alive || !DoSelectionChanging()) return;
      } else if (selGrip_ != 0) {
        // The selection's box at the press is kept for the grip resize.
        gripBox_ = polygonBox_;
      }
    } else if (left && (m & miSelectZoom)) {
      rectDrawing_ = true;
      if (!DoSelectionChanging()) return;
      // The selection is saved here and restored by PopSelection once MouseUp has zoomed to the
      // dragged rectangle.
      PushSelection();
    } else if (left && (m & miSelectCircle)) {
      ApplyPendingRotations();
      if (!DoBeforeSelectionChange()) return;
      moveState_ = MoveHitTest(x, y, shift);
      if (moveState_ != 0) {
        circleDrawing_ = true;
        selection_.visible = true;
        if (selectionAspectRatio_ == 0) DragCircleSelection(x, y, shift);
        if (!*alive || !DoSelectionChanging()) return;
      }
    } else if (left && (m & miSelectMagicWand)) {
      ApplyPendingRotations();
      if (!DoBeforeSelectionChange()) return;
      // The magic wand only records the hit test here; the fill itself runs on release.
      moveState_ = MoveHitTest(x, y, shift);
    } else if ((left || rightSelectsLayers) && (m & kLayerModes)) {
      // The flag is cleared so that the first drag step of this press saves one undo.
      layerUndoSaved_ = false;
      // Grips are looked for only in resize mode. Grip 9 is not a resize grip; rotate mode takes
      // it as the rotation centre.
      layerGrip_ = (m & miResizeLayers) ? FindLayerGrip(x, y) : 0;
      if (layerGrip_ == 9) layerGrip_ = 0;
      if (layerGrip_ != 0) {
        ApplyPendingRotations();
        const auto& d = layers_[layersCurrent_]->DrawnDest;
        // The layer's drawn rectangle in client coordinates at the press, from which
        // ResizeLayerByGrip measures.
        layerRectAtGrip_ = vcl::TRect{d[0], d[1], d[0] + d[2], d[1] + d[3]};
        if (!LayerNotify(layersCurrent_, 7)) return;
      } else if (m & (miMoveLayers | miRotateLayers)) {
        // In rotate mode there are three cases. Grip 9 drags the rotation centre. A press outside
        // the current layer turns that layer. Anything else picks the layer under the point to
        // move.
        if ((m & miRotateLayers) && FindLayerGrip(x, y) == 9) {
          centreLayer_ = layersCurrent_;
        } else if ((m & miRotateLayers) && layersCurrent_ >= 0 && !IsPointInLayer(x, y, layersCurrent_)) {
          rotatingLayer_ = layersCurrent_;
          // The turn starts from the layer's present angle, so successive drags add up.
          accumulatedRotation_ = layers_[layersCurrent_]->Rotate();
        } else {
          const int32_t found = FindLayerAt(x, y, true);
          if (found >= 0) {
            // Any notification returning false ends the press. movingLayer_ is tested again
            // between the notifications.
            if (!SetLayersCurrent(found)) return;
            movingLayer_ = layersCurrent_;
            if (!LayerNotify(layersCurrent_, 0)) return;
            if (movingLayer_ >= 0 && !LayerNotify(layersCurrent_, 8)) return;
            if (movingLayer_ >= 0 && !layers_[layersCurrent_]->Locked) SetCurrentCursor(crMove);
          }
        }
      }
    }
    // The scroll cursor is shown only when the view can actually scroll.
    if (left && (m & miScroll) && CanScroll()) SetCurrentCursor(crScroll);
  } catch (...) {
    EndClientBase();
    throw;
  }
  EndClientBase();
}

// ---- move ----

void TImageView::MouseMove(vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseMove, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIEView::MouseMove(shift, x, y);
  if (!*alive) return;
  BeginClientBase();
  try {
    const int32_t rawX = x, rawY = y;
    // Selection and layer work uses the point clamped to the current layer; scrolling and layer
    // deltas use the raw one.
    const vcl::TPoint p = ClampToLayer(x, y);
    if (MouseCapture()) {
      SelectionMouseMove(shift, p.x, p.y, rawX, rawY);
      if (!*alive) return;
    } else if (!polygonDrawing_ || lassoDrawing_) {
      if (!IdleMouseMove(shift, p.x, p.y, rawX, rawY)) return;
    } else {
      // The rubber line follows the cursor from the last vertex.
      DrawPolygonRubberLine();
      int32_t px = p.x, py = p.y;
      if (AltHeld(shift) && !polygon_.empty() && polygon_.back().x != TIEMask::PolygonSeparator &&
          layersCurrent_ >= 0) {
        TIELayer* layer = layers_[layersCurrent_].get();
        ConstrainTo45Degrees(layer->LayerToClientX(polygon_.back().x), layer->LayerToClientY(polygon_.back().y), px, py);
      }
      lastPoint_ = vcl::TPoint{px, py};
      // The rubber line is drawn once before lastPoint_ changes and once after, for the old line
      // and then the new one.
      DrawPolygonRubberLine();
      if (!DoSelectionChanging()) return;
    }
    // Moving scroll follows the cursor's place in the view, but only while no button is held and
    // the raw point has changed.
    if ((mouseInteract_ & miMovingScroll) && !MouseCapture() && (rawX != previousRaw_.x || rawY != previousRaw_.y)) {
      int32_t mx, my;
      GetMaxViewXY(mx, my);
      // The max of 1 keeps the division below from being by zero.
      const int32_t vw = std::max(GetViewWidth(), 1), vh = std::max(GetViewHeight(), 1);
      // The cursor's fraction of the view maps to an origin with a 2% offset and a 5% stretch.
      // With vw = 1000, rawX = 500 and mx = 2000, the result is (0.5 - 0.02) * 1.05 * 2000 = 1008.
      // The value passes 0 and mx a little before the cursor reaches the edges.
      const int32_t tx = TruncCoordinate((static_cast<double>(std::clamp(rawX, 0, vw - 1)) / vw - 0.02) * 1.05 * mx);
      const int32_t ty = TruncCoordinate((static_cast<double>(std::clamp(rawY, 0, vh - 1)) / vh - 0.02) * 1.05 * my);
      SmoothScrollTo(tx, ty);
      if (!*alive) return;
    }
    // When the point is over a selected pixel and FireMouseInSel returns false, the move ends
    // without updating the stored points.
    if (mask_->IsPixelSet(ToBitmapX(p.x), ToBitmapY(p.y)) && !FireMouseInSel()) return;
    // The points are updated only at the end, so every branch above still sees the previous point.
    lastPoint_ = previous_ = p;
    previousRaw_ = vcl::TPoint{rawX, rawY};
  } catch (...) {
    EndClientBase();
    throw;
  }
  EndClientBase();
}

void TImageView::SelectionMouseMove(vcl::TShiftState shift, int32_t x, int32_t y, int32_t rawX, int32_t rawY) {
  if (mouseInteract_ & miScroll) {
    // The origin is measured from the press, not stepped. With originAtDown_.x = 300, a drag of
    // +40 and scrollSpeed_ = 1.5, viewX becomes 240.
    SetViewXY(originAtDown_.x - TruncCoordinate((rawX - mouseDown_.x) * scrollSpeed_),
              originAtDown_.y - TruncCoordinate((rawY - mouseDown_.y) * scrollSpeed_));
  } else if (selGrip_ != 0) {
    if (!DragAutoScroll()) return;
    // The outline's handler may free the view (or its form).
    const vcl::TAliveFlag alive = AliveFlag();
    // The shape is kept with Alt held or a fixed aspect ratio. The returned grip replaces selGrip_
    // for the next move.
    const int32_t grip = ResizeSelectionByGrip(selGrip_, x, AltHeld(shift) || selectionAspectRatio_ > 0, y);
    if (!*alive) return;
    selGrip_ = grip;
    DoSelectionChanging();
  } else if (moveState_ != 0) {
    if (rectDrawing_) {
      DragRectSelection(x, y, shift);
    } else if (polygonDrawing_) {
      // A held button draws freehand.
      if (!DragAutoScroll()) return;
      // The paint's and the outline's handlers may free the view: the move ends with it.
      if (!PaintNow()) return;
      DrawPolygonRubberLine();
      // Freehand points are clamped to 0 through the bitmap's width and height, both ends
      // included.
      AppendPolygonPoint(std::clamp(ToBitmapX(x), 0, ieBitmap_->Width()), std::clamp(ToBitmapY(y), 0, ieBitmap_->Height()));
      // If the outline cannot be drawn, the move ends before the changing event.
      if (!DrawSelection(this, true)) return;
      DoSelectionChanging();
    } else if (circleDrawing_) {
      DragCircleSelection(x, y, shift);
    } else {
      LayerMouseMove(shift, x, y, rawX, rawY);
    }
  } else {
    // The view auto-scrolls while moving a selection only with iesoCanScroll set.
    if ((selectionOptions_ & iesoCanScroll) && !DragAutoScroll()) return;
    // The shift is in whole bitmap pixels, from the previous point to this one.
    const int32_t dx = ToBitmapX(x) - ToBitmapX(previous_.x), dy = ToBitmapY(y) - ToBitmapY(previous_.y);
    if (!MoveSelection(dx, dy, (selectionOptions_ & iesoCutBorders) != 0)) return;
    DoSelectionChanging();
  }
}

void TImageView::LayerMouseMove(vcl::TShiftState shift, int32_t x, int32_t y, int32_t rawX, int32_t rawY) {
  // This returns true only on the first call of a press, since MouseDown clears layerUndoSaved_.
  // The undo itself is saved only when layerUndo_ is set, but the flag is set either way.
  auto saveUndoOnce = [this](TIEUndoSource source) {
    if (layerUndoSaved_) return false;
    layerUndoSaved_ = true;
    if (layerUndo_) GetProc()->SaveUndo(source);
    return true;
  };
  // The update's changing event may free the view: the move then ends, its layer event unsent.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (movingLayer_ >= 0 && movingLayer_ < LayersCount() && !layers_[movingLayer_]->Locked) {
    saveUndoOnce(ieusLayers);
    if (!*alive || !DragAutoScroll()) return;
    // The undo's and the scroll's handlers may have removed the layer being moved.
    if (movingLayer_ >= LayersCount()) return;
    TIELayer* layer = layers_[movingLayer_].get();
    // Deltas come from raw points mapped to bitmap columns, so layers move by whole image pixels.
    // At zoom 200, two client columns show each bitmap column, so a 3-pixel drag gives 1 or 2
    // depending on where it starts.
    const int32_t dx = ClientToBitmapX(rawX) - ClientToBitmapX(previousRaw_.x);
    const int32_t dy = ClientToBitmapY(rawY) - ClientToBitmapY(previousRaw_.y);
    layer->PosX += dx;
    layer->PosY += dy;
    if (dx != 0 || dy != 0) layerMoved_ = true;
    // The last argument is a sample text passed with the hint.
    SetInteractionHint("X=" + std::to_string(layer->PosX) + " Y=" + std::to_string(layer->PosY), rawX, rawY,
                       "X=000 Y=000");
    // This names the layer that the following Update refreshes.
    layerToRefresh_ = movingLayer_;
    Update();
    if (!*alive) return;
    static_cast<void>(LayerNotify(layersCurrent_, 3));  // the move's last step
  } else if (centreLayer_ >= 0 && centreLayer_ < LayersCount()) {
    TIELayer* layer = layers_[centreLayer_].get();
    TIEBitmap* bitmap = layer->Bitmap();
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    if (w > 0 && h > 0) {
      // The centre is stored as a fraction of the layer bitmap. Layer column 50 of 200 gives 0.25.
      // The size test keeps the division from being by zero.
      layer->RotateCenterX = static_cast<double>(layer->ClientToLayerX(x)) / w;
      layer->RotateCenterY = static_cast<double>(layer->ClientToLayerY(y)) / h;
    }
    SetInteractionHint("X=" + std::to_string(TruncCoordinate(w * layer->RotateCenterX)) +
                           " Y=" + std::to_string(TruncCoordinate(h * layer->RotateCenterY)),
                       rawX, rawY, "X=000 Y=000");
    layerToRefresh_ = centreLayer_;
    Update();
  } else if (rotatingLayer_ >= 0 && rotatingLayer_ < LayersCount() && !layers_[rotatingLayer_]->Locked) {
    // The rotation's undo is saved with the image as well as the layers.
    saveUndoOnce(ieusLayersWithImage);
    // The undo's handlers may free the view or remove the layer being turned.
    if (!*alive || rotatingLayer_ >= LayersCount()) return;
    TIELayer* layer = layers_[rotatingLayer_].get();
    // Each drag step adds a quarter of its bitmap-pixel delta on each axis.
    double qx = (ClientToBitmapX(rawX) - ClientToBitmapX(previousRaw_.x)) / 4.0;
    double qy = (ClientToBitmapY(rawY) - ClientToBitmapY(previousRaw_.y)) / 4.0;
    TIEBitmap* bitmap = layer->Bitmap();
    const int32_t cx = layer->LayerToClientX(RoundCoordinate(bitmap->Width() * layer->RotateCenterX));
    const int32_t cy = layer->LayerToClientY(RoundCoordinate(bitmap->Height() * layer->RotateCenterY));
    // The signs depend on which side of the centre the cursor lies, so moving clockwise around it
    // always lowers the angle. Right of the centre going down, qy turns negative; below it going
    // left, qx stays negative.
    if (cx < rawX) qy = -qy;
    if (rawY < cy) qx = -qx;
    accumulatedRotation_ += qx + qy;
    double angle = accumulatedRotation_;
    // Shift snaps toward zero to a multiple of rotationSnap_. An accumulated 37 with a snap of 15
    // gives 30, and -37 gives -30. accumulatedRotation_ itself stays unsnapped.
    if (shift.Contains(vcl::ssShift) && rotationSnap_ > 0) angle = std::trunc(accumulatedRotation_ / rotationSnap_) * rotationSnap_;
    layer->SetRotate(angle);
    std::string text;
    FloatToDotStrDirect(text, layer->Rotate());
    SetInteractionHint(text + "\xB0", rawX, rawY, "0000\xB0");
    layerToRefresh_ = rotatingLayer_;
    Update();
    if (!*alive) return;
    static_cast<void>(LayerNotify(layersCurrent_, 5));  // the move's last step
  } else if (layerGrip_ != 0 && layersCurrent_ >= 0 && !layers_[layersCurrent_]->Locked) {
    // Its shape is taken before the undo, whose handlers (as the scroll's) may free the view or
    // remove the layer: the layer is found again after them.
    const int32_t w = layers_[layersCurrent_]->GetWidth(), h = layers_[layersCurrent_]->GetHeight();
    if (saveUndoOnce(ieusLayers)) {
      // A layer without pixels has no shape to keep: it resizes freely until it has one.
      if (!*alive) return;
      // The ratio is height over width, taken once at the first step. It is 0 for a layer without
      // pixels.
      layerAspect_ = w > 0 && h > 0 ? static_cast<double>(h) / w : 0;
    }
    if (!DragAutoScroll()) return;
    // The layer is looked up again after the scroll, whose handlers may have removed it.
    if (layersCurrent_ < 0 || layersCurrent_ >= LayersCount()) return;
    TIELayer* layer = layers_[layersCurrent_].get();
    ResizeLayerByGrip(rawX, rawY, AltHeld(shift));
    SetInteractionHint(std::to_string(layer->GetWidth()) + " x " + std::to_string(layer->GetHeight()), rawX, rawY,
                       "0000 x 0000");
    layerToRefresh_ = layersCurrent_;
    Update();
    if (!*alive) return;
    static_cast<void>(LayerNotify(layersCurrent_, 4));  // the move's last step
  }
}

bool TImageView::IdleMouseMove(vcl::TShiftState shift, int32_t x, int32_t y, int32_t rawX, int32_t rawY) {
  const int32_t m = mouseInteract_;
  // In the selecting modes the cursor is chosen in order: a grip, then a selection that can be
  // moved, then the plus crosshair while Shift adds.
  if (m & kSelectModes) {
    const int32_t grip = GripAtPointUnlessShift(rawX, rawY, shift);
    // A false result from the grip event ends the whole move.
    if (!FireMouseInResizingGrip(grip)) return false;
    if (grip != 0) {
      SetCurrentCursor(GripCursor(grip));
    } else if (MoveHitTest(rawX, rawY, shift) == 0) {
      SetCurrentCursor(crMove);
    } else if (shift.Contains(vcl::ssShift) && multiSelect_) {
      // Only the two crosshair settings have a plus variant; any other cursor stays as it is.
      if (cursorSetting_ == crIECross) SetCurrentCursor(crCrossPlus);
      if (cursorSetting_ == crCross2) SetCurrentCursor(crCross2Plus);
    } else if (!shift.Contains(vcl::ssShift)) {
      RestoreCursor();
    }
  } else if ((m & miRotateLayers) && layersCurrent_ >= 0) {
    TIELayer* layer = layers_[layersCurrent_].get();
    if (IsPointInLayer(rawX, rawY, layersCurrent_)) {
      RestoreCursor();
    } else {
      TIEBitmap* bitmap = layer->Bitmap();
      const int32_t cx = layer->LayerToClientX(RoundCoordinate(bitmap->Width() * layer->RotateCenterX));
      const int32_t cy = layer->LayerToClientY(RoundCoordinate(bitmap->Height() * layer->RotateCenterY));
      if (rawX < cx && rawY < cy) SetCurrentCursor(1814);
      else if (rawX < cx && rawY > cy) SetCurrentCursor(1811);
      else if (rawX > cx && rawY < cy) SetCurrentCursor(1812);
      else if (rawX > cx && rawY > cy) SetCurrentCursor(1813);
    }
  } else if (m & (miResizeLayers | miMoveLayers)) {
    int32_t grip = 0;
    // Resize grips count only on an unlocked current layer, and the 1 to 8 test leaves out grip 9.
    if ((m & miResizeLayers) && layersCurrent_ >= 0 && !layers_[layersCurrent_]->Locked) grip = FindLayerGrip(rawX, rawY);
    if (grip >= 1 && grip <= 8) {
      SetCurrentCursor(GripCursor(grip));
    } else {
      // Locked layers never show the move cursor.
      const int32_t found = (m & miMoveLayers) ? FindLayerAt(rawX, rawY, true) : -1;
      if (found >= 0 && !layers_[found]->Locked)
        SetCurrentCursor(crMove);
      else
        RestoreCursor();
    }
  }
  (void)x;
  (void)y;
  return true;
}

// ---- resizing a layer ----

void TImageView::ResizeLayerByGrip(int32_t x, int32_t y, bool aspectKey) {
  if (layersCurrent_ < 0) return;
  TIELayer* layer = layers_[layersCurrent_].get();
  // f and g hold the current bitmap coordinates, and f0 and g0 the previous ones. X1 to Y2 are the
  // client rectangle at the press.
  int32_t f = ClientToBitmapX(x), g = ClientToBitmapY(y);
  const int32_t f0 = ClientToBitmapX(previousRaw_.x), g0 = ClientToBitmapY(previousRaw_.y);
  const int32_t X1 = layerRectAtGrip_.left, Y1 = layerRectAtGrip_.top, X2 = layerRectAtGrip_.right,
                Y2 = layerRectAtGrip_.bottom;
  int32_t grip = layerGrip_;
  bool keep = false;
  // When the shape is kept depends on layerResizeAspect_. With 1 it is kept only while Alt is
  // held, with 2 always, and with 3 only for corner grips 1 to 4. Any other value never keeps it.
  switch (layerResizeAspect_) {
    case 1: keep = aspectKey; break;
    case 2: keep = true; break;
    case 3: keep = grip >= 1 && grip <= 4; break;
    default: break;
  }
  // A ratio of 0 (a layer that had no size) cannot be kept.
  const double r = layerAspect_;
  // With the shape kept, the dependent coordinate is worked out from x and the ratio. Side grips
  // become corners so that both sides change: 5 becomes 4, 6 becomes 3, and 7 and 8 become 1 and
  // 3. For grip 3 with r = 0.5, X1 = 100, Y1 = 50 and x = 300, g maps client row 150.
  if (keep && r > 0 && std::isfinite(r)) {
    switch (grip) {
      case 1:
      case 3: g = ClientToBitmapY(TruncCoordinate((x - X1) * r) + Y1); break;
      case 2: g = ClientToBitmapY(TruncCoordinate(r * (X2 - x)) + Y1); break;
      case 4:
      case 5:
        g = ClientToBitmapY(TruncCoordinate(r * (X1 - x)) + Y2);
        grip = 4;
        break;
      case 6:
        g = ClientToBitmapY(TruncCoordinate((x - X1) * r) + Y1);
        grip = 3;
        break;
      case 7:
      case 8:
        f = ClientToBitmapX(TruncCoordinate((y - Y1) / r) + X1);
        grip = grip == 7 ? 1 : 3;
        break;
      default:
        break;
    }
  }
  const int32_t w = layer->GetWidth(), h = layer->GetHeight();
  int32_t newW = w, newH = h, newX = layer->PosX, newY = layer->PosY;
  // Grips 3 and 6 size from the left and top at the press, while 5 and 8 grow step by step from
  // the previous point. For grip 5 with f0 = 40 and f = 35, the width grows by 5 and PosX drops by
  // 5.
  const int32_t left = ClientToBitmapX(X1), top = ClientToBitmapY(Y1);
  switch (grip) {
    case 1: newW = layer->PosX + w - f; newH = layer->PosY + h - g; newX = f; newY = g; break;
    case 2: newW = f - layer->PosX; newH = layer->PosY + h - g; newY = g; break;
    case 3: newW = f - left; newH = g - top; break;
    case 4: newW = layer->PosX + w - f; newH = g - top; newX = f; break;
    case 5: newW = w + f0 - f; newX = layer->PosX + (f - f0); break;
    case 6: newW = f - left; break;
    case 7: newH = layer->PosY + h - g; newY = g; break;
    case 8: newH = h + g - g0; break;
    default: return;
  }
  // Sizes stay at least 1, and a side that reached its minimum no longer drags the position.
  if (newW < 1) newW = 1;
  if (newH < 1) newH = 1;
  // A width computed as 0 becomes 1, and PosX then stays put, so the layer cannot be pushed along
  // by that edge.
  if (newW > 1) layer->PosX = newX;
  if (newH > 1) layer->PosY = newY;
  layer->Width = newW;
  layer->Height = newH;
  // Unless the shape was kept, the ratio follows the new shape for later drags. 100 by 50 gives
  // 0.5.
  if (!keep) layerAspect_ = static_cast<double>(newH) / newW;
}

// ---- release ----

void TImageView::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseUp, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The timer stops before the base class's handlers run, so no tick replays a move after the
  // release.
  StopDragScroll();
  TIEView::MouseUp(button, shift, x, y);
  if (!*alive) return;
  hintText_.clear();
  const vcl::TPoint p = ClampToLayer(x, y);
  BeginClientBase();
  try {
    bool changed = false;
    const bool left = button == vcl::mbLeft;
    // anchor_ moves with auto-scroll, so this test compares image places rather than screen
    // places.
    const bool moved = p.x != anchor_.x || p.y != anchor_.y;
    const bool add = shift.Contains(vcl::ssShift) && multiSelect_;
    const int32_t m = mouseInteract_;
    // Unless Shift is adding, the mask is cleared so that the new shape replaces the old
    // selection.
    auto rebuildMask = [&] {
      if (!add) mask_->Clear();
      EndSelect();
    };
    // A press and a release at one place with the wheel turned between them zoomed by the
    // wheel: they are no click that zooms a step more.
    if ((m & miZoom) && !moved && !wheelSincePress_ && !IsEmpty()) {
      if (left) {
        if (m & miScroll) RestoreCursor();
        // The step is taken from zoomX_ alone. ZoomAt runs only when z differs from the zoom on
        // either axis.
        double z = ZoomInStep(zoomX_);
        if (!FireZoomIn(z)) return;
        if (z != zoomX_ || z != zoomY_) ZoomAt(x, y, z, false);
      } else if (button == vcl::mbRight) {
        double z = ZoomOutStep(zoomX_);
        if (!FireZoomOut(z)) return;
        if (z != zoomX_ || z != zoomY_) ZoomAt(x, y, z, false);
      }
      // The zoom's changing events may free the view, as may the moves and updates below.
      if (!*alive) return;
      polygonDrawing_ = false;
    } else if (left && (m & miScroll) && CanScroll()) {
      // The final position uses the same formula as the drag, from the release point.
      SetViewXY(originAtDown_.x - TruncCoordinate((x - mouseDown_.x) * scrollSpeed_),
                originAtDown_.y - TruncCoordinate((y - mouseDown_.y) * scrollSpeed_));
      if (!*alive) return;
      RestoreCursor();
    } else if (left && (m & miSelectZoom)) {
      ZoomSelection(zoomSelectionUniform_, true);
      if (!*alive) return;
      rectDrawing_ = false;
      // The selection saved at the press comes back after the zoom.
      PopSelection(true, 0);
    } else if (left && (m & miSelect)) {
      // The rectangle is finished when it was dragged, resized by a grip, or moved (a press on
      // it). A still click outside it clears an existing selection instead.
      if (moved || selGrip_ != 0 || moveState_ == 0) {
        // The mask is rebuilt only for a drawn or resized rectangle; a moved selection keeps its
        // mask.
        if (rectDrawing_ || selGrip_ != 0) rebuildMask();
        rectDrawing_ = false;
        selGrip_ = 0;
        moveState_ = -1;
        changed = true;
        // A navigator view repaints whole; any other view runs Update with updateKind_ 3.
        if (isNavigator_) {
          Invalidate();
        } else {
          updateKind_ = 3;
          Update();
        }
      } else if (selected_) {
        ClearSelection();
        changed = true;
      }
    } else if (left && (m & miSelectCircle)) {
      // With a fixed aspect ratio the circle does not start at the press, so a click without
      // moving clears the selection instead.
      if (!moved && moveState_ != 0 && selectionAspectRatio_ != 0) {
        ClearSelection();
      } else {
        if (circleDrawing_) rebuildMask();
        circleDrawing_ = false;
        moveState_ = -1;
        changed = true;
        updateKind_ = 3;
        Update();
      }
    } else if (left && (m & miSelectPolygon) && !(m & miSelectLasso)) {
      // Releasing does not end a polygon. It counts as a change only when the press moved the
      // selection.
      if (moveState_ == 0) changed = true;
      updateKind_ = 3;
      Update();
    } else if (left && (m & miSelectMagicWand) && !(m & miSelectLasso)) {
      // The fill runs on release, unless the press was on the selection.
      if (moveState_ != 0) {
        SetCurrentCursor(crBusy);
        SelectMagicWand(x, y, add);
        RestoreCursor();
      }
      changed = true;
      updateKind_ = 3;
      Update();
    } else if (left && (m & miSelectLasso)) {
      if (!moved && moveState_ != 0) {
        ClearSelection();
      } else {
        if (lassoDrawing_) rebuildMask();
        lassoDrawing_ = polygonDrawing_ = false;
        moveState_ = -1;
        changed = true;
        updateKind_ = 3;
        Update();
      }
    }
    if (!*alive) return;
    if (left) {
      if (movingRect_) {
        mask_->Clear();
        EndSelect();
        movingRect_ = false;
      }
      // The layer notifications go out only when something really moved or turned.
      if (movingLayer_ >= 0) {
        movingLayer_ = -1;
        RestoreCursor();
        if (layerMoved_ && !LayerNotify(layersCurrent_, 1)) return;
        layerMoved_ = false;
        Invalidate();
      }
      if (rotatingLayer_ >= 0) {
        rotatingLayer_ = -1;
        if (moved && !LayerNotify(layersCurrent_, 6)) return;
        Invalidate();
      } else if (centreLayer_ >= 0) {
        centreLayer_ = -1;
      }
      // A still click in rotate mode makes the layer under the point current.
      if ((m & miRotateLayers) && !moved) {
        const int32_t found = FindLayerAt(x, y, true);
        if (found >= 0) {
          if (!SetLayersCurrent(found) || !LayerNotify(layersCurrent_, 0)) return;
        }
      }
      if (layerGrip_ != 0) {
        layerGrip_ = 0;
        if (moved && !LayerNotify(layersCurrent_, 2)) return;
        Update();
        if (!*alive) return;
      }
      moveState_ = -1;
      selGrip_ = 0;
      rectDrawing_ = circleDrawing_ = lassoDrawing_ = false;
      // The selection-change event fires only when a selection branch above changed something.
      if (changed && !DoSelectionChange()) return;
    }
    // With the option set, the right button finishes an open polygon.
    if (button == vcl::mbRight && (selectionOptions_ & iesoRightButtonTerminatePolySelect) && polygonDrawing_) {
      EndPolygonSelection(shift.Contains(vcl::ssShift), false);
      if (!*alive) return;
    }
    // Every gesture ends with its release, whichever button made it (a layer picked with the
    // right button must not be dragged by the next left press elsewhere); only an open polygon
    // lives on.
    if (!shift.Contains(vcl::ssLeft)) {
      movingLayer_ = rotatingLayer_ = centreLayer_ = -1;
      layerGrip_ = 0;
      moveState_ = -1;
      selGrip_ = 0;
      rectDrawing_ = circleDrawing_ = lassoDrawing_ = false;
    }
  } catch (...) {
    // The filter saved at the press is restored, even when an exception is thrown.
    zoomFilter_ = filterAtDown_;
    EndClientBase();
    throw;
  }
  zoomFilter_ = filterAtDown_;
  EndClientBase();
}

void TImageView::WMLButtonDblClk(vcl::TWMMouse& message) {
  // The platform's handling presses once more (a vertex on the last one), which the end drops.
  // The press's handlers may free the view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIEView::WMLButtonDblClk(message);
  if (!*alive) return;
  // Only a true polygon is ended here, never a lasso; Shift is read from the message's key flags.
  if (polygonDrawing_ && !lassoDrawing_) EndPolygonSelection((message.Keys() & MK_SHIFT) != 0, true);
}

// ---- keys ----

// The key handlers may free the view (or its form): the key's step ends with it.
void TImageView::KeyDown(WORD& key, vcl::TShiftState shift) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIEView::KeyDown(key, shift);
  if (!*alive) return;
  // With multiSelect_ on, pressing Shift shows the plus crosshair, as hovering does.
  if (shift.Contains(vcl::ssShift) && multiSelect_) {
    if (cursorSetting_ == crIECross) SetCurrentCursor(crCrossPlus);
    if (cursorSetting_ == crCross2) SetCurrentCursor(crCross2Plus);
  }
}

void TImageView::KeyUp(WORD& key, vcl::TShiftState shift) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIEView::KeyUp(key, shift);
  if (!*alive) return;
  // Releasing Shift brings back the configured cursor.
  if (!shift.Contains(vcl::ssShift) && multiSelect_) RestoreCursor();
}

}  // namespace imaging

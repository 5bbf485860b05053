/*
 * Handles the mouse and keys for a layer of vector objects drawn over an image view. A press, its
 * moves and its release together create shapes (lines, boxes, ellipses, bitmaps, texts, angles and
 * polylines), select objects by click or rubber band, move or resize them by grips, and edit
 * polyline points. MouseDown records press_ and picks action_ or grip_ from vectModes_; MouseMove
 * draws inverting rubber bands or moves objects by bitmap-pixel increments kept in
 * dragOffsetX_/Y_; MouseUp erases the band, creates the object or settles the drag, and resets the
 * press state. Any event handler may free the control or layer or remove every object, so each
 * step after an event checks AliveFlag or a TEventWatch and stops there.
 */
#include <algorithm>
#include <cmath>

#include "imaging/base/distances.h"
#include "imaging/base/geometry.h"
#include "imaging/base/number_helpers.h"
#include "imaging/vect/image_vect.h"
#include "vcl/controls/messages.h"
#include "vcl/graphics/bitmap.h"

namespace imaging {

namespace {

// The view's cursors over grips (numbers of the view's cursor table).
constexpr vcl::TCursor crGripEnds = 1786, crGripBody = 1790, crGripSidesX = 1789, crGripSidesY = 1787,
                       crGripCorner = 1788, crPolylineDelete = 1792, crPolylineInsert = 1791;

}  // namespace

// Clamps a client point to the client rectangle the image covers. The right and bottom limits are
// the image's last pixel, kept no smaller than left and top so std::clamp always gets a valid
// range, even for an empty image. Example: the image spans client x 10 to 110, so x is clamped to
// 10..109, and 200 becomes 109.
POINT TImageVect::ClampToImage(int32_t x, int32_t y) {
  const int32_t left = BitmapToClientX(0), top = BitmapToClientY(0);
  const int32_t right = std::max(left, BitmapToClientX(ImageWidth()) - 1);
  const int32_t bottom = std::max(top, BitmapToClientY(ImageHeight()) - 1);
  return POINT{std::clamp(x, left, right), std::clamp(y, top, bottom)};
}

// Turns the client distance from the press into bitmap pixels by dividing by the zoom percent: at
// zoom 200, a 50-pixel move gives 25. A zoom of zero or below counts as 100, so nothing is divided
// by zero.
int32_t TImageVect::BitmapOffsetX(int32_t x) const {
  return RoundCoordinate((x - press_.x) * 100.0 / (ZoomX() > 0 ? ZoomX() : 100));
}

int32_t TImageVect::BitmapOffsetY(int32_t y) const {
  return RoundCoordinate((y - press_.y) * 100.0 / (ZoomY() > 0 ? ZoomY() : 100));
}

namespace {

// The band's rectangle (press to current point, corners ordered).
RECT BandRect(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

// With erase, the band is wiped by copying its area back from the back buffer. Without erase, the
// line from press_ to current_ is drawn once more with the inverting pen, which toggles it.
void TImageVect::InvalidateRubberBand(bool erase) {
  if (!HandleAllocated()) return;
  if (erase) {
    vcl::TBitmap* back = GetBackBuffer();
    if (!back) return;
    const RECT r = BandRect(press_, current_);
    // The copy starts one pixel before the band and is three pixels wider and taller, covering one
    // pixel past each edge. A band from x 10 to 20 copies x 9 to 21, which is 13 pixels.
    BitBlt(Canvas()->Handle(), r.left - 1, r.top - 1, r.right - r.left + 3, r.bottom - r.top + 3,
           back->Canvas()->Handle(), r.left - 1, r.top - 1, SRCCOPY);
    return;
  }
  DrawRubberLine(press_.x, press_.y);
}

// The box and the ellipse draw with an inverting pen and a clear brush; drawn twice, a band
// is gone.
void TImageVect::DrawRubberBox() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  if (!dc) return;
  // R2_NOT inverts the pixels under the pen, so a second identical draw restores them. Callers
  // therefore draw before and after changing current_.
  const int oldRop = SetROP2(dc, R2_NOT);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  const RECT r = BandRect(press_, current_);
  // Rectangle leaves out its right and bottom edges, so the +1 puts the current_ pixel inside the
  // band.
  Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SetROP2(dc, oldRop);
  ReleaseDC(Handle(), dc);
}

void TImageVect::DrawRubberEllipse() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  if (!dc) return;
  const int oldRop = SetROP2(dc, R2_NOT);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  const RECT r = BandRect(press_, current_);
  Ellipse(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SetROP2(dc, oldRop);
  ReleaseDC(Handle(), dc);
}

// The line ends at current_. A caller must draw with the old current_ to erase the line before
// changing current_, then draw again with the new value.
void TImageVect::DrawRubberLine(int32_t fromX, int32_t fromY) {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  if (!dc) return;
  const int oldRop = SetROP2(dc, R2_NOT);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, fromX, fromY, nullptr);
  LineTo(dc, current_.x, current_.y);
  SelectObject(dc, oldPen);
  SetROP2(dc, oldRop);
  ReleaseDC(Handle(), dc);
}

void TImageVect::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseDown, which may free the control; so may every event and update
  // of the press below: the press ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::MouseDown(button, shift, x, y);
  if (!*alive) return;
  // These flags are set for any button. skipMoveAfterDouble_ makes MouseMove drop the next move
  // after a double click.
  doubleClick_ = shift.Contains(vcl::ssDouble);
  skipMoveAfterDouble_ = doubleClick_;
  const POINT clamped = ClampToImage(x, y);
  // Only a left press on a non-empty layer goes on. Any other press ends here, after the base
  // class and the double-click flags.
  if (button != vcl::mbLeft || IsEmpty()) return;
  if (IsTextEditing()) {
    DeactivateTextEdit();
    if (!*alive) return;
    Update();
    if (!*alive) return;
  }
  // The polyline hit is cleared on each press. FindPolylinePointAtPress sets it again in edit
  // mode, and MouseMove and ReleasePolylineEdit read it.
  polylineSegment_ = -1;
  polylinePoint_ = -1;
  deferredSelect_ = false;
  // A non-zero action_ here means a creation that takes several presses (an angle or a polyline)
  // is still open. It keeps the snapshot from its first press.
  if (!action_) {
    changed_ = false;
    SaveUndoAtPress();  // before anything changes; multi-press creations take one at the first
    if (!*alive) return;
  }
  pressed_ = true;
  press_ = clamped;
  current_ = clamped;
  lastMouse_ = POINT{x, y};

  // The first matching mode bit wins, so this order decides precedence when several bits are set.
  const TIEVectMouseModes m = vectModes_;
  if (m & vmDrawLine) action_ = vkLine;
  else if (m & vmDrawLineLabel) action_ = vkLineLabel;
  else if (m & vmDrawRuler) action_ = vkRuler;
  else if (m & vmDrawBox) action_ = vkBox;
  else if (m & vmDrawEllipse) action_ = vkEllipse;
  else if (m & vmDrawBitmap) action_ = vkBitmap;
  else if (m & vmDrawText) action_ = vkText;
  else if (m & vmDrawMemo) action_ = vkMemo;
  else if (m & vmMeasureLength) {
    // Length measuring reuses the line action. CreateAtRelease returns without creating an object
    // when only the measuring bit calls for it.
    action_ = vkLine;
    hintActive_ = true;  // the hint follows a length drag only
    ShowMeasureHint(press_.x, press_.y);
    if (!*alive) return;
  }
  else if (m & vmDrawExtended) action_ = vkExtended;
  else if (m & vmDrawAngle) {
    // The press of a double click adds no angle point.
    if (!doubleClick_) PressAngle(shift, clamped.x, clamped.y);
    if (!*alive) return;
  } else if (m & vmDrawPolyline) {
    // With polylineLeaves_, points may lie outside the image, so the unclamped mouse point is
    // used.
    const POINT p = polylineLeaves_ ? POINT{x, y} : clamped;
    PressPolyline(shift, p.x, p.y, doubleClick_);
    if (!*alive) return;
  } else if (m & vmEditPolyline) {
    const POINT p = polylineLeaves_ ? POINT{x, y} : clamped;
    FindPolylinePointAtPress(p.x, p.y);
  } else if (m & vmSelectObjects) {
    const int32_t bx = ClientToBitmapX(x), by = ClientToBitmapY(y);
    if (!doubleClick_) {
      int32_t grip = 0;
      int32_t index = GripAtPoint(x, y, grip);
      // A press off every grip, or on the body grip 3 when centreGrip_ is off, selects at the
      // point when selectOnMouseDown_ is set. The grip is then looked up again, because the
      // selection may now show other grips.
      if ((index < 0 || (grip == 3 && !centreGrip_)) && selectOnMouseDown_) {
        SelectAtPoint(shift, x, y, true);
        if (!*alive) return;
        index = GripAtPoint(x, y, grip);
      }
      // grip_ 0 means no grip drag. MouseMove moves objects only when it is non-zero.
      grip_ = index >= 0 ? static_cast<uint8_t>(grip) : 0;
      // Each selected object's corners are kept in DragRect at the start of the drag.
      // ResizeObjectByGrip keeps the aspect ratio from it, and a Ctrl end drag snaps around its
      // fixed end.
      if (grip_)
        for (int32_t hobj : selection_)
          if (TIEVectorObject* r = GetObjectRecord(hobj)) r->DragRect = RECT{r->X1, r->Y1, r->X2, r->Y2};
    } else {
      double distance = 0;
      const int32_t hobj = FindObjectAt(bx, by, true, distance);
      // Each event may free the layer, or remove every object (a refill may give the handle to
      // another object): the double click's work ends there.
      const TEventWatch watch(*this);
      if (hobj >= 0) DoObjectDblClick(hobj);
      if (!watch.LayerAlive()) return;
      TIEVectorObject* r = watch.RecordsHeld() ? GetObjectRecord(hobj) : nullptr;
      // A distance of 0 means the point hit the object itself. Only a text or memo hit that way
      // starts editing.
      if (r && hobj >= 0 && distance == 0 && (r->Kind == vkText || r->Kind == vkMemo)) {
        // A text is edited alone: the double click makes it the only selected object.
        const bool wasSelected = IsSelObject(hobj);
        // DeselectOthersByUser returns false once a deselect handler has removed the objects or
        // freed the layer. Nothing is selected or edited then.
        if (DeselectOthersByUser(hobj)) {
          selection_.assign(1, hobj);
          if (!wasSelected) DoUserSelectObject(hobj);
          if (watch.RecordsHeld()) DoSelectObject();
          if (!watch.LayerAlive()) return;
          Update();
          if (watch.RecordsHeld()) ActivateTextEdit(hobj);
        }
        if (!watch.LayerAlive()) return;
      }
    }
    // This runs for single and double presses alike. An extended object hit exactly gets the press
    // in bitmap coordinates.
    double distance = 0;
    const int32_t over = FindObjectAt(bx, by, false, distance);
    if (TIEVectorObject* r = GetObjectRecord(over); r && distance == 0 && r->Kind == vkExtended && r->Extended)
      r->Extended->MouseDown(button, shift, bx, by);
    if (!*alive) return;
  }
  // The offsets restart at zero, so MoveByGrip and DragPolylinePoint measure their increments from
  // this press. rubberShown_ is false, so the first move does not erase a band that was never
  // drawn.
  dragOffsetX_ = dragOffsetY_ = 0;
  rubberShown_ = false;
}

void TImageVect::PressAngle(vcl::TShiftState shift, int32_t x, int32_t y) {
  POINT point{ClientToBitmapX(x), ClientToBitmapY(y)};
  TIEVectorObject* r = action_ == vkAngle ? GetObjectRecord(angleHandle_) : nullptr;
  if (!r) {
    changed_ = true;
    action_ = vkAngle;
    template_.Kind = vkAngle;
    template_.AnglePoints[0] = point;
    template_.AnglePoints[1] = template_.AnglePoints[2] = POINT{kUndefinedAnglePoint, kUndefinedAnglePoint};
    // The template starts with inverted extremes. The new record's rectangle is then taken from
    // AngleBounds.
    template_.X1 = template_.Y1 = 1000000;
    template_.X2 = template_.Y2 = -1000000;
    angleHandle_ = AddNewObject(template_);
    r = GetObjectRecord(angleHandle_);
    const RECT b = r->AngleBounds();
    r->X1 = b.left, r->Y1 = b.top, r->X2 = b.right, r->Y2 = b.bottom;
    const std::shared_ptr<const bool> alive = AliveFlag();  // the select event may free the layer
    UnSelAllObjects();
    if (*alive) Update();
    return;
  }
  // Point 1 is filled first, then point 2. Once point 2 is set the angle is complete, and its
  // events are fired.
  const int32_t index = r->AnglePoints[1].x == kUndefinedAnglePoint ? 1 : 2;
  // Ctrl snaps the new point to a 45-degree step around the previous point. press_ moves to the
  // snapped point in client coordinates.
  if (shift.Contains(vcl::ssCtrl)) {
    const POINT& previous = r->AnglePoints[index - 1];
    int32_t px = point.x, py = point.y;
    ConstrainTo45Degrees(previous.x, previous.y, px, py);
    point = POINT{px, py};
    press_ = POINT{BitmapToClientX(px), BitmapToClientY(py)};
  }
  r->AnglePoints[index] = point;
  // The rectangle is the bounds of the points, so that the whole angle counts as visible.
  const RECT b = r->AngleBounds();
  r->X1 = b.left, r->Y1 = b.top, r->X2 = b.right, r->Y2 = b.bottom;
  // The finished angle is selected, the change and new-object events fire, and action_ returns to
  // 0. Before that, each press only added a point.
  if (index == 2) {
    template_.X1 = b.left, template_.Y1 = b.top, template_.X2 = b.right, template_.Y2 = b.bottom;
    // The select and change events may free the layer, or remove every object: no new-object
    // event names it then.
    const TEventWatch watch(*this);
    SelObject(angleHandle_);
    if (watch.RecordsHeld()) DoVectorialChanged();
    if (watch.RecordsHeld()) DoNewObject(angleHandle_);
    if (!watch.LayerAlive()) return;
    action_ = 0;
  }
  Update();
}

void TImageVect::PressPolyline(vcl::TShiftState shift, int32_t x, int32_t y, bool doubleClick) {
  TIEVectorObject* r = action_ == vkPolyline ? GetObjectRecord(polylineHandle_) : nullptr;
  if (r) {
    // The snap works in client coordinates around polylineLast_, which is also kept in client
    // coordinates.
    if (shift.Contains(vcl::ssCtrl)) ConstrainTo45Degrees(polylineLast_.x, polylineLast_.y, x, y);
    polylineLast_ = POINT{x, y};
    AddPolylinePoint(polylineHandle_, ClientToBitmapX(x), ClientToBitmapY(y));
    // Only end mode 0 finishes on a double click. In mode 2, MouseUp's release calls
    // CreateAtRelease, which finishes the polyline.
    if (doubleClick && polylineEndMode_ == 0) {
      template_.X1 = r->X1, template_.Y1 = r->Y1, template_.X2 = r->X2, template_.Y2 = r->Y2;
      const TEventWatch watch(*this);
      SelObject(polylineHandle_);
      if (watch.RecordsHeld()) DoVectorialChanged();
      // The polyline was made since its first press: the snapshot taken there stays, as an
      // angle's does, or the next undo would take the change before it away as well.
      if (watch.RecordsHeld()) DoNewObject(polylineHandle_);
      if (!watch.LayerAlive()) return;
      action_ = 0;
    }
  } else {
    action_ = vkPolyline;
    template_.Kind = vkPolyline;
    template_.X1 = template_.Y1 = 1000000;
    template_.X2 = template_.Y2 = -1000000;
    changed_ = true;
    polylineHandle_ = AddNewObject(template_);
    AddPolylinePoint(polylineHandle_, ClientToBitmapX(x), ClientToBitmapY(y));
    polylineLast_ = POINT{x, y};
    const std::shared_ptr<const bool> alive = AliveFlag();  // the select event may free the layer
    UnSelAllObjects();
    if (!*alive) return;
  }
  Update();
}

void TImageVect::FindPolylinePointAtPress(int32_t x, int32_t y) {
  if (selection_.size() != 1) return;
  TIEVectorObject* r = GetObjectRecord(selection_[0]);
  if (!r || r->Kind != vkPolyline) return;
  const auto& points = r->ViewPoints;
  // A vertex within 3 view pixels on both axes wins over any segment, and the first such vertex in
  // order is taken.
  for (size_t i = 0; i < points.size(); ++i)
    if (std::abs(points[i].x - x) <= 3 && std::abs(points[i].y - y) <= 3) {
      polylinePoint_ = static_cast<int32_t>(i);
      return;
    }
  // Otherwise the first segment closer than 1.5 pixels is taken. Example: points (0,0) and (10,0)
  // with a press at (5,1) hit no vertex; the distance to the segment is 1, so the hit is segment
  // 0.
  const size_t n = points.size();
  for (size_t i = 0; i + 1 < n; ++i)
    if (DistanceToSegment(x, y, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y) < 1.5) {
      polylineSegment_ = static_cast<int32_t>(i);
      return;
    }
  // A closed polyline with more than two points also tests its closing segment, from the last
  // point back to the first, numbered n-1.
  if (r->Closed && n > 2 &&
      DistanceToSegment(x, y, points[n - 1].x, points[n - 1].y, points[0].x, points[0].y) < 1.5)
    polylineSegment_ = static_cast<int32_t>(n - 1);
}

void TImageVect::MouseMove(vcl::TShiftState shift, int x, int y) {
  // The move that follows a double click is dropped once.
  if (skipMoveAfterDouble_) {
    skipMoveAfterDouble_ = false;
    return;
  }
  // The base class runs OnMouseMove, which may free the control; so may the events and updates
  // of the move below: the move ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::MouseMove(shift, x, y);
  if (!*alive) return;
  // A move to the same client point does nothing, even when the base class saw it.
  if (x == lastMouse_.x && y == lastMouse_.y) return;
  lastMouse_ = POINT{x, y};
  const POINT raw{x, y};
  const POINT p = ClampToImage(x, y);
  // A drag needs both this control's own press and the left button still down.
  const bool held = pressed_ && shift.Contains(vcl::ssLeft);
  const bool ctrl = shift.Contains(vcl::ssCtrl);

  // Precedence: a creation in progress, then a grip drag, then dragging a polyline point, then
  // rubber-band selection, and then hovering without a button.
  if (held && action_) {
    interactionChanged_ = 1;
    const bool resizable = template_.IsResizable();
    switch (action_) {
      case vkLine:
      case vkLineLabel:
      case vkRuler: {
        // The old line is erased by drawing it again, current_ moves, and the new line is drawn.
        HideMeasureHint();
        DrawRubberLine(press_.x, press_.y);
        // A length measure follows the raw mouse point, so it may leave the image; the other line
        // kinds stay clamped.
        current_ = (vectModes_ & vmMeasureLength) && action_ == vkLine ? raw : p;
        if (ctrl) ConstrainTo45Degrees(press_.x, press_.y, current_.x, current_.y);
        // For a template that is not resizable, press_ follows current_, so the band stays a
        // single point under the mouse.
        if (!resizable) press_ = current_;
        DrawRubberLine(press_.x, press_.y);
        ShowMeasureHint(current_.x, current_.y);
        break;
      }
      case vkBox:
      case vkEllipse:
      case vkExtended:
      case vkBitmap:
      case vkText:
      case vkMemo: {
        const bool ellipse = action_ == vkEllipse;
        if (ellipse)
          DrawRubberEllipse();
        else
          DrawRubberBox();
        current_ = p;
        // Ctrl makes a square by using the larger offset on both axes with its sign. Example:
        // press (10,10) and mouse (40,25) give dx 30 and dy 15, so d is 30 and current_ becomes
        // (40,40).
        if (ctrl && (action_ == vkBox || action_ == vkEllipse || action_ == vkExtended)) {
          const int32_t dx = current_.x - press_.x, dy = current_.y - press_.y;
          const int32_t d = std::abs(dx) >= std::abs(dy) ? dx : dy;
          current_.x = press_.x + d, current_.y = press_.y + d;
        }
        // The height follows the width by the bitmap's height-to-width ratio. For a 200 by 100
        // bitmap, a width of 60 gives a height of 30. A bitmap of zero width is skipped.
        if (action_ == vkBitmap && (shift.Contains(vcl::ssAlt) || template_.KeepAspect)) {
          if (TIEBitmap* bitmap = BitmapTableBitmap(template_.BitmapIndex); bitmap && bitmap->Width() > 0)
            current_.y = RoundCoordinate(
                static_cast<double>(bitmap->Height()) / bitmap->Width() * (current_.x - press_.x) + press_.y);
        }
        if (!resizable) press_ = current_;
        if (ellipse)
          DrawRubberEllipse();
        else
          DrawRubberBox();
        break;
      }
      case vkPolyline: {
        // While the button is held, each move adds a freehand point to the polyline.
        const POINT q = polylineLeaves_ ? raw : p;
        if (GetObjectRecord(polylineHandle_)) {
          AddPolylinePoint(polylineHandle_, ClientToBitmapX(q.x), ClientToBitmapY(q.y));
          polylineLast_ = q;
          Update();
        }
        break;
      }
      case vkAngle:
        current_ = p;
        // The angle preview is not drawn with the inverting pen; the whole client area is
        // invalidated instead.
        InvalidateImageRect(vcl::TRect(0, 0, ClientWidth(), ClientHeight()));
        break;
      default:
        break;
    }
    if (!*alive) return;
    // rubberShown_ tells MouseUp that a band is on screen and must be erased.
    rubberShown_ = true;
  } else if (held && grip_) {
    MoveByGrip(shift, p.x, p.y);
  } else if (held && (vectModes_ & vmEditPolyline) && polylinePoint_ >= 0) {
    DragPolylinePoint(p.x, p.y);
  } else if (held && (vectModes_ & vmSelectObjects) && rubberBandSelect_ && !deferredSelect_) {
    // The previous band is erased only when one was drawn.
    if (rubberShown_) DrawRubberBox();
    current_ = p;
    // The selection is rebuilt at each move, so it follows the band live.
    RubberBandSelect(shift);
    DrawRubberBox();
    rubberShown_ = true;
    rubberBand_ = true;
  } else if (!held) {
    // With no button held while a polyline or angle is open, current_ tracks the mouse for the
    // preview of the next point. For a polyline, Ctrl snaps it around the last point.
    if (action_ == vkPolyline) {
      current_ = raw;
      if (ctrl) ConstrainTo45Degrees(polylineLast_.x, polylineLast_.y, current_.x, current_.y);
      InvalidateImageRect(vcl::TRect(0, 0, ClientWidth(), ClientHeight()));
    } else if (action_ == vkAngle) {
      current_ = p;
      InvalidateImageRect(vcl::TRect(0, 0, ClientWidth(), ClientHeight()));
    } else if (OnObjectOver) {
      double distance = 0;
      DoObjectOver(FindObjectAtClient(x, y, distance));
    }
    if (!*alive) return;
    SetModeCursor(shift, x, y);
  }
  if (!*alive) return;

  // Extended objects get enter, leave and move only while no creation is running, and only when
  // the mouse is exactly on them.
  if (!action_) {
    double distance = 0;
    const int32_t bx = ClientToBitmapX(x), by = ClientToBitmapY(y);
    int32_t over = FindObjectAt(bx, by, false, distance);
    TIEVectorObject* r = GetObjectRecord(over);
    if (!r || distance != 0 || r->Kind != vkExtended || !r->Extended) over = -1, r = nullptr;
    // When the extended object under the mouse changes, the old one gets MouseLeave before the new
    // one gets MouseEnter.
    if (over != extendedUnderMouse_) {
      if (TIEVectorObject* old = GetObjectRecord(extendedUnderMouse_); old && old->Extended)
        old->Extended->MouseLeave();
      extendedUnderMouse_ = over;
      if (r) r->Extended->MouseEnter();
    }
    if (r) r->Extended->MouseMove(shift, bx, by);
  }
}

void TImageVect::SetModeCursor(vcl::TShiftState shift, int32_t x, int32_t y) {
  // In polyline edit mode with a single selected polyline, a vertex within 3 pixels shows a move
  // cursor, or the delete cursor with Ctrl (the release with Ctrl deletes it). A segment closer
  // than 1.5 pixels shows the insert cursor.
  if ((vectModes_ & vmEditPolyline) && selection_.size() == 1) {
    TIEVectorObject* r = GetObjectRecord(selection_[0]);
    if (r && r->Kind == vkPolyline) {
      for (const POINT& p : r->ViewPoints)
        if (std::abs(p.x - x) <= 3 && std::abs(p.y - y) <= 3) {
          SetCurrentCursor(shift.Contains(vcl::ssCtrl) ? crPolylineDelete : crGripBody);
          return;
        }
      for (size_t i = 0; i + 1 < r->ViewPoints.size(); ++i) {
        const POINT& a = r->ViewPoints[i];
        const POINT& b = r->ViewPoints[i + 1];
        if (DistanceToSegment(x, y, a.x, a.y, b.x, b.y) < 1.5) {
          SetCurrentCursor(crPolylineInsert);
          return;
        }
      }
    }
  }
  // Grip numbers follow ResizeObjectByGrip: 1 and 2 are the ends, 3 is the body, 6 and 7 are the
  // left and right sides, 8 and 9 are the top and bottom. Every other grip, including the corners
  // 4 and 5 and the angle points 10 to 12, gets the corner cursor.
  if (vectModes_ & vmSelectObjects) {
    int32_t grip = 0;
    if (GripAtPoint(x, y, grip) >= 0) {
      switch (grip) {
        case 1: case 2: SetCurrentCursor(crGripEnds); return;
        case 3: SetCurrentCursor(crGripBody); return;
        case 6: case 7: SetCurrentCursor(crGripSidesX); return;
        case 8: case 9: SetCurrentCursor(crGripSidesY); return;
        default: SetCurrentCursor(crGripCorner); return;
      }
    }
  }
  RestoreCursor();
}

void TImageVect::MoveByGrip(vcl::TShiftState shift, int32_t x, int32_t y) {
  // Removing every object ends the drag (CancelInteraction): nothing is left to move; nor when
  // the handler freed the layer.
  const TEventWatch watch(*this);
  // changedOnce_ is cleared at each release in MouseUp.
  DoVectorialChangedOnce();
  if (!watch.RecordsHeld()) return;
  interactionChanged_ = 1;
  // A Ctrl drag of an end grip snaps only when the first selected object is a line, ruler or
  // labelled line.
  if (shift.Contains(vcl::ssCtrl) && !selection_.empty() && (grip_ == 1 || grip_ == 2)) {
    TIEVectorObject* first = GetObjectRecord(selection_[0]);
    if (first && (first->Kind == vkLine || first->Kind == vkRuler || first->Kind == vkLineLabel)) {
      // The fixed end is the one not dragged. Grip 1 drags X1,Y1, so it turns around DragRect's
      // right and bottom, which hold X2,Y2.
      const int32_t ox = grip_ == 1 ? first->DragRect.right : first->DragRect.left;
      const int32_t oy = grip_ == 1 ? first->DragRect.bottom : first->DragRect.top;
      // The dragged end snaps around the other end: the mouse is taken as the end's new place.
      int32_t bx = ClientToBitmapX(x), by = ClientToBitmapY(y);
      ConstrainTo45Degrees(ox, oy, bx, by);
      const int32_t endX = grip_ == 1 ? first->DragRect.left : first->DragRect.right;
      const int32_t endY = grip_ == 1 ? first->DragRect.top : first->DragRect.bottom;
      // dx is what is left to apply: the snapped target, minus where the dragged end started,
      // minus what earlier moves applied. Example: the end started at 100, 10 is applied so far,
      // and the target is 115, so dx is 5 and the offset becomes 15.
      const int32_t dx = bx - endX - dragOffsetX_, dy = by - endY - dragOffsetY_;
      dragOffsetX_ += dx, dragOffsetY_ += dy;
      const std::vector<int32_t> resized = selection_;  // the handler may change the selection
      for (int32_t hobj : resized)
        if (TIEVectorObject* r = GetObjectRecord(hobj); r && r->IsResizable()) {
          int32_t ddx = dx, ddy = dy;
          DoObjectMoveResize(hobj, grip_, ddx, ddy);
          // A handler that removed the objects ended the drag (CancelInteraction) and freed `r`.
          if (!watch.RecordsHeld()) return;
          ResizeObjectByGrip(*r, grip_, ddx, ddy, false);
        }
      Update();
      return;
    }
  }
  // The offset since the press, minus what is already applied, gives this move's increment in
  // bitmap pixels. A move too small to change a bitmap pixel does nothing.
  const int32_t dx = BitmapOffsetX(x) - dragOffsetX_, dy = BitmapOffsetY(y) - dragOffsetY_;
  if (dx == 0 && dy == 0) return;
  dragOffsetX_ += dx, dragOffsetY_ += dy;
  bool moveAllowed = true;
  // A body drag with allowMoveOutside_ off checks the union of the selected bounds against the
  // image. If any edge would leave it, nothing moves; the step is still counted in the offsets, so
  // it is not caught up later. Example: bounds with left 2 and dx -5 give -3, so the move is
  // refused.
  if (grip_ == 3 && !allowMoveOutside_) {
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t hobj : selection_)
      if (TIEVectorObject* r = GetObjectRecord(hobj)) {
        const RECT b = r->Kind == vkAngle ? r->AngleBounds()
                                          : RECT{std::min(r->X1, r->X2), std::min(r->Y1, r->Y2),
                                                 std::max(r->X1, r->X2), std::max(r->Y1, r->Y2)};
        box.left = std::min(box.left, b.left), box.top = std::min(box.top, b.top);
        box.right = std::max(box.right, b.right), box.bottom = std::max(box.bottom, b.bottom);
      }
    moveAllowed = box.left + dx >= 0 && box.top + dy >= 0 && box.right + dx < ImageWidth() &&
                  box.bottom + dy < ImageHeight();
  }
  // The loop runs over a copy, so a handler that changes selection_ cannot invalidate it. A handle
  // that no longer has a record is skipped.
  const std::vector<int32_t> moved = selection_;  // the handler may change the selection
  for (int32_t hobj : moved) {
    TIEVectorObject* r = GetObjectRecord(hobj);
    if (!r) continue;
    int32_t ox = dx, oy = dy;
    const bool keep = shift.Contains(vcl::ssAlt) || r->KeepAspect;
    // Each object's increments go through its move-resize event before they are applied.
    DoObjectMoveResize(hobj, grip_, ox, oy);
    // A handler that removed the objects ended the drag (CancelInteraction) and freed `r`.
    if (!watch.RecordsHeld()) return;
    if (grip_ == 3) {
      if (!r->IsMovable() || !moveAllowed) continue;
      r->X1 += ox, r->X2 += ox, r->Y1 += oy, r->Y2 += oy;
      // An angle also moves its defined points; points still undefined keep their marker value.
      if (r->Kind == vkAngle)
        for (POINT& p : r->AnglePoints)
          if (p.x != kUndefinedAnglePoint || p.y != kUndefinedAnglePoint) p.x += ox, p.y += oy;
    } else if (r->IsResizable()) {
      ResizeObjectByGrip(*r, grip_, ox, oy, keep);
    }
  }
  Update();
}

void TImageVect::ResizeObjectByGrip(TIEVectorObject& r, int32_t grip, int32_t dx, int32_t dy, bool keepAspect) {
  // Each grip moves the corners or edges listed here. Grips 10 to 12 move one angle point and make
  // the rectangle its bounds, with no aspect ratio. Any other number changes nothing.
  switch (grip) {
    case 1: r.X1 += dx, r.Y1 += dy; break;
    case 2: r.X2 += dx, r.Y2 += dy; break;
    case 4: r.X2 += dx, r.Y1 += dy; break;
    case 5: r.X1 += dx, r.Y2 += dy; break;
    case 6: r.X1 += dx; break;
    case 7: r.X2 += dx; break;
    case 8: r.Y1 += dy; break;
    case 9: r.Y2 += dy; break;
    case 10:
    case 11:
    case 12: {
      POINT& p = r.AnglePoints[grip - 10];
      if (p.x == kUndefinedAnglePoint && p.y == kUndefinedAnglePoint) return;
      p.x += dx, p.y += dy;
      const RECT b = r.AngleBounds();
      r.X1 = b.left, r.Y1 = b.top, r.X2 = b.right, r.Y2 = b.bottom;
      return;
    }
    default: return;
  }
  // With keepAspect, the proportions come from DragRect, the rectangle at the start of the drag,
  // not from the current one.
  if (!keepAspect) return;
  const int64_t dragW = r.DragRect.right - r.DragRect.left, dragH = r.DragRect.bottom - r.DragRect.top;
  // The top and bottom grips derive the width from the new height. Example: a DragRect of 100 by
  // 50 and a new height of 80 give a width of 160. Grip 8 keeps X2 and moves X1; grip 9 keeps X1.
  if (grip == 8 || grip == 9) {
    const int64_t height = r.Y2 - r.Y1;
    // A zero product or a zero divisor leaves the rectangle as it is, so nothing is divided by
    // zero. The 64-bit products keep large coordinates from overflowing.
    if (height * dragW == 0 || dragH == 0) return;
    const int32_t newWidth = RoundCoordinate(static_cast<double>(height) * dragW / dragH);
    if (grip == 8) r.X1 = r.X2 - newWidth;
    else r.X2 = r.X1 + newWidth;
  } else {
    const int64_t width = r.X2 - r.X1;
    if (width * dragH == 0 || dragW == 0) return;
    const int32_t newHeight = RoundCoordinate(static_cast<double>(width) * dragH / dragW);
    // Grips 1 and 4 move the top edge, so the top is set from the bottom. The other grips set the
    // bottom from the top.
    if (grip == 1 || grip == 4) r.Y1 = r.Y2 - newHeight;
    else r.Y2 = r.Y1 + newHeight;
  }
}

void TImageVect::DragPolylinePoint(int32_t x, int32_t y) {
  if (selection_.size() != 1) return;
  TIEVectorObject* r = GetObjectRecord(selection_[0]);
  // polylinePoint_ comes from the press and is checked against the current point count, which a
  // handler may have changed.
  if (!r || r->Kind != vkPolyline || polylinePoint_ >= r->PointCount()) return;
  // As in MoveByGrip, only the increment since the last applied offset is added, in bitmap pixels.
  // RebasePolyline then runs on the changed points.
  const int32_t dx = BitmapOffsetX(x) - dragOffsetX_, dy = BitmapOffsetY(y) - dragOffsetY_;
  if (dx == 0 && dy == 0) return;
  dragOffsetX_ += dx, dragOffsetY_ += dy;
  interactionChanged_ = 1;
  const TEventWatch watch(*this);
  DoVectorialChangedOnce();
  if (!watch.RecordsHeld()) return;  // the handler removed the objects: `r` is gone, the drag ended
  r->Points[polylinePoint_].x += dx;
  r->Points[polylinePoint_].y += dy;
  r->RebasePolyline();
  changed_ = true;
  Update();
}

void TImageVect::RubberBandSelect(vcl::TShiftState shift) {
  // Without Shift the band replaces the selection; with Shift it adds to it.
  if (!shift.Contains(vcl::ssShift)) selection_.clear();
  // The band's corners are ordered in client coordinates, then converted to bitmap coordinates.
  const int32_t x1 = ClientToBitmapX(std::min(press_.x, current_.x)), y1 = ClientToBitmapY(std::min(press_.y, current_.y));
  const int32_t x2 = ClientToBitmapX(std::max(press_.x, current_.x)), y2 = ClientToBitmapY(std::max(press_.y, current_.y));
  for (int32_t hobj : drawOrder_) {
    TIEVectorObject& r = *storage_[hobj];
    if (!r.IsVisible() || !r.IsSelectable()) continue;
    const RECT b = r.Kind == vkAngle ? r.AngleBounds()
                                     : RECT{std::min(r.X1, r.X2), std::min(r.Y1, r.Y2), std::max(r.X1, r.X2),
                                            std::max(r.Y1, r.Y2)};
    // Only visible, selectable objects whose bounds lie wholly inside the band are added, in draw
    // order. The IsSelObject test keeps a Shift band from adding a handle twice.
    if (b.left >= x1 && b.right <= x2 && b.top >= y1 && b.bottom <= y2 && !IsSelObject(hobj))
      AppendHandle(selection_, hobj);
  }
  const std::shared_ptr<const bool> alive = AliveFlag();  // the select event may free the layer
  // The select event fires on every call, which is every move of the band.
  DoSelectObject();
  if (*alive) Update();
}

void TImageVect::SelectAtPoint(vcl::TShiftState shift, int32_t x, int32_t y, bool atPress) {
  double distance = 0;
  const int32_t hobj = FindObjectAt(ClientToBitmapX(x), ClientToBitmapY(y), true, distance);
  const bool withShift = shift.Contains(vcl::ssShift);
  // A click on empty space without Shift fires the user-deselect events, then clears the selection
  // if the layer survived.
  if (hobj < 0) {
    if (!withShift && !selection_.empty()) {
      const std::shared_ptr<const bool> alive = AliveFlag();
      DeselectOthersByUser(hobjNotFound);
      if (*alive) UnSelAllObjects();
    }
    return;
  }
  const bool selected = IsSelObject(hobj);
  // A press on an object that is already selected changes nothing now. The choice waits for the
  // release, and MouseUp skips it if the press became a drag, so a drag moves the whole selection.
  if (selected && selectOnMouseDown_ && atPress) {
    deferredSelect_ = true;
    return;
  }
  // A deselect handler that removes the objects leaves `hobj` naming nothing, or another object
  // after a refill: the click then selects nothing itself, and the selection stays as the handler
  // left it. A handler that frees the layer ends the click.
  const TEventWatch watch(*this);
  // Not selected: without Shift it replaces the selection, with Shift it joins it. Selected with
  // Shift: it leaves the selection. Selected without Shift: the selection narrows to it alone.
  if (!selected) {
    if (!withShift) {
      if (!DeselectOthersByUser(hobjNotFound)) {
        if (watch.LayerAlive()) Update();
        return;
      }
      selection_.clear();
    }
    SelObject(hobj);
    if (watch.RecordsHeld()) DoUserSelectObject(hobj);
  } else if (withShift) {
    DoUserDeselectObject(hobj);
    if (watch.RecordsHeld()) UnSelObject(hobj);
  } else {
    // Narrowing fires deselect events only for the other objects, then keeps this handle alone.
    if (!DeselectOthersByUser(hobj)) {
      if (watch.LayerAlive()) Update();
      return;
    }
    selection_.assign(1, hobj);
    DoSelectObject();
  }
  if (watch.LayerAlive()) Update();
}

bool TImageVect::DeselectOthersByUser(int32_t kept) {
  const TEventWatch watch(*this);
  // The user-deselect events fire over a copy, skipping kept. selection_ itself is left for the
  // caller to change.
  const std::vector<int32_t> old = selection_;
  for (int32_t h : old) {
    if (h != kept) DoUserDeselectObject(h);
    if (!watch.RecordsHeld()) return false;
  }
  return true;
}

void TImageVect::CreateAtRelease() {
  TIEVectorObject& t = template_;
  // A click without a drag keeps the template's size. The object sits at the press, or is centred
  // on it. Example: a 40 by 20 template, a click at bitmap (100,100) and centreOnClick_ give
  // (80,90) to (120,110).
  if (current_.x == press_.x && current_.y == press_.y) {
    const int32_t w = t.X2 - t.X1, h = t.Y2 - t.Y1;
    int32_t x1 = ClientToBitmapX(press_.x), y1 = ClientToBitmapY(press_.y);
    if (centreOnClick_) x1 -= w / 2, y1 -= h / 2;
    t.X1 = x1, t.Y1 = y1, t.X2 = x1 + w, t.Y2 = y1 + h;
  } else {
    t.X1 = ClientToBitmapX(press_.x), t.Y1 = ClientToBitmapY(press_.y);
    t.X2 = ClientToBitmapX(current_.x), t.Y2 = ClientToBitmapY(current_.y);
  }
  // An open polyline already has its record. The release only copies its rectangle into the
  // template, selects it and fires its events.
  if (action_ == vkPolyline) {
    // Released with the release ending the polyline: it exists already.
    TIEVectorObject* r = GetObjectRecord(polylineHandle_);
    if (!r) return;
    t.X1 = r->X1, t.Y1 = r->Y1, t.X2 = r->X2, t.Y2 = r->Y2;
    selection_.clear();
    const TEventWatch watch(*this);
    SelObject(polylineHandle_);
    if (!watch.LayerAlive()) return;
    changed_ = true;
    if (watch.RecordsHeld()) DoVectorialChanged();
    if (watch.RecordsHeld()) DoNewObject(polylineHandle_);
    return;
  }
  t.Kind = action_;
  // A line drag made only for measuring creates no object.
  const bool measuring = action_ == vkLine && !(vectModes_ & vmDrawLine) && (vectModes_ & vmMeasureLength);
  if (measuring) return;
  // Each event may free the layer or remove every object, which ends the interaction: the
  // creation ends there, and no handle is given to an object that does not exist (or to another
  // that took its place).
  const TEventWatch watch(*this);
  DoVectorialChangedOnce();
  if (!watch.RecordsHeld()) return;
  // The object is added only after the change event left the records in place.
  const int32_t created = AddNewObject(t);
  // The selection is cleared and announced before the new object is announced, and only then is
  // the new object selected.
  selection_.clear();
  DoSelectObject();
  if (!watch.RecordsHeld()) return;
  DoNewObject(created);
  if (!watch.RecordsHeld()) return;
  SelObject(created);
  if (!watch.LayerAlive()) return;
  changed_ = true;
  // A new text or memo opens the editor when editAfterCreate_ is set; otherwise the change event
  // fires.
  if ((t.Kind == vkText || t.Kind == vkMemo) && editAfterCreate_) {
    if (watch.RecordsHeld()) ActivateTextEdit(created);
  } else {
    DoVectorialChanged();
  }
}

void TImageVect::ReleasePolylineEdit(vcl::TShiftState shift, int32_t x, int32_t y) {
  if (selection_.size() != 1) return;
  TIEVectorObject* r = GetObjectRecord(selection_[0]);
  if (!r || r->Kind != vkPolyline) return;
  if (polylinePoint_ >= 0 && polylinePoint_ < r->PointCount()) {
    // A Ctrl release on a vertex deletes it, but only while more than two points remain.
    if (shift.Contains(vcl::ssCtrl) && r->PointCount() > 2) {
      const TEventWatch watch(*this);
      DoVectorialChangedOnce();
      if (!watch.RecordsHeld()) return;  // `r` went with the layer or the objects the handler removed
      r->Points.erase(r->Points.begin() + polylinePoint_);
      r->Points.shrink_to_fit();
      r->RebasePolyline();
      changed_ = true;
      DoVectorialChanged();
    }
  } else if (polylineSegment_ >= 0 && polylineSegment_ < r->PointCount()) {
    // A release on a segment inserts a point after the segment's first point. The point is
    // converted from bitmap coordinates back into the polyline's own coordinates through its scale
    // and base rectangle.
    const double sx = r->PolylineScaleX(), sy = r->PolylineScaleY();
    // A polyline squeezed to no width or height has no way back into its own coordinates.
    if (sx == 0 || sy == 0) return;
    const int32_t bx = ClientToBitmapX(x), by = ClientToBitmapY(y);
    // Example: X1 50, BaseRect.left 0, sx 2 and a release at bitmap x 70 give (70 + 0 - 50) / 2 =
    // 10.
    const POINT p{RoundCoordinate((bx + r->BaseRect.left * sx - r->X1) / sx),
                  RoundCoordinate((by + r->BaseRect.top * sy - r->Y1) / sy)};
    const TEventWatch watch(*this);
    DoVectorialChangedOnce();
    if (!watch.RecordsHeld()) return;  // `r` went with the layer or the objects the handler removed
    r->Points.insert(r->Points.begin() + polylineSegment_ + 1, p);
    r->RebasePolyline();
    changed_ = true;
    DoVectorialChanged();
  }
}

void TImageVect::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseUp, which may free the control; so may every event and update of
  // the release below: the release ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TImageView::MouseUp(button, shift, x, y);
  if (!*alive) return;
  const POINT p = ClampToImage(x, y);
  // A left release with no press of ours and no open creation settles the snapshot and ends here.
  if (button == vcl::mbLeft && !pressed_ && !action_) {
    // A handler ended the gesture (it changed the mode, say): its press's snapshot is settled
    // here all the same, or a click that changed nothing would leave an entry behind.
    WithdrawUndoAtRelease();
    return;
  }
  if (button != vcl::mbLeft || !pressed_) return;
  pressed_ = false;
  // A length measure ends by hiding the hint and reporting lastMeasure_ to OnDragLenEnd. A false
  // return ends the release.
  if (hintActive_) {
    HideMeasureHint();
    hintActive_ = false;
    if (!vcl::FireEventWatching(OnDragLenEnd, {alive}, this, lastMeasure_)) return;
  }
  // A click is a release at the clamped press point.
  const bool isClick = p.x == press_.x && p.y == press_.y;
  // An angle never finishes at a release; its presses finish it. A polyline finishes here only in
  // end mode 2.
  const bool runs = (action_ != vkAngle && action_ != vkPolyline) || (action_ == vkPolyline && polylineEndMode_ == 2);
  // vmNoClickCreate refuses a click without a drag, unless a selection or area or perimeter
  // measure mode is also set.
  const bool allowed = !isClick || !(vectModes_ & vmNoClickCreate) ||
                       (vectModes_ & (vmSelectObjects | vmMeasureArea | vmMeasurePerimeter));
  if (runs && allowed) {
    // The band is erased by drawing the same shape once more. The box covers both creation boxes
    // and rubber-band selection.
    if (rubberShown_ && action_ != vkPolyline && action_ != vkAngle) {
      if (action_ == vkLine || action_ == vkLineLabel || action_ == vkRuler)
        DrawRubberLine(press_.x, press_.y);
      else if (action_ == vkEllipse)
        DrawRubberEllipse();
      else if (action_ || rubberBand_)
        DrawRubberBox();
    }
    rubberShown_ = false;
    rubberBand_ = false;
    if (action_) {
      CreateAtRelease();
      if (!*alive) return;
    } else {
      // A drag is any grip other than the body, or the body moved off the press point.
      const bool dragged = grip_ && (grip_ != 3 || !isClick);
      if (dragged || !(vectModes_ & (vmSelectObjects | vmEditPolyline)) || !isClick) {
        if (dragged) {
          // After a drag, corners are put in order, except for objects that keep their direction
          // and for angles, whose rectangle comes from their points.
          for (int32_t hobj : selection_)
            if (TIEVectorObject* r = GetObjectRecord(hobj); r && !r->KeepsDirection() && r->Kind != vkAngle)
              r->OrderCorners();
          changed_ = true;
          DoVectorialChanged();
        }
      } else if ((vectModes_ & vmSelectObjects) && (!selectOnMouseDown_ || deferredSelect_)) {
        // In select mode, a click selects here unless the press already did it without deferring.
        SelectAtPoint(shift, x, y, false);
      }
      if (!*alive) return;
      if (vectModes_ & vmEditPolyline) ReleasePolylineEdit(shift, p.x, p.y);
      if (!*alive) return;
    }
    action_ = 0;
    grip_ = 0;
    Update();
    if (!*alive) return;
    // A changed interaction repaints the whole client area once.
    if (interactionChanged_ > 0) {
      interactionChanged_ = 0;
      InvalidateImageRect(vcl::TRect(0, 0, ClientWidth(), ClientHeight()));
    }
    // The click event names the object under the release point, after all of the release's
    // updates.
    if (vectModes_ & vmSelectObjects) {
      double distance = 0;
      const int32_t hobj = FindObjectAtClient(x, y, distance);
      if (hobj >= 0) DoObjectClick(hobj);
      if (!*alive) return;
    }
  }
  // This reset runs for every release that gets this far, whether or not the release did anything.
  deferredSelect_ = false;
  polylinePoint_ = -1;
  polylineSegment_ = -1;
  changedOnce_ = false;
  // The snapshot stays while an angle or polyline is still open, so one undo removes the whole
  // creation.
  if (!action_) WithdrawUndoAtRelease();
  double distance = 0;
  const int32_t bx = ClientToBitmapX(x), by = ClientToBitmapY(y);
  // An extended object hit exactly gets the release in bitmap coordinates.
  const int32_t over = FindObjectAt(bx, by, false, distance);
  if (TIEVectorObject* r = GetObjectRecord(over); r && distance == 0 && r->Kind == vkExtended && r->Extended)
    r->Extended->MouseUp(button, shift, bx, by);
}

// Closing or opening the editor raises events that may free the layer: the key is taken then.
void TImageVect::KeyDown(WORD& key, vcl::TShiftState shift) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  // Escape while editing text cancels the interaction. F2 opens the editor on the first selected
  // object when it is a text or memo.
  if (key == VK_ESCAPE && IsTextEditing()) {
    CancelInteraction();
  } else if (key == VK_F2 && !selection_.empty()) {
    if (TIEVectorObject* r = GetObjectRecord(selection_[0]); r && (r->Kind == vkText || r->Kind == vkMemo))
      ActivateTextEdit(selection_[0]);
  }
  // When the layer was freed, the key is zeroed and the base class does not see it.
  if (!*alive) {
    key = 0;
    return;
  }
  TImageView::KeyDown(key, shift);
}

void TImageVect::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    // The control asks for arrow keys and characters, so dialog navigation does not take them.
    case WM_GETDLGCODE:
      message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_KEYDOWN: {
      const std::shared_ptr<const bool> alive = AliveFlag();  // the key's handlers may free the layer
      TImageView::Dispatch(message);
      if (!*alive) return;
      // After the base class has handled the key, it also goes to an extended object that is the
      // single selected object.
      if (selection_.size() == 1)
        if (TIEVectorObject* r = GetObjectRecord(selection_[0]); r && r->Kind == vkExtended && r->Extended)
          r->Extended->KeyDown(static_cast<WORD>(message.WParam), vcl::KeyDataToShiftState(message.LParam));
      return;
    }
    default:
      TImageView::Dispatch(message);
  }
}

void TImageVect::OffsetMousePoints(int32_t dx, int32_t dy) {
  TImageView::OffsetMousePoints(dx, dy);
  // current_ moves by the negated offset after the base class has handled the call, so a band
  // still being drawn stays on the same image point.
  current_.x -= dx;
  current_.y -= dy;
}

void TImageVect::Select(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t operation) {
  TImageView::Select(x1, y1, x2, y2, operation);
}

void TImageVect::AddSelectionPoint(int32_t x, int32_t y) { TImageView::AddSelectionPoint(x, y); }

}  // namespace imaging

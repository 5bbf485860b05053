// What a drag carries: the drag object. It knows where the drag is (the control under the
// pointer, the pointer in screen and target coordinates), chooses the cursor, and hears how the
// drag ended. A program may give its own object from OnStartDrag; otherwise the library drags
// the control itself (TDragControlObject) or docks it (TDragDockObject).
#pragma once

#include "vcl/controls/controls.h"

namespace vcl {

class TDragObject : public TObject {
  VCL_CLASS(TDragObject, TObject)
  TDragObject() = default;

  // The control under the pointer that the drag messages go to, and its window.
  TControl* DragTarget() const { return dragTarget_; }
  void SetDragTarget(TControl* value) { dragTarget_ = value; }
  HWND DragHandle() const { return dragHandle_; }
  void SetDragHandle(HWND value) { dragHandle_ = value; }
  // The pointer in screen coordinates, and in the target's client coordinates.
  TPoint DragPos() const { return dragPos_; }
  void SetDragPos(const TPoint& value) { dragPos_ = value; }
  TPoint DragTargetPos() const { return dragTargetPos_; }
  void SetDragTargetPos(const TPoint& value) { dragTargetPos_ = value; }
  // True while the drag is being ended; Dropped: it ended by a release rather than a cancel.
  bool Cancelling() const { return cancelling_; }
  void SetCancelling(bool value) { cancelling_ = value; }
  bool Dropped() const { return dropped_; }
  void SetDropped(bool value) { dropped_ = value; }

  // The cursor over (x, y) (screen) when the target does or does not accept the drop.
  virtual TCursor GetDragCursor(bool accepted, int x, int y);
  // The drag ended on `target` at (x, y) in its client coordinates.
  virtual void Finished(TObject* target, int x, int y, bool accepted);

 private:
  TControl* dragTarget_ = nullptr;
  HWND dragHandle_ = nullptr;
  TPoint dragPos_{0, 0};
  TPoint dragTargetPos_{0, 0};
  bool cancelling_ = false;
  bool dropped_ = false;
};

// A drag that belongs to a control: the control hears of its end (OnEndDrag, or OnEndDock),
// and of a drop nobody took (DragCanceled).
class TBaseDragControlObject : public TDragObject {
  VCL_CLASS(TBaseDragControlObject, TDragObject)
  explicit TBaseDragControlObject(TControl* control) : control_(control) {}

  TControl* Control() const { return control_; }
  void Finished(TObject* target, int x, int y, bool accepted) override;

 protected:
  virtual void EndDrag(TObject* target, int x, int y);

 private:
  TControl* control_;
};

// Dragging a control: its DragCursor over a target that accepts, crNoDrop elsewhere.
class TDragControlObject : public TBaseDragControlObject {
  VCL_CLASS(TDragControlObject, TBaseDragControlObject)
  explicit TDragControlObject(TControl* control) : TBaseDragControlObject(control) {}

  TCursor GetDragCursor(bool accepted, int x, int y) override;
};

// Docking a control: DockRect is where it would land (screen coordinates), the control's
// size kept under the point where it was taken.
class TDragDockObject : public TBaseDragControlObject {
  VCL_CLASS(TDragDockObject, TBaseDragControlObject)
  explicit TDragDockObject(TControl* control) : TBaseDragControlObject(control) {}

  TRect DockRect() const { return dockRect_; }
  void SetDockRect(const TRect& value) { dockRect_ = value; }
  // True when the drag ended over no dock site.
  bool Floating() const { return floating_; }
  void SetFloating(bool value) { floating_ = value; }

  // A docking drag shows the plain pointer whatever the site answers: whether a site takes the
  // control shows when it is dropped.
  TCursor GetDragCursor(bool accepted, int x, int y) override;

 protected:
  void EndDrag(TObject* target, int x, int y) override;

 private:
  TRect dockRect_{0, 0, 0, 0};
  bool floating_ = false;
};

}  // namespace vcl

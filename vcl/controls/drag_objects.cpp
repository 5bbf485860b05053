// The drag objects: cursor choice and the end of a drag for the control that was dragged.
#include "vcl/controls/drag_objects.h"

namespace vcl {

TCursor TDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? crDrag : crNoDrop; }

// A caller's own drag object stands for no control, so there is nothing of ours to end: this is
// the hook such an object overrides; the control objects below end their control's drag.
void TDragObject::Finished(TObject*, int, int, bool) {}

void TBaseDragControlObject::Finished(TObject* target, int x, int y, bool accepted) {
  // A drop nobody took ends nowhere.
  if (!accepted) {
    control_->DragCanceled();
    target = nullptr;
  }
  EndDrag(target, x, y);
}

void TBaseDragControlObject::EndDrag(TObject* target, int x, int y) { control_->DoEndDrag(target, x, y); }

TCursor TDragControlObject::GetDragCursor(bool accepted, int, int) {
  return accepted ? Control()->DragCursor() : crNoDrop;
}

TCursor TDragDockObject::GetDragCursor(bool, int, int) { return crDefault; }

void TDragDockObject::EndDrag(TObject* target, int x, int y) { Control()->DoEndDock(target, x, y); }

}  // namespace vcl

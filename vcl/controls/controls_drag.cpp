// Drag and drop: a drag starts on a control (BeginDrag, or a press on a dmAutomatic control),
// follows the mouse through a hidden window that holds the capture, asks the control under the
// pointer through CM_DRAG whether it accepts (enter, move, leave), shows the drag object's
// cursor for the answer, and ends on a release (a drop when the target accepted), on Escape or
// when the capture is lost (a cancel).
#include <cstdlib>
#include <memory>

#include "vcl/controls/controls.h"
#include "vcl/controls/drag_objects.h"
#include "vcl/controls/drag_session.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/controls/utilwindow.h"
#include "vcl/runtime/exceptions.h"

namespace vcl {

namespace {

enum class TActiveDrag { None, Drag, Dock };

// The one drag of the program: the mouse can only be in one place.
struct TDragSession {
  TControl* control = nullptr;
  TDragObject* object = nullptr;
  // The object the library made when OnStartDrag gave none: its targets see the control as
  // the source, and it goes when the drag ends.
  std::unique_ptr<TDragObject> ownObject;
  HWND capture = nullptr;
  TPoint startPos{0, 0};
  // Where the pointer took the control, from its top-left corner (docking keeps it there).
  TPoint grabOffset{0, 0};
  int threshold = 5;
  TActiveDrag active = TActiveDrag::None;
  HCURSOR savedCursor = nullptr;
  bool libraryObject = false;
};

TDragSession dragSession;

void DragDone(bool drop);

// Sends a drag message to the window of the target; its answer (accept, or the found target).
LRESULT SendDragMessage(HWND handle, TDragMessage message, TDragObject* source, TControl* target, const TPoint& pos) {
  TDragRec rec;
  rec.Pos = pos;
  rec.Source = source;
  rec.Target = target;
  rec.Docking = dynamic_cast<TDragDockObject*>(source) != nullptr;
  return SendMessageA(handle, CM_DRAG, static_cast<WPARAM>(message), reinterpret_cast<LPARAM>(&rec));
}

// The window of this program under the point that belongs to a control.
HWND DragFindWindow(const TPoint& pos) {
  HWND wnd = WindowFromPoint(pos);
  while (wnd && !FindControl(wnd)) wnd = GetParent(wnd);
  return wnd;
}

TControl* DragFindTarget(const TPoint& pos, HWND& handle) {
  if (dragSession.control->DragKind() == dkDock) {
    TWinControl* site = FindDockSiteAtPos(pos, dragSession.control);
    handle = site ? site->Handle() : nullptr;
    return site;
  }
  handle = DragFindWindow(pos);
  if (!handle) return nullptr;
  return reinterpret_cast<TControl*>(SendDragMessage(handle, dmFindTarget, dragSession.object, nullptr, pos));
}

// Asks the target the message; whether it accepts.
bool DoDragOver(TDragMessage message) {
  TDragObject* object = dragSession.object;
  if (!object || !object->DragTarget()) return false;
  return SendDragMessage(object->DragHandle(), message, object, object->DragTarget(), object->DragPos()) != 0;
}

void PositionDockRect(const TPoint& pos) {
  auto* dock = dynamic_cast<TDragDockObject*>(dragSession.object);
  if (!dock) return;
  TControl* control = dragSession.control;
  dock->SetDockRect(Bounds(pos.x - dragSession.grabOffset.x, pos.y - dragSession.grabOffset.y, control->Width(),
                           control->Height()));
}

void DragTo(const TPoint& pos) {
  if (dragSession.active == TActiveDrag::None && std::abs(dragSession.startPos.x - pos.x) < dragSession.threshold &&
      std::abs(dragSession.startPos.y - pos.y) < dragSession.threshold)
    return;
  if (dragSession.active == TActiveDrag::None)
    dragSession.active = dynamic_cast<TDragDockObject*>(dragSession.object) ? TActiveDrag::Dock : TActiveDrag::Drag;
  PositionDockRect(pos);
  HWND handle = nullptr;
  TControl* target = DragFindTarget(pos, handle);
  if (!dragSession.object) return;
  if (target != dragSession.object->DragTarget()) {
    DoDragOver(dmDragLeave);
    if (!dragSession.object) return;
    dragSession.object->SetDragTarget(target);
    dragSession.object->SetDragHandle(handle);
    dragSession.object->SetDragPos(pos);
    DoDragOver(dmDragEnter);
    if (!dragSession.object) return;
  }
  dragSession.object->SetDragPos(pos);
  if (TControl* t = dragSession.object->DragTarget()) dragSession.object->SetDragTargetPos(t->ScreenToClient(pos));
  bool accepted = DoDragOver(dmDragMove);
  if (!dragSession.object) return;
  TCursor cursor = dragSession.object->GetDragCursor(accepted, pos.x, pos.y);
  if (Screen) SetCursor(Screen->Cursors(cursor));
}

// The capture window's messages: the mouse moves the drag, a release drops, Escape or a lost
// capture cancels. Keys reach it from the application's loop (CN_KEYDOWN) while it holds the
// capture; Ctrl pressed or released asks the target again (it may answer differently).
void DragCaptureMessage(HWND wnd, TMessage& message) {
  try {
    switch (message.Msg) {
      case WM_MOUSEMOVE: {
        POINT p{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))};
        ClientToScreen(wnd, &p);
        DragTo(p);
        return;
      }
      case WM_CAPTURECHANGED:
        DragDone(false);
        return;
      case WM_SETCURSOR:
        // The drag chooses the cursor; the window's default would put the arrow back.
        message.Result = 1;
        return;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        DragDone(true);
        return;
      case CN_KEYUP:
        if (message.WParam == VK_CONTROL && dragSession.object) DragTo(dragSession.object->DragPos());
        return;
      case CN_KEYDOWN:
        if (message.WParam == VK_ESCAPE) {
          message.Result = 1;
          DragDone(false);
        } else if (message.WParam == VK_CONTROL && dragSession.object) {
          DragTo(dragSession.object->DragPos());
        }
        return;
    }
  } catch (...) {
    // A failing handler must not leave the mouse held by a drag nobody finishes.
    if (dragSession.control) DragDone(false);
    throw;
  }
  message.Result = DefWindowProcA(wnd, message.Msg, message.WParam, message.LParam);
}

void ReleaseDragCapture() {
  HWND wnd = dragSession.capture;
  dragSession.capture = nullptr;
  if (!wnd) return;
  if (GetCapture() == wnd) ReleaseCapture();
  DeallocateHWnd(wnd);
}

// Whether a docked control may leave its site for the target: its site's OnUnDock decides.
bool CheckUndock(TControl* control, TControl* target) {
  TWinControl* host = control->HostDockSite();
  if (!host || host == target) return true;
  return host->DoUnDock(dynamic_cast<TWinControl*>(target), control);
}

// Ends the drag of the control: asks the target for the last time, lets the control leave its
// old site, drops or cancels, and tells the drag object how it ended. The handlers asked on the
// way (the target's leave and drop, the old site's OnUnDock) may free the dragged control or
// the target: a target that went is no target, and once the control is gone nobody is left to
// drop or to hear of the end.
void EndDragOf(TControl* control, TDragObject* object, TActiveDrag active, bool drop) {
  const std::shared_ptr<const bool> controlAlive = control->AliveFlag();
  object->SetCancelling(true);
  object->SetDropped(drop);
  ReleaseDragCapture();
  auto* dock = dynamic_cast<TDragDockObject*>(object);
  const bool floating = active == TActiveDrag::Dock && dock && object->DragTarget() == nullptr;
  if (dock) dock->SetFloating(floating);
  TPoint targetPos = object->DragTarget() ? object->DragTargetPos() : object->DragPos();
  // Over no dock site there is nobody to ask: the drop floats the control.
  bool accepted = active != TActiveDrag::None && (floating || DoDragOver(dmDragLeave)) && drop;
  // A docked control that may not leave its site stays where it is.
  if (accepted && active == TActiveDrag::Dock && *controlAlive)
    accepted = CheckUndock(control, object->DragTarget());
  if (dragSession.savedCursor) SetCursor(dragSession.savedCursor);
  dragSession.savedCursor = nullptr;
  dragSession.object = nullptr;
  if (!*controlAlive) return;
  // The control floats; a control that gets a floating form of its own has it as the drop's
  // target next, so that the form docks it as any site would.
  if (accepted && floating) {
    control->Perform(CM_FLOAT, 0, reinterpret_cast<LPARAM>(dock));
    if (TControl* host = object->DragTarget()) targetPos = host->ScreenToClient(object->DragPos());
  }
  if (TControl* target = object->DragTarget()) {
    TDragMessage message = dmDragDrop;
    if (!accepted) {
      message = dmDragCancel;
      object->SetDragPos(Point(0, 0));
      targetPos = Point(0, 0);
    }
    const std::shared_ptr<const bool> targetAlive = target->AliveFlag();
    SendDragMessage(object->DragHandle(), message, object, target, object->DragPos());
    if (!*targetAlive) object->SetDragTarget(nullptr);
    if (!*controlAlive) return;
  }
  object->SetCancelling(false);
  object->Finished(object->DragTarget(), targetPos.x, targetPos.y, accepted);
}

void DragDone(bool drop) {
  TDragObject* object = dragSession.object;
  if (!object || object->Cancelling()) {
    if (!object) dragSession.control = nullptr;
    return;
  }
  // The library's own object lives until the end: the last messages and OnEndDrag see it.
  std::unique_ptr<TDragObject> ownObject = std::move(dragSession.ownObject);
  auto finish = [&] {
    dragSession.control = nullptr;
    dragSession.object = nullptr;
    dragSession.libraryObject = false;
    dragSession.active = TActiveDrag::None;
  };
  try {
    EndDragOf(dragSession.control, object, dragSession.active, drop);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Starts the drag of the control with the object its OnStartDrag (or OnStartDock) gave, or
// with one of the library's.
void DragInit(TControl* control, TDragObject* object, bool immediate, int threshold) {
  try {
    if (!object) {
      if (control->DragKind() == dkDrag)
        dragSession.ownObject = std::make_unique<TDragControlObject>(control);
      else
        dragSession.ownObject = std::make_unique<TDragDockObject>(control);
      object = dragSession.ownObject.get();
      dragSession.libraryObject = true;
    }
    dragSession.object = object;
    object->SetDragTarget(nullptr);
    POINT start{};
    GetCursorPos(&start);
    dragSession.startPos = start;
    object->SetDragPos(start);
    TPoint origin = control->Parent() ? control->Parent()->ClientToScreen(Point(control->Left(), control->Top()))
                                      : Point(control->Left(), control->Top());
    dragSession.grabOffset = Point(start.x - origin.x, start.y - origin.y);
    dragSession.savedCursor = GetCursor();
    dragSession.threshold = threshold;
    // The window's own handle for its messages, known once it exists (its creation messages
    // go to the platform's default).
    auto window = std::make_shared<HWND>(nullptr);
    dragSession.capture = AllocateHWnd([window](TMessage& message) { DragCaptureMessage(*window, message); });
    *window = dragSession.capture;
    SetCapture(dragSession.capture);
    if (immediate) {
      dragSession.active = dynamic_cast<TDragDockObject*>(object) ? TActiveDrag::Dock : TActiveDrag::Drag;
      DragTo(start);
    }
  } catch (...) {
    if (dragSession.control == control) {
      ReleaseDragCapture();
      dragSession = TDragSession{};
    }
    throw;
  }
}

}  // namespace

// ---- TControl ---------------------------------------------------------------------------------

void TControl::BeginDrag(bool immediate, int threshold) {
  if (dynamic_cast<TCustomForm*>(this) && dragKind_ != dkDock) throw EInvalidOperation("Cannot drag a form");
  if (dragSession.control) return;
  // A press in progress ends first, so that the control lets the mouse go.
  // The release runs OnMouseUp and OnClick, which may free the control.
  if (controlState_.Contains(csLButtonDown)) {
    POINT p{};
    GetCursorPos(&p);
    TPoint local = ScreenToClient(p);
    const std::shared_ptr<const bool> alive = AliveFlag();
    Perform(WM_LBUTTONUP, 0, PointToLParam(local.x, local.y));
    if (!*alive) return;
  }
  if (threshold < 0) threshold = Mouse->DragThreshold();
  dragSession = TDragSession{};
  dragSession.control = this;
  TDragObject* object = nullptr;
  try {
    if (dragKind_ == dkDrag)
      DoStartDrag(object);
    else
      DoStartDock(object);
  } catch (...) {
    if (dragSession.control == this) dragSession.control = nullptr;
    throw;
  }
  // OnStartDrag may have ended the drag already.
  if (dragSession.control != this) return;
  DragInit(this, object, immediate, threshold);
}

void TControl::BeginAutoDrag() { BeginDrag(Mouse->DragImmediate(), Mouse->DragThreshold()); }

void TControl::EndDrag(bool drop) {
  if (Dragging()) DragDone(drop);
}

bool TControl::Dragging() const { return dragSession.control == this; }

// The drag handlers run through copies: a handler may free the control, and with it the event.
void TControl::DoStartDrag(TDragObject*& dragObject) {
  FireEvent(OnStartDrag, this, dragObject);
}

void TControl::DoEndDrag(TObject* target, int x, int y) {
  FireEvent(OnEndDrag, this, target, x, y);
}

void TControl::DoStartDock(TDragObject*& dragObject) {
  TDragDockObject* dockObject = nullptr;
  FireEvent(OnStartDock, this, dockObject);
  dragObject = dockObject;
}

void TControl::DoEndDock(TObject* target, int x, int y) {
  FireEvent(OnEndDock, this, target, x, y);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
  accept = static_cast<bool>(OnDragOver);
  if (accept) FireEvent(OnDragOver, this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y) {
  FireEvent(OnDragDrop, this, source, x, y);
}

void TControl::CMDrag(TCMDrag& message) {
  TDragRec* rec = message.DragRec();
  if (!rec) return;
  switch (message.DragMessage()) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove:
    case dmDragDrop:
      if (rec->Target) rec->Target->DoDragMsg(message);
      break;
    default:
      break;
  }
}

void TControl::DoDragMsg(TCMDrag& message) {
  TDragRec* rec = message.DragRec();
  auto* dock = dynamic_cast<TDragDockObject*>(rec->Source);
  TObject* source = rec->Source;
  if (dragSession.libraryObject && !dock)
    if (auto* controlObject = dynamic_cast<TBaseDragControlObject*>(rec->Source)) source = controlObject->Control();
  TPoint p = ScreenToClient(rec->Pos);
  auto* site = dynamic_cast<TWinControl*>(this);
  switch (message.DragMessage()) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
      bool accepts = true;
      TDragState state = static_cast<TDragState>(message.DragMessage());
      if (dock && site)
        site->DockOver(dock, p.x, p.y, state, accepts);
      else
        DragOver(source, p.x, p.y, state, accepts);
      message.Result = accepts ? 1 : 0;
      break;
    }
    case dmDragDrop:
      if (dock && site)
        site->DockDrop(dock, p.x, p.y);
      else
        DragDrop(source, p.x, p.y);
      break;
    default:
      break;
  }
}

void TWinControl::CMDrag(TCMDrag& message) {
  TDragRec* rec = message.DragRec();
  if (rec && message.DragMessage() == dmFindTarget) {
    TControl* control = ControlAtPos(ScreenToClient(rec->Pos), false);
    message.Result = reinterpret_cast<LRESULT>(control ? control : this);
    return;
  }
  inherited::CMDrag(message);
}

// ---- The drag as a whole ----------------------------------------------------------------------

void CancelDrag() {
  if (dragSession.object) DragDone(false);
  dragSession.control = nullptr;
}

void DragControlDestroyed(TControl* control) {
  if (dragSession.control == control) {
    // The drag is forgotten before the capture goes, so that losing it ends nothing more.
    HCURSOR savedCursor = dragSession.savedCursor;
    HWND capture = dragSession.capture;
    std::unique_ptr<TDragObject> ownObject = std::move(dragSession.ownObject);
    dragSession = TDragSession{};
    dragSession.capture = capture;
    ReleaseDragCapture();
    if (savedCursor) SetCursor(savedCursor);
    return;
  }
  if (dragSession.object && dragSession.object->DragTarget() == control) {
    dragSession.object->SetDragTarget(nullptr);
    dragSession.object->SetDragHandle(nullptr);
  }
}

}  // namespace vcl

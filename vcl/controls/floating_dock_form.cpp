#include "vcl/controls/floating_dock_form.h"

#include "vcl/controls/drag_objects.h"

namespace vcl {

TFloatingDockForm::TFloatingDockForm(TComponent* owner) : TCustomForm(owner) { SetBorderStyle(bsSizeToolWin); }

void TFloatingDockForm::DockDrop(TDragDockObject* source, int x, int y) {
  TRect client = ClientRect();
  MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  source->SetDockRect(client);
  inherited::DockDrop(source, x, y);
}

void TFloatingDockForm::Resize() {
  // OnResize, and the size handlers of the docked controls, may free the form.
  const std::shared_ptr<const bool> alive = AliveFlag();
  inherited::Resize();
  for (int i = 0; *alive && i < DockClientCount(); ++i) DockClients(i)->SetBoundsRect(ClientRect());
}

void TFloatingDockForm::Dispatch(TMessage& message) {
  inherited::Dispatch(message);
  // An empty floating window is of no use to anyone: it goes once its last control has left.
  if (message.Msg == CM_CONTROLLISTCHANGE && message.LParam == 0 && ControlCount() == 0 &&
      !ComponentState().Contains(csDestroying) && HandleAllocated()) {
    // OnHide may free the form outright: there is nothing left to release then.
    const std::shared_ptr<const bool> alive = AliveFlag();
    Hide();
    if (*alive) Release();
  }
}

}  // namespace vcl

// The window a control floats in when a docking drag drops it away from every dock site: a
// sizeable tool window whose client area the control fills, and which goes once the control
// has left it (docked elsewhere, floated again, or freed).
#pragma once

#include "vcl/controls/forms.h"

namespace vcl {

class TFloatingDockForm : public TCustomForm {
  VCL_CLASS(TFloatingDockForm, TCustomForm)
  explicit TFloatingDockForm(TComponent* owner);

  // The dropped control lands over the whole client area, wherever the pointer held it.
  void DockDrop(TDragDockObject* source, int x, int y) override;

 protected:
  void Resize() override;
  void Dispatch(TMessage& message) override;
};

}  // namespace vcl

// What the drag machinery and the controls tell each other beyond the controls' own members.
#pragma once

#include "vcl/controls/controls.h"

namespace vcl {

// A control that goes away takes no further part: a drag of it ends without hearing from it,
// and a drag over it forgets it as the target.
void DragControlDestroyed(TControl* control);

// The dock site that a docking drag of the client at the screen point would land in: of the
// sites that show, are enabled and offer themselves there (GetSiteInfo), the innermost.
TWinControl* FindDockSiteAtPos(const TPoint& pos, TControl* client);

}  // namespace vcl

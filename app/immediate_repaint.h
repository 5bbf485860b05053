// The platform's "repaint now" for the main form's image controls. An image control's
// off-screen buffer is brought up to date by its paint; the working image controls lie under
// the scroll box, so the platform may have nothing of them to paint. Their paint then runs
// into a scratch device context, which leaves the buffer as a visible paint would. A hidden
// control (the flatten image) is not painted: its buffer is read by no one.
#pragma once

#include "vcl/controls/controls.h"
#include "vcl/controls/window_proc_chain.h"

namespace app {

void RepaintNow(vcl::TWinControl* control);

// A paint that the platform asks of a working image control while nothing of it shows (the
// scroll box covers it) only marks it painted: redrawing a buffer of the picture's size that no
// one sees cost more than the rest of a click. The buffer stays out of date, so RepaintNow, the
// one reader of such a buffer, paints it when it is read. The link stays while it is kept.
[[nodiscard]] vcl::TWindowProcLink PaintOnlyWhenShown(vcl::TWinControl* control);

// While nothing of such a control shows, its own invalidations mark its buffer out of date and
// not its window: the paint they asked of the platform would only be marked done, and every
// change of the merge asked it of the merge image two or three times. Once the control is
// uncovered the platform asks for the paint, which redraws the out-of-date buffer.
[[nodiscard]] vcl::TWindowProcLink InvalidateOnlyWhenShown(vcl::TWinControl* control);

}  // namespace app

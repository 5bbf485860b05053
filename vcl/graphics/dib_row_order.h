// The order of a DIB section's rows in its memory. The platform this runs on reports a positive
// height for every section, top-down ones included, so the header's sign cannot tell; the
// platform's own reading of the rows can.
#pragma once

#include "vcl/runtime/win.h"

namespace vcl {

enum class TDibRowOrder { BottomUp, TopDown, Unknown };

// Changes one bit of the first byte of the section's memory (put back at once) and asks the
// platform which of the picture's rows changed with it. Unknown when no change of that byte
// shows (a colour table whose entries are alike), or when the object is no DIB section.
TDibRowOrder DibSectionRowOrder(HBITMAP section);

}  // namespace vcl

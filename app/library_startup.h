// The program's start-up of the libraries, in the order their units initialise: the placement
// cursors, the picture formats behind the open dialogs, the image library's shared start-up
// (its format registry among them), the skinned controls that the form data names and the
// thread hook that skins the system dialogs; and their shut-down in reverse order.
#pragma once

namespace app {

void StartLibraries();
void StopLibraries();

}  // namespace app

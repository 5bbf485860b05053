#include "app/library_startup.h"

#include "formats/file_format_list.h"
#include "imaging/base/startup.h"
#include "placement/window_hook.h"
#include "skin/controls/register_controls.h"
#include "skin/forms/form_skinning_startup.h"

namespace app {

void StartLibraries() {
  placement::RegisterPlacementCursors();
  formats::RegisterPictureFormats();
  // Without it the image library's format registry stays empty: the view could neither save
  // by extension nor tell layer files from JPEG data.
  imaging::IEStaticInitialize();
  skin::RegisterSkinnedControls();
  skin::RegisterFormSkinning();
}

void StopLibraries() {
  imaging::IEStaticFinalize();
  formats::UnregisterPictureFormats();
}

}  // namespace app

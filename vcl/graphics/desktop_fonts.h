// The fonts the desktop sets for captions, menus, messages, hints and icon titles, for the text
// this program draws in them itself. Each asks for its face in the character set of the user's
// locale (its code page's) where the desktop names the Western one: some platforms report that
// set under every locale, and the face it gives there lacks the locale's letters (East Asian,
// Greek), so a dialog's caption in the user's language, or a file named in the locale's
// script, drew as boxes. A set the desktop chose on purpose (a symbol font, a set of another
// script) is kept.
#pragma once

#include "vcl/runtime/win.h"

namespace vcl {

// SystemParametersInfo's SPI_GETNONCLIENTMETRICS with the fonts' character sets as above; false
// when the platform gives none.
bool DesktopNonClientMetrics(NONCLIENTMETRICSW& metrics);
bool DesktopNonClientMetrics(NONCLIENTMETRICSA& metrics);

// SPI_GETICONTITLELOGFONT, likewise.
bool DesktopIconTitleFont(LOGFONTA& font);

}  // namespace vcl

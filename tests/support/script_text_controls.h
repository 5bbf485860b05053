// The family of texts in controls: every control form data can make that draws a text of its
// own (read from the type registry: a control publishing a Caption, a Text or a list of strings;
// a view's items and a grid's cells; a sheet's tab and a tool button's caption, on the page
// control or tool bar that draws them) shows texts of the system's code page (tests/support/script_texts.h) as the platform draws the
// same string in the same font: Hebrew and Arabic in their reading order, Arabic letters joined,
// marks on their letters, beside digits and Latin, and a Latin control. The control's text is read
// from the display as what changed when the text was set on it; the platform's drawing is its
// text output, its script path or its own edit field, whichever is nearest. A control planted to
// draw its caption a character at a time in stored order must fail the check. A test program runs
// the family on the classes its registry holds, under each locale whose code page holds a
// right-to-left script (tests/CMakeLists.txt), on the display (tools/x11-test).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vcl {
class TForm;
}

namespace script_texts {

// Whether the system's code page holds a script of the family's (a shaped or right-to-left one):
// a program's plain screen run, under another, skips the family, which its locale rows run.
bool CodePageHoldsAShapedScript();

// Every text-drawing control of the registry against the platform's drawing, each text of the
// code page; the classes named in `mustBeChecked` must be among those found drawing a text.
// `prepareForm` is given each control's form before it shows (a skin's provider).
void ExpectEveryTextDrawingControlDrawsItsTextsAsThePlatform(const std::vector<std::string>& mustBeChecked,
                                                              const std::function<void(vcl::TForm*)>& prepareForm = {});

// The planted control fails the check on every text of the script, and passes it on the Latin one.
void ExpectAControlDrawingInStoredOrderToFailTheCheck();

}  // namespace script_texts

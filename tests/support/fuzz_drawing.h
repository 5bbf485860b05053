// What a fuzz test does with a picture a damaged input made: a reader that survives the input
// but leaves a picture nobody can draw has failed the user all the same.
#pragma once

namespace imaging {
class TIEBitmap;
}
namespace vcl {
class TGraphic;
}

namespace fuzz {

// Notes the picture's bytes for the run's memory bound and draws the whole of it, shrunk, into
// a small bitmap as a view would; an empty picture (the reader's own failure) is left alone.
void NoteAndDraw(imaging::TIEBitmap& picture);

// The same for a graphic of the component library, drawn as a form draws a picture, partly
// off the small bitmap's edge.
void NoteAndDraw(vcl::TGraphic& graphic);

}  // namespace fuzz

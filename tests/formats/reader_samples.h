// A small valid file of each picture format whose reader reports progress, made with the helpers
// of that reader's own tests, for the tests that go over every such reader.
#pragma once

#include "tests/formats/reader_checks.h"

namespace reader_samples {

reader_checks::Bytes Autodesk();
reader_checks::Bytes Pcd();
reader_checks::Bytes Png();
// A plain 8-bit colour picture large enough that its rows are unfiltered on a thread of their own.
reader_checks::Bytes PngUnfilteredBehind();
reader_checks::Bytes Psd();
reader_checks::Bytes Psp();
reader_checks::Bytes Rla();
reader_checks::Bytes Targa();

}  // namespace reader_samples

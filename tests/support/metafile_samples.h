// A metafile sample for fuzzing the playback: every kind of record its budget counts, recorded
// through the component library, and the size-like fields of EMF and placeable WMF files.
#pragma once

#include <memory>
#include <vector>

#include "tests/support/fuzz_driver.h"
#include "vcl/runtime/streams.h"

namespace metafile_samples {

// Fills, a polygon whose edges cross many rows, a wide pen's line and ellipse, text, a
// stretched bitmap and a clip region on a 300 x 200 picture, as the bytes of an EMF or of a
// placeable WMF.
fuzz::Bytes EveryKind(bool enhanced);

// The size-like fields of an EMF: the header's bytes, records and handles, each record's size
// and the first counts, coordinates or sizes after its bounds.
std::vector<fuzz::TSizeField> EMFSizeFields(const fuzz::Bytes& file);

// A placeable WMF's: the header's size, object count and largest record, each record's size in
// words and its first parameters.
std::vector<fuzz::TSizeField> WMFSizeFields(const fuzz::Bytes& file);

}  // namespace metafile_samples

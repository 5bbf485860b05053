// The metadata the TIFF writer takes from a parameter block that carries EXIF data: the EXIF
// fields of the main directory, the EXIF sub-directory and the GPS sub-directory.
#pragma once

#include "imaging/params/exif_kept_entries.h"
#include "imaging/params/stored_resolution.h"

namespace imaging {

class TIOParamsVals;
class TIFFEntryList;
class TIFFOutput;

// Adds the main-directory EXIF tags to `mainEntries` (with `resolution`, what the save writes),
// writes the EXIF directory when it has entries (and the GPS directory when the block has a GPS
// version) and points to them from `mainEntries`.
void WriteEXIFIFD(TIFFOutput& output, TIFFEntryList& mainEntries, TIOParamsVals& params,
                  const TStoredResolution& resolution);
// The resolution tags, each only where the resolution has its value or unit.
void WriteResolutionTags(TIFFEntryList& entries, const TStoredResolution& resolution);
// Adds the main directory's baseline tags describing the picture that a file holds without EXIF
// data (maker, model, software, date, artist, copyright, white point, primaries), each only
// when given.
void WriteBaselineDescriptionTags(TIFFEntryList& mainEntries, const TIOParamsVals& params);
// Adds the entries a load kept for `directory` that the list does not hold yet: called after
// every other entry of the directory is made, so that a field set by a program, and the tags
// describing the pixels written, take the place of a kept entry. With `pageFieldsWritten` (a
// TIFF page) the document and page tags come from the TIFF fields only, even when left empty.
void AddKeptEXIFEntries(TIFFEntryList& list, const TIOParamsVals& params, TEXIFDirectory directory,
                        bool pageFieldsWritten = false);

}  // namespace imaging

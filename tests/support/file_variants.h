// Files of every kind the installed tools write, for the tests of both readers: each tool's
// options (colour model, depth, alpha, compression, fill order, layout, byte order, metadata)
// combined pairwise, so that every two values that meet in one decoder path stand in one file
// together, each file beside the tool's own decode of it. One start of convert writes every file
// and one decodes them all; one start of exiftool adds every file's metadata and one reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/independent_decode.h"

namespace file_variants {

using TValues = std::map<std::string, std::string>;  // axis -> value

struct TAxis {
  std::string name;
  std::vector<std::string> values;
};

// Rows of values, one per axis, that `valid` accepts and that hold together every pair of
// values of two axes which some accepted row can hold. Greedy, so a few more rows than the
// fewest, and the same rows on every run.
std::vector<TValues> Pairwise(const std::vector<TAxis>& axes, const std::function<bool(const TValues&)>& valid);

// One kind of file a tool writes.
struct TVariant {
  std::string family;     // "tiff", "png", ...
  std::string extension;  // lower case, as the reader's registry lists it
  TValues values;
  std::string name;            // the file's name in the folder
  std::string options;         // convert's options turning the source picture into it
  std::string outputFormat;    // convert's name of the format written
  std::string metadata;        // exiftool's options adding metadata to it ("" for none)
  // Where another tool writes the file: its command line, which turns what convert wrote in
  // outputFormat ("{in}") into the file ("{out}"); "" where convert writes the file itself.
  std::string tool;
  int32_t tolerance = 0;       // of a colour sample against the tool's decode
  int32_t alphaTolerance = 0;  // of alpha
  bool lossless = true;        // a save must keep every pixel
  std::string Describe() const;
  bool Is(const std::string& axis, const std::string& value) const;
};

// The variants of the families writing any of the extensions (each lower case, as the registry
// of the reader under test lists them, read at run time); the extensions no installed tool
// writes go to `unwritten`.
std::vector<TVariant> VariantsFor(const std::vector<std::string>& extensions, std::vector<std::string>* unwritten);

// The picture every variant is made of: 37 x 23 colours in runs and ramps, alpha 0 in the first
// column, 255 in the last and graded between (a PAM of RGB_ALPHA tuples).
test_files::Bytes SourcePAM();

// Writes every variant's file into the folder (a Unix path), then adds their metadata; what the
// tools said goes to `said`. A file convert cannot write is missing, which its row reports.
void MakeFiles(const std::string& folder, const std::vector<TVariant>& variants, std::string* said);

// The tool's decode of each named file of the folder, at 8 bits per sample; invalid where the
// tool could not read it. One start of convert.
std::vector<independent_decode::TDecodedPicture> ToolDecodes(const std::string& folder,
                                                             const std::vector<std::string>& names);

// The picture each named file was made to hold (as MakeFiles wrote it beside the file), at 8
// bits per sample: where the tool misreads its own file, what a reader should show.
std::vector<independent_decode::TDecodedPicture> IntendedPictures(const std::string& folder,
                                                                  const std::vector<std::string>& names);

// What the checker of each named file's format (pngcheck, gifsicle, tiffinfo, djpeg) says
// against it: "" where it takes the file or no checker reads its format. One shell for them all.
std::vector<std::string> CheckerComplaints(const std::string& folder, const std::vector<std::string>& names);

// The variants of the families writing any of the extensions (as the reader's registry lists
// them, in any case), their files written into a new temporary folder (VariantsFor, MakeFiles).
struct TMadeVariants {
  std::vector<TVariant> variants;
  std::vector<std::string> unwritten;  // the extensions no installed tool writes
  std::string folder;                  // a Unix path
  std::string said;                    // what the tools said
};
TMadeVariants MakeVariantFiles(std::vector<std::string> extensions);

// exiftool -G1 -a -n -args of each named file of the folder, one start of exiftool.
std::vector<std::string> ToolFields(const std::string& folder, const std::vector<std::string>& names);
// The value of one "-Group:Tag=value" line of ToolFields' output, without the blanks that pad
// a four-letter signature ("" when absent).
std::string FieldValue(const std::string& fields, const std::string& groupAndTag);

// The fields of `before` that `after` lacks or holds otherwise, leaving out those that say how
// the pixels are stored (sizes of strips, compression, depth, ...) and which file it is.
std::vector<std::string> LostFields(const std::string& before, const std::string& after);

// How a decode differs from the tool's: colour left out where the tool's alpha is 0, alpha
// compared wherever the tool has it ("" when within the tolerances).
std::string Difference(const independent_decode::TDecodedPicture& tool, const independent_decode::TDecodedPicture& got,
                       int32_t tolerance, int32_t alphaTolerance);

}  // namespace file_variants

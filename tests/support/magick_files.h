// Files made or decoded by ImageMagick for the reader tests, many in one start of convert: a
// start costs far more than most of the small pictures the tests give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace magick_files {

using Bytes = std::vector<uint8_t>;

// A picture for ImageMagick and what is written of it: each step adds its options to those of
// the steps before it and writes a file of its format, as
// "convert FORMAT:-SUFFIX OPTIONS-SO-FAR OUTPUT-FORMAT:-" would.
struct TMagickSource {
  Bytes input;
  std::string format;       // "ppm", "pam", "psd", ...
  std::string suffix = "";  // after the input's name: "[0]" takes its first frame
  struct TStep {
    std::string options, outputFormat;
  };
  std::vector<TStep> steps;
};

// The files of every step of every source, in one start of convert: each source read in
// parentheses of its own, its settings kept inside them. Should that run fail or say anything,
// each file is made by a start of its own as before. An empty file where a step failed.
std::vector<std::vector<Bytes>> MagickWriteEach(const std::vector<TMagickSource>& sources);

}  // namespace magick_files

#include "tests/support/magick_files.h"

#include <cstdio>

#include "tests/support/file_helpers.h"

namespace magick_files {

namespace {

// One file of one step made alone, its input on the standard input as the tests made it before.
Bytes MagickWriteAlone(const std::string& dir, const TMagickSource& source, const std::string& options,
                       const std::string& outputFormat) {
  const std::string input = dir + "/alone-in", output = dir + "/alone-out";
  test_files::WriteFileBytes(input, source.input);
  const std::string command = "convert '" + source.format + ":-" + source.suffix + "'" + options + " " +
                              outputFormat + ":- < '" + input + "' > '" + output + "'";
  std::remove(output.c_str());
  return test_files::RunShell(command) == 0 ? test_files::ReadFileBytes(output) : Bytes{};
}

}  // namespace

std::vector<std::vector<Bytes>> MagickWriteEach(const std::vector<TMagickSource>& sources) {
  const std::string dir = test_files::MakeTempDir();
  auto fileOf = [&](size_t source, size_t step) {
    return dir + "/out" + std::to_string(source) + "-" + std::to_string(step);
  };
  std::string command = "convert -respect-parentheses";
  for (size_t i = 0; i < sources.size(); ++i) {
    const std::string input = dir + "/in" + std::to_string(i);
    test_files::WriteFileBytes(input, sources[i].input);
    command += " \\( '" + sources[i].format + ":" + input + sources[i].suffix + "'";
    for (size_t k = 0; k < sources[i].steps.size(); ++k)
      command += " " + sources[i].steps[k].options + " -write " + sources[i].steps[k].outputFormat + ":'" +
                 fileOf(i, k) + "'";
    command += " \\)";
  }
  std::string output;
  const bool together = test_files::RunShell(command + " null:", &output) == 0 && output.empty();
  std::vector<std::vector<Bytes>> written(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    std::string options;
    for (const TMagickSource::TStep& step : sources[i].steps) {
      options += " " + step.options;
      written[i].push_back(together ? test_files::ReadFileBytes(fileOf(i, written[i].size()))
                                    : MagickWriteAlone(dir, sources[i], options, step.outputFormat));
    }
  }
  return written;
}

}  // namespace magick_files

/*
 * Builds one convert command that reads every source inside its own parentheses and writes a file
 * after each step, so settings given to one source stay with it. When that run fails or prints
 * anything, each step is made again by a separate convert that reads its input from standard input
 * with the options of every step so far. Both ways run under a policy file written once into a
 * temporary directory and named through MAGICK_CONFIGURE_PATH.
 */
#include "tests/support/magick_files.h"

#include <cstdio>
#include <fstream>

#include "tests/support/file_helpers.h"

namespace magick_files {

namespace {

// The distribution's policy refuses a picture over 16,384 pixels a side and keeps large ones on
// disk; the program makes such pictures (a New Image of 1037 x 52932), so convert runs within
// limits of the tests' own.
const std::string& PolicyPrefix() {
  // Built on first use and kept for the process, so every command shares one directory and one
  // policy file.
  static const std::string prefix = [] {
    const std::string dir = test_files::MakeTempDir();
    std::ofstream(dir + "/policy.xml")
        << "<policymap>\n  <policy domain=\"resource\" name=\"width\" value=\"1MP\"/>\n"
           "  <policy domain=\"resource\" name=\"height\" value=\"1MP\"/>\n"
           "  <policy domain=\"resource\" name=\"area\" value=\"2GP\"/>\n"
           "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n</policymap>\n";
    return "MAGICK_CONFIGURE_PATH='" + dir + "' ";
  }();
  return prefix;
}

// One file of one step made alone, its input on the standard input as the tests made it before.
Bytes MagickWriteAlone(const std::string& dir, const TMagickSource& source, const std::string& options,
                       const std::string& outputFormat) {
  const std::string input = dir + "/alone-in", output = dir + "/alone-out";
  test_files::WriteFileBytes(input, source.input);
  const std::string command = PolicyPrefix() + "convert '" + source.format + ":-" + source.suffix + "'" + options + " " +
                              outputFormat + ":- < '" + input + "' > '" + output + "'";
  std::remove(output.c_str());
  // A failed run gives an empty result in place of that step's file.
  return test_files::RunShell(command) == 0 ? test_files::ReadFileBytes(output) : Bytes{};
}

}  // namespace

std::vector<std::vector<Bytes>> MagickWriteEach(const std::vector<TMagickSource>& sources) {
  const std::string dir = test_files::MakeTempDir();
  // Output names pair the source's index with the step's: source 2's first step writes out2-0.
  auto fileOf = [&](size_t source, size_t step) {
    return dir + "/out" + std::to_string(source) + "-" + std::to_string(step);
  };
  std::string command = PolicyPrefix() + "convert -respect-parentheses";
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
  // Any printed output, even with exit status 0, sends every step down the one-at-a-time path; the
  // closing null: writes the list left at the end nowhere.
  const bool together = test_files::RunShell(command + " null:", &output) == 0 && output.empty();
  std::vector<std::vector<Bytes>> written(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    std::string options;
    for (const TMagickSource::TStep& step : sources[i].steps) {
      // Options build up as the chained command applies them: step 1 run alone gets step 0's
      // options followed by step 1's.
      options += " " + step.options;
      // written[i].size() is the index of the step being added, matching the name fileOf gave its
      // -write.
      written[i].push_back(together ? test_files::ReadFileBytes(fileOf(i, written[i].size()))
                                    : MagickWriteAlone(dir, sources[i], options, step.outputFormat));
    }
  }
  return written;
}

}  // namespace magick_files

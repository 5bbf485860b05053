// The picture files a session loads: every size in every format below, written by ImageMagick
// from one pattern, and damaged copies (cut short, bytes overwritten) of some of them.
#pragma once

#include <string>
#include <vector>

namespace session {

// A picture file the steps load: made with ImageMagick, some of them damaged on purpose.
struct TPictureFile {
  std::u16string name;  // as the program opens it
  std::string label;    // format and size, for the record
  bool damaged = false;
};

// Writes the files into the folder (its Unix path; the program's name for it is
// `programFolder`). Empty when ImageMagick wrote nothing.
std::vector<TPictureFile> MakePictureFiles(const std::string& unixFolder, const std::string& programFolder);

}  // namespace session

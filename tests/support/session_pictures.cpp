#include "tests/support/session_pictures.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/magick_files.h"
#include "vcl/runtime/sysutils.h"

namespace session {

namespace {

struct TPictureSize {
  int32_t width, height;
};

// A small picture, a tall narrow one and a large one: the large one costs a load some time, the
// narrow one scrolls far at high zooms.
const TPictureSize kPictureSizes[] = {{160, 120}, {40, 900}, {1600, 1200}};

// Formats the loader reads, as ImageMagick names them, with the file's extension.
const std::pair<const char*, const char*> kPictureFormats[] = {
    {"bmp", "bmp"}, {"png", "png"}, {"jpeg", "jpg"}, {"gif", "gif"}, {"tiff", "tif"},
    {"pcx", "pcx"}, {"tga", "tga"}, {"ppm", "ppm"},  {"psd", "psd"},
};

// A binary PPM with diagonal bands and a gradient, so that zooms, scrolls and selections show.
magick_files::Bytes Pattern(int32_t w, int32_t h) {
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  magick_files::Bytes bytes(head.begin(), head.end());
  bytes.reserve(bytes.size() + size_t(w) * size_t(h) * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool band = ((x + y) / 16) % 2 == 0;
      bytes.push_back(uint8_t(band ? 230 : x * 255 / std::max(1, w - 1)));
      bytes.push_back(uint8_t(y * 255 / std::max(1, h - 1)));
      bytes.push_back(uint8_t(band ? 40 : 200));
    }
  return bytes;
}

bool WriteFile(const std::string& path, const magick_files::Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

std::vector<TPictureFile> MakePictureFiles(const std::string& unixFolder, const std::string& programFolder) {
  std::vector<magick_files::TMagickSource> sources;
  for (const TPictureSize& size : kPictureSizes) {
    magick_files::TMagickSource source;
    source.input = Pattern(size.width, size.height);
    source.format = "ppm";
    for (const auto& [format, extension] : kPictureFormats) source.steps.push_back({"", format});
    sources.push_back(std::move(source));
  }
  const std::vector<std::vector<magick_files::Bytes>> written = magick_files::MagickWriteEach(sources);
  std::vector<TPictureFile> files;
  for (size_t s = 0; s < written.size(); ++s)
    for (size_t f = 0; f < written[s].size() && f < std::size(kPictureFormats); ++f) {
      const magick_files::Bytes& bytes = written[s][f];
      if (bytes.empty()) continue;
      const std::string label = std::string(kPictureFormats[f].first) + " " +
                                std::to_string(kPictureSizes[s].width) + "x" +
                                std::to_string(kPictureSizes[s].height);
      const std::string name = "p" + std::to_string(s) + "-" + std::to_string(f) + "." + kPictureFormats[f].second;
      if (!WriteFile(unixFolder + "/" + name, bytes)) continue;
      files.push_back({vcl::AnsiToUtf16(programFolder + "\\" + name), label, false});
      // The small and the large pictures of every third format again, damaged: cut in half, or
      // with a run of bytes past the header overwritten.
      if (f % 3 != 0 || s == 1) continue;
      magick_files::Bytes cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
      magick_files::Bytes overwritten = bytes;
      for (size_t i = std::min<size_t>(64, bytes.size()); i < std::min<size_t>(400, bytes.size()); ++i)
        overwritten[i] = uint8_t(i * 151);
      const std::pair<const char*, const magick_files::Bytes*> damages[] = {{"cut", &cut}, {"overwritten", &overwritten}};
      for (const auto& [how, damaged] : damages) {
        const std::string damagedName = std::string(how) + "-" + name;
        if (WriteFile(unixFolder + "/" + damagedName, *damaged))
          files.push_back({vcl::AnsiToUtf16(programFolder + "\\" + damagedName), label + " " + how, true});
      }
    }
  return files;
}

}  // namespace session

// A picture saved over a file replaces it only once the new picture is whole, whether saved by
// the graphic itself or through the picture that holds it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/save_checks.h"
#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/streams.h"

namespace {

// The bytes the graphic writes when saved.
test_files::Bytes SavedBytesOf(vcl::TGraphic& graphic) {
  vcl::TMemoryStream stream;
  graphic.SaveToStream(&stream);
  return graphics_test::BytesOf(stream);
}

// The graphic's own save and the save through a picture holding it.
struct TGraphicSaveCase {
  const char* what;
  std::function<void(vcl::TGraphic& graphic, const std::string& name)> save;
};
const TGraphicSaveCase kGraphicSaves[] = {
    {"the graphic", [](vcl::TGraphic& graphic, const std::string& name) { graphic.SaveToFile(name); }},
    {"its picture",
     [](vcl::TGraphic& graphic, const std::string& name) {
       vcl::TPicture picture;
       picture.SetGraphic(&graphic);
       picture.SaveToFile(name);
     }},
};

}  // namespace

TEST(GraphicSaveToFile, AFullDiskKeepsTheOldFileAndNamesItAndTheReason) {
  // 100 x 100 pixels of three bytes: about 30 KB, more than the full disk takes.
  std::unique_ptr<vcl::TBitmap> bitmap = graphics_test::MakeBitmap(100, 100, vcl::pf24bit, vcl::clRed);
  const test_files::Bytes saved = SavedBytesOf(*bitmap);
  for (const TGraphicSaveCase& c : kGraphicSaves) {
    SCOPED_TRACE(c.what);
    test_files::ExpectFullDiskSaveKeepsOldFile([&](const std::string& name) { c.save(*bitmap, name); }, saved);
  }
}

TEST(GraphicSaveToFile, ASaveThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
  std::unique_ptr<vcl::TBitmap> bitmap = graphics_test::MakeBitmap(3, 2, vcl::pf24bit, vcl::clBlue);
  const test_files::Bytes saved = SavedBytesOf(*bitmap);
  for (const TGraphicSaveCase& c : kGraphicSaves) {
    SCOPED_TRACE(c.what);
    test_files::ExpectSaveThroughLinksReplacesLinkedFile([&](const std::string& name) { c.save(*bitmap, name); },
                                                         saved);
  }
}

// A program that edits the thumbnail grid's list from the progress event of a synchronous read
// (no worker pool): the read stores nothing for a record that went, and every cell ends with
// its own file's picture.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/temp_folder.h"
#include "vcl/controls/forms.h"

using namespace imaging;
using grid_fixture::Colour;
using grid_fixture::GridWindow;
using grid_fixture::SolidBitmap;
using grid_fixture::StoredCentreColour;

namespace {

class GridProgressEdit : public GridWindow {
 protected:
  std::u16string WriteColourFile(int32_t i) {
    const std::string name = folder.File("c" + std::to_string(i) + ".bmp");
    auto bitmap = SolidBitmap(48, 36, Colour(i));
    TImageIO::CreateFromBitmap(bitmap.get())->SaveToFile(std::u16string(name.begin(), name.end()));
    return std::u16string(name.begin(), name.end());
  }
  void AppendFile(int32_t colourIndex) { grid->SetImageFileName(grid->AppendImage(), WriteColourFile(colourIndex)); }
  bool AllLoaded() {
    for (int32_t i = 0; i < grid->ImageCount(); ++i)
      if (!grid->IsImageLoaded(i)) return false;
    return true;
  }

  TestTempFolder folder;
};

struct ProgressEditCase {
  const char* name;
  // Edits the list of files 0, 1 and 2 while file 0 is being read.
  std::function<void()> edit;
  std::vector<uint32_t> expectedColours;
};

}  // namespace

TEST_F(GridProgressEdit, AnEditFromTheProgressEventStoresEveryPictureInItsOwnCell) {
  // Files appended by an edit take colour numbers from 7 on, so that a picture read before the
  // edit can never pass for theirs.
  const std::vector<ProgressEditCase> cases = {
      {"delete the image being read", [this] { grid->DeleteImage(0); },
       {Colour(1), Colour(2)}},
      {"clear, then a new file",
       [this] {
         grid->Clear();
         AppendFile(7);
       },
       {Colour(7)}},
      {"delete all, then two new files",
       [this] {
         for (int32_t i = grid->ImageCount() - 1; i >= 0; --i) grid->DeleteImage(i);
         AppendFile(7);
         AppendFile(8);
       },
       {Colour(7), Colour(8)}},
      {"clear only", [this] { grid->Clear(); }, {}},
  };
  for (bool pump : {false, true})
    for (const ProgressEditCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pump ? ", pumping messages" : ""));
      MakeGrid();
      grid->SetThreadPoolSize(0);
      for (int32_t i = 0; i < 3; ++i) AppendFile(i);
      bool edited = false;
      grid->OnIOProgress = [&](vcl::TObject*, int32_t) {
        if (edited) return;
        edited = true;
        c.edit();
        if (pump) vcl::Application->ProcessMessages();
      };
      ASSERT_TRUE(PumpUntil([&] {
        PaintNow();
        return edited && AllLoaded();
      }));
      grid->OnIOProgress = nullptr;
      ASSERT_EQ(grid->ImageCount(), int32_t(c.expectedColours.size()));
      for (int32_t i = 0; i < grid->ImageCount(); ++i) EXPECT_EQ(StoredCentreColour(grid, i), c.expectedColours[size_t(i)]) << "cell " << i;
    }
}

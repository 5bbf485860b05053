// A TIFF page with strips or tiles past the end of its file is unreadable wherever it is met: a
// load from the file or from a stream aborts, and the thumbnail grid shows its placeholder for
// it, not black rows as a picture.
#include <gtest/gtest.h>

#include <string>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_pieces_outside.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using grid_fixture::StoredCentreColour;
using tiff_pieces::TPieceLayout;

namespace {

// The colour the failed-image handler fills with, so that a stored thumbnail can be told apart
// from a decoded picture.
constexpr uint32_t kUnreadableMark = 0x00FF00;

// One page to test: its layout, and how many of its pieces lie past the end of the file, where 0
// gives a readable page.
struct TPiecesOutsideCase {
  TPieceLayout layout;
  int32_t outside;
};
// Every layout with 0 to 3 pieces outside, the 0 rows being the readable controls.
constexpr TPiecesOutsideCase kPiecesOutsideCases[] = {
    {TPieceLayout::Chunky, 0}, {TPieceLayout::Chunky, 1}, {TPieceLayout::Chunky, 2}, {TPieceLayout::Chunky, 3},
    {TPieceLayout::Planar, 0}, {TPieceLayout::Planar, 1}, {TPieceLayout::Planar, 2}, {TPieceLayout::Planar, 3},
    {TPieceLayout::Tiled, 0},  {TPieceLayout::Tiled, 1},  {TPieceLayout::Tiled, 2},  {TPieceLayout::Tiled, 3},
};

std::string PiecesOutsideName(const TPiecesOutsideCase& c) {
  return std::string(tiff_pieces::LayoutName(c.layout)) + ", " + std::to_string(c.outside) + " of 3 outside";
}

std::u16string PiecesOutsideWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class GridTiffPiecesOutside : public grid_fixture::GridWindow {
 protected:
  GridTiffPiecesOutside() { IEStaticInitialize(); }  // the format registry

  // The index keeps each written page's name distinct, so pages written in one test don't
  // overwrite each other. The bytes are written through the folder's UnixFile path, and its File
  // path is returned for the loaders.
  std::string WritePage(const TPiecesOutsideCase& c, int32_t index) {
    const std::string name = "page" + std::to_string(index) + ".tif";
    test_files::WriteFileBytes(folder.UnixFile(name), tiff_pieces::MakePage(c.layout, c.outside));
    return folder.File(name);
  }

  TestTempFolder folder;
};

}  // namespace

// Each case is loaded twice, from the file and from the same bytes in memory, and each load must
// abort exactly when some piece lies outside.
TEST_F(GridTiffPiecesOutside, ALoadFromTheFileOrAStreamAborts) {
  for (const TPiecesOutsideCase& c : kPiecesOutsideCases) {
    SCOPED_TRACE(PiecesOutsideName(c));
    TImageIO byFile(nullptr);
    byFile.LoadFromFile(PiecesOutsideWide(WritePage(c, 0)));
    EXPECT_EQ(byFile.Aborting(), c.outside > 0);

    const test_files::Bytes bytes = tiff_pieces::MakePage(c.layout, c.outside);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Rewinds the stream after the write, so the load reads from its first byte.
    stream.SetPosition(0);
    TImageIO byStream(nullptr);
    byStream.LoadFromStream(&stream);
    EXPECT_EQ(byStream.Aborting(), c.outside > 0);
  }
}

// Runs once with no workers, where thumbnails load only while painting, and once with two workers.
TEST_F(GridTiffPiecesOutside, TheGridShowsThePlaceholder) {
  int32_t written = 0;
  for (int32_t poolSize : {0, 2})
    for (TPieceLayout layout : {TPieceLayout::Chunky, TPieceLayout::Planar, TPieceLayout::Tiled}) {
      SCOPED_TRACE(poolSize ? "loaded by workers" : "loaded while painting");
      MakeGrid();
      grid->SetThreadPoolSize(poolSize);
      // With the file icon off, the stored thumbnail of a failed page is whatever OnWrongImage's
      // handler paints.
      grid->SetUseFileIconOnError(false);
      grid->OnWrongImage = [](vcl::TObject*, TIEBitmap* bitmap, int32_t, bool& handled) {
        bitmap->Fill(kUnreadableMark);
        handled = true;
      };
      // Appends one image per count of outside pieces, so that on the fresh grid each image's
      // index equals its count; the check below relies on this.
      for (int32_t outside = 0; outside <= tiff_pieces::kPieceBands; ++outside)
        grid->SetImageFileName(grid->AppendImage(), PiecesOutsideWide(WritePage({layout, outside}, written++)));
      // Paints on every round, since without workers painting is what loads the images. It stops
      // when every image is loaded and no job is left.
      ASSERT_TRUE(PumpUntil([&] {
        PaintNow();
        for (int32_t i = 0; i < grid->ImageCount(); ++i)
          if (!grid->IsImageLoaded(i)) return false;
        return grid->JobCount() == 0;
      }));
      for (int32_t outside = 0; outside <= tiff_pieces::kPieceBands; ++outside) {
        SCOPED_TRACE(PiecesOutsideName({layout, outside}));
        // A page with any piece outside must show the mark, and the intact page must not.
        const uint32_t centre = StoredCentreColour(grid, outside);
        if (outside > 0)
          EXPECT_EQ(centre, kUnreadableMark);
        else
          EXPECT_NE(centre, kUnreadableMark);
      }
    }
}

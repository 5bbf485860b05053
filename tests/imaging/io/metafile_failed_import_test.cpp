// A metafile import that stops part way, past its playback budget, loses nothing: the picture
// and the parameters the I/O object held before are there as they were, as after any failed
// load.
#include <gtest/gtest.h>

#include "imaging/io/image_io.h"
#include "tests/imaging/io/io_test_support.h"
#include "vcl/graphics/canvas.h"
#include "vcl/graphics/metafile.h"
#include "vcl/runtime/streams.h"

using namespace imaging;

namespace {

TEST(MetafileFailedImport, APlaybackPastItsBudgetLeavesThePictureAndTheParameters) {
  // Records cheap to store and dear to draw: the playback stops well into the picture, after
  // its first band was drawn.
  vcl::TMetafile metafile;
  metafile.SetWidth(200);
  metafile.SetHeight(200);
  {
    vcl::TMetafileCanvas canvas(&metafile, nullptr);
    canvas.Brush()->SetColor(vcl::clRed);
    for (int i = 0; i < 800; ++i) canvas.FillRect(vcl::Rect(0, 0, 200, 200));
  }
  for (bool enhanced : {true, false}) {
    SCOPED_TRACE(enhanced ? "EMF" : "WMF");
    metafile.SetEnhanced(enhanced);
    vcl::TMemoryStream stream;
    metafile.SaveToStream(&stream);
    stream.SetPosition(0);
    TIEBitmap target;
    io_test::FillSentinel(target);
    auto io = TImageIO::CreateFromBitmap(&target);
    io->Params().FileType = 5;
    io->ImportMetafileFromStream(&stream, 2000, 3000, true);
    EXPECT_TRUE(io->Aborting());
    EXPECT_TRUE(io_test::IsSentinel(target));
    EXPECT_FALSE(target.HasAlphaChannel());
    EXPECT_EQ(io->Params().FileType, 5);
  }
}

}  // namespace

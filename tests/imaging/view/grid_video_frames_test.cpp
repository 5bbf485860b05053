// The grid's "file::N" records of a video: frame N through the I/O object's media-file frames
// (a playback the test fakes; the acquisition library is not linked here), with its delay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/io/media_file.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/view/grid_fixture.h"

using namespace imaging;
using grid_fixture::GridWindow;

namespace {

// 250 frames at 25 fps; frame n is n + 1 pixels wide. A file named "damaged..." is refused.
class TGridFakeVideo : public TIEMediaFile {
 public:
  bool Open(const std::u16string& name) override {
    refused_ = name.find(u"damaged") != std::u16string::npos;
    return !refused_;
  }
  int64_t MediaDuration() override { return 100000000; }
  int64_t FrameDuration() override { return 100000000; }
  int64_t AverageFrameTime() override { return 400000; }
  void VideoSize(int32_t& width, int32_t& height) override {
    width = 16;
    height = 9;
  }
  void Seek(int64_t position) override { frame_ = static_cast<int32_t>(position / 400000); }
  bool GrabFrame(TIEBitmap* target) override {
    target->Allocate(frame_ + 1, 9, ie24RGB);
    target->Fill(128);
    return true;
  }
  int64_t LastFrameStart(int64_t) override { return -1; }
  std::string FailureReason() override { return refused_ ? "damaged" : std::string(); }
  void Close() override {}

 private:
  int32_t frame_ = 0;
  bool refused_ = false;
};

class GridVideoFrames : public GridWindow {
 protected:
  void SetUp() override {
    GridWindow::SetUp();
    IEMediaFileFactory = [] { return std::unique_ptr<TIEMediaFile>(std::make_unique<TGridFakeVideo>()); };
  }
  void TearDown() override {
    IEMediaFileFactory = nullptr;
    GridWindow::TearDown();
  }
};

}  // namespace

// A frame that cannot be read does not make the next good frame of the same file (read by the
// same I/O object) fail; and the grid waits the frame's own 40 ms, not ten times that.
TEST_F(GridVideoFrames, AGoodFrameAfterAFailedOneShowsWithItsDelay) {
  MakeGrid();
  int32_t wrongImages = 0;
  grid->OnWrongImage = [&](vcl::TObject*, TIEBitmap*, int32_t, bool&) { ++wrongImages; };
  const int32_t outside = grid->AppendImage(), good = grid->AppendImage();
  grid->SetImageFileName(outside, u"Z:\\nowhere\\clip.mpg::100000");
  grid->SetImageFileName(good, u"Z:\\nowhere\\clip.mpg::5");
  grid->LoadImage(outside);
  EXPECT_EQ(wrongImages, 1);
  grid->LoadImage(good);
  EXPECT_EQ(wrongImages, 1);
  TIEBitmap* bitmap = grid->GetTIEBitmap(good);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 6);
  grid->ReleaseBitmap(bitmap, false);
  EXPECT_EQ(grid->GetImageDelayTime(good), 40);
}

// Each failed read leaves its reason with the record, there already when the failed-image
// event fires: the media file's own for a frame, a general one for a picture file whose reader
// tells none; a read that succeeds clears it.
TEST_F(GridVideoFrames, AFailedReadLeavesItsReasonWithTheRecordAndTheEvent) {
  MakeGrid();
  std::vector<std::string> heard;
  grid->OnWrongImage = [&](vcl::TObject* sender, TIEBitmap*, int32_t idx, bool&) {
    heard.push_back(static_cast<TImageMView*>(sender)->GetImageFailure(idx));
  };
  const struct {
    const char16_t* name;
    std::string reason;
  } cases[] = {{u"Z:\\nowhere\\damaged.mkv::0", "damaged"},
               {u"Z:\\nowhere\\clip.mpg::100000", "no frame at this position"},
               {u"Z:\\nowhere\\missing.png", "could not be read"},
               {u"Z:\\nowhere\\clip.mpg::5", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const int32_t index = grid->AppendImage();
    grid->SetImageFileName(index, c.name);
    heard.clear();
    grid->LoadImage(index);
    EXPECT_EQ(grid->GetImageFailure(index), c.reason);
    EXPECT_EQ(heard, c.reason.empty() ? std::vector<std::string>() : std::vector<std::string>{c.reason});
  }
  EXPECT_EQ(grid->GetImageFailure(grid->ImageCount()), "");
}

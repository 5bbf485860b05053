// A progress handler may free the PNG picture that reports: the load ends there with the quiet
// abort, and nothing of the picture is touched after the handler (the guarded run faults on any
// touch of it).
#include <gtest/gtest.h>

#include <string>

#include "skin/engine/png/png_graphic.h"
#include "tests/skin/engine/png/png_samples.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using skin::png::TPNGGraphic;

TEST(SkinPngProgress, APictureFreedByItsProgressHandlerEndsTheLoadUntouched) {
  png_samples::Bytes rows;
  for (int y = 0; y < 3; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 4; ++x) rows.push_back(static_cast<uint8_t>(40 * y + x));
  }
  const png_samples::Bytes file = png_samples::MakePng(4, 3, 8, 0, rows);
  // Freed at the first report, at the report that the image data starts, at the first row.
  struct Case {
    const char* when;
    bool (*freesNow)(vcl::TProgressStage stage, const std::string& message);
  };
  const Case cases[] = {
      {"the first report", [](vcl::TProgressStage, const std::string&) { return true; }},
      {"the image data's start",
       [](vcl::TProgressStage stage, const std::string& message) {
         return stage == vcl::psStarting && message == "Transfering...";
       }},
      {"the first row", [](vcl::TProgressStage stage, const std::string&) { return stage == vcl::psRunning; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    auto* png = new TPNGGraphic;
    int calls = 0;
    bool freed = false;
    png->OnProgress = [&](vcl::TObject* sender, vcl::TProgressStage stage, uint8_t, bool, const vcl::TRect&,
                          const std::string& message) {
      ++calls;
      EXPECT_EQ(sender, png);
      if (!c.freesNow(stage, message)) return;
      freed = true;
      delete png;
    };
    vcl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
    stream.SetPosition(0);
    EXPECT_THROW(png->LoadFromStream(&stream), vcl::EAbort);
    EXPECT_TRUE(freed);
    EXPECT_GE(calls, 1);
  }
}

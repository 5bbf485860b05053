// A progress handler may free the graphic that reports (or the picture that owns it): the load
// that reported ends there with the quiet abort, and the reader touches nothing of the graphic
// again (the guarded run faults on any touch of it).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/file_format_list.h"
#include "formats/targa/targa_graphic.h"
#include "tests/formats/reader_checks.h"
#include "tests/formats/reader_samples.h"
#include "vcl/graphics/picture.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

using reader_checks::Bytes;

namespace {

// When the handler frees what it hears from.
enum TFreeAt { kFirstReport, kFirstRow };

const char* FreeAtName(TFreeAt at) { return at == kFirstReport ? "the first report" : "the first row"; }

bool FreesNow(TFreeAt at, vcl::TProgressStage stage) { return at == kFirstReport || stage == vcl::psRunning; }

void LoadFromMemory(vcl::TGraphic* graphic, const Bytes& file) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
  stream.SetPosition(0);
  graphic->LoadFromStream(&stream);
}

struct TProgressSample {
  const char* className;
  const char* what;
  Bytes file;
};

}  // namespace

TEST(ProgressFreesTheGraphic, TheLoadEndsWithTheQuietAbortAndLeavesTheGraphicUntouched) {
  const std::vector<TProgressSample> samples = {
      {"TAutodeskGraphic", "a cel", reader_samples::Autodesk()},
      {"TPCDGraphic", "a photo CD image", reader_samples::Pcd()},
      {"TPNGGraphic", "a small PNG", reader_samples::Png()},
      {"TPNGGraphic", "a PNG unfiltered behind", reader_samples::PngUnfilteredBehind()},
      {"TPSDGraphic", "a PSD", reader_samples::Psd()},
      {"TPSPGraphic", "a PSP", reader_samples::Psp()},
      {"TRLAGraphic", "an RLA", reader_samples::Rla()},
      {"TTargaGraphic", "a Targa", reader_samples::Targa()},
  };
  formats::RegisterPictureFormats();
  std::map<std::string, vcl::TGraphicClass> registered;
  for (int i = 0; i < formats::FileFormatList()->ClassCount(); ++i) {
    const vcl::TGraphicClass graphicClass = formats::FileFormatList()->ClassEntry(i).GraphicClass;
    registered[graphicClass->Meta()->ClassName()] = graphicClass;
  }
  for (const TProgressSample& sample : samples) {
    ASSERT_TRUE(registered.count(sample.className)) << sample.className;
    const vcl::TGraphicClass graphicClass = registered[sample.className];
    {
      // The sample loads whole, telling every stage: it is a case of the reader's progress.
      std::unique_ptr<vcl::TGraphic> graphic(graphicClass->Create());
      int rows = 0, reports = 0;
      graphic->OnProgress = [&](vcl::TObject*, vcl::TProgressStage stage, uint8_t, bool, const vcl::TRect&,
                                const std::string&) {
        ++reports;
        if (stage == vcl::psRunning) ++rows;
      };
      LoadFromMemory(graphic.get(), sample.file);
      EXPECT_FALSE(graphic->Empty()) << sample.what;
      EXPECT_GT(reports, 0) << sample.what;
      EXPECT_GT(rows, 0) << sample.what;
    }
    for (TFreeAt at : {kFirstReport, kFirstRow}) {
      SCOPED_TRACE(std::string(sample.what) + ", freed at " + FreeAtName(at));
      // The graphic alone, freed by its own handler.
      vcl::TGraphic* graphic = graphicClass->Create();
      int calls = 0;
      graphic->OnProgress = [&](vcl::TObject* sender, vcl::TProgressStage stage, uint8_t, bool, const vcl::TRect&,
                                const std::string&) {
        ++calls;
        EXPECT_EQ(sender, graphic);
        if (FreesNow(at, stage)) delete graphic;
      };
      EXPECT_THROW(LoadFromMemory(graphic, sample.file), vcl::EAbort);
      EXPECT_GE(calls, 1);

      // A picture's graphic, freed with the picture by the picture's handler.
      auto* picture = new vcl::TPicture;
      std::unique_ptr<vcl::TGraphic> empty(graphicClass->Create());
      picture->SetGraphic(empty.get());
      ASSERT_NE(picture->Graphic(), nullptr);
      calls = 0;
      picture->OnProgress = [&](vcl::TObject*, vcl::TProgressStage stage, uint8_t, bool, const vcl::TRect&,
                                const std::string&) {
        ++calls;
        if (FreesNow(at, stage)) delete picture;
      };
      EXPECT_THROW(LoadFromMemory(picture->Graphic(), sample.file), vcl::EAbort);
      EXPECT_GE(calls, 1);
    }
  }
  formats::UnregisterPictureFormats();
  reader_checks::RestorePlatformFormats();
}

// A save reports too: one whose handler frees the graphic ends with the quiet abort.
TEST(ProgressFreesTheGraphic, ASaveEndsWithTheQuietAbort) {
  for (TFreeAt at : {kFirstReport, kFirstRow}) {
    SCOPED_TRACE(FreeAtName(at));
    auto* graphic = new formats::TTargaGraphic;
    LoadFromMemory(graphic, reader_samples::Targa());
    int calls = 0;
    graphic->OnProgress = [&](vcl::TObject*, vcl::TProgressStage stage, uint8_t, bool, const vcl::TRect&,
                              const std::string&) {
      ++calls;
      if (FreesNow(at, stage)) delete graphic;
    };
    vcl::TMemoryStream stream;
    EXPECT_THROW(graphic->SaveToStream(&stream), vcl::EAbort);
    EXPECT_GE(calls, 1);
  }
}

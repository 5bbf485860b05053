// A calling program may free the I/O object from its own progress handler (closing the form
// that owns it, say) while a load or a save is still inside its codec. The codec then ends
// aborted: no further report reaches the freed object, no finish-work report follows, and a save
// leaves no file behind. Run also on the guarded heap, where any touch of the freed object faults.
#include <gtest/gtest.h>

#include <string>

#include "vcl/controls/forms.h"

#include "tests/imaging/io/io_test_support.h"

namespace {

using io_test::IOTest;
using imaging::TIEBitmap;
using imaging::TImageIO;

struct TFreeingCase {
  const char* file;
};

constexpr TFreeingCase kFormats[] = {{"freed.bmp"}, {"freed.png"}, {"freed.tif"}, {"freed.jpg"}, {"freed.pcx"}};

class IOEventEdits : public IOTest {
 protected:
  // An object whose first progress report frees it, counting the reports and finish-works
  // that reach the handlers afterwards.
  TImageIO* FreedByItsProgress(int& reports, int& finishes) {
    auto* io = new TImageIO(nullptr);
    io->OnProgress = [io, &reports](vcl::TObject*, int32_t) {
      ++reports;
      delete io;
    };
    io->OnFinishWork = [&finishes](vcl::TObject*) { ++finishes; };
    return io;
  }
};

TEST_F(IOEventEdits, AProgressHandlerThatFreesTheObjectEndsTheLoadUntouched) {
  for (const TFreeingCase& row : kFormats) {
    SCOPED_TRACE(row.file);
    const std::u16string name = File(row.file);
    {
      TImageIO writer(nullptr);
      writer.IEBitmap()->Assign(io_test::Smooth(96, 300).get());
      writer.SaveToFile(name);
      ASSERT_FALSE(writer.Aborting());
    }
    int reports = 0;
    int finishes = 0;
    TImageIO* io = FreedByItsProgress(reports, finishes);
    io->LoadFromFile(name);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(finishes, 0);
  }
}

TEST_F(IOEventEdits, AProgressHandlerThatFreesTheObjectEndsTheSaveWithoutAFile) {
  for (const TFreeingCase& row : kFormats) {
    SCOPED_TRACE(row.file);
    const std::u16string name = File(row.file);
    int reports = 0;
    int finishes = 0;
    TImageIO* io = FreedByItsProgress(reports, finishes);
    io->IEBitmap()->Assign(io_test::Smooth(96, 300).get());
    io->SaveToFile(name);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(finishes, 0);
    EXPECT_FALSE(vcl::FileExists(name));
  }
}

// The codecs report through the record the object hands them, whichever way they count: the
// handler may free the object, or the form that owns it, at the first report or at one in the
// middle of the work. The codec ends at its next row: no report after the free, no finish,
// and a save leaves no file behind.
TEST_F(IOEventEdits, ACodecsReportThatFreesTheObjectOrItsFormEndsTheCodec) {
  const char* const files[] = {"freed.bmp", "freed.png", "freed.tif", "freed.jpg", "freed.pcx",
                               "freed.gif", "freed.tga", "freed.ppm", "freed.psd"};
  enum class Frees { TheObject, ItsForm };
  enum class When { FirstReport, AMiddleReport };
  for (const char* file : files) {
    const std::u16string name = File(std::string("kept-") + file);
    {
      TImageIO writer(nullptr);
      writer.IEBitmap()->Assign(io_test::Smooth(96, 300).get());
      writer.SaveToFile(name);
      ASSERT_FALSE(writer.Aborting()) << file;
    }
    for (const bool saving : {false, true}) {
      for (const Frees frees : {Frees::TheObject, Frees::ItsForm}) {
        for (const When when : {When::FirstReport, When::AMiddleReport}) {
          SCOPED_TRACE(std::string(file) + (saving ? ", a save" : ", a load") +
                       (frees == Frees::TheObject ? ", the object freed" : ", its form freed") +
                       (when == When::FirstReport ? " at the first report" : " at a middle report"));
          auto* form = new vcl::TForm(nullptr);
          auto* io = new TImageIO(form);
          bool freed = false;
          int afterFree = 0;
          int finishes = 0;
          io->OnProgress = [&](vcl::TObject* sender, int32_t per) {
            if (freed) {
              ++afterFree;
              return;
            }
            EXPECT_EQ(sender, io);
            if (when == When::AMiddleReport && per < 40) return;
            freed = true;
            if (frees == Frees::TheObject)
              delete io;
            else
              delete form;
          };
          io->OnFinishWork = [&](vcl::TObject*) { ++finishes; };
          const std::u16string saved = File(std::string("freed-") + file);
          if (saving) {
            io->IEBitmap()->Assign(io_test::Smooth(96, 300).get());
            io->SaveToFile(saved);
          } else {
            io->LoadFromFile(name);
          }
          EXPECT_TRUE(freed);
          EXPECT_EQ(afterFree, 0);
          EXPECT_EQ(finishes, 0);
          if (saving) {
            EXPECT_FALSE(vcl::FileExists(saved));
          }
          if (frees == Frees::TheObject) delete form;
        }
      }
    }
  }
}

TEST_F(IOEventEdits, AnAcquireHandlerThatFreesTheObjectLeavesTheSourceNoParameters) {
  TIEBitmap target;
  io_test::FillSentinel(target);
  std::unique_ptr<TImageIO> owned = TImageIO::CreateFromBitmap(&target);
  TImageIO* io = owned.release();
  int calls = 0;
  io->OnAcquireBitmap = [io, &calls](vcl::TObject*, TIEBitmap*, bool&) {
    ++calls;
    delete io;
  };
  auto acquired = io_test::Smooth(12, 8);
  imaging::TIOParamsVals* params = nullptr;
  io->DoAcquireBitmap(acquired.get(), params);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(params, nullptr);
  EXPECT_TRUE(io_test::IsSentinel(target));
}

}  // namespace

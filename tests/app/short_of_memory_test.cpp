// The main form's commands when memory is short: each command that sizes, replaces, fills or
// writes out a picture either does all it set out to do or nothing. Every allocation of a picture's memory
// is made to fail in turn (the platform's new and kept sections, the image library's blocks, the
// view's selection mask); after each failure every slot, the merge image's copy of the base, the
// result, the view's picture and mask, the thumbnails, the buttons and the file a save writes are as before, one message
// names memory and the size, and the command then works. The guard that refuses a command up front reads the process's
// limits: each kind of limit, stood in by a fake, refuses the commands the same way.
#include "tests/app/main_form_fixture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <cstdlib>
#include <new>

#include <sys/resource.h>

#include "app/new_image_memory.h"
#include "app/picture_memory.h"
#include "clib/allocation_trial.h"
#include "clib/process_memory.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "tests/support/almost_no_memory.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/scope_exit.h"

// Large news pass the trial too: a decoder's or a writer's picture-sized buffer. Smaller ones
// (a message, a list of rows, a filter's weights) stay out of it: the pictures of these cases are
// all larger.
namespace {
constexpr size_t kLargeNewBytes = 64 << 10;
void* TrialNew(size_t size) {
  if (size >= kLargeNewBytes && !clib_allocation_allowed(size)) throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return TrialNew(size); }
void* operator new[](size_t size) { return TrialNew(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace app_test {
namespace {

// The trial: every picture allocation counts; the one numbered failAt fails.
int allocationsSeen = 0;
int failAt = 0;
bool failed = false;
size_t failedBytes = 0;

// The Save dialog's own painting while it is open, and the skin's small caches of the controls
// it uncovers, are not the command's pictures: while a save runs, only picture-sized allocations
// count, and none until the dialog has gone.
bool countingPaused = false;
size_t smallestCounted = 0;

int FailingTrial(size_t bytes) {
  if (countingPaused || bytes < smallestCounted || ++allocationsSeen != failAt) return 1;
  failed = true;
  failedBytes = bytes;
  return 0;
}

void* TrialBlockAllocator(uint8_t kind, int64_t size) {
  return clib_allocation_allowed(size_t(size)) ? imaging::IEDefaultBlockAllocator(kind, size) : nullptr;
}

// FNV-1a over the bytes: pictures compared by their fingerprints.
std::string Fingerprint(int32_t width, int32_t height, const std::function<const void*(int32_t)>& row, size_t rowBytes) {
  uint64_t hash = 1469598103934665603ull;
  for (int32_t y = 0; y < height; ++y) {
    const auto* bytes = static_cast<const uint8_t*>(row(y));
    for (size_t k = 0; k < rowBytes; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
  }
  return std::to_string(width) + " x " + std::to_string(height) + " #" + std::to_string(hash);
}

std::string Fingerprint(const bitmap::TBitmap32* b) {
  if (b->IsEmpty()) return "empty";
  return Fingerprint(b->Width(), b->Height(), [b](int32_t y) { return b->ScanLine(y); }, size_t(b->Width()) * 4);
}

// The files the commands load.
struct TFiles {
  std::string base, baseJpeg, overlay, mask;
  // Where Save writes, for the program and for the shell.
  std::string saved, savedUnix;
};

struct TCommand {
  const char* name;
  void (*run)(app::TForm1* form, const TFiles& files);
  // The size the message gives when memory is short.
  const char* message;
  // What the user does before the command, on a fresh form (opens the new-image panel).
  void (*prepare)(app::TForm1* form) = nullptr;
};

// The commands. The slots hold the base (240 x 160), overlay and mask the fixture loads.
const TCommand kCommands[] = {
    {"BaseLoad", [](app::TForm1* f, const TFiles& files) { f->LoadBase(files.base); }, "a picture of 280 x 200"},
    {"JpegBaseLoad", [](app::TForm1* f, const TFiles& files) { f->LoadBase(files.baseJpeg); }, "a picture of 280 x 200"},
    {"OverlayLoad", [](app::TForm1* f, const TFiles& files) { f->LoadOverlay(files.overlay); }, "a picture of 220 x 260"},
    {"MaskLoad", [](app::TForm1* f, const TFiles& files) { f->LoadMask(files.mask); }, "a picture of 160 x 176"},
    {"NewImage", [](app::TForm1* f, const TFiles&) { f->NewOKBtnClick(nullptr); }, "a new image of 320 x 120",
     [](app::TForm1* f) {
       f->NewBaseBtnClick(nullptr);
       f->NewWidthSpin->SetValue(320);
       f->NewHeightSpin->SetValue(120);
     }},
    {"TransferToBase", [](app::TForm1* f, const TFiles&) { f->TransferBtnClick(nullptr); }, "a picture of 240 x 160"},
    {"BaseRotate90", [](app::TForm1* f, const TFiles&) { f->BaseRotBtnClick(nullptr); }, "a picture of 160 x 240"},
    {"BaseFlipVertical", [](app::TForm1* f, const TFiles&) { f->BaseFVBtnClick(nullptr); }, "a picture of 240 x 160"},
    {"OverlayRotate90", [](app::TForm1* f, const TFiles&) { f->OverlayRotBtnClick(nullptr); }, "a picture of 240 x 160"},
    {"MaskRotate90", [](app::TForm1* f, const TFiles&) { f->MaskRotBtnClick(nullptr); }, "a picture of 240 x 160"},
    {"MaskGrayscale", [](app::TForm1* f, const TFiles&) { f->MaskGryBtnClick(nullptr); }, "a picture of 240 x 160"},
    {"MaskPreset",
     [](app::TForm1* f, const TFiles&) {
       f->MaskGradCombo->SetItemIndex(2);
       f->MaskGradComboChange(nullptr);
     },
     "a picture of 240 x 160"},
    {"MaskNoneClear",
     [](app::TForm1* f, const TFiles&) {
       f->MaskGradCombo->SetItemIndex(5);
       f->MaskGradComboChange(nullptr);
     },
     "a picture of 240 x 160"},
    {"TileLayout", [](app::TForm1* f, const TFiles&) { f->OverlayImageMode->SetItemIndex(1); }, "a picture of 240 x 160"},
    {"OpacityStep", [](app::TForm1* f, const TFiles&) { f->OpacityBar->SetPosition(f->OpacityBar->Position() - 10); },
     "a picture of 240 x 160"},
    {"BlendChange",
     [](app::TForm1* f, const TFiles&) {
       f->BlendComboBox->SetItemIndex(3);
       f->BlendComboBoxChange(nullptr);
     },
     "a picture of 240 x 160"},
    {"Copy", [](app::TForm1* f, const TFiles&) { f->CopyBtnClick(nullptr); }, "a picture of 240 x 160"},
    // Through the Save dialog, over the file an earlier save left (the question answered Yes).
    {"Save",
     [](app::TForm1* f, const TFiles& files) {
       countingPaused = true;
       smallestCounted = kLargeNewBytes;
       f->SaveDialog->OnClose = [](vcl::TObject*) { countingPaused = false; };
       vcl::TScopeExit resumed([f] {
         f->SaveDialog->OnClose = nullptr;
         countingPaused = false;
         smallestCounted = 0;
       });
       DialogAnswerer answerer(AnswerSave(files.saved, "Yes"));
       f->SaveBtnClick(nullptr);
     },
     "a picture of 240 x 160"},
};

class ShortOfMemory : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    base_ = PictureFile("base.bmp", *MakePicture(240, 160, [](int x, int y) { return bitmap::TColor32(0xFF000000u | x * 4 << 16 | y * 6); }));
    overlay_ = PictureFile("overlay.bmp", *MakePicture(200, 120, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x ^ y) << 9); }));
    mask_ = PictureFile("mask.bmp", *MakePicture(180, 140, [](int x, int y) { return bitmap::TColor32((x * 5 + y) & 0xFF) * 0x010101u; }));
    files_.base = PictureFile("new base.bmp", *MakePicture(280, 200, [](int x, int) { return bitmap::TColor32(0xFF204000u | x); }));
    files_.overlay = PictureFile("new overlay.bmp", *MakePicture(220, 260, [](int, int y) { return bitmap::TColor32(0xFF800000u | y); }));
    // The same as a JPEG file: its decoder's buffers.
    EXPECT_EQ(test_files::RunShell("cjpeg -quality 90 '" + folder.UnixFile("new base.bmp") + "' > '" +
                                   folder.UnixFile("new base.jpg") + "'"),
              0);
    files_.baseJpeg = folder.File("new base.jpg");
    files_.saved = folder.File("saved.jpg");
    files_.savedUnix = folder.UnixFile("saved.jpg");
    files_.mask = PictureFile("new mask.bmp", *MakePicture(160, 176, [](int x, int y) { return bitmap::TColor32(x * y & 0xFF) * 0x010101u; }));
  }
  void TearDown() override {
    clib_set_allocation_trial(nullptr);
    imaging::IEBitmapBlockAllocator = imaging::IEDefaultBlockAllocator;
    app::SetFakeMemoryLimits(nullptr);
    app::SetNewImageMemoryCeiling(0);
    MainFormTest::TearDown();
  }

  // A form with the three slots loaded, as a user leaves it before the command.
  void FreshForm() {
    DestroyForm();
    CreateForm();
    LoadWithoutDialog(&app::TForm1::LoadBase, base_);
    LoadWithoutDialog(&app::TForm1::LoadOverlay, overlay_);
    LoadWithoutDialog(&app::TForm1::LoadMask, mask_);
    ASSERT_TRUE(errors.empty()) << errors.front();
  }

  // Runs a command as the application does: an error it raises becomes the message shown.
  void Run(const std::function<void(app::TForm1*)>& command) {
    try {
      command(form);
    } catch (const vcl::Exception& e) {
      errors.push_back(e.Message());
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
    vcl::Application->ProcessMessages();
  }

  // The two commands a limit tests: a base load from a file, then New Image of a square base.
  void LoadBaseThenNewImage(const std::string& file, int side) {
    Run([&](app::TForm1* f) { f->LoadBase(file); });
    form->NewBaseBtnClick(nullptr);
    form->NewWidthSpin->SetValue(side);
    form->NewHeightSpin->SetValue(side);
    Run([](app::TForm1* f) { f->NewOKBtnClick(nullptr); });
    form->NewCancelBtnClick(nullptr);
  }

  // What a user can tell of the form.
  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    state["base"] = Fingerprint(form->BaseImg->Bitmap());
    state["merge image's base"] = Fingerprint(form->MergeImg->Bitmap());
    state["overlay"] = Fingerprint(form->OverlayImg->Bitmap());
    state["mask"] = Fingerprint(form->MaskImg->Bitmap());
    state["result"] = Fingerprint(form->WholeResult());
    state["view"] = Fingerprint(ShownResult().get());
    // The view's selection mask: sized to each picture it shows, so a command refused must not
    // have resized it either.
    imaging::TIEMask* viewMask = form->ImageView1->SelectionMask();
    state["view's mask"] =
        std::to_string(viewMask->BitsPerPixel()) + " bits, " +
        Fingerprint(viewMask->Width(), viewMask->Height(), [viewMask](int32_t y) { return viewMask->GetScanline(y); },
                    size_t(viewMask->RowLen()));
    for (bitmap::TImage32* thumbnail : {form->BaseImg, form->OverlayImg, form->MaskImg})
      state[thumbnail->Name() + " thumbnail"] = Fingerprint(thumbnail->Buffer());
    for (vcl::TControl* button : {form->BaseBtn, form->OverlayBtn, form->MaskBtn, form->TransferBtn, form->CopyBtn,
                                  form->SaveBtn, form->Zoom100Btn, form->ZoomFitBtn, form->NewBaseBtn, form->AboutBtn})
      state[button->Name()] = button->Enabled() ? "enabled" : "disabled";
    state["new image panel"] = form->NewImgPanel->Visible() ? "shown" : "hidden";
    state["mask preset"] = std::to_string(form->MaskGradCombo->ItemIndex());
    state["overlay mode"] = std::to_string(form->OverlayImageMode->ItemIndex());
    // A save refused leaves the file as it was, or none.
    const test_files::Bytes saved = test_files::ReadFileBytes(files_.savedUnix);
    state["saved file"] = saved.empty() ? "none"
                                        : Fingerprint(int32_t(saved.size()), 1, [&](int32_t) { return saved.data(); }, saved.size());
    return state;
  }

  std::string base_, overlay_, mask_;
  TFiles files_;
};

// Each command, with the sections kept for reuse dropped first or left as the commands before
// left them.
class EachAllocation : public ShortOfMemory, public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(EachAllocation, FailsInTurnAndLeavesEverythingAsItWas) {
  const TCommand& command = kCommands[std::get<0>(GetParam())];
  const bool keptSectionsDropped = std::get<1>(GetParam());
  const std::string message = std::string("Not enough memory for ") + command.message + " pixels";
  bool fresh = true;
  for (int n = 1;; ++n) {
    if (fresh) {
      FreshForm();
      if (command.prepare) command.prepare(form);
    }
    if (keptSectionsDropped) vcl::DropKeptDibSections();
    const auto before = State();
    errors.clear();
    allocationsSeen = 0;
    failAt = n;
    failed = false;
    clib_set_allocation_trial(FailingTrial);
    imaging::IEBitmapBlockAllocator = TrialBlockAllocator;
    Run([&](app::TForm1* f) { command.run(f, files_); });
    clib_set_allocation_trial(nullptr);
    imaging::IEBitmapBlockAllocator = imaging::IEDefaultBlockAllocator;
    if (!failed) {
      // Past the command's last allocation: it ran whole, after all those refusals.
      EXPECT_TRUE(errors.empty()) << errors.front();
      break;
    }
    // An allocation it could do without (a kept section) may fail and the command go on.
    fresh = errors.empty();
    if (fresh) continue;
    SCOPED_TRACE("allocation " + std::to_string(n) + " failed, of " + std::to_string(failedBytes) + " bytes");
    EXPECT_EQ(errors, std::vector<std::string>{message});
    EXPECT_EQ(State(), before);
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, EachAllocation,
                         ::testing::Combine(::testing::Range(size_t{0}, std::size(kCommands)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                           return std::string(kCommands[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "NoKeptSections" : "KeptSections");
                         });

// A limit of each kind the process may meet, the others far away, with room for the present
// pictures and a few more of their size but not for a picture of 2000 x 2000.
struct TLimitCase {
  const char* kind;
  std::function<void(clib_memory_limits&)> tighten;
};

TEST_F(ShortOfMemory, EachLimitOfTheProcessRefusesABaseLoadAndANewImageBeforeAnythingChanges) {
  const std::string large = PictureFile("large.bmp", *MakePicture(2000, 2000, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x + y)); }));
  // Beside the pictures a command keeps room for its ordinary allocations (16 MB).
  constexpr uint64_t kRoom = 20'000'000;
  const TLimitCase cases[] = {
      // The runtime's reserve counts as room: 3 MB of it beside 17 MB of fresh address space.
      {"address space",
       [](clib_memory_limits& l) {
         l.address_space_used = 1'200'000'000;
         l.address_space_reserved = 3'000'000;
         l.address_space_limit = 1'200'000'000 + kRoom - 3'000'000;
       }},
      {"data",
       [](clib_memory_limits& l) {
         l.data_used = 500'000'000;
         l.data_limit = 500'000'000 + kRoom;
       }},
      {"control group", [](clib_memory_limits& l) { l.control_group_room = kRoom; }},
      // Read as the guard reads it, from a group of the first version's memory controller.
      {"control group, first version",
       [this](clib_memory_limits& l) {
         const std::string root = folder.UnixFile("groups"), group = root + "/memory/session";
         std::filesystem::create_directories(group);
         std::ofstream(group + "/memory.limit_in_bytes") << 1'000'000'000 + kRoom;
         std::ofstream(group + "/memory.usage_in_bytes") << 1'000'000'000;
         std::ofstream(folder.UnixFile("cgroup")) << "4:memory:/session\n";
         l.control_group_room = clib_control_group_room(folder.UnixFile("cgroup").c_str(), root.c_str());
       }},
      {"strict overcommit", [](clib_memory_limits& l) { l.commit_room = kRoom; }},
      {"machine", [](clib_memory_limits& l) { l.machine_room = kRoom; }},
  };
  for (const TLimitCase& limit : cases) {
    SCOPED_TRACE(limit.kind);
    FreshForm();
    clib_memory_limits limits{CLIB_NO_MEMORY_LIMIT, 0, 0, CLIB_NO_MEMORY_LIMIT, 0,
                              CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT};
    limit.tighten(limits);
    EXPECT_EQ(clib_memory_room(&limits), kRoom);
    app::SetFakeMemoryLimits(&limits);
    const auto before = State();
    errors.clear();
    LoadBaseThenNewImage(large, 2000);
    EXPECT_EQ(errors, (std::vector<std::string>{"Not enough memory for a picture of 2000 x 2000 pixels",
                                                "Not enough memory for a new image of 2000 x 2000 pixels"}));
    EXPECT_EQ(State(), before);
    // A picture of the present size still fits.
    errors.clear();
    Run([this](app::TForm1* f) { f->LoadOverlay(files_.overlay); });
    EXPECT_TRUE(errors.empty()) << errors.front();
    app::SetFakeMemoryLimits(nullptr);
  }
}

// Under an address-space limit the runtime's reserve, where the platform places pictures, is
// no room for the C library's own allocations, which take fresh address space: every command
// makes many beside its pictures (the thumbnails' resampling rows on each worker among them),
// some after its slots have changed. A reserve that holds the pictures with no fresh room left
// beside it refuses the command before anything changes.
TEST_F(ShortOfMemory, AReserveThatHoldsThePicturesIsNoRoomForTheRestOfACommand) {
  const std::string large = PictureFile("large.bmp", *MakePicture(2000, 2000, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x + y)); }));
  struct TFreshRoomCase {
    const char* name;
    uint64_t fresh;
    bool refused;
  };
  const TFreshRoomCase cases[] = {{"1 MB fresh", 1'000'000, true}, {"64 MB fresh", 64'000'000, false}};
  for (const TFreshRoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    FreshForm();
    // 1 GB of the 1.2 GB mapped held in reserve, the limit `fresh` above what is mapped.
    clib_memory_limits limits{1'200'000'000 + c.fresh, 1'200'000'000, 1'000'000'000, CLIB_NO_MEMORY_LIMIT, 0,
                              CLIB_NO_MEMORY_LIMIT,     CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT};
    app::SetFakeMemoryLimits(&limits);
    const auto before = State();
    errors.clear();
    LoadBaseThenNewImage(large, 2000);
    if (c.refused) {
      EXPECT_EQ(errors, (std::vector<std::string>{"Not enough memory for a picture of 2000 x 2000 pixels",
                                                  "Not enough memory for a new image of 2000 x 2000 pixels"}));
      EXPECT_EQ(State(), before);
    } else {
      EXPECT_TRUE(errors.empty()) << errors.front();
      EXPECT_EQ(form->BaseImg->Bitmap()->Width(), 2000);
    }
    app::SetFakeMemoryLimits(nullptr);
  }
}

// A JPEG base whose decoder finds no memory for its own buffers (a progressive file's
// coefficients, held for the whole frame until the last scan) is refused as short of memory,
// not as a damaged file, with nothing changed. The process's own address-space limit is set a
// little above what it has mapped, and the C library's free memory is had beforehand a megabyte
// at a time (what tests before left in its heap would hold the decoder's buffers); the guard's
// limits are stood in by none, and the decoded picture's section is kept for reuse, so that only
// the decoder's buffers want fresh memory.
TEST_F(ShortOfMemory, AJpegDecoderShortOfMemoryIsNamedAsMemory) {
  PictureFile("progressive.bmp", *MakePicture(4000, 4000, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x / 8) << 8 | (y / 8)); }));
  ASSERT_EQ(test_files::RunShell("cjpeg -progressive -quality 90 '" + folder.UnixFile("progressive.bmp") + "' > '" +
                                 folder.UnixFile("progressive.jpg") + "'"),
            0);
  FreshForm();
  const clib_memory_limits none{CLIB_NO_MEMORY_LIMIT, 0, 0, CLIB_NO_MEMORY_LIMIT, 0,
                                CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT};
  app::SetFakeMemoryLimits(&none);
  const vcl::TDibShape shape{4000, 4000, 32, true};
  uint8_t* bits = nullptr;
  HBITMAP section = vcl::NewDibSection(shape, bits);
  ASSERT_NE(section, nullptr);
  vcl::KeepDibSection(section, bits, shape);
  const auto before = State();
  errors.clear();
  test_memory::WithAlmostNoMemory([&] {
    try {
      form->LoadBase(folder.File("progressive.jpg"));
    } catch (const vcl::Exception& e) {
      errors.push_back(e.Message());
    }
  });
  vcl::Application->ProcessMessages();
  EXPECT_EQ(errors, std::vector<std::string>{"Not enough memory for a picture of 4000 x 4000 pixels"});
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace app_test

// The main form's commands when memory is short: each command that sizes, replaces or fills a
// picture either does all it set out to do or nothing. Every allocation of a picture's memory
// is made to fail in turn (the platform's new and kept sections, the image library's blocks);
// after each failure every slot, the merge image's copy of the base, the result, the view's
// picture, the thumbnails and the buttons are as before, one message names memory and the size,
// and the command then works. The guard that refuses a command up front reads the process's
// limits: each kind of limit, stood in by a fake, refuses the commands the same way.
#include "tests/app/main_form_fixture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/new_image_memory.h"
#include "app/picture_memory.h"
#include "clib/allocation_trial.h"
#include "clib/process_memory.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/graphics/kept_dib_sections.h"

namespace app_test {
namespace {

// The trial: every picture allocation counts; the one numbered failAt fails.
int allocationsSeen = 0;
int failAt = 0;
bool failed = false;

int FailingTrial(size_t) {
  if (++allocationsSeen != failAt) return 1;
  failed = true;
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

struct TCommand {
  const char* name;
  std::function<void(app::TForm1*)> run;
  const char* message;
  // What the user does before the command, on a fresh form (opens the new-image panel).
  std::function<void(app::TForm1*)> prepare = {};
};

class ShortOfMemory : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    base_ = PictureFile("base.bmp", *MakePicture(60, 40, [](int x, int y) { return bitmap::TColor32(0xFF000000u | x * 4 << 16 | y * 6); }));
    overlay_ = PictureFile("overlay.bmp", *MakePicture(50, 30, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x ^ y) << 9); }));
    mask_ = PictureFile("mask.bmp", *MakePicture(45, 35, [](int x, int y) { return bitmap::TColor32((x * 5 + y) & 0xFF) * 0x010101u; }));
    newBase_ = PictureFile("new base.bmp", *MakePicture(70, 50, [](int x, int) { return bitmap::TColor32(0xFF204000u | x); }));
    newOverlay_ = PictureFile("new overlay.bmp", *MakePicture(55, 65, [](int, int y) { return bitmap::TColor32(0xFF800000u | y); }));
    newMask_ = PictureFile("new mask.bmp", *MakePicture(40, 44, [](int x, int y) { return bitmap::TColor32(x * y & 0xFF) * 0x010101u; }));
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
    }
    vcl::Application->ProcessMessages();
  }

  // What a user can tell of the form.
  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    state["base"] = Fingerprint(form->BaseImg->Bitmap());
    state["merge image's base"] = Fingerprint(form->MergeImg->Bitmap());
    state["overlay"] = Fingerprint(form->OverlayImg->Bitmap());
    state["mask"] = Fingerprint(form->MaskImg->Bitmap());
    state["result"] = Fingerprint(form->FlattenImg->Bitmap());
    state["view"] = Fingerprint(ShownResult().get());
    for (bitmap::TImage32* thumbnail : {form->BaseImg, form->OverlayImg, form->MaskImg})
      state[thumbnail->Name() + " thumbnail"] = Fingerprint(thumbnail->Buffer());
    for (vcl::TControl* button : {form->BaseBtn, form->OverlayBtn, form->MaskBtn, form->TransferBtn, form->CopyBtn,
                                  form->SaveBtn, form->Zoom100Btn, form->ZoomFitBtn, form->NewBaseBtn, form->AboutBtn})
      state[button->Name()] = button->Enabled() ? "enabled" : "disabled";
    state["new image panel"] = form->NewImgPanel->Visible() ? "shown" : "hidden";
    state["mask preset"] = std::to_string(form->MaskGradCombo->ItemIndex());
    state["overlay mode"] = std::to_string(form->OverlayImageMode->ItemIndex());
    return state;
  }

  // The commands, each with the message it gives when memory is short. The slots hold the
  // base (60 x 40), overlay and mask loaded by FreshForm.
  std::vector<TCommand> Commands() {
    return {
        {"base load", [this](app::TForm1* f) { f->LoadBase(newBase_); }, "a picture of 70 x 50"},
        {"overlay load", [this](app::TForm1* f) { f->LoadOverlay(newOverlay_); }, "a picture of 55 x 65"},
        {"mask load", [this](app::TForm1* f) { f->LoadMask(newMask_); }, "a picture of 40 x 44"},
        {"New Image", [](app::TForm1* f) { f->NewOKBtnClick(nullptr); }, "a new image of 80 x 30",
         [](app::TForm1* f) {
           f->NewBaseBtnClick(nullptr);
           f->NewWidthSpin->SetValue(80);
           f->NewHeightSpin->SetValue(30);
         }},
        {"Transfer To Base", [](app::TForm1* f) { f->TransferBtnClick(nullptr); }, "a picture of 60 x 40"},
        {"base Rotate 90", [](app::TForm1* f) { f->BaseRotBtnClick(nullptr); }, "a picture of 40 x 60"},
        {"base Flip Vertical", [](app::TForm1* f) { f->BaseFVBtnClick(nullptr); }, "a picture of 60 x 40"},
        {"overlay Rotate 90", [](app::TForm1* f) { f->OverlayRotBtnClick(nullptr); }, "a picture of 60 x 40"},
        {"mask Rotate 90", [](app::TForm1* f) { f->MaskRotBtnClick(nullptr); }, "a picture of 60 x 40"},
        {"mask Grayscale", [](app::TForm1* f) { f->MaskGryBtnClick(nullptr); }, "a picture of 60 x 40"},
        {"mask preset",
         [](app::TForm1* f) {
           f->MaskGradCombo->SetItemIndex(2);
           f->MaskGradComboChange(nullptr);
         },
         "a picture of 60 x 40"},
        {"mask None (Clear)",
         [](app::TForm1* f) {
           f->MaskGradCombo->SetItemIndex(5);
           f->MaskGradComboChange(nullptr);
         },
         "a picture of 60 x 40"},
        {"tile layout", [](app::TForm1* f) { f->OverlayImageMode->SetItemIndex(1); }, "a picture of 60 x 40"},
        {"opacity step", [](app::TForm1* f) { f->OpacityBar->SetPosition(f->OpacityBar->Position() - 10); },
         "a picture of 60 x 40"},
        {"blend change",
         [](app::TForm1* f) {
           f->BlendComboBox->SetItemIndex(3);
           f->BlendComboBoxChange(nullptr);
         },
         "a picture of 60 x 40"},
        {"Copy", [](app::TForm1* f) { f->CopyBtnClick(nullptr); }, "a picture of 60 x 40"},
    };
  }

  std::string base_, overlay_, mask_, newBase_, newOverlay_, newMask_;
};

TEST_F(ShortOfMemory, EachAllocationOfEachCommandFailsAndLeavesEverythingAsItWas) {
  for (const bool keptSectionsDropped : {true, false})
    for (const TCommand& command : Commands()) {
      SCOPED_TRACE(std::string(command.name) + (keptSectionsDropped ? ", no kept sections" : ", kept sections"));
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
        Run(command.run);
        clib_set_allocation_trial(nullptr);
        imaging::IEBitmapBlockAllocator = imaging::IEDefaultBlockAllocator;
        if (!failed) {
          // Past the command's last allocation: it ran whole.
          EXPECT_TRUE(errors.empty()) << errors.front();
          break;
        }
        // An allocation it could do without (a kept section) may fail and the command go on.
        fresh = errors.empty();
        if (fresh) continue;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        EXPECT_EQ(errors, std::vector<std::string>{message});
        EXPECT_EQ(State(), before);
        if (::testing::Test::HasFailure()) return;
      }
      // After all those refusals, the command works.
      EXPECT_TRUE(errors.empty());
    }
}

// A limit of each kind the process may meet, the others far away, with room for the present
// pictures and a few more of their size but not for a picture of 2000 x 2000.
struct TLimitCase {
  const char* kind;
  std::function<void(clib_memory_limits&)> tighten;
};

TEST_F(ShortOfMemory, EachLimitOfTheProcessRefusesABaseLoadAndANewImageBeforeAnythingChanges) {
  const std::string large = PictureFile("large.bmp", *MakePicture(2000, 2000, [](int x, int y) { return bitmap::TColor32(0xFF000000u | (x + y)); }));
  constexpr uint64_t kRoom = 3'000'000;
  const TLimitCase cases[] = {
      // The runtime's reserve counts as room: 1 GB reserved of 1.2 GB mapped leaves 0.2 GB used.
      {"address space",
       [](clib_memory_limits& l) {
         l.address_space_used = 1'200'000'000;
         l.address_space_reserved = 1'000'000'000;
         l.address_space_limit = 200'000'000 + kRoom;
       }},
      {"data",
       [](clib_memory_limits& l) {
         l.data_used = 500'000'000;
         l.data_limit = 500'000'000 + kRoom;
       }},
      {"control group", [](clib_memory_limits& l) { l.control_group_room = kRoom; }},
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
    Run([&](app::TForm1* f) { f->LoadBase(large); });
    form->NewBaseBtnClick(nullptr);
    form->NewWidthSpin->SetValue(2000);
    form->NewHeightSpin->SetValue(2000);
    Run([](app::TForm1* f) { f->NewOKBtnClick(nullptr); });
    form->NewCancelBtnClick(nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{"Not enough memory for a picture of 2000 x 2000 pixels",
                                                "Not enough memory for a new image of 2000 x 2000 pixels"}));
    EXPECT_EQ(State(), before);
    // A picture of the present size still fits.
    errors.clear();
    Run([this](app::TForm1* f) { f->LoadOverlay(newOverlay_); });
    EXPECT_TRUE(errors.empty()) << errors.front();
    app::SetFakeMemoryLimits(nullptr);
  }
}

}  // namespace
}  // namespace app_test

// The parameters preview dialog, shown by the I/O object and driven through its real windows:
// settings reach the parameter block only through "OK" (or "&Apply"), previews follow the
// lock, and the user's image is never converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/base/word_tables.h"
#include "imaging/dialogs/io_previews.h"
#include "imaging/params/file_formats.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/screen.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/classes/component.h"
#include "vcl/controls/timer.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/controls/application.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"
#include "imaging/dialogs/palette_dialog.h"
#include "tests/support/display_input.h"
#include "tests/support/window_reach.h"
#include "tests/support/pixel_surface.h"
#include "tests/support/program_pump.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_fit.h"
#include "tests/support/screen_input.h"

using namespace imaging;

namespace {

std::unique_ptr<TIEBitmap> Picture(TIEPixelFormat format = ie24RGB) {
  auto bitmap = std::make_unique<TIEBitmap>(48, 32, ie24RGB);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x) bitmap->SetPixel24(x, y, TRGB{uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y)});
  if (format != ie24RGB) bitmap->ConvertTo(format);
  return bitmap;
}

// Types into an edit the way a user does: its window text changes and it reports the change.
void Type(vcl::TEdit* edit, const std::string& text) { SetWindowTextA(edit->Handle(), text.c_str()); }

// Picks an item of a drop-down list and reports it to the list's parent, as a selection does.
void Choose(vcl::TComboBox* combo, int index) {
  HWND box = combo->Handle();
  SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

void Click(vcl::TWinControl* button) { SendMessageA(button->Handle(), BM_CLICK, 0, 0); }

// The text a window holds, read from the window itself, past any window procedure.
std::u16string WindowText(HWND wnd) {
  WCHAR buffer[256] = {};
  const int length = InternalGetWindowText(wnd, buffer, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::max(length, 0)));
}

// The text a window answers a caller that asks for it wide, as other programs do.
std::u16string TextAskedWide(HWND wnd) {
  WCHAR buffer[256] = {};
  const int length = GetWindowTextW(wnd, buffer, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::max(length, 0)));
}

// The caption label of a field of the dialog (its accelerator leads to the field).
vcl::TLabel* CaptionOf(vcl::TWinControl* field) {
  vcl::TWinControl* parent = field->Parent();
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (auto* label = dynamic_cast<vcl::TLabel*>(parent->Controls(i)); label && label->FocusControl() == field)
      return label;
  return nullptr;
}

// A caption's word without its access key: "(&Q)" after it, or the "&" before its letter.
std::u16string WithoutAccessKey(std::u16string caption) {
  const size_t bracket = caption.find(u"(&");
  if (bracket != std::u16string::npos && bracket + 3 < caption.size() && caption[bracket + 3] == u')')
    return caption.erase(bracket, 4);
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    caption.erase(i, 1);  // "&&" leaves one "&", which the loop then passes
  }
  return caption;
}

// What each preview wrote with, and on which thread (previews write on a worker).
class EncodingLog {
 public:
  struct Entry {
    uint32_t thread;
    double rate;
    uint8_t colourSpace;
  };
  void Add(const TIOParamsVals& options) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back({GetCurrentThreadId(), options.J2000Rate, options.J2000ColorSpace});
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_;
  }

 private:
  std::mutex lock_;
  std::vector<Entry> entries_;
};

// Holds workers that enter it until it is opened; the test waits until one has entered.
class Gate {
 public:
  Gate() : open_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), entered_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Gate() {
    Open();
    CloseHandle(open_);
    CloseHandle(entered_);
  }
  void Enter() {
    SetEvent(entered_);
    WaitForSingleObject(open_, INFINITE);
  }
  void WaitUntilEntered() { WaitForSingleObject(entered_, INFINITE); }
  void Open() { SetEvent(open_); }

 private:
  HANDLE open_, entered_;
};

// Follows one dialog for the fixture: its modal result is taken when it hides at the end of its
// modal loop (the result is final then and the dialog still lives), and the fixture's pointer
// to it is cleared when it is freed, so that no test reads a dialog DoPreviews has freed.
class TPreviewsDialogWatch : public vcl::TComponent {
  VCL_CLASS(TPreviewsDialogWatch, vcl::TComponent)
  explicit TPreviewsDialogWatch(TfIOPreviews*& form) : vcl::TComponent(nullptr), form_(form) {}
  ~TPreviewsDialogWatch() override {
    if (watched_) RemoveFreeNotification(watched_);
  }
  void Watch(TfIOPreviews* form) {
    watched_ = form;
    form_ = form;
    FreeNotification(form);
    form->OnHide = [this](vcl::TObject*) {
      if (watched_) modalResult_ = watched_->ModalResult();
    };
  }
  bool Watched() const { return seen_ || watched_; }
  int ModalResult() const { return modalResult_; }

 protected:
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    inherited::Notification(component, operation);
    if (operation != vcl::opRemove || component != watched_) return;
    watched_ = nullptr;
    form_ = nullptr;
    seen_ = true;
  }

 private:
  TfIOPreviews*& form_;
  TfIOPreviews* watched_ = nullptr;
  bool seen_ = false;
  int modalResult_ = vcl::mrNone;
};

class PreviewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImageIOStaticInit();
    RegisterPreviewsDialog();
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors_.push_back(e->Message()); };
    picture_ = Picture();
    io_ = TImageIO::CreateFromBitmap(picture_.get());
    io_->OnIOPreview = [this](vcl::TObject*, vcl::TForm* form) { form_ = static_cast<TfIOPreviews*>(form); };
  }
  void TearDown() override {
    vcl::Application->OnException = nullptr;
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }

  // Shows the dialog for `pages` and runs the steps one per timer tick once it is modal and
  // its window can be found, each once the previews asked for are shown (unless told not to
  // wait); a dialog the steps do not close is ended after them, so that the test fails instead
  // of waiting.
  bool Run(int32_t pages, std::vector<std::function<void()>> steps, bool waitForPreviews = true) {
    vcl::TTimer timer(nullptr);
    timer.SetInterval(10);
    size_t next = 0;
    int ticks = 0;
    bool found = false;
    bool inStep = false;  // a step that handles messages is not entered again by its own ticks
    timer.OnTimer = [&](vcl::TObject*) {
      if (inStep || !form_ || !form_->FormState().Contains(vcl::fsModal)) return;
      if (++ticks > 300) {
        form_->SetModalResult(vcl::mrAbort);
        return;
      }
      if (!found) {
        // The dialog is a real window of its caption.
        found = FindWindowW(nullptr, reinterpret_cast<LPCWSTR>(form_->WideText().c_str())) == form_->Handle();
        return;
      }
      if (next < steps.size()) {
        inStep = true;
        if (waitForPreviews) form_->WaitForPreviews();
        steps[next++]();
        inStep = false;
      }
    };
    // The test's own handler runs first; the watch then follows the dialog it was given.
    TPreviewsDialogWatch watch(form_);
    const auto handler = io_->OnIOPreview;
    io_->OnIOPreview = [&](vcl::TObject* sender, vcl::TForm* form) {
      vcl::FireEvent(handler, sender, form);
      watch.Watch(static_cast<TfIOPreviews*>(form));
    };
    const bool accepted = io_->DoPreviews(pages);
    io_->OnIOPreview = handler;
    timer.SetEnabled(false);
    lastModalResult_ = watch.ModalResult();
    EXPECT_EQ(form_, nullptr) << "the dialog outlived DoPreviews";
    if (watch.Watched()) {
      EXPECT_TRUE(found);
      EXPECT_EQ(next, steps.size());
      EXPECT_NE(lastModalResult_, vcl::mrAbort) << "the dialog did not close";
    }
    return accepted;
  }

  // What lies on what in the dialog's layout, over languages, forms and pages (the layout test).
  std::vector<std::string> DialogLayoutFaults();

  std::unique_ptr<TIEBitmap> picture_;
  std::unique_ptr<TImageIO> io_;
  // The dialog while it lives, else nil.
  TfIOPreviews* form_ = nullptr;
  // How the last dialog Run showed ended.
  int lastModalResult_ = vcl::mrNone;
  std::vector<std::string> errors_;
};

}  // namespace

TEST_F(PreviewsTest, OKWritesTheChangedSettingAndCancelDoesNot) {
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    io_->Params().JPEGQuality = 80;
    io_->Params().FileType = 0;
    form_ = nullptr;
    const bool accepted = Run(4, {
                                     [&] { Type(form_->Page(TfIOPreviews::pkJPEGSimple).Quality, "33"); },
                                     // A preview with the new setting, then the decision.
                                     [&] { Click(form_->PreviewButton()); },
                                     [&] { Click(ok ? form_->OKButton() : form_->CancelButton()); },
                                 });
    EXPECT_EQ(accepted, ok);
    EXPECT_EQ(io_->Params().JPEGQuality, ok ? 33 : 80);
    EXPECT_EQ(io_->Params().FileType, ok ? 3 : 0);
  }
}

TEST_F(PreviewsTest, WithoutLockPreviewTheResultWaitsForPreview) {
  std::string before, afterChange, afterPreview;
  TIEBitmap* result = nullptr;
  int32_t widthBefore = -1;
  Run(4, {
             [&] {
               before = form_->Page(TfIOPreviews::pkJPEGSimple).CompressedSize->Caption();
               result = form_->ResultView()->GetIEBitmap();
               widthBefore = result->Width();
               Type(form_->Page(TfIOPreviews::pkJPEGSimple).Quality, "5");
             },
             [&] {
               afterChange = form_->Page(TfIOPreviews::pkJPEGSimple).CompressedSize->Caption();
               Click(form_->PreviewButton());
             },
             [&] {
               afterPreview = form_->Page(TfIOPreviews::pkJPEGSimple).CompressedSize->Caption();
               Click(form_->CancelButton());
             },
         });
  // The first preview ran when the dialog opened.
  EXPECT_NE(before, "---");
  EXPECT_EQ(widthBefore, 48);
  EXPECT_EQ(afterChange, before);
  EXPECT_NE(afterPreview, before);
  EXPECT_EQ(io_->Params().JPEGQuality, 80);
}

TEST_F(PreviewsTest, WithLockPreviewEachChangePreviews) {
  io_->SetPreviewsParams(ioppDefaultLockPreview);
  std::string before, afterChange;
  bool previewEnabled = true;
  Run(4, {
             [&] {
               previewEnabled = form_->PreviewButton()->Enabled();
               before = form_->Page(TfIOPreviews::pkJPEGSimple).CompressedSize->Caption();
               Type(form_->Page(TfIOPreviews::pkJPEGSimple).Quality, "5");
             },
             [&] {
               afterChange = form_->Page(TfIOPreviews::pkJPEGSimple).CompressedSize->Caption();
               Click(form_->CancelButton());
             },
         });
  EXPECT_FALSE(previewEnabled);
  EXPECT_NE(afterChange, before);
}

TEST_F(PreviewsTest, LinkedChoicesOnTheFullPages) {
  io_->SetSimplifiedParamsDialogs(false);
  // CMYK is four samples of eight bits whatever the colours list shows.
  Run(8, {
             [&] { Choose(form_->Page(TfIOPreviews::pkTIFF).Colours, 0); },
             [&] { Choose(form_->Page(TfIOPreviews::pkTIFF).Photometric, 5); },
             [&] { Click(form_->OKButton()); },
         });
  EXPECT_EQ(io_->Params().FileType, 1);
  EXPECT_EQ(io_->Params().TIFFPhotometric, 5);
  EXPECT_EQ(io_->Params().SamplesPerPixel, 4);
  EXPECT_EQ(io_->Params().BitsPerSample, 8);
  // "16M (32bit)" is stored as three samples of eight bits, like "16M".
  io_->Params().SamplesPerPixel = 1;
  io_->Params().BitsPerSample = 1;
  form_ = nullptr;
  Run(32, {
              [&] { Choose(form_->Page(TfIOPreviews::pkBMP).Colours, 4); },
              [&] { Click(form_->OKButton()); },
          });
  EXPECT_EQ(io_->Params().FileType, 5);
  EXPECT_EQ(io_->Params().SamplesPerPixel, 3);
  EXPECT_EQ(io_->Params().BitsPerSample, 8);
}

TEST_F(PreviewsTest, ApplyWritesAtOnceAndDisablesItself) {
  io_->SetPreviewsParams(ioppApplyButton);
  bool enabledAfterChange = false, enabledAfterApply = true;
  int32_t qualityAfterApply = 0;
  Run(4, {
             [&] { Type(form_->Page(TfIOPreviews::pkJPEGSimple).Quality, "44"); },
             [&] {
               enabledAfterChange = form_->ApplyButton()->Enabled();
               Click(form_->ApplyButton());
             },
             [&] {
               enabledAfterApply = form_->ApplyButton()->Enabled();
               qualityAfterApply = io_->Params().JPEGQuality;
               Click(form_->CancelButton());
             },
         });
  EXPECT_TRUE(enabledAfterChange);
  EXPECT_FALSE(enabledAfterApply);
  EXPECT_EQ(qualityAfterApply, 44);
  // Cancel does not take back what was applied.
  EXPECT_EQ(io_->Params().JPEGQuality, 44);
}

TEST_F(PreviewsTest, ACancelledDialogLeavesAnImageOfAnotherFormatUnconverted) {
  picture_ = Picture(ie8g);
  io_->SetAttachedIEBitmap(picture_.get());
  Run(4, {[&] { Click(form_->CancelButton()); }});
  EXPECT_EQ(picture_->PixelFormat(), ie8g);
}

TEST_F(PreviewsTest, PageSetsWithoutAPageShowNothing) {
  // The current format's page of a format that has none.
  io_->Params().FileType = 16;
  EXPECT_FALSE(io_->DoPreviews(2));
  EXPECT_EQ(form_, nullptr);
  // An application's own dialog.
  io_->OnDoPreviews = [](vcl::TObject*, bool& handled) { handled = true; };
  EXPECT_TRUE(io_->DoPreviews(1));
  EXPECT_EQ(form_, nullptr);
}

TEST_F(PreviewsTest, EveryPageShowsAResult) {
  io_->SetSimplifiedParamsDialogs(false);
  // The threads the previews wrote their pictures on.
  EncodingLog log;
  io_->OnIOPreview = [&](vcl::TObject*, vcl::TForm* form) {
    form_ = static_cast<TfIOPreviews*>(form);
    form_->OnPreviewEncoding = [&log](const TIOParamsVals& options) { log.Add(options); };
  };
  for (int32_t pages : {4, 8, 16, 32, 64, 128, 256, 512}) {
    SCOPED_TRACE(pages);
    form_ = nullptr;
    int32_t width = 0, height = 0;
    double sourceZoom = 0, resultZoom = 0;
    std::string caption;
    Run(pages, {[&] {
                  sourceZoom = form_->SourceView()->Zoom();
                  resultZoom = form_->ResultView()->Zoom();
                  width = form_->ResultView()->GetIEBitmap()->Width();
                  height = form_->ResultView()->GetIEBitmap()->Height();
                  caption = form_->Caption();
                  Click(form_->CancelButton());
                }});
    // From the file when a codec writes the format, else from the processing.
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 32);
    // The source fits its view and the result shows it at the same zoom.
    EXPECT_GT(sourceZoom, 100);
    EXPECT_DOUBLE_EQ(resultZoom, sourceZoom);
    EXPECT_NE(caption, "Result can not be shown but parameters may be entered");
  }
  // Every page previewed, none of them on the user-interface thread.
  const std::vector<EncodingLog::Entry> entries = log.Entries();
  ASSERT_FALSE(entries.empty());
  for (const EncodingLog::Entry& entry : entries) EXPECT_NE(entry.thread, GetCurrentThreadId());
}

// A large enough rate typed key by key while the first preview is held in its worker: the
// keys are answered at once, the previews they supersede never reach the writer, and the one
// shown is exactly the last rate's. Cancel keeps the caller's rate.
TEST_F(PreviewsTest, ARateTypedWhileAPreviewRunsShowsExactlyTheLastRate) {
  io_->SetPreviewsParams(ioppDefaultLockPreview);
  io_->Params().J2000Rate = 1;
  EncodingLog log;
  Gate gate;
  io_->OnIOPreview = [&](vcl::TObject*, vcl::TForm* form) {
    form_ = static_cast<TfIOPreviews*>(form);
    form_->OnPreviewEncoding = [&](const TIOParamsVals& options) {
      log.Add(options);
      gate.Enter();
    };
  };
  std::string heldCaption, shownCaption;
  bool busyWhileHeld = false;
  Run(512,
      {
          [&] {
            gate.WaitUntilEntered();
            heldCaption = form_->Page(TfIOPreviews::pkJ2000).CompressedSize->Caption();
          },
          [&] { Type(form_->Page(TfIOPreviews::pkJ2000).Quality, "2"); },
          [&] { Type(form_->Page(TfIOPreviews::pkJ2000).Quality, "25"); },
          [&] { Type(form_->Page(TfIOPreviews::pkJ2000).Quality, "250"); },
          [&] {
            busyWhileHeld = form_->PreviewBusy();
            gate.Open();
            form_->WaitForPreviews();
            shownCaption = form_->Page(TfIOPreviews::pkJ2000).CompressedSize->Caption();
            Click(form_->CancelButton());
          },
      },
      false);
  EXPECT_EQ(heldCaption, "---");
  EXPECT_TRUE(busyWhileHeld);
  const std::vector<EncodingLog::Entry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_DOUBLE_EQ(entries[0].rate, 1.0);
  EXPECT_DOUBLE_EQ(entries[1].rate, 0.25);
  for (const EncodingLog::Entry& entry : entries) EXPECT_NE(entry.thread, GetCurrentThreadId());
  // The size shown is the size of the picture written at the last rate.
  std::unique_ptr<TImageIO> direct = TImageIO::CreateFromBitmap(picture_.get());
  direct->Params().J2000Rate = 0.25;
  direct->Params().J2000ColorSpace = entries[1].colourSpace;
  vcl::TMemoryStream encoded;
  direct->SaveToStream(&encoded, 14);
  EXPECT_EQ(shownCaption, std::to_string(encoded.Size()) + " bytes");
  EXPECT_DOUBLE_EQ(io_->Params().J2000Rate, 1.0);
}

// Closing the dialog while its preview is held in the worker returns at once; the caller may
// then free its picture, and the worker, let go, ends and frees its work without the form.
TEST_F(PreviewsTest, ClosingWhileAPreviewRunsWaitsForItNeitherUsesWhatTheFormFreed) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> workAlive = token;
  Gate gate;
  std::atomic<bool> passed{false};
  io_->Params().JPEGQuality = 80;
  io_->OnIOPreview = [&, token](vcl::TObject*, vcl::TForm* form) {
    form_ = static_cast<TfIOPreviews*>(form);
    form_->OnPreviewEncoding = [&gate, &passed, token](const TIOParamsVals&) {
      gate.Enter();
      passed = true;
    };
  };
  token.reset();
  const bool accepted = Run(4,
                            {
                                [&] { Type(form_->Page(TfIOPreviews::pkJPEGSimple).Quality, "20"); },
                                [&] {
                                  gate.WaitUntilEntered();
                                  Click(form_->CancelButton());
                                },
                            },
                            false);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(passed);
  EXPECT_EQ(io_->Params().JPEGQuality, 80);
  // The caller's picture goes while the worker still holds its preview.
  io_->SetAttachedIEBitmap(nullptr);
  picture_.reset();
  io_->OnIOPreview = nullptr;
  gate.Open();
  while (!workAlive.expired()) vcl::CheckSynchronize(100);
  EXPECT_TRUE(passed);
}

// The I/O object's handlers around the dialog may free the object (outright, or the form that
// owns it), and the dialog's may free the dialog it was handed (outright, by Release, or by
// Close with caFree, the messages then processed, or left to the dialog's own loop). The call
// ends there: no dialog shows for an object that is gone, the dialog freed is not freed again,
// nothing of the freed object is touched, and the answer is "not accepted" (or what the handler
// that took the call over answered).
TEST_F(PreviewsTest, AHandlerThatFreesTheObjectOrTheDialogEndsTheCall) {
  enum class Event { DoPreviews, DoPreviewsHandled, IOPreview };
  enum class Frees { TheObject, TheObjectsForm, TheDialog, TheDialogByRelease, TheDialogByReleaseLeftToItsLoop, TheDialogByCloseWithCaFree };
  const struct {
    const char* name;
    Event event;
    Frees frees;
  } rows[] = {
      {"the previews handler frees the object", Event::DoPreviews, Frees::TheObject},
      {"the previews handler frees the object's form", Event::DoPreviews, Frees::TheObjectsForm},
      {"the previews handler frees the object, taking the call over", Event::DoPreviewsHandled, Frees::TheObject},
      {"the previews handler frees the object's form, taking the call over", Event::DoPreviewsHandled, Frees::TheObjectsForm},
      {"the dialog's handler frees the object", Event::IOPreview, Frees::TheObject},
      {"the dialog's handler frees the object's form", Event::IOPreview, Frees::TheObjectsForm},
      {"the dialog's handler frees the dialog", Event::IOPreview, Frees::TheDialog},
      {"the dialog's handler releases the dialog", Event::IOPreview, Frees::TheDialogByRelease},
      {"the dialog's handler releases the dialog, left to its loop", Event::IOPreview, Frees::TheDialogByReleaseLeftToItsLoop},
      {"the dialog's handler closes the dialog with caFree", Event::IOPreview, Frees::TheDialogByCloseWithCaFree},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* owner = new vcl::TForm(nullptr);
    auto* io = new TImageIO(owner);
    io->SetAttachedIEBitmap(picture_.get());
    const std::string before = std::to_string(picture_->Width()) + "x" + std::to_string(picture_->Height());
    const std::shared_ptr<const bool> ownerAlive = owner->AliveFlag();
    const std::shared_ptr<const bool> ioAlive = io->AliveFlag();
    int previewsCalls = 0, dialogCalls = 0;
    // A dialog shown when it should not be is counted and ended, so that the test fails
    // instead of waiting; a dialog released to its own loop goes there before the first tick.
    int shown = 0;
    vcl::TForm* seenDialog = nullptr;
    std::shared_ptr<const bool> seenDialogAlive;
    vcl::TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = [&](vcl::TObject*) {
      if (!seenDialogAlive || !*seenDialogAlive || !seenDialog->FormState().Contains(vcl::fsModal)) return;
      ++shown;
      seenDialog->SetModalResult(vcl::mrAbort);
    };
    auto freeTheObject = [&] {
      if (row.frees == Frees::TheObjectsForm)
        delete owner;
      else
        delete io;
    };
    io->OnDoPreviews = [&](vcl::TObject* sender, bool& handled) {
      ++previewsCalls;
      EXPECT_EQ(sender, io);
      handled = row.event == Event::DoPreviewsHandled;
      if (row.event != Event::IOPreview) freeTheObject();
    };
    io->OnIOPreview = [&](vcl::TObject* sender, vcl::TForm* dialog) {
      ++dialogCalls;
      EXPECT_EQ(sender, io);
      seenDialog = dialog;
      seenDialogAlive = dialog->AliveFlag();
      switch (row.frees) {
        case Frees::TheObject:
        case Frees::TheObjectsForm: freeTheObject(); break;
        case Frees::TheDialog: delete dialog; break;
        case Frees::TheDialogByRelease:
        case Frees::TheDialogByReleaseLeftToItsLoop:
          dialog->Release();
          if (row.frees == Frees::TheDialogByRelease) vcl::Application->ProcessMessages();
          break;
        case Frees::TheDialogByCloseWithCaFree:
          dialog->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
          dialog->Close();
          vcl::Application->ProcessMessages();
          break;
      }
    };
    const bool accepted = io->DoPreviews(4);
    vcl::Application->ProcessMessages();
    EXPECT_EQ(previewsCalls, 1);
    EXPECT_EQ(dialogCalls, row.event == Event::IOPreview ? 1 : 0);
    EXPECT_EQ(accepted, row.event == Event::DoPreviewsHandled);
    EXPECT_EQ(shown, 0);
    const bool objectGoes = row.frees == Frees::TheObject || row.frees == Frees::TheObjectsForm;
    EXPECT_EQ(*ioAlive, !objectGoes);
    EXPECT_EQ(*ownerAlive, row.frees != Frees::TheObjectsForm);
    // The caller's picture is its own still.
    EXPECT_EQ(std::to_string(picture_->Width()) + "x" + std::to_string(picture_->Height()), before);
    if (*ownerAlive) delete owner;
  }
}

// A preview's encoding handler runs on the worker; through the user-interface thread it may free
// the dialog while the dialog is up: outright, by Release or by Close with caFree. The dialog's
// modal call ends as a cancel, the dialog is not freed again, and the preview, which owns what
// it works on, ends by itself without the dialog.
TEST_F(PreviewsTest, AnEncodingHandlerThatFreesTheDialogEndsTheCall) {
  enum class Frees { Outright, ByRelease, ByCloseWithCaFree };
  const struct {
    const char* name;
    Frees frees;
  } rows[] = {{"outright", Frees::Outright}, {"by Release", Frees::ByRelease}, {"by Close with caFree", Frees::ByCloseWithCaFree}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vcl::TForm* dialog = nullptr;
    std::shared_ptr<const bool> dialogAlive;
    std::weak_ptr<int> handlerHeld;  // expires when the previews holding the handler are gone
    std::atomic<int> encodings{0};
    io_->OnIOPreview = [&](vcl::TObject*, vcl::TForm* form) {
      dialog = form;
      dialogAlive = form->AliveFlag();
      auto token = std::make_shared<int>(0);
      handlerHeld = token;
      static_cast<TfIOPreviews*>(form)->OnPreviewEncoding = [&, token](const TIOParamsVals&) {
        if (encodings++ > 0) return;
        vcl::TThread::Synchronize(nullptr, [&] {
          switch (row.frees) {
            case Frees::Outright: delete dialog; break;
            case Frees::ByRelease: dialog->Release(); break;
            case Frees::ByCloseWithCaFree:
              dialog->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
              dialog->Close();
              break;
          }
        });
      };
    };
    // A dialog no preview frees is ended, so that the test fails instead of waiting.
    bool ended = false;
    int ticks = 0;
    vcl::TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = [&](vcl::TObject*) {
      if (!dialogAlive || !*dialogAlive || !dialog->FormState().Contains(vcl::fsModal) || ++ticks < 500) return;
      ended = true;
      dialog->SetModalResult(vcl::mrAbort);
    };
    const bool accepted = io_->DoPreviews(4);
    timer.SetEnabled(false);
    for (int waits = 0; !handlerHeld.expired() && waits < 100; ++waits) vcl::CheckSynchronize(100);
    io_->OnIOPreview = nullptr;
    EXPECT_FALSE(ended);
    EXPECT_FALSE(accepted);
    EXPECT_GE(encodings.load(), 1);
    ASSERT_TRUE(dialogAlive);
    EXPECT_FALSE(*dialogAlive);
    EXPECT_TRUE(handlerHeld.expired()) << "a preview did not end";
  }
}

// The result view shows the picture its preview read back, held by that preview; when the view
// lets go of it (a new source, a result from the processing, the dialog closing) the preview
// goes, and the view's I/O and processing objects must work on the view's own picture again,
// never on the one freed with the preview.
TEST_F(PreviewsTest, TheResultViewsHelpersLetGoOfAPreviewsPictureWithIt) {
  auto other = Picture();
  // Whether the view's I/O and processing objects work on the picture the view shows.
  struct TSeen {
    bool ioOnShown = false, procOnShown = false;
  } loaded, replaced;
  auto look = [&](TSeen& seen) {
    TImageView* view = form_->ResultView();
    seen.ioOnShown = view->GetIO()->IEBitmap() == view->GetIEBitmap();
    seen.procOnShown = view->GetProc()->WorkingBitmap() == view->GetIEBitmap();
  };
  bool previewLetGo = false;
  Run(4, {
             [&] {
               // The first preview is shown where the worker read it back.
               TIEBitmap* preview = form_->ResultView()->GetIEBitmap();
               look(loaded);
               form_->SetSource(other.get());
               previewLetGo = form_->ResultView()->GetIEBitmap() != preview;
               look(replaced);
               Click(form_->CancelButton());
             },
         });
  EXPECT_TRUE(loaded.ioOnShown);
  EXPECT_TRUE(loaded.procOnShown);
  EXPECT_TRUE(previewLetGo);
  EXPECT_TRUE(replaced.ioOnShown);
  EXPECT_TRUE(replaced.procOnShown);
}

TEST_F(PreviewsTest, CaptionsComeFromTheWordsOfTheLanguage) {
  SetLanguageWord(msGerman, 37, "Parametervorschau");
  SetLanguageWord(msGerman, 38, "Qualit\xC3\xA4t");
  SetLanguageWord(msGerman, 4, "Abbrechen");
  io_->SetMsgLanguage(msGerman);
  vcl::TFont font;
  font.SetName("Tahoma");
  font.SetSize(11);
  io_->SetPreviewFont(&font);
  std::string caption, cancel, fontName;
  std::u16string quality;
  int fontSize = 0;
  int height = 0, pageHeight = 0;
  Run(4, {[&] {
    caption = form_->Caption();
    fontName = form_->Font()->Name();
    fontSize = form_->Font()->Size();
    cancel = form_->CancelButton()->Caption();
    height = form_->Height();
    pageHeight = form_->PageControl()->Height();
    for (int i = 0; i < form_->Page(TfIOPreviews::pkJPEGSimple).Sheet->ControlCount(); ++i) {
      vcl::TControl* control = form_->Page(TfIOPreviews::pkJPEGSimple).Sheet->Controls(i);
      if (dynamic_cast<vcl::TLabel*>(control) && WithoutAccessKey(control->WideText()).find(u"Qualit") == 0)
        quality = control->WideText();
    }
    Click(form_->CancelButton());
  }});
  EXPECT_EQ(caption, "Parametervorschau");
  EXPECT_EQ(cancel, "&Abbrechen");  // with its access key
  EXPECT_EQ(fontName, "Tahoma");
  EXPECT_EQ(fontSize, 11);
  // A field label ends in ":"; the words arrive as wide text and reach the controls whole,
  // under a code page without the umlaut too.
  ASSERT_FALSE(quality.empty());
  EXPECT_EQ(quality, u"&Qualit\u00E4t:");
  // The simplified dialog's heights follow the screen's resolution (96 pixels per inch).
  EXPECT_EQ(height, 360);
  EXPECT_EQ(pageHeight, 122);
}

// Words of any script reach the dialog as written: the title and the native buttons and check
// boxes hold them in their windows, and the painted captions and group boxes carry them whole.
TEST_F(PreviewsTest, GreekAndJapaneseWordsReachTheDialogsWindows) {
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(false);
  for (TMsgLanguage language : {msGreek, msJapanese}) {
    SCOPED_TRACE(MsgLanguageNames()[language]);
    io_->SetMsgLanguage(language);
    form_ = nullptr;
    std::u16string title, cancel, lock, huffman, advanced, quality, scanned, pageNumber;
    Run(4 | 8, {[&] {
      title = WindowText(form_->Handle());
      cancel = WindowText(form_->CancelButton()->Handle());
      lock = WindowText(form_->LockPreview()->Handle());
      TfIOPreviews::TPage& jpeg = form_->Page(TfIOPreviews::pkJPEG);
      huffman = WindowText(jpeg.OptimalHuffman->Handle());
      advanced = jpeg.Group->WideText();
      quality = CaptionOf(jpeg.Quality)->WideText();
      TfIOPreviews::TPage& tiff = form_->Page(TfIOPreviews::pkTIFF);
      scanned = tiff.Group->WideText();
      pageNumber = CaptionOf(tiff.PageNumber)->WideText();
      Click(form_->CancelButton());
    }});
    auto word = [language](uint8_t index) { return GetLanguageWord(index, language); };
    EXPECT_NE(word(37), GetLanguageWord(37, msEnglish));
    EXPECT_EQ(title, word(37));
    EXPECT_EQ(WithoutAccessKey(cancel), word(4));
    EXPECT_EQ(WithoutAccessKey(lock), word(5));
    EXPECT_EQ(WithoutAccessKey(huffman), word(42));
    EXPECT_EQ(advanced, u" " + word(45) + u" ");
    EXPECT_EQ(WithoutAccessKey(quality), word(38) + u":");
    EXPECT_EQ(scanned, u" " + word(50) + u" ");
    EXPECT_EQ(WithoutAccessKey(pageNumber), word(54) + u":");
  }
  io_->SetMsgLanguage(msEnglish);
}

// The letter a caption marks with "&" (upper case), and how many it marks.
std::pair<char16_t, int> AccessKeyOf(const std::u16string& caption) {
  char16_t key = 0;
  int marks = 0;
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&' && marks++ == 0) {
      WCHAR upper[2] = {WCHAR(caption[i + 1]), 0};
      CharUpperBuffW(upper, 1);
      key = char16_t(upper[0]);
    }
    ++i;
  }
  return {key, marks};
}

// Every field label, check box and button has an access key in every language, full and
// simplified: one letter of its word (in Japanese, Chinese and Korean a Latin letter in
// brackets after it), none twice among what one key press reaches (the form's own controls and
// the page shown); and on the page shown each label's key, given as a wide character, moves the
// focus to its field. So do the dialog's own English captions, which a program that has not
// started the library's words shows.
TEST_F(PreviewsTest, EveryFieldAndButtonHasAnAccessKeyOfItsOwnInEveryLanguage) {
  const int32_t allPages = ieDialogPageJPEG | ieDialogPageTIFF | ieDialogPageGIF | ieDialogPageBMP | ieDialogPagePCX |
                           ieDialogPagePNG | ieDialogPageTGA | ieDialogPageJPEG2000;
  auto takesKey = [](vcl::TControl* control) {
    auto* label = dynamic_cast<vcl::TLabel*>(control);
    return dynamic_cast<vcl::TButton*>(control) || dynamic_cast<vcl::TCheckBox*>(control) ||
           (label && label->FocusControl());
  };
  for (const bool withWords : {false, true}) {
    ClearLanguageWords();
    if (withWords) FillLanguageWords();
    for (const bool simplified : {false, true}) {
      io_->SetSimplifiedParamsDialogs(simplified);
      for (int each = msEnglish; each < (withWords ? int(msUser) : msEnglish + 1); ++each) {
        const TMsgLanguage language = TMsgLanguage(each);
        SCOPED_TRACE(MsgLanguageNames()[language] + (simplified ? " simplified" : " full") +
                     (withWords ? "" : ", the dialog's own captions"));
        io_->SetMsgLanguage(language);
        const bool bracketed = language == msJapanese || language == msChinese || language == msChineseTraditional ||
                               language == msKorean;
        std::vector<std::string> faults;
        form_ = nullptr;
        Run(allPages, {[&] {
          auto name = [](vcl::TControl* control) { return vcl::Utf16ToUtf8(control->WideText()); };
          // Checks the control's key and adds it to `keys`.
          auto keyOf = [&](vcl::TControl* control, std::u16string& keys, const std::string& where) {
            const std::u16string text = control->WideText();
            const auto [key, marks] = AccessKeyOf(text);
            if (marks != 1) {
              faults.push_back(where + ": " + name(control) + " marks " + std::to_string(marks) + " keys");
              return char16_t(0);
            }
            if (bracketed && text.find(u"(&") == std::u16string::npos)
              faults.push_back(where + ": " + name(control) + " has its key outside brackets");
            if (keys.find(key) != std::u16string::npos)
              faults.push_back(where + ": " + name(control) + " takes a key already taken");
            keys += key;
            return key;
          };
          std::u16string formKeys;
          for (int i = 0; i < form_->ControlCount(); ++i)
            if (takesKey(form_->Controls(i))) keyOf(form_->Controls(i), formKeys, "form");
          for (int kind = 0; kind < TfIOPreviews::pkCount; ++kind) {
            TfIOPreviews::TPage& page = form_->Page(TfIOPreviews::TPageKind(kind));
            if (!page.Sheet || page.Simplified != simplified) continue;
            const std::string where = vcl::Utf16ToUtf8(page.Sheet->WideText()) + " page " + std::to_string(kind);
            std::u16string keys = formKeys;
            std::vector<std::pair<vcl::TLabel*, char16_t>> labels;
            std::vector<vcl::TWinControl*> parents{page.Sheet};
            if (page.Group) parents.push_back(page.Group);
            for (vcl::TWinControl* parent : parents)
              for (int i = 0; i < parent->ControlCount(); ++i) {
                vcl::TControl* control = parent->Controls(i);
                if (!takesKey(control)) continue;
                const char16_t key = keyOf(control, keys, where);
                if (auto* label = dynamic_cast<vcl::TLabel*>(control); label && key) labels.push_back({label, key});
              }
            if (!page.Sheet->TabVisible()) continue;
            form_->PageControl()->SetActivePage(page.Sheet);
            for (const auto& [label, key] : labels) {
              auto* field = dynamic_cast<vcl::TWinControl*>(label->FocusControl());
              if (!field || !field->Visible()) continue;
              form_->CancelButton()->SetFocus();
              form_->Perform(vcl::CM_DIALOGCHAR, WPARAM(key), 0);
              if (!field->Focused()) faults.push_back(where + ": the key of " + name(label) + " leaves its field");
            }
          }
          Click(form_->CancelButton());
        }}, false);
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << (faults.empty() ? "" : faults.front());
      }
    }
  }
  io_->SetMsgLanguage(msEnglish);
}

// Other programs (assistive software among them) read the dialog's texts by asking its windows
// for them wide: each window answers with the words it shows.
TEST_F(PreviewsTest, GreekAndRussianWindowsAnswerWideRequestsWithTheirWords) {
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(false);
  for (TMsgLanguage language : {msGreek, msRussian}) {
    SCOPED_TRACE(MsgLanguageNames()[language]);
    io_->SetMsgLanguage(language);
    auto word = [language](uint8_t index) { return GetLanguageWord(index, language); };
    struct Seen {
      const char* name;
      std::u16string expected, asked, sent;
    };
    std::vector<Seen> seen;
    form_ = nullptr;
    Run(4 | 8, {[&] {
      TfIOPreviews::TPage& jpeg = form_->Page(TfIOPreviews::pkJPEG);
      const std::pair<const char*, std::pair<vcl::TWinControl*, std::u16string>> windows[] = {
          {"title", {form_, word(37)}},
          {"OK", {form_->OKButton(), word(3)}},
          {"Cancel", {form_->CancelButton(), word(4)}},
          {"Preview", {form_->PreviewButton(), word(0)}},
          {"Lock Preview", {form_->LockPreview(), word(5)}},
          {"Optimal Huffman", {jpeg.OptimalHuffman, word(42)}},
          {"Advanced", {jpeg.Group, u" " + word(45) + u" "}},
          {"Scanned document info", {form_->Page(TfIOPreviews::pkTIFF).Group, u" " + word(50) + u" "}},
      };
      for (const auto& [name, window] : windows) {
        HWND wnd = window.first->Handle();
        WCHAR buffer[256] = {};
        const LRESULT length = SendMessageW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
        seen.push_back({name, window.second, TextAskedWide(wnd),
                        std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::max<LRESULT>(length, 0)))});
      }
      Click(form_->CancelButton());
    }});
    ASSERT_EQ(seen.size(), 8u);
    for (const Seen& each : seen) {
      SCOPED_TRACE(each.name);
      EXPECT_NE(each.expected.find_first_not_of(u" "), std::u16string::npos);
      EXPECT_EQ(WithoutAccessKey(each.asked), each.expected);
      EXPECT_EQ(each.sent, each.asked);
    }
  }
  io_->SetMsgLanguage(msEnglish);
}

// Characters that only steer how the others join or run (Farsi's zero-width non-joiner, the
// direction marks): they have no glyph of their own.
bool IsFormatCharacter(char16_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// How the words table measures and paints the dialog's texts. It keeps one screen DC to measure
// with and one white surface to paint on for the whole table, and remembers what a character
// looks like in a font: a DC and a DIB section made for each of the table's tens of thousands of
// paintings cost the case most of its processor time (each section was mapped and unmapped
// anew), and the same character in the same font paints the same pixels every time.
class TTextJudge {
 public:
  TTextJudge() : screen_(GetDC(nullptr)) {}
  ~TTextJudge() { ReleaseDC(nullptr, screen_); }
  TTextJudge(const TTextJudge&) = delete;
  TTextJudge& operator=(const TTextJudge&) = delete;

  // The width a control's text takes in the control's font, as a label measures it.
  int MeasuredText(vcl::TControl* control) {
    const std::u16string text = control->WideText();
    HGDIOBJ old = SelectObject(screen_, control->Font()->Handle());
    RECT rect{0, 0, 0, 0};
    DrawTextW(screen_, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(screen_, old);
    return rect.right - rect.left;
  }

  // Whether the label's text, painted as the label paints it within its width, shows as much as
  // painted without a clip: a label only as wide as its measured text may lose its last letter.
  bool PaintsWhole(vcl::TControl* label) {
    const std::u16string text = label->WideText();
    const int width = label->Width() + 32, height = std::max(label->Height(), 1) + 8;
    const RECT rect{0, 0, label->Width(), label->Height()};
    HFONT font = label->Font()->Handle();
    return Painted(font, text, rect, DT_EXPANDTABS | DT_LEFT, width, height) ==
           Painted(font, text, rect, DT_EXPANDTABS | DT_LEFT | DT_NOCLIP, width, height);
  }

  // The characters of the control's text that its font (with the fonts linked to it) has no
  // glyph for: each painted alone looks like a code point no font has (U+0378, unassigned), the
  // box. Latin letters, digits and colons are asked too: a font found for a script may lack them.
  std::u16string CharactersDrawnAsBoxes(vcl::TControl* control) {
    HFONT font = control->Font()->Handle();
    std::u16string boxes;
    for (char16_t c : control->WideText())
      if (c > u' ' && !IsFormatCharacter(c) && boxes.find(c) == std::u16string::npos && DrawnAsBox(font, c)) boxes += c;
    return boxes;
  }

 private:
  // The pixels of a text painted alone in the font, black on white, as a square of 48.
  std::vector<uint32_t> PaintedAlone(HFONT font, const std::u16string& text) {
    constexpr int kSide = 48;
    return Painted(font, text, RECT{0, 0, kSide, kSide}, DT_LEFT | DT_NOPREFIX, kSide, kSide);
  }

  bool DrawnAsBox(HFONT font, char16_t c) {
    // A font is what its description asks for: two controls' fonts of one description draw alike.
    LOGFONTW description{};
    GetObjectW(font, sizeof(description), &description);
    const std::string key(reinterpret_cast<const char*>(&description), sizeof(description));
    auto box = boxes_.find(key);
    if (box == boxes_.end()) box = boxes_.emplace(key, PaintedAlone(font, u"\u0378")).first;
    const auto known = verdicts_.find({key, c});
    if (known != verdicts_.end()) return known->second;
    const bool boxed = PaintedAlone(font, std::u16string(1, c)) == box->second;
    verdicts_.emplace(std::make_pair(key, c), boxed);
    return boxed;
  }

  // The pixels of a `width` x `height` area after the text is drawn into `rect` on white; the
  // surface beyond the area holds what a surface of the area's size would have cut off.
  std::vector<uint32_t> Painted(HFONT font, const std::u16string& text, const RECT& rect, UINT flags, int width,
                                int height) {
    Reserve(width, height);
    HDC dc = surface_->DC();
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all{0, 0, surface_->Width(), surface_->Height()};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT drawn = rect;
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &drawn, flags);
    GdiFlush();
    SelectObject(dc, oldFont);
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = surface_->Row(y);
      pixels.insert(pixels.end(), row, row + width);
    }
    return pixels;
  }

  // A surface at least `width` x `height`, kept and grown as the table needs.
  void Reserve(int width, int height) {
    if (surface_ && width <= surface_->Width() && height <= surface_->Height()) return;
    const int grownWidth = std::max({width, surface_ ? surface_->Width() : 0, 512});
    const int grownHeight = std::max({height, surface_ ? surface_->Height() : 0, 64});
    surface_ = std::make_unique<TPixelSurface>(grownWidth, grownHeight);
    SetBkMode(surface_->DC(), TRANSPARENT);
  }

  HDC screen_;
  std::unique_ptr<TPixelSurface> surface_;
  // By font description: the box, and whether a character is drawn as it.
  std::map<std::string, std::vector<uint32_t>> boxes_;
  std::map<std::pair<std::string, char16_t>, bool> verdicts_;
};

// What does not fit on a page or in a group: a text wider than its control, a control beyond
// its container, two controls on one another. A text drawn
// as boxes cannot be judged, and is a fault of its own.
void CollectLayoutFaults(TTextJudge& judge, vcl::TWinControl* container, int containerWidth, int containerHeight,
                         const std::string& where, std::vector<std::string>& faults) {
  std::vector<vcl::TControl*> shown;
  for (int i = 0; i < container->ControlCount(); ++i)
    if (container->Controls(i)->Visible()) shown.push_back(container->Controls(i));
  for (vcl::TControl* c : shown) {
    const std::string name = where + " " + vcl::Utf16ToAnsi(c->WideText()) + " (" + c->ClassName() + ")";
    int room = c->Width();
    if (dynamic_cast<vcl::TCheckBox*>(c)) room -= 16;        // the box before the text
    if (dynamic_cast<vcl::TGroupBox*>(c)) room -= 16;        // the frame's corners
    if (dynamic_cast<vcl::TLabel*>(c) || dynamic_cast<vcl::TCheckBox*>(c) || dynamic_cast<vcl::TGroupBox*>(c))
      if (const int measured = judge.MeasuredText(c); measured > room)
        faults.push_back(name + ": text " + std::to_string(measured) + " in " + std::to_string(room));
    if (dynamic_cast<vcl::TLabel*>(c) && !judge.PaintsWhole(c)) faults.push_back(name + ": painted cut");
    if (!judge.CharactersDrawnAsBoxes(c).empty()) faults.push_back(name + ": drawn as boxes");
    if (c->Left() + c->Width() > containerWidth) faults.push_back(name + ": beyond the right edge");
    if (c->Top() + c->Height() > containerHeight) faults.push_back(name + ": beyond the bottom edge");
    for (vcl::TControl* other : shown)
      if (other < c && c->Left() < other->Left() + other->Width() && other->Left() < c->Left() + c->Width() &&
          c->Top() < other->Top() + other->Height() && other->Top() < c->Top() + c->Height())
        faults.push_back(name + ": on " + vcl::Utf16ToAnsi(other->WideText()) + " (" + other->ClassName() + ")");
  }
}

// In every language, on every page of the full and the simplified dialog, each text fits its
// control, no control covers another or lies beyond its page; the buttons hold their words.
// Every text, the tabs' included, is drawn in glyphs, Latin letters, digits and colons as much as
// the script's own: Japanese, Chinese and Korean in a face that has both, Farsi in the font its
// language names.
TEST_F(PreviewsTest, EveryLanguagesWordsFitOnEveryPage) {
  ClearLanguageWords();
  FillLanguageWords();
  std::vector<std::string> faults;
  TTextJudge judge;
  for (bool simplified : {false, true}) {
    io_->SetSimplifiedParamsDialogs(simplified);
    for (int each = msEnglish; each <= msHungarian; ++each) {
      const auto language = static_cast<TMsgLanguage>(each);
      io_->SetMsgLanguage(language);
      form_ = nullptr;
      const std::string form = MsgLanguageNames()[language] + (simplified ? " simplified" : " full");
      Run(1, {[&] {
        const int pagesWidth = form_->PageControl()->Width() - 4;
        // Every page has the size of the page shown (a hidden page is not laid out).
        const int pagesHeight = form_->PageControl()->ActivePage()->ClientHeight();
        for (int kind = 0; kind < TfIOPreviews::pkCount; ++kind) {
          TfIOPreviews::TPage& page = form_->Page(static_cast<TfIOPreviews::TPageKind>(kind));
          if (!page.Sheet->TabVisible()) continue;
          const std::string where = form + " " + page.Sheet->Caption();
          // The tab shows the page's caption in the page's font.
          if (!judge.CharactersDrawnAsBoxes(page.Sheet).empty()) faults.push_back(where + ": tab drawn as boxes");
          CollectLayoutFaults(judge, page.Sheet, pagesWidth, pagesHeight, where, faults);
          if (page.Group && page.Group->Visible())
            CollectLayoutFaults(judge, page.Group, page.Group->Width(), page.Group->Height(), where + " group", faults);
        }
        for (vcl::TButton* button : {form_->OKButton(), form_->CancelButton(), form_->PreviewButton(), form_->ApplyButton()})
          if (judge.MeasuredText(button) + 8 > button->Width() || !judge.CharactersDrawnAsBoxes(button).empty())
            faults.push_back(form + " button " + vcl::Utf16ToAnsi(button->WideText()));
        if (form_->PageControl()->Left() + form_->PageControl()->Width() > form_->ClientWidth())
          faults.push_back(form + ": pages beyond the form");
        Click(form_->CancelButton());
      }});
    }
  }
  io_->SetMsgLanguage(msEnglish);
  // One a line, all of them (a printed list stops after 32).
  std::string listed;
  for (const std::string& fault : faults) listed += fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << listed;
}

// Shows a page as a click on its tab does: the tab control asks the form whether it may change,
// then tells it the change.
void ShowPageAsATabClickDoes(vcl::TPageControl* pages, vcl::TTabSheet* sheet) {
  SendMessageW(pages->Handle(), TCM_SETCURFOCUS, static_cast<WPARAM>(sheet->TabIndex()), 0);
}

// A control's rectangle in the client coordinates of the form.
RECT RectInForm(vcl::TControl* control, vcl::TWinControl* form) {
  POINT corner{control->Left(), control->Top()};
  MapWindowPoints(control->Parent()->Handle(), form->Handle(), &corner, 1);
  return RECT{corner.x, corner.y, corner.x + control->Width(), corner.y + control->Height()};
}

bool IsInside(vcl::TControl* control, vcl::TControl* container) {
  for (vcl::TControl* parent = control->Parent(); parent; parent = parent->Parent())
    if (parent == container) return true;
  return false;
}

// Every visible control below `parent`, through the visible ones only.
void CollectShownControls(vcl::TWinControl* parent, std::vector<vcl::TControl*>& shown) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (!control->Visible()) continue;
    shown.push_back(control);
    if (auto* windowed = dynamic_cast<vcl::TWinControl*>(control)) CollectShownControls(windowed, shown);
  }
}

std::string ControlName(vcl::TControl* control, const RECT& rect) {
  return vcl::Utf16ToAnsi(control->WideText()) + " (" + control->ClassName() + " " + std::to_string(rect.left) + "," +
         std::to_string(rect.top) + "-" + std::to_string(rect.right) + "," + std::to_string(rect.bottom) + ")";
}

// Two visible controls of the form on one another anywhere (a control and what it holds apart),
// or a control beyond the form's client area.
void CollectOverlapsInForm(vcl::TCustomForm* form, const std::string& where, std::vector<std::string>& faults) {
  std::vector<vcl::TControl*> shown;
  CollectShownControls(form, shown);
  std::vector<RECT> rects;
  for (vcl::TControl* control : shown) rects.push_back(RectInForm(control, form));
  for (size_t i = 0; i < shown.size(); ++i) {
    const RECT& a = rects[i];
    if (a.left < 0 || a.top < 0 || a.right > form->ClientWidth() || a.bottom > form->ClientHeight())
      faults.push_back(where + ": " + ControlName(shown[i], a) + " beyond the form");
    for (size_t j = 0; j < i; ++j) {
      const RECT& b = rects[j];
      if (IsInside(shown[i], shown[j]) || IsInside(shown[j], shown[i])) continue;
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
        faults.push_back(where + ": " + ControlName(shown[i], a) + " on " + ControlName(shown[j], b));
    }
  }
}

// "Compressed size" and its value stand one row below "Original size" and its value, in the
// same column (rows are 26 pixels apart at 96 dpi, and the layout grows with the text size).
// Where the text size is no whole multiple of 96 dpi (168: 26 pixels become 45.5), each row's
// place is rounded on its own, so the rows may stand a pixel nearer or further.
void CollectSizesApart(const TfIOPreviews::TPage& page, const std::string& where, std::vector<std::string>& faults) {
  const int kRowPitch = vcl::AtScreenDpi(26);
  auto below = [kRowPitch](vcl::TControl* upper, vcl::TControl* lower) {
    return lower->Parent() == upper->Parent() && lower->Left() == upper->Left() &&
           std::abs(lower->Top() - (upper->Top() + kRowPitch)) <= 1;
  };
  if (!below(page.OriginalSizeCaption, page.CompressedSizeCaption) || !below(page.OriginalSize, page.CompressedSize))
    faults.push_back(where + ": sizes apart, original at " + std::to_string(page.OriginalSizeCaption->Left()) + "," +
                     std::to_string(page.OriginalSizeCaption->Top()) + ", compressed at " +
                     std::to_string(page.CompressedSizeCaption->Left()) + "," +
                     std::to_string(page.CompressedSizeCaption->Top()));
}

// A page's quality bar shows a thumb as thick as the rest of the layout is scaled: 10 pixels
// at 96 dpi, grown with the text size (a thumb left at 10 pixels is a notch beside a bar 2.5
// times its height at 240 dpi).
void CollectThinThumb(const TfIOPreviews::TPage& page, const std::string& where, std::vector<std::string>& faults) {
  if (!page.QualityBar || !page.QualityBar->Visible()) return;
  RECT thumb{};
  SendMessageA(page.QualityBar->Handle(), TBM_GETTHUMBRECT, 0, LPARAM(&thumb));
  const int expected = vcl::AtScreenDpi(10);
  if (thumb.bottom - thumb.top != expected)
    faults.push_back(where + ": the quality bar's thumb is " + std::to_string(thumb.bottom - thumb.top) +
                     " pixels thick, not " + std::to_string(expected));
}

// The simplified form's buttons stand 2 pixels below the pages, and its progress bar, 8 pixels
// tall, 2 below "Lock Preview", at 96 dpi: the gaps and the bar grow with the text size as the
// rest of the layout does, or the bar shrinks to a line beside text twice its size.
void CollectSimplifiedGaps(TfIOPreviews* form, const std::string& where, std::vector<std::string>& faults) {
  const int gap = vcl::AtScreenDpi(2);
  vcl::TPageControl* pages = form->PageControl();
  if (form->OKButton()->Top() != pages->Top() + pages->Height() + gap)
    faults.push_back(where + ": OK at " + std::to_string(form->OKButton()->Top()) + ", the pages end at " +
                     std::to_string(pages->Top() + pages->Height()));
  vcl::TCheckBox* lock = form->LockPreview();
  vcl::TProgressBar* bar = form->ProgressBar();
  if (bar->Top() != lock->Top() + lock->Height() + gap || bar->Height() != vcl::AtScreenDpi(8))
    faults.push_back(where + ": the progress bar at " + std::to_string(bar->Top()) + ", " +
                     std::to_string(bar->Height()) + " tall, \"Lock Preview\" ends at " +
                     std::to_string(lock->Top() + lock->Height()));
}

// In every language, both forms, with "&Apply" shown and not, on every page: no visible control
// of the dialog lies on another anywhere on the form (the page control, "Lock Preview", the
// progress bar, the buttons, each page's and group's controls), and each page keeps
// "Compressed size" directly below "Original size"; the simplified form keeps its gaps at the text
// size. The texts' widths are the driver's fonts':
// the table runs under the null driver and again on the display.
std::vector<std::string> PreviewsTest::DialogLayoutFaults() {
  ClearLanguageWords();
  FillLanguageWords();
  std::vector<std::string> faults;
  for (bool simplified : {false, true}) {
    io_->SetSimplifiedParamsDialogs(simplified);
    for (bool apply : {false, true}) {
      io_->SetPreviewsParams(apply ? ioppApplyButton : 0);
      for (int each = msEnglish; each <= msHungarian; ++each) {
        const auto language = static_cast<TMsgLanguage>(each);
        io_->SetMsgLanguage(language);
        form_ = nullptr;
        const std::string form = MsgLanguageNames()[language] + (simplified ? " simplified" : " full") +
                                 (apply ? " with Apply" : "");
        Run(1, {[&] {
          if (simplified) CollectSimplifiedGaps(form_, form, faults);
          for (int kind = 0; kind < TfIOPreviews::pkCount; ++kind) {
            TfIOPreviews::TPage& page = form_->Page(static_cast<TfIOPreviews::TPageKind>(kind));
            if (!page.Sheet->TabVisible()) continue;
            const std::string where = form + " " + page.Sheet->Caption();
            ShowPageAsATabClickDoes(form_->PageControl(), page.Sheet);
            if (form_->PageControl()->ActivePage() != page.Sheet) faults.push_back(where + ": not shown");
            CollectOverlapsInForm(form_, where, faults);
            CollectSizesApart(page, where, faults);
            CollectThinThumb(page, where, faults);
          }
          Click(form_->CancelButton());
        }});
      }
    }
  }
  io_->SetMsgLanguage(msEnglish);
  io_->SetPreviewsParams(0);
  return faults;
}

std::string ListedFaults(const std::vector<std::string>& faults) {
  std::string listed = std::to_string(faults.size()) + " faults:\n";
  for (const std::string& fault : faults) listed += fault + "\n";
  return listed;
}

TEST_F(PreviewsTest, NoControlOfTheDialogLiesOnAnotherAndTheSizesStayTogether) {
  const std::vector<std::string> faults = DialogLayoutFaults();
  EXPECT_TRUE(faults.empty()) << ListedFaults(faults);
}

// A picture of 160 x 120 whose JPEG and BMP files differ in size: pixel (x, y) is
// (3x, 2y, x xor y), each taken mod 256.
std::unique_ptr<TIEBitmap> SizesPicture() {
  auto bitmap = std::make_unique<TIEBitmap>(160, 120, ie24RGB);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) bitmap->SetPixel24(x, y, TRGB{uint8_t(3 * x), uint8_t(2 * y), uint8_t(x ^ y)});
  return bitmap;
}

// With "Lock Preview" off, a page shows the compressed size of the last preview of its own
// format, or "---" before there was one: never the size of a file of another format.
TEST_F(PreviewsTest, EachPageShowsOnlyTheCompressedSizeOfItsOwnFormat) {
  io_->SetAttachedIEBitmap(nullptr);
  picture_ = SizesPicture();
  io_->SetAttachedIEBitmap(picture_.get());
  io_->Params().JPEGQuality = 80;
  auto savedSize = [this](int32_t fileType) {
    std::unique_ptr<TImageIO> direct = TImageIO::CreateFromBitmap(picture_.get());
    direct->Params().Assign(io_->Params());
    vcl::TMemoryStream encoded;
    direct->SaveToStream(&encoded, fileType);
    return std::to_string(encoded.Size()) + " bytes";
  };
  const std::string jpeg = savedSize(3), bmp = savedSize(5);
  ASSERT_NE(jpeg, bmp);
  enum TAction { aOpened, aShown, aPreviewed };
  enum TFormat { fJPEG, fBMP, fPNG };
  struct TRow {
    TAction action;
    TFormat page;        // the page the action shows or previews
    const char* reads;   // the size the page then shows: "jpeg", "bmp" or "---"
  } rows[] = {
      {aOpened, fJPEG, "jpeg"},  {aShown, fBMP, "---"},   {aPreviewed, fBMP, "bmp"}, {aShown, fJPEG, "jpeg"},
      {aShown, fPNG, "---"},     {aShown, fBMP, "bmp"},   {aShown, fJPEG, "jpeg"},   {aPreviewed, fJPEG, "jpeg"},
      {aShown, fBMP, "bmp"},
  };
  for (bool simplified : {false, true}) {
    SCOPED_TRACE(simplified ? "simplified" : "full");
    io_->SetSimplifiedParamsDialogs(simplified);
    io_->Params().FileType = 3;
    auto sheetOf = [&](TFormat format) {
      const TfIOPreviews::TPageKind kinds[] = {simplified ? TfIOPreviews::pkJPEGSimple : TfIOPreviews::pkJPEG,
                                               TfIOPreviews::pkBMP, TfIOPreviews::pkPNG};
      return &form_->Page(kinds[format]);
    };
    std::vector<std::string> read(std::size(rows));
    std::vector<std::function<void()>> steps;
    for (size_t i = 0; i < std::size(rows); ++i)
      steps.push_back([&, i] {
        if (i > 0) read[i - 1] = sheetOf(rows[i - 1].page)->CompressedSize->Caption();
        const TRow& row = rows[i];
        if (row.action == aShown) ShowPageAsATabClickDoes(form_->PageControl(), sheetOf(row.page)->Sheet);
        if (row.action == aPreviewed) Click(form_->PreviewButton());
      });
    steps.push_back([&] {
      read.back() = sheetOf(rows[std::size(rows) - 1].page)->CompressedSize->Caption();
      Click(form_->CancelButton());
    });
    form_ = nullptr;
    Run(4 | 32 | 128, steps);
    const char* names[] = {"opened on", "shown", "previewed"};
    const char* formats[] = {"JPEG", "BMP", "PNG"};
    for (size_t i = 0; i < std::size(rows); ++i) {
      SCOPED_TRACE(std::to_string(i) + ": " + names[rows[i].action] + " " + formats[rows[i].page]);
      const std::string expected = rows[i].reads == std::string("jpeg") ? jpeg : rows[i].reads == std::string("bmp") ? bmp : "---";
      EXPECT_EQ(read[i], expected);
    }
  }
}

// The characters of a text that the font has no glyph for (GetGlyphIndicesW marks them): the
// "&" that marks a key and the characters that only steer others (no glyph of their own) apart.
std::u16string CharactersWithoutGlyphs(HFONT font, const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::u16string missing;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'&') {
      if (i + 1 >= text.size() || text[i + 1] != u'&') continue;
      ++i;
    }
    if (c == u' ' || IsFormatCharacter(c)) continue;
    WORD glyph = 0;
    const WCHAR wide = c;
    if (GetGlyphIndicesW(dc, &wide, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph == 0xFFFF) missing += c;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return missing;
}

// The font a window draws its text with: the one it answers WM_GETFONT with, else the system's.
HFONT FontOfWindow(HWND wnd) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(wnd, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Opens the palette dialog from the full GIF page's "Background" panel (modal within the
// preview dialog: the next step answers it).
void OpenPaletteDialog(TfIOPreviews* form) {
  ShowPageAsATabClickDoes(form->PageControl(), form->Page(TfIOPreviews::pkGIF).Sheet);
  HWND panel = form->Page(TfIOPreviews::pkGIF).Background->Handle();
  PostMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// In every language each character of every button and tab of the preview dialog, and of the
// Cancel of the palette dialog it opens, has a glyph in the font the window draws with.
TEST_F(PreviewsTest, EveryButtonTabAndThePaletteDialogsCancelHaveGlyphsInEveryLanguage) {
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(false);
  io_->SetPreviewsParams(ioppApplyButton);
  std::vector<std::string> faults;
  for (int each = msEnglish; each <= msHungarian; ++each) {
    const auto language = static_cast<TMsgLanguage>(each);
    const std::string name = MsgLanguageNames()[language];
    io_->SetMsgLanguage(language);
    form_ = nullptr;
    bool paletteShown = false;
    auto check = [&](HWND wnd, const std::u16string& text, const std::string& what) {
      const std::u16string missing = CharactersWithoutGlyphs(FontOfWindow(wnd), text);
      if (!missing.empty())
        faults.push_back(name + " " + what + " " + vcl::Utf16ToAnsi(text) + ": " + std::to_string(missing.size()) +
                         " of its characters without a glyph");
    };
    Run(1, {[&] {
              for (vcl::TButton* button : {form_->OKButton(), form_->CancelButton(), form_->PreviewButton(), form_->ApplyButton()})
                check(button->Handle(), TextAskedWide(button->Handle()), "button");
              for (int i = 0; i < form_->PageControl()->PageCount(); ++i)
                check(form_->PageControl()->Handle(), form_->PageControl()->Pages(i)->WideText(), "tab");
              OpenPaletteDialog(form_);
            },
            [&] {
              HWND palette = FindWindowA(nullptr, "Palette");
              paletteShown = palette != nullptr;
              HWND button = palette ? GetWindow(palette, GW_CHILD) : nullptr;
              if (!button) return;
              check(button, TextAskedWide(button), "palette dialog's");
              PostMessageA(button, BM_CLICK, 0, 0);
            },
            [&] { Click(form_->CancelButton()); }});
    if (!paletteShown) faults.push_back(name + ": no palette dialog");
  }
  io_->SetMsgLanguage(msEnglish);
  EXPECT_TRUE(faults.empty()) << ListedFaults(faults);
}

// The JPEG page's expert settings sit in its " Advanced " group, the TIFF page's document
// fields in " Scanned document info "; both groups lie inside their pages.
TEST_F(PreviewsTest, TheJPEGAndTIFFPagesGroupTheirFields) {
  io_->SetSimplifiedParamsDialogs(false);
  io_->SetMsgLanguage(msEnglish);
  struct TGroupSeen {
    std::string caption;
    std::vector<bool> inside;
    bool fits = false;
    std::string where;
  };
  TGroupSeen jpeg, tiff;
  // Every page has the size of the page shown (a hidden page is not laid out).
  auto look = [this](TfIOPreviews::TPage& page, std::vector<vcl::TControl*> fields, TGroupSeen& seen) {
    vcl::TTabSheet* shown = form_->PageControl()->ActivePage();
    ASSERT_NE(page.Group, nullptr);
    seen.caption = page.Group->Caption();
    for (vcl::TControl* field : fields)
      seen.inside.push_back(field->Parent() == page.Group && field->Left() >= 0 && field->Top() >= 0 &&
                            field->Left() + field->Width() <= page.Group->Width() &&
                            field->Top() + field->Height() <= page.Group->Height());
    seen.fits = page.Group->Parent() == page.Sheet && page.Group->Left() + page.Group->Width() <= shown->ClientWidth() &&
                page.Group->Top() + page.Group->Height() <= shown->ClientHeight();
    seen.where = std::to_string(page.Group->Left()) + "," + std::to_string(page.Group->Top()) + " " +
                 std::to_string(page.Group->Width()) + "x" + std::to_string(page.Group->Height()) + " in " +
                 std::to_string(shown->ClientWidth()) + "x" + std::to_string(shown->ClientHeight());
  };
  Run(4 | 8, {[&] {
    TfIOPreviews::TPage& j = form_->Page(TfIOPreviews::pkJPEG);
    look(j, {j.DCTMethod, j.Smoothing, j.Photometric, j.OptimalHuffman, j.Progressive}, jpeg);
    TfIOPreviews::TPage& t = form_->Page(TfIOPreviews::pkTIFF);
    look(t, {t.HorizPosition, t.VertPosition, t.Name, t.Description, t.PageName, t.PageNumber, t.PageCount}, tiff);
    Click(form_->CancelButton());
  }});
  EXPECT_EQ(jpeg.caption, " Advanced ");
  EXPECT_EQ(jpeg.inside, std::vector<bool>(5, true));
  EXPECT_TRUE(jpeg.fits) << jpeg.where;
  EXPECT_EQ(tiff.caption, " Scanned document info ");
  EXPECT_EQ(tiff.inside, std::vector<bool>(7, true));
  EXPECT_TRUE(tiff.fits) << tiff.where;
}

// On a real display the pages with groups, in a Greek and in a Japanese dialog, show what a full
// repaint of them shows (MERGEON_SCREEN_SHOTS keeps the pictures). The dialog opens on the page
// of the block's file type.
class ScreenPreviews : public PreviewsTest {};

// Dutch and Russian lay their pages out for captions longer than the English ones.
TEST_F(ScreenPreviews, PagesInEightLanguagesShowWhatAFullRepaintShows) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(false);
  struct TShownPage {
    int32_t fileType;
    TfIOPreviews::TPageKind kind;
    const char* name;
  } pages[] = {{3, TfIOPreviews::pkJPEG, "JPEG"}, {1, TfIOPreviews::pkTIFF, "TIFF"},
               {2, TfIOPreviews::pkGIF, "GIF"},   {8, TfIOPreviews::pkPNG, "PNG"}};
  for (TMsgLanguage language :
       {msGreek, msJapanese, msChinese, msChineseTraditional, msKorean, msFarsi, msDutch, msRussian}) {
    io_->SetMsgLanguage(language);
    for (const TShownPage& page : pages) {
      const std::string name = MsgLanguageNames()[language] + "-" + page.name;
      SCOPED_TRACE(name);
      io_->Params().FileType = page.fileType;
      form_ = nullptr;
      Run(1, {[&] {
                EXPECT_EQ(form_->PageControl()->ActivePage(), form_->Page(page.kind).Sheet);
                EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), name), 0);
              },
              [&] { Click(form_->CancelButton()); }});
    }
  }
  io_->SetMsgLanguage(msEnglish);
}

// A picture several times larger than the views, in blocks of colour over gradients, so that a
// result drawn at another zoom or place than the source shows it.
std::unique_ptr<TIEBitmap> LargePicture() {
  auto bitmap = std::make_unique<TIEBitmap>(1200, 800, ie24RGB);
  for (int32_t y = 0; y < 800; ++y)
    for (int32_t x = 0; x < 1200; ++x) {
      const bool block = ((x / 60) + (y / 40)) % 2 == 0;
      bitmap->SetPixel24(x, y, TRGB{uint8_t(block ? 255 - x / 5 : x / 5), uint8_t(y * 255 / 799), uint8_t(block ? 40 : 200)});
    }
  return bitmap;
}

// The pixels of the two views' client areas where they differ; -1 when they are of other sizes
// or cannot be read.
int ViewsDiffer(TImageView* a, TImageView* b) {
  const screen_test::Capture first = screen_test::CaptureDisplayClient(a->Handle());
  const screen_test::Capture second = screen_test::CaptureDisplayClient(b->Handle());
  if (first.Empty() || first.width != second.width || first.height != second.height) return -1;
  int differing = 0;
  for (size_t i = 0; i < first.pixels.size(); ++i) differing += first.pixels[i] != second.pixels[i];
  return differing;
}

// The PNG page writes 16 million colours without loss: the result read back from the file shows
// exactly what the source shows, at the zoom that fits the picture in the view and at a zoom and
// place chosen later in the source, and the dialog shows what a full repaint shows.
TEST_F(ScreenPreviews, ALargeLosslessResultShowsWhatTheSourceShows) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetAttachedIEBitmap(nullptr);
  picture_ = LargePicture();
  io_->SetAttachedIEBitmap(picture_.get());
  io_->SetSimplifiedParamsDialogs(false);
  io_->Params().FileType = 8;
  io_->Params().SamplesPerPixel = 3;
  io_->Params().BitsPerSample = 8;
  int fitted = -1, moved = -1, fittedRepaint = -1, movedRepaint = -1;
  double fitZoom = 0, resultZoom = 0;
  Run(8 | 128, {[&] {
                  fitZoom = form_->SourceView()->Zoom();
                  screen_test::WaitUntilQueueHandled();
                  fitted = ViewsDiffer(form_->SourceView(), form_->ResultView());
                  fittedRepaint = screen_test::PixelsAFullRepaintChanges(form_->Handle(), "large-fitted");
                  form_->SourceView()->SetZoom(50);
                  form_->SourceView()->SetViewXY(300, 200);
                  resultZoom = form_->ResultView()->Zoom();
                  screen_test::WaitUntilQueueHandled();
                  moved = ViewsDiffer(form_->SourceView(), form_->ResultView());
                  movedRepaint = screen_test::PixelsAFullRepaintChanges(form_->Handle(), "large-moved");
                },
                [&] { Click(form_->CancelButton()); }});
  EXPECT_LT(fitZoom, 100);
  EXPECT_EQ(fitted, 0);
  EXPECT_EQ(fittedRepaint, 0);
  EXPECT_DOUBLE_EQ(resultZoom, 50);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(movedRepaint, 0);
}

// The simplified dialog's short pages show their sizes beside their fields, in English and in
// languages of other scripts, as a full repaint shows them.
TEST_F(ScreenPreviews, SimplifiedPagesShowWhatAFullRepaintShows) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(true);
  struct TShownPage {
    int32_t fileType;
    const char* name;
  } pages[] = {{1, "TIFF"}, {14, "JPEG2000"}};
  for (TMsgLanguage language : {msEnglish, msJapanese, msFarsi}) {
    io_->SetMsgLanguage(language);
    for (const TShownPage& page : pages) {
      const std::string name = MsgLanguageNames()[language] + "-simplified-" + page.name;
      SCOPED_TRACE(name);
      io_->Params().FileType = page.fileType;
      form_ = nullptr;
      bool sizesShown = false;
      Run(1, {[&] {
                TfIOPreviews::TPage* shown = form_->ActiveFormatPage();
                ASSERT_NE(shown, nullptr);
                const int bottom = shown->Sheet->ClientHeight();
                sizesShown = shown->CompressedSize->Caption() != "---" &&
                             shown->CompressedSize->Top() + shown->CompressedSize->Height() <= bottom &&
                             shown->CompressedSizeCaption->Top() + shown->CompressedSizeCaption->Height() <= bottom;
                EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), name), 0);
              },
              [&] { Click(form_->CancelButton()); }});
      EXPECT_TRUE(sizesShown);
    }
  }
  io_->SetMsgLanguage(msEnglish);
}

namespace {

// The centre of a tab of the page control, on the screen.
POINT PreviewsTabCentre(vcl::TPageControl* pages, int tab) {
  RECT rect{};
  SendMessageA(pages->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&rect));
  POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(pages->Handle(), &centre);
  return centre;
}

}  // namespace

// Tabs clicked one by one, and in quick succession, show their pages as a full repaint does.
TEST_F(ScreenPreviews, ClickingATabShowsWhatAFullRepaintShows) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetSimplifiedParamsDialogs(false);
  io_->Params().FileType = 3;
  struct TClick {
    std::vector<int> tabs;
    int settleMs;
    const char* name;
  } clicks[] = {{{1}, 200, "second"}, {{2}, 200, "third"}, {{3}, 200, "fourth"}, {{0}, 200, "first"},
                {{3, 1, 2}, 0, "quick"}, {{0, 2}, 0, "quick-back"}};
  Run(4 | 8 | 16 | 32, {[&] {
        for (const TClick& click : clicks) {
          SCOPED_TRACE(click.name);
          for (int tab : click.tabs) screen_test::ClickAt(PreviewsTabCentre(form_->PageControl(), tab), 30, click.settleMs);
          screen_test::PumpUntil([&] { return form_->PageControl()->TabIndex() == click.tabs.back(); }, 2000);
          EXPECT_EQ(form_->PageControl()->ActivePage()->TabIndex(), click.tabs.back());
          screen_test::MovePointerAway();
          EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), std::string("tab-") + click.name), 0);
        }
      },
      [&] { Click(form_->CancelButton()); }});
}

namespace {

// A screen point inside a drawn button, 2 pixels in from its left edge, half way down.
POINT LeftEdgeOf(vcl::TWinControl* button) {
  POINT point{2, button->Height() / 2};
  ClientToScreen(button->Handle(), &point);
  return point;
}

// What the display shows of the window's client area once the program's paints have reached it
// and three readings in a row agree: readings of a display server running behind would agree
// on the screen before the paint.
screen_test::Capture StillClientCapture(HWND wnd) {
  screen_test::WaitUntilDrawnOnDisplay();
  screen_test::Capture last = screen_test::CaptureDisplayClient(wnd);
  int agreeing = 0;
  screen_test::PumpUntil(
      [&] {
        screen_test::Capture next = screen_test::CaptureDisplayClient(wnd);
        agreeing = screen_test::DifferingPixels(next, last) == 0 ? agreeing + 1 : 0;
        last = std::move(next);
        return agreeing >= 2;
      },
      5000);
  return last;
}

}  // namespace

// The layout table with the display's fonts, whose widths differ from the null driver's.
TEST_F(ScreenPreviews, NoControlOfTheDialogLiesOnAnotherWithTheDisplaysFonts) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const std::vector<std::string> faults = DialogLayoutFaults();
  EXPECT_TRUE(faults.empty()) << ListedFaults(faults);
}

// Both forms, with "&Apply" shown, on every page, at the screen's text size: the whole dialog
// inside the work area and each control whole inside its parent, so that on a short screen no
// button falls below the screen's edge.
TEST_F(ScreenPreviews, NoControlFallsOutsideTheScreen) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetPreviewsParams(ioppApplyButton);
  std::vector<std::string> faults;
  for (bool simplified : {false, true}) {
    io_->SetSimplifiedParamsDialogs(simplified);
    form_ = nullptr;
    Run(1, {[&] {
      for (int kind = 0; kind < TfIOPreviews::pkCount; ++kind) {
        TfIOPreviews::TPage& page = form_->Page(static_cast<TfIOPreviews::TPageKind>(kind));
        if (!page.Sheet->TabVisible()) continue;
        ShowPageAsATabClickDoes(form_->PageControl(), page.Sheet);
        screen_test::WaitUntilQueueHandled();
        const std::string where = std::string(simplified ? "simplified " : "full ") + page.Sheet->Caption() + ": ";
        for (const std::string& fault : screen_test::WindowFitFaults(form_->Handle())) faults.push_back(where + fault);
        // Every enabled control of the page and of the dialog around it is the window a click
        // at its centre reaches.
        for (const std::string& fault : screen_test::ReachOf(form_->Handle()).faults) faults.push_back(where + fault);
      }
      // The display shows the dialog as a full repaint draws it.
      const std::string form = simplified ? "simplified" : "full";
      form_->WaitForPreviews();
      screen_test::WaitUntilDrawnOnDisplay();
      const RECT work = screen_test::PrimaryWorkArea();
      const std::string name = "previews-dpi" + std::to_string(vcl::Screen->PixelsPerInch()) + "-" +
                               std::to_string(work.right) + "x" + std::to_string(work.bottom) + "-from" +
                               std::to_string(work.top) + "-" + form;
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), name), 0) << form;
      Click(form_->CancelButton());
    }});
  }
  io_->SetPreviewsParams(0);
  EXPECT_TRUE(faults.empty()) << ListedFaults(faults);
}

// A click on the left of a button of the simplified dialog presses the button, in the language
// whose "Lock Preview" is longest (Swedish), and beside "&Apply".
TEST_F(ScreenPreviews, AClickOnTheLeftOfOKEndsTheSimplifiedDialog) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(true);
  io_->SetMsgLanguage(msSwedish);
  bool locked = true;
  int repaintChanges = -1;
  const bool accepted = Run(1, {[&] {
    repaintChanges = screen_test::PixelsAFullRepaintChanges(form_->Handle(), "swedish-simplified");
    screen_test::ClickAt(LeftEdgeOf(form_->OKButton()), 30, 200);
    locked = form_->LockPreview()->Checked();
  }});
  screen_test::MovePointerAway();
  io_->SetMsgLanguage(msEnglish);
  EXPECT_EQ(repaintChanges, 0);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(lastModalResult_, vcl::mrOk);
  EXPECT_FALSE(locked);
}

TEST_F(ScreenPreviews, AClickOnTheLeftOfApplyApplies) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetSimplifiedParamsDialogs(true);
  io_->SetMsgLanguage(msEnglish);
  io_->SetPreviewsParams(ioppApplyButton);
  io_->Params().JPEGQuality = 80;
  bool enabledBefore = false, enabledAfter = true, locked = true;
  int32_t applied = 0;
  Run(4, {
             [&] { Type(form_->Page(TfIOPreviews::pkJPEGSimple).Quality, "44"); },
             [&] {
               enabledBefore = form_->ApplyButton()->Enabled();
               screen_test::ClickAt(LeftEdgeOf(form_->ApplyButton()), 30, 200);
               screen_test::MovePointerAway();
             },
             [&] {
               enabledAfter = form_->ApplyButton()->Enabled();
               locked = form_->LockPreview()->Checked();
               applied = io_->Params().JPEGQuality;
               Click(form_->CancelButton());
             },
         });
  EXPECT_TRUE(enabledBefore);
  EXPECT_EQ(applied, 44);
  EXPECT_FALSE(enabledAfter);
  EXPECT_FALSE(locked);
}

// The palette dialog's Cancel shows its Japanese and its Farsi word in glyphs: what the display
// shows of it differs from the same button holding as many characters no font has (boxes).
TEST_F(ScreenPreviews, ThePaletteDialogsCancelShowsItsWordInGlyphs) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(false);
  for (TMsgLanguage language : {msJapanese, msFarsi}) {
    const std::string name = MsgLanguageNames()[language] + "-palette-cancel";
    SCOPED_TRACE(name);
    io_->SetMsgLanguage(language);
    form_ = nullptr;
    int repaintChanges = -1, differing = -1;
    std::u16string shown;
    Run(1, {[&] { OpenPaletteDialog(form_); },
            [&] {
              HWND palette = FindWindowA(nullptr, "Palette");
              HWND button = palette ? GetWindow(palette, GW_CHILD) : nullptr;
              if (!button) return;
              screen_test::MovePointerAway();
              repaintChanges = screen_test::PixelsAFullRepaintChanges(palette, name);
              shown = TextAskedWide(button);
              const screen_test::Capture drawn = StillClientCapture(button);
              screen_test::SaveCapture(drawn, name + "-drawn");
              // The same number of characters, each one that no font has.
              std::u16string boxes = u"&";
              for (char16_t c : shown)
                if (c != u'&' && !IsFormatCharacter(c)) boxes += u'\u0378';
              vcl::TControl* cancel = vcl::FindControl(button);
              if (!cancel) return;
              cancel->SetWideText(boxes);
              RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
              const screen_test::Capture asBoxes = StillClientCapture(button);
              screen_test::SaveCapture(asBoxes, name + "-as-boxes");
              differing = screen_test::DifferingPixels(drawn, asBoxes);
              PostMessageA(button, BM_CLICK, 0, 0);
            },
            [&] { Click(form_->CancelButton()); }});
    EXPECT_EQ(shown, u"&" + GetLanguageWord(4, language));
    EXPECT_EQ(repaintChanges, 0);
    EXPECT_GT(differing, 0);
  }
  io_->SetMsgLanguage(msEnglish);
}

TEST_F(PreviewsTest, AColourPanelOffersTheResultsPaletteAndOKStoresTheChoice) {
  io_->SetSimplifiedParamsDialogs(false);
  HWND palette = nullptr;
  int32_t colours = 0;
  TRGB offered{};
  Run(16, {
              // Four colours: the result read back from the file has a palette of (at most) four.
              [&] { Choose(form_->Page(TfIOPreviews::pkGIF).Colours, 1); },
              [&] { Click(form_->PreviewButton()); },
              [&] {
                TIOParamsVals& result = form_->ResultView()->GetIO()->Params();
                colours = result.ColorMapCount;
                if (colours > 0) offered = result.ColorMap[colours - 1];
                // Opens the palette dialog, modal within this one; the next steps answer it.
                PostMessageA(form_->Page(TfIOPreviews::pkGIF).Background->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                PostMessageA(form_->Page(TfIOPreviews::pkGIF).Background->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
              },
              [&] { palette = FindWindowA(nullptr, "Palette"); },
              [&] {
                // The last colour the result has, then a click on it.
                const int x = (colours - 1) * 16 + 8;
                PostMessageA(palette, WM_MOUSEMOVE, 0, MAKELPARAM(x, 8));
                PostMessageA(palette, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 8));
                PostMessageA(palette, WM_LBUTTONUP, 0, MAKELPARAM(x, 8));
              },
              [&] { Click(form_->OKButton()); },
          });
  ASSERT_NE(palette, nullptr);
  ASSERT_GT(colours, 0);
  EXPECT_LE(colours, 4);
  EXPECT_EQ(io_->Params().BitsPerSample, 2);
  EXPECT_EQ(io_->Params().GIFBackground.r, offered.r);
  EXPECT_EQ(io_->Params().GIFBackground.g, offered.g);
  EXPECT_EQ(io_->Params().GIFBackground.b, offered.b);
}

// The palette dialog opened from a colour panel speaks the form's language: its Cancel button
// holds "&" and the language's word, read back from its window as other programs read it.
TEST_F(PreviewsTest, ThePaletteDialogsCancelIsInTheFormsLanguage) {
  ClearLanguageWords();
  FillLanguageWords();
  io_->SetSimplifiedParamsDialogs(false);
  for (TMsgLanguage language : {msEnglish, msFrench, msGerman, msGreek, msJapanese}) {
    SCOPED_TRACE(MsgLanguageNames()[language]);
    io_->SetMsgLanguage(language);
    form_ = nullptr;
    std::u16string cancel;
    bool paletteShown = false;
    Run(16, {
                [&] {
                  HWND panel = form_->Page(TfIOPreviews::pkGIF).Background->Handle();
                  PostMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                  PostMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
                },
                [&] {
                  HWND palette = FindWindowA(nullptr, "Palette");
                  paletteShown = palette != nullptr;
                  HWND button = palette ? GetWindow(palette, GW_CHILD) : nullptr;
                  if (!button) return;
                  cancel = TextAskedWide(button);
                  PostMessageA(button, BM_CLICK, 0, 0);
                },
                [&] { Click(form_->CancelButton()); },
            });
    ASSERT_TRUE(paletteShown);
    EXPECT_EQ(cancel, u"&" + GetLanguageWord(4, language));
  }
  io_->SetMsgLanguage(msEnglish);
}

TEST(PreviewsTIFFList, CompressionsMapToTheItemsShown) {
  struct Case {
    int32_t compression;
    int32_t withLZW, withoutLZW;
  } cases[] = {{0, 0, 0}, {4, 4, 4}, {5, 5, 0}, {7, 6, 5}, {8, 7, 6}, {9, 8, 7}, {11, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    EXPECT_EQ(TfIOPreviews::TIFFCompressionToIndex(c.compression, true), c.withLZW);
    EXPECT_EQ(TfIOPreviews::TIFFCompressionToIndex(c.compression, false), c.withoutLZW);
  }
  // Back from the items: without LZW the eight items are none, four CCITT kinds, JPEG,
  // PackBits and deflate.
  const int32_t withoutLZW[] = {0, 1, 2, 3, 4, 7, 8, 9};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(TfIOPreviews::TIFFIndexToCompression(i, false), withoutLZW[i]);
  const int32_t withLZW[] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(TfIOPreviews::TIFFIndexToCompression(i, true), withLZW[i]);
}

namespace {

// Waits, handling none of them, until a key message waits in the thread's queue: the key is then
// left to whichever loop runs next.
bool WaitForKeyInQueue() {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 5000) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_KEY);
  }
  return false;
}

// A key given on the display, once it has been handled: `done` holds within a few seconds.
void PressUntil(const std::string& key, const std::function<bool()>& done, const std::string& what) {
  ASSERT_TRUE(display_input::PressKey(key));
  ASSERT_TRUE(program_pump::PumpUntil(done, 5000)) << key << ": " << what;
}

}  // namespace

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages by real keys, round every visible page and back,
// from a field of the page (the keys go to the first stop of the page shown) and from the tabs
// (the keys stay there).
TEST_F(ScreenPreviews, CtrlTabTurnsThePagesFromInsideAPageAndFromTheTabs) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetSimplifiedParamsDialogs(false);
  Run(4 | 8 | 16 | 32 | 64 | 128 | 256 | 512, {[&] {
        ASSERT_TRUE(display_input::WaitForKeyboardFocus(form_->Handle(), 5000));
        vcl::TPageControl* pages = form_->PageControl();
        std::vector<vcl::TTabSheet*> shown;
        for (int i = 0; i < pages->PageCount(); ++i)
          if (pages->Pages(i)->TabVisible()) shown.push_back(pages->Pages(i));
        ASSERT_GT(shown.size(), 2u);
        const auto at = [&] { return std::find(shown.begin(), shown.end(), pages->ActivePage()) - shown.begin(); };
        vcl::TWinControl* field = pages->ActivePage()->FindNextControl(nullptr, true, true, false);
        ASSERT_NE(field, nullptr);
        field->SetFocus();
        struct TTurn {
          const char* key;
          int by;
        } const turns[] = {{"ctrl+Tab", 1}, {"ctrl+shift+Tab", -1}};
        for (const TTurn& turn : turns) {
          for (size_t step = 0; step <= shown.size(); ++step) {
            SCOPED_TRACE(std::string(turn.key) + " from " + pages->ActivePage()->Caption());
            const long expected = (at() + turn.by + long(shown.size())) % long(shown.size());
            PressUntil(turn.key, [&] { return at() == expected; }, "the page did not turn");
            vcl::TWinControl* first = pages->ActivePage()->FindNextControl(nullptr, true, true, false);
            EXPECT_TRUE(first ? GetFocus() == first->Handle() : GetFocus() == pages->Handle())
                << "the keys are not on the first stop of the page shown";
          }
        }
        pages->SetFocus();
        for (const TTurn& turn : turns) {
          SCOPED_TRACE(std::string(turn.key) + " from the tabs");
          const long expected = (at() + turn.by + long(shown.size())) % long(shown.size());
          PressUntil(turn.key, [&] { return at() == expected; }, "the page did not turn");
          EXPECT_EQ(GetFocus(), pages->Handle());
        }
        EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), "pages-turned-by-keys"), 0);
        Click(form_->CancelButton());
      }});
}

// With "&Apply" shown, Tab goes through the buttons as they stand from left to right, and
// Shift+Tab back.
TEST_F(ScreenPreviews, TabGoesThroughTheButtonsFromLeftToRight) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetSimplifiedParamsDialogs(false);
  io_->SetPreviewsParams(ioppApplyButton);
  Run(4, {[&] { Type(form_->Page(TfIOPreviews::pkJPEG).Quality, "44"); },
          [&] {
            ASSERT_TRUE(form_->ApplyButton()->Enabled());
            ASSERT_TRUE(display_input::WaitForKeyboardFocus(form_->Handle(), 5000));
            const std::vector<vcl::TButton*> buttons = {form_->ApplyButton(), form_->OKButton(), form_->CancelButton(),
                                                        form_->PreviewButton()};
            for (size_t i = 1; i < buttons.size(); ++i)
              ASSERT_LT(buttons[i - 1]->Left(), buttons[i]->Left()) << buttons[i]->Caption() << " stands further left";
            buttons.front()->SetFocus();
            for (size_t i = 1; i < buttons.size(); ++i)
              PressUntil("Tab", [&] { return GetFocus() == buttons[i]->Handle(); },
                         "Tab did not go to " + buttons[i]->Caption());
            for (size_t i = buttons.size() - 1; i-- > 0;)
              PressUntil("shift+Tab", [&] { return GetFocus() == buttons[i]->Handle(); },
                         "Shift+Tab did not go back to " + buttons[i]->Caption());
            Click(form_->CancelButton());
          }});
  io_->SetPreviewsParams(0);
}

// A colour field is a Tab stop whose focus shows; Space opens the result's palette, whose cells
// the arrows walk, and Enter there chooses the colour OK stores. Enter on the field opens it too,
// and Escape in the palette chooses nothing.
TEST_F(ScreenPreviews, AColourFieldIsReachedByTabAndChosenByKeys) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  io_->SetSimplifiedParamsDialogs(false);
  struct TCase {
    const char* name;
    const char* open;     // the key that opens the palette on the field
    const char* answer;   // the key that ends the palette
    bool chosen;
  } const cases[] = {{"Space, Enter", "space", "Return", true}, {"Enter, Escape", "Return", "Escape", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    io_->Params().GIFBackground = TRGB{1, 2, 3};
    HWND palette = nullptr;
    int32_t colours = 0;
    TRGB last{};
    Run(16, {
                [&] { Choose(form_->Page(TfIOPreviews::pkGIF).Colours, 1); },
                [&] { Click(form_->PreviewButton()); },
                [&] {
                  TIOParamsVals& result = form_->ResultView()->GetIO()->Params();
                  colours = result.ColorMapCount;
                  if (colours > 0) last = result.ColorMap[colours - 1];
                  ASSERT_TRUE(display_input::WaitForKeyboardFocus(form_->Handle(), 5000));
                  TfIOPreviews::TPage& page = form_->Page(TfIOPreviews::pkGIF);
                  page.Interlaced->SetFocus();
                  PressUntil("Tab", [&] { return GetFocus() == page.Background->Handle(); },
                             "Tab did not reach the background's field");
                  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), "colour-field-focused"), 0);
                  // The focus shows: a black ring inside a white one, inside the field's edge.
                  const int line = vcl::AtScreenDpi(1);
                  const screen_test::Capture field = screen_test::CaptureDisplayClient(page.Background->Handle());
                  POINT ring{2 * line, field.height / 2};
                  ClientToScreen(page.Background->Handle(), &ring);
                  EXPECT_EQ(field.At(ring.x, ring.y), 0xFFFFFFu);
                  EXPECT_EQ(field.At(ring.x + line, ring.y), 0x000000u);
                  // The key opens the palette once the dialog's loop takes it, after this step; the
                  // palette's own modal loop then runs the next step.
                  ASSERT_TRUE(display_input::PressKey(c.open));
                  ASSERT_TRUE(WaitForKeyInQueue()) << c.open << " did not come";
                },
                [&] {
                  const auto opened = [&] { return (palette = FindWindowA(nullptr, "Palette")) != nullptr; };
                  ASSERT_TRUE(program_pump::PumpUntil(opened, 5000))
                      << "no palette opened";
                  auto* dialog = dynamic_cast<TImagePaletteDialog*>(vcl::FindControl(palette));
                  ASSERT_NE(dialog, nullptr);
                  ASSERT_TRUE(display_input::WaitForKeyboardFocus(palette, 5000));
                  PressUntil("End", [&] { return dialog->SelectedIndex() == colours - 1; }, "End went elsewhere");
                  // The palette's loop, which runs this step, ends it after the step.
                  PressUntil(
                      c.answer, [&] { return dialog->ModalResult() != vcl::mrNone; }, "the palette was not ended");
                },
                [&] {
                  EXPECT_EQ(GetFocus(), form_->Page(TfIOPreviews::pkGIF).Background->Handle())
                      << "the keys did not come back to the field";
                  Click(form_->OKButton());
                },
            });
    ASSERT_GT(colours, 0);
    const TRGB expected = c.chosen ? last : TRGB{1, 2, 3};
    EXPECT_EQ(io_->Params().GIFBackground.r, expected.r);
    EXPECT_EQ(io_->Params().GIFBackground.g, expected.g);
    EXPECT_EQ(io_->Params().GIFBackground.b, expected.b);
  }
}

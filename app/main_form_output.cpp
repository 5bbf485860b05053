// TForm1's output and view commands: save the result as a JPEG file, copy it to the
// clipboard, start over with a blank base from the new-image panel, and zoom the view.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "app/immediate_repaint.h"
#include "app/main_form.h"
#include "app/new_image_memory.h"
#include "app/picture_memory.h"
#include "imaging/io/image_io.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/clipboard.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/platform_unusable_names.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/stdctrls/stdctrls.h"

namespace app {

namespace {
// The saved result's JPEG quality, whatever was used before.
constexpr int32_t kSaveQuality = 70;
// A new base is transparent white.
constexpr bitmap::TColor32 kNewBaseColour = 0x00FFFFFF;

// Other programs on the display read a copied picture as a BMP file in one window property (a
// 14-byte file header, the 40-byte picture header, three colour masks at most and 4 bytes a
// pixel), and their display library refuses a property of 2^27 - 1 bytes or more: a larger
// copy would stand on the clipboard for nobody outside the program's platform to paste.
constexpr int64_t kClipboardPropertyLimit = (int64_t(1) << 27) - 1;
constexpr int64_t kClipboardPictureHeaders = 14 + 40 + 12;
constexpr int64_t kClipboardMaxPixels = (kClipboardPropertyLimit - 1 - kClipboardPictureHeaders) / 4;

// The size fields as the new-image panel's label names them.
const std::string kNewWidthName = "Image Width", kNewHeightName = "Image Height";
// The most of a refused size field's text its message repeats.
constexpr size_t kShownSideTextLength = 20;

// How long a copy to the clipboard is watched for the platform's emptying. The platform asks a
// program that does not answer twice (its targets, then its text) before it gives up, each ask a
// fixed count of short sleeps: about two seconds in all on a quiet machine, and several times
// that on a loaded one (one ask was seen taking three seconds with four busy programs on two
// cores). A watch of eight seconds ended before such an emptying came, and the copy was lost
// without a word.
constexpr uint64_t kCopyWatchMs = 30000;

// The pictures of a new image's size the command keeps (see NewImageBytes): measured, a
// 4000 x 20000 base took about 4.8 times its own bytes.
constexpr uint64_t kNewImagePictures = 5;

uint64_t newImageMemoryCeiling = 0;

// Whether the save by `path` may go on: asks "OK to overwrite <path>", the path in its own
// letters, when a file is there, since the user must see which file Yes replaces. A name that
// leads through a symbolic link names the file the link leads to, and a link that leads to no
// file yet is asked about too: either save writes elsewhere than the folder the user chose. A
// link the save refuses is not asked about; the save says why.
bool ConfirmOverwrite(const std::u16string& path) {
  const vcl::TSaveDestination destination = vcl::SaveDestinationOf(path);
  std::u16string text;
  // A folder is refused by the save itself, before anything is written.
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(destination.file.c_str()));
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (destination.refused || folder) return true;
  // A file reached by its short name (its own name holds what a platform path cannot) is
  // named as the folder lists it.
  const std::u16string shown = vcl::OwnNameOfShortName(path), shownFile = vcl::OwnNameOfShortName(destination.file);
  if (!destination.throughLink) {
    if (!vcl::FileExists(path)) return true;
    text = u"OK to overwrite " + shown;
  } else if (destination.exists) {
    text = u"OK to overwrite " + shownFile + u" (the file the link " + shown + u" leads to)";
  } else {
    text = u"OK to write " + shownFile + u", a new file the link " + shown + u" leads to";
  }
  std::unique_ptr<vcl::TMessageForm> form(
      vcl::CreateMessageDialog(text, vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo}));
  form->SetPosition(vcl::poScreenCenter);
  return form->ShowModal() == vcl::mrYes;
}
}  // namespace

uint64_t NewImageBytes(int32_t width, int32_t height) {
  return kNewImagePictures * uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 4;
}

uint64_t NewImageMemoryAvailable() {
  // What this process may still have, under its own limits: the machine's free memory says
  // nothing of a limit the process meets first.
  return newImageMemoryCeiling > 0 ? newImageMemoryCeiling : PictureMemoryRoom();
}

void SetNewImageMemoryCeiling(uint64_t bytes) { newImageMemoryCeiling = bytes; }

void TForm1::SaveBtnClick(vcl::TObject*) {
  FocusView();
  if (!SaveDialog->Execute()) return;
  // The name as the user gave it, in any script, all the way to the file: its code-page form
  // may lack letters or stand for another file.
  const std::u16string fileName = SaveDialog->WideFileName();
  if (!ConfirmOverwrite(fileName)) return;
  auto cannotSave = [&] {
    return vcl::Exception(u"Cannot save file \"" + vcl::WideFileNameForMessage(fileName) + u"\".");
  };
  // An empty result is no picture to save; the view may show the blank it shows before any image,
  // sized to the window, which is not the user's picture either.
  const bitmap::TBitmap32* result = WholeResult();
  if (result->IsEmpty()) throw cannotSave();
  // The writer works from a copy of the picture at most 4 bytes a pixel.
  TPictureHold hold(result->Width(), result->Height());
  hold.Bytes(uint64_t(result->Width()) * uint64_t(result->Height()) * 4);
  hold.Check();
  imaging::TImageIO* io = ImageView1->GetIO();
  io->Params().JPEGQuality = kSaveQuality;
  // A write the disk did not take raises its error here; a save refused without one (no
  // writer for the name) must not pass for a saved picture either.
  NamingShortMemory(result->Width(), result->Height(), [&] { io->SaveToFile(fileName); });
  FocusView();
  if (io->Aborting()) throw cannotSave();
}

void TForm1::CopyBtnClick(vcl::TObject*) {
  CopyResultToClipboard();
  // Watched for a while: see ClipboardEmptiedByAnother.
  copyWatch_ = {GetTickCount64(), FlattenImg->Bitmap()->ChangeStamp(), true, false};
  if (!watchingClipboard_) {
    vcl::Clipboard()->OnEmptiedByAnother = [this] {
      try {
        ClipboardEmptiedByAnother();
      } catch (...) {
        vcl::Application->HandleException(this);
      }
    };
    watchingClipboard_ = true;
  }
  FocusView();
}

// A program of the display that takes the clipboard and answers nothing keeps the platform
// waiting on it for five seconds; giving up, the platform empties the clipboard, and a copy
// made while it waited is lost without a word. Emptied so soon after a copy, with nothing in
// its place, the clipboard takes the same result once more; emptied again (the platform may
// wait on that program again), or after the result changed, the user is told.
void TForm1::ClipboardEmptiedByAnother() {
  if (!copyWatch_.watching) return;
  copyWatch_.watching = false;
  const uint64_t now = GetTickCount64();
  if (now - copyWatch_.since > kCopyWatchMs) return;
  if (!copyWatch_.copiedAgain && FlattenImg->Bitmap()->ChangeStamp() == copyWatch_.resultStamp) {
    CopyResultToClipboard();
    copyWatch_ = {now, copyWatch_.resultStamp, true, true};
    return;
  }
  throw vcl::EClipboardException(
      "The copied picture did not stay on the clipboard: another program took the clipboard and does not answer. "
      "Copy it again once that program has answered or ended.");
}

void TForm1::CopyResultToClipboard() {
  bitmap::TBitmap32* result = FlattenImg->Bitmap();
  if (int64_t(result->Width()) * result->Height() > kClipboardMaxPixels)
    throw vcl::Exception(vcl::Format("The picture is too large to copy to the clipboard (%d x %d pixels; other programs "
                                     "can paste at most %d pixels).",
                                     result->Width(), result->Height(), int32_t(kClipboardMaxPixels)));
  // Through a 32-bit platform bitmap: the clipboard holds the result at full size, in memory of
  // its own.
  TPictureHold hold(result->Width(), result->Height());
  hold.Section(vcl::TDibShape{result->Width(), result->Height(), 32, false});
  hold.Bytes(uint64_t(result->Width()) * uint64_t(result->Height()) * 4);
  hold.Take();
  MakeResultWhole();
  NamingShortMemory(result->Width(), result->Height(), [&] { vcl::Clipboard()->Assign(result); });
}

void TForm1::Zoom100BtnClick(vcl::TObject*) {
  ImageView1->SetZoom(100);
  FocusView();
}

void TForm1::ZoomFitBtnClick(vcl::TObject*) {
  ImageView1->Fit();
  FocusView();
}

// The new-image panel's one label names both sizes, "Image Width :", a run of spaces, then
// "Image Height :", each before its spin edit. The spaces grow with the screen's dpi by whole
// pixels, faster than the spin edits' positions, and pushed the second name under the height
// spin edit at 120 and 144 dpi: where the caption does not fit between the spin edits, its
// second name starts after the width spin edit as far as the first name ends before it.
void TForm1::FitNewSizeLabel() {
  std::string caption = NewSizeLabel->Caption();
  const size_t firstEnd = caption.find(':');
  const size_t secondStart = caption.find_first_not_of(' ', firstEnd + 1);
  if (firstEnd == std::string::npos || secondStart == std::string::npos) return;
  const std::string first = caption.substr(0, firstEnd + 1), second = caption.substr(secondStart);
  const int32_t left = NewSizeLabel->Left();
  const int32_t secondMin = NewWidthSpin->Left() + NewWidthSpin->Width();
  const int32_t secondMax = NewHeightSpin->Left() - 1;
  auto extent = [&](const std::string& text) { return vcl::ScreenTextExtent(NewSizeLabel->Font(), text).cx; };
  auto fits = [&](const std::string& text) {
    const int32_t start = left + extent(text.substr(0, text.find_first_not_of(' ', first.size())));
    return start >= secondMin && left + extent(text) <= secondMax;
  };
  if (fits(caption)) return;
  // As far from the width spin edit as the first name ends before it.
  const int32_t gap = std::max(NewWidthSpin->Left() - left - extent(first), 2);
  std::string spaces = " ";
  while (left + extent(first + spaces) < secondMin + gap && spaces.size() < caption.size()) spaces += ' ';
  NewSizeLabel->SetCaption(first + spaces + second);
}

void TForm1::NewBaseBtnClick(vcl::TObject*) {
  const bool hadKeys = HoldsKeys(this);
  FitNewSizeLabel();
  NewImgPanel->SetVisible(true);
  NewBaseBtn->SetEnabled(false);
  AboutBtn->SetEnabled(false);
  SetLoadButtons(false);
  SetResultButtons(false);
  KeepPanelsClear();
  if (hadKeys) KeepKeysInSight(NewWidthSpin);
}

void TForm1::NewCancelBtnClick(vcl::TObject*) {
  NewBaseBtn->SetEnabled(true);
  NewImgPanel->SetVisible(false);
  AboutBtn->SetEnabled(true);
  SetLoadButtons(true);
  PanelAbout->SetVisible(false);
  KeepPanelsClear();
  SetResultButtons(!BaseImg->Bitmap()->IsEmpty());
  FocusView();
}

// The side a size field of the new-image panel holds, named `name` as the panel's label names
// it: a text that is no whole number (an empty one, letters, more digits than a side can have),
// 0 or below is refused in words before anything changes. Taken as 0, it made an empty base
// that looked like a made image, with Save and Copy offered for nothing.
int32_t TForm1::NewImageSide(skin::TsSpinEdit* field, const std::string& name) {
  const std::optional<int32_t> side = field->TextValue();
  if (side && *side >= 1) return *side;
  // A text set by a program may be longer than the field lets a user type.
  std::string shown = field->Text();
  if (shown.size() > kShownSideTextLength) shown = shown.substr(0, kShownSideTextLength) + "...";
  throw vcl::Exception(name + " must be a whole number of pixels from 1 to " +
                       vcl::IntToStr(std::numeric_limits<int32_t>::max()) + ", not \"" + shown + "\".");
}

void TForm1::NewOKBtnClick(vcl::TObject*) {
  const int32_t width = NewImageSide(NewWidthSpin, kNewWidthName);
  const int32_t height = NewImageSide(NewHeightSpin, kNewHeightName);
  // Every picture the command sizes counts (one picture that fits is not five), beside the
  // present ones, which are given up only once the new ones are had: a size the memory cannot
  // hold is refused here, with the base still whole.
  if (NewImageBytes(width, height) > NewImageMemoryAvailable()) ThrowNotEnoughMemory(width, height, "a new image");
  TRefreshSizes after = RefreshSizes();
  after.baseWidth = width;
  after.baseHeight = height;
  TPictureHold hold(width, height, "a new image");
  // The merge image shares the base's pixels.
  hold.Bitmap(BaseImg->Bitmap(), width, height);
  HoldWorkingImages(hold, width, height);
  HoldRefresh(hold, after);
  hold.Take();
  bitmap::TBitmap32* base = BaseImg->Bitmap();
  base->SetSize(width, height);
  base->FillColor(kNewBaseColour);
  RepaintNow(BaseImg);
  MergeStartsAsBase();
  RepaintNow(MergeImg);
  SizeWorkingImages();
  OverlayModeSequence(true);
  OpacitySequence();
  SetResultButtons(!BaseImg->Bitmap()->IsEmpty());
  SetZoomButtons(true);
  SetLoadButtons(true);
  AboutBtn->SetEnabled(true);
  RefreshSequence(false);
  ZoomDecision();
  FocusView();
  NewImgPanel->SetVisible(false);
  KeepPanelsClear();
  NewBaseBtn->SetEnabled(true);
}

void TForm1::NewColourPanelClick(vcl::TObject*) {
  ColorDialogNew->SetColor(NewColourPanel->Color());
  if (ColorDialogNew->Execute()) NewColourPanel->SetColor(ColorDialogNew->Color());
}

}  // namespace app

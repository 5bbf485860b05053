#include "tests/session/form/form_session_actions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "tests/support/display_input.h"
#include "tests/support/file_helpers.h"
#include "tests/support/independent_decode.h"
#include "tests/support/magick_files.h"
#include "tests/support/session_watchdog.h"
#include "vcl/classes/stringlist.h"

namespace form_session {

namespace {

using session::TStepRandom;

// The controls of one slot: its Load and "Edit >>" buttons, its picture, its palette with the
// palette's title (where a drag moves it), its close button and its five edits.
struct TSlot {
  vcl::TControl* load;
  vcl::TControl* edit;
  bitmap::TImage32* picture;
  vcl::TWinControl* palette;
  vcl::TControl* title;
  vcl::TControl* close;
  vcl::TControl* edits[5];
};

TSlot Slot(app::TForm1& f, int32_t index) {
  if (index == 0)
    return {f.BaseBtn,      f.BaseEditBtn,  f.BaseImg,   f.BaseEditPanel, f.BasePalLabel, f.BaseCloseBtn,
            {f.BaseRotBtn, f.BaseFHBtn, f.BaseFVBtn, f.BaseGryBtn, f.BaseInvBtn}};
  if (index == 1)
    return {f.OverlayBtn,      f.OverlayEditBtn,  f.OverlayImg,   f.OverlayEditPanel, f.OverlayPalLabel, f.OverlayCloseBtn,
            {f.OverlayRotBtn, f.OverlayFHBtn, f.OverlayFVBtn, f.OverlayGryBtn, f.OverlayInvBtn}};
  return {f.MaskBtn,      f.MaskEditBtn,  f.MaskImg,   f.MaskEditPanel, f.MaskPalLabel, f.MaskCloseBtn,
          {f.MaskRotBtn, f.MaskFHBtn, f.MaskFVBtn, f.MaskGryBtn, f.MaskInvBtn}};
}

// The palette shown, through its "Edit >>" button when it is not (the button does nothing
// before the slot has a picture).
void ShowPalette(TFormSession& s, const TSlot& slot) {
  if (!Showing(slot.palette)) Click(s, slot.edit);
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A cheap fingerprint of a picture: its size and a hash of its pixels.
struct TPrint {
  int32_t width = 0, height = 0;
  uint64_t hash = 0;
  bool operator==(const TPrint&) const = default;
};

TPrint PrintOf(bitmap::TBitmap32* picture) {
  TPrint p{picture->Width(), picture->Height(), 1469598103934665603ull};
  const size_t pixels = size_t(p.width) * size_t(p.height);
  const bitmap::TColor32* bits = pixels ? picture->Bits() : nullptr;
  for (size_t i = 0; i < pixels; ++i) p.hash = (p.hash ^ bits[i]) * 1099511628211ull;
  return p;
}

std::string SizeText(int32_t w, int32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// The picture's size as its label gives it ("png 160x120 cut").
bool SizeInLabel(const std::string& label, int32_t& width, int32_t& height) {
  const size_t blank = label.find(' ');
  return blank != std::string::npos && std::sscanf(label.c_str() + blank + 1, "%dx%d", &width, &height) == 2;
}

void LoadSlot(TFormSession& s, TStepRandom& r) {
  const TSlot slot = Slot(*s.form, r.Below(3));
  const session::TPictureFile& file = s.pictures[size_t(r.Below(int32_t(s.pictures.size())))];
  const bool cancelled = r.Chance(8);
  s.plan.fileName = cancelled ? std::string() : Narrow(file.name);
  if (s.trace) std::printf("form session: %s: %s %s\n", s.Where().c_str(), cancelled ? "cancels" : "opens", file.label.c_str());
  const bool enabled = slot.load->Enabled();
  const TPrint before = PrintOf(slot.picture->Bitmap());
  if (!Click(s, slot.load)) return;
  const TPrint after = PrintOf(slot.picture->Bitmap());
  if (cancelled && !(after == before)) s.Fault("a cancelled Open changed the slot's picture");
  if (!s.messages.empty()) {
    if (!file.damaged) s.Fault("the load of " + file.label + " showed: " + s.messages.front());
    // A file the loader refuses leaves the slot as it was.
    if (!(after == before)) s.Fault("the refused load of " + file.label + " changed the slot's picture");
    return;
  }
  int32_t width = 0, height = 0;
  if (enabled && !cancelled && !file.damaged && SizeInLabel(file.label, width, height) &&
      (after.width != width || after.height != height))
    s.Fault("the load of " + file.label + " reported nothing and left the slot with " +
            SizeText(after.width, after.height));
}

void TogglePalette(TFormSession& s, TStepRandom& r) {
  const TSlot slot = Slot(*s.form, r.Below(3));
  if (Showing(slot.palette))
    Click(s, slot.close);
  else
    Click(s, slot.edit);
}

void EditSlot(TFormSession& s, TStepRandom& r) {
  const TSlot slot = Slot(*s.form, r.Below(3));
  vcl::TControl* edit = slot.edits[r.Below(5)];
  ShowPalette(s, slot);
  Click(s, edit);
}

void DragPalette(TFormSession& s, TStepRandom& r) {
  const TSlot slot = Slot(*s.form, r.Below(3));
  const int32_t dx = r.Between(-250, 250), dy = r.Between(-200, 200);
  ShowPalette(s, slot);
  if (!Showing(slot.title)) return;
  const POINT from = ScreenCentre(slot.title);
  Drag(s, from, {from.x + dx, from.y + dy});
}

// Chooses an item of a list as a hand does: the list dropped by a click, the first item taken
// with Home, then `index` steps down, and Return.
void ChooseInList(TFormSession& s, vcl::TControl* list, int32_t index) {
  if (!Click(s, list)) return;
  std::vector<std::string> keys = {"Home"};
  for (int32_t i = 0; i < index; ++i) keys.push_back("Down");
  keys.push_back("Return");
  PressKeys(s, keys);
}

void ChooseBlendMode(TFormSession& s, TStepRandom& r) {
  const int32_t count = s.form->BlendComboBox->Items()->Count();
  const int32_t index = r.Below(count);
  ShowPalette(s, Slot(*s.form, 1));
  ChooseInList(s, s.form->BlendComboBox, index);
}

void ChooseMaskPreset(TFormSession& s, TStepRandom& r) {
  const int32_t index = r.Below(s.form->MaskGradCombo->Items()->Count());
  ShowPalette(s, Slot(*s.form, 2));
  ChooseInList(s, s.form->MaskGradCombo, index);
}

void ChangeOpacity(TFormSession& s, TStepRandom& r) {
  static const char* const kBarKeys[] = {"Left", "Right", "Prior", "Next", "Home", "End", "Up", "Down"};
  const bool byKeys = r.Chance(50);
  std::vector<std::string> keys;
  for (int32_t i = r.Between(1, 3); i > 0; --i) keys.push_back(kBarKeys[r.Below(8)]);
  const int32_t dx = r.Between(-120, 120);
  ShowPalette(s, Slot(*s.form, 1));
  skin::TsTrackBar* bar = s.form->OpacityBar;
  if (!Showing(bar)) return;
  const vcl::TRect thumb = bar->ThumbRect();
  POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ClientToScreen(bar->Handle(), &grip);
  if (byKeys) {
    // A click on the thumb gives the bar the keys without moving it.
    ClickAt(s, grip);
    PressKeys(s, keys);
  } else {
    Drag(s, grip, {grip.x + dx, grip.y});
  }
}

void ChooseOverlayMode(TFormSession& s, TStepRandom& r) {
  const int32_t mode = r.Below(2);
  ShowPalette(s, Slot(*s.form, 1));
  if (!Showing(s.form->OverlayImageMode)) return;
  // A radio button is clicked on its circle, at its left.
  RECT button{};
  GetWindowRect(s.form->OverlayImageMode->Buttons(mode)->Handle(), &button);
  ClickAt(s, {button.left + 7, (button.top + button.bottom) / 2});
}

// Types a number into a spin edit: a click in its text, the old number deleted, the digits.
void TypeNumber(TFormSession& s, vcl::TWinControl* edit, int32_t value) {
  if (!Showing(edit)) return;
  RECT box{};
  GetWindowRect(edit->Handle(), &box);
  ClickAt(s, {box.left + 8, (box.top + box.bottom) / 2});
  std::vector<std::string> keys = {"End"};
  for (int i = 0; i < 6; ++i) keys.push_back("BackSpace");
  for (char digit : std::to_string(value)) keys.push_back(std::string(1, digit));
  PressKeys(s, keys);
}

void MakeNewImage(TFormSession& s, TStepRandom& r) {
  const bool sized = r.Chance(60);
  // Mostly sizes a user makes; now and then a side of nothing, or a size far past what memory
  // holds (which the program refuses before it makes anything: a size it can hold, however
  // large, costs time in proportion and is no test of the refusal).
  const int32_t kind = r.Below(10);
  int32_t width = r.Between(1, 1200), height = r.Between(1, 1200);
  if (kind == 0) (r.Chance(50) ? width : height) = 0;
  if (kind == 1) {
    width = r.Between(40000, 100000);
    height = r.Between(40000, 100000);
  }
  const bool coloured = r.Chance(30);
  s.plan.colourTaken = r.Chance(60);
  const bool accepted = r.Chance(80);
  if (s.trace)
    std::printf("form session: %s: %s%s%s%s\n", s.Where().c_str(), sized ? "types " : "keeps the size",
                sized ? SizeText(width, height).c_str() : "", coloured ? ", chooses a colour" : "",
                accepted ? ", OK" : ", Cancel");
  Click(s, s.form->NewBaseBtn);
  if (!Showing(s.form->NewImgPanel)) return;
  if (sized) {
    TypeNumber(s, s.form->NewWidthSpin, width);
    TypeNumber(s, s.form->NewHeightSpin, height);
  }
  if (coloured) Click(s, s.form->NewColourPanel);
  Click(s, accepted ? static_cast<vcl::TControl*>(s.form->NewOKBtn) : s.form->NewCancelBtn);
}

void TransferToBase(TFormSession& s, TStepRandom&) { Click(s, s.form->TransferBtn); }
void Flatten(TFormSession& s, TStepRandom&) { Click(s, s.form->FlattenBtn); }
void UpdateImage(TFormSession& s, TStepRandom&) { Click(s, s.form->UpdateImgBtn); }

void Zoom(TFormSession& s, TStepRandom& r) {
  Click(s, r.Chance(50) ? s.form->Zoom100Btn : s.form->ZoomFitBtn);
}

void ShowAbout(TFormSession& s, TStepRandom&) {
  Click(s, s.form->AboutBtn);
  Click(s, s.form->AboutCloseBtn);
}

// Whether the decoded picture holds the result's colours pixel for pixel.
std::string PixelDifference(const independent_decode::TDecodedPicture& decoded, bitmap::TBitmap32* result) {
  for (int32_t y = 0; y < decoded.height; ++y)
    for (int32_t x = 0; x < decoded.width; ++x) {
      const uint8_t* got = &decoded.rgba[(size_t(y) * size_t(decoded.width) + size_t(x)) * 4];
      const bitmap::TColor32 want = *result->PixelPtr(x, y);
      if (got[0] != ((want >> 16) & 0xFF) || got[1] != ((want >> 8) & 0xFF) || got[2] != (want & 0xFF)) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) reads %02X%02X%02X, the result holds %06X", x, y, got[0],
                      got[1], got[2], want & 0xFFFFFF);
        return text;
      }
    }
  return {};
}

void Save(TFormSession& s, TStepRandom& r) {
  static const char* const kExtensions[] = {"bmp", "png", "jpg"};
  const std::string extension = kExtensions[r.Below(3)];
  const std::string name = "saved-" + std::to_string(r.Below(3)) + "." + extension;
  s.plan.overwrite = r.Chance(70);
  s.plan.fileName = s.programFolder + "\\" + name;
  const std::string unixPath = s.unixFolder + "/" + name;
  struct stat info {};
  const bool existed = stat(unixPath.c_str(), &info) == 0;
  const test_files::Bytes before = existed ? test_files::ReadFileBytes(unixPath) : test_files::Bytes();
  const bool enabled = s.form->SaveBtn->Enabled();
  if (!Click(s, s.form->SaveBtn) || !enabled) return;
  const bool written = !existed || s.plan.overwrite;
  // The question whether to overwrite is the one message a save of an existing file shows; any
  // other is the save's error, which the step's record shows.
  if (s.messages.size() > (existed ? 1u : 0u)) return;
  const test_files::Bytes now = stat(unixPath.c_str(), &info) == 0 ? test_files::ReadFileBytes(unixPath) : test_files::Bytes();
  if (!written) {
    if (now != before) s.Fault("a save answered No to the question changed the file " + name);
    return;
  }
  bitmap::TBitmap32* result = s.form->FlattenImg->Bitmap();
  if (s.watchdog) s.watchdog->EnterOwnWork(s.step, "the read-back of a save");
  if (now.empty()) {
    s.Fault("the save of " + name + " reported nothing and wrote nothing");
    return;
  }
  const magick_files::TMagickSource source{now, extension == "jpg" ? "jpeg" : extension, "[0]", {{"", "pam"}}};
  const std::vector<std::vector<magick_files::Bytes>> decoded = magick_files::MagickWriteEach({source});
  const independent_decode::TDecodedPicture picture =
      independent_decode::ParsePortableMap(decoded.empty() || decoded[0].empty() ? test_files::Bytes() : decoded[0][0]);
  if (!picture.Valid()) {
    s.Fault("the saved " + name + " does not decode with ImageMagick");
    return;
  }
  if (picture.width != result->Width() || picture.height != result->Height()) {
    imaging::TIEBitmap* shown = s.form->ImageView1->GetIEBitmap();
    s.Fault("the saved " + name + " holds " + SizeText(picture.width, picture.height) + ", the result " +
            SizeText(result->Width(), result->Height()) + ", the view " +
            SizeText(shown ? shown->Width() : 0, shown ? shown->Height() : 0) +
            (now == before ? " (the file is as it was before the save)" : ""));
    return;
  }
  if (extension != "jpg")
    if (const std::string difference = PixelDifference(picture, result); !difference.empty())
      s.Fault("the saved " + name + ": " + difference);
}

void Copy(TFormSession& s, TStepRandom&) {
  const bool enabled = s.form->CopyBtn->Enabled();
  const bool clicked = Click(s, s.form->CopyBtn);
  bitmap::TBitmap32* result = s.form->FlattenImg->Bitmap();
  // An empty result (a new image of no height, say) puts no picture on the clipboard.
  if (!clicked || !enabled || !s.messages.empty() || result->IsEmpty()) return;
  // Reading the clipboard back (the platform converts the picture for it) is the session's work.
  if (s.watchdog) s.watchdog->EnterOwnWork(s.step, "the read-back of a copy");
  int32_t width = 0, height = 0;
  if (OpenClipboard(nullptr)) {
    if (HANDLE data = GetClipboardData(CF_DIB)) {
      if (const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data))) {
        width = header->biWidth;
        height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  if (width != result->Width() || height != result->Height())
    s.Fault("the clipboard holds " + SizeText(width, height) + " after Copy, the result " +
            SizeText(result->Width(), result->Height()));
}

// The window's corner dragged, as a hand resizes it; a maximised window is left as it is.
void ResizeWindow(TFormSession& s, TStepRandom& r) {
  const int32_t dx = r.Between(-400, 300), dy = r.Between(-300, 250);
  HWND wnd = s.form->Handle();
  if (IsZoomed(wnd)) return;
  RECT box{};
  GetWindowRect(wnd, &box);
  const POINT corner{box.right - 3, box.bottom - 3};
  const int32_t screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const POINT to{std::clamp<int32_t>(corner.x + dx, box.left + 200, screenW - 2),
                 std::clamp<int32_t>(corner.y + dy, box.top + 150, screenH - 2)};
  Drag(s, corner, to);
}

// A double click on the caption maximises the window, or restores a maximised one.
void MaximiseOrRestore(TFormSession& s, TStepRandom&) {
  RECT box{};
  GetWindowRect(s.form->Handle(), &box);
  const POINT caption{box.left + (box.right - box.left) / 3, box.top + 10};
  GiveInput(s, [caption] {
    display_input::ClickAt(caption);
    display_input::ClickAt(caption);
  });
}

}  // namespace

const std::vector<TFormAction>& FormActions() {
  static const std::vector<TFormAction> actions = {
      {"load a slot", 14, {"BaseBtnClick", "OverlayBtnClick", "MaskBtnClick"}, LoadSlot},
      {"open or close a palette",
       5,
       {"BaseEditBtnClick", "OverlayEditBtnClick", "MaskEditBtnClick", "BaseCloseBtnClick", "OverlayCloseBtnClick",
        "MaskCloseBtnClick"},
       TogglePalette},
      {"edit a slot",
       12,
       {"BaseRotBtnClick", "BaseFHBtnClick", "BaseFVBtnClick", "BaseGryBtnClick", "BaseInvBtnClick",
        "OverlayRotBtnClick", "OverlayFHBtnClick", "OverlayFVBtnClick", "OverlayGryBtnClick", "OverlayInvBtnClick",
        "MaskRotBtnClick", "MaskFHBtnClick", "MaskFVBtnClick", "MaskGryBtnClick", "MaskInvBtnClick"},
       EditSlot},
      {"drag a palette", 3, {"BasePaletteMouseDown", "OverlayPaletteMouseDown", "MaskPaletteMouseDown"}, DragPalette},
      {"choose a blend mode", 8, {"BlendComboBoxChange"}, ChooseBlendMode},
      {"change the opacity", 7, {"OpacityBarChange"}, ChangeOpacity},
      {"choose an overlay mode", 4, {"OverlayImageModeClick"}, ChooseOverlayMode},
      {"choose a mask preset", 6, {"MaskGradComboChange"}, ChooseMaskPreset},
      {"make a new image", 5, {"NewBaseBtnClick", "NewOKBtnClick", "NewCancelBtnClick", "NewColourPanelClick"},
       MakeNewImage},
      {"transfer to base", 3, {"TransferBtnClick"}, TransferToBase},
      {"flatten", 3, {"FlattenBtnClick"}, Flatten},
      {"update the image", 2, {"UpdateImgBtnClick"}, UpdateImage},
      {"zoom", 5, {"Zoom100BtnClick", "ZoomFitBtnClick"}, Zoom},
      {"save", 4, {"SaveBtnClick"}, Save},
      {"copy", 3, {"CopyBtnClick"}, Copy},
      {"about", 2, {"AboutBtnClick", "AboutCloseBtnClick"}, ShowAbout},
      {"resize the window", 4, {"FormResize"}, ResizeWindow},
      {"maximise or restore", 3, {"FormResize"}, MaximiseOrRestore},
  };
  return actions;
}

const std::vector<THandlerLeftOut>& HandlersLeftOut() {
  static const std::vector<THandlerLeftOut> left = {
      {"FormCreate", "runs as the form is made: the run makes the form at its start and at every empty state"},
      {"MergeImgClick", "the merge image lies behind the result view and never shows: no click reaches it"},
      {"ScrollBoxClick", "the result view fills the scroll box: no click reaches the box itself"},
  };
  return left;
}

}  // namespace form_session

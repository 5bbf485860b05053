/*
 * Helpers behind the MainFormTest fixture. Test pictures are made in memory, written as BMP files
 * and composed into expected results with the bitmap engine, then compared pixel by pixel with
 * what the form flattens and shows. The form is driven through window messages, and its modal
 * dialogs are answered by callbacks that a DialogAnswerer runs while a click is in progress. SetUp
 * starts the libraries, collects application exceptions into `errors`, removes the settings file
 * and creates the form. TearDown undoes these in reverse order. ScreenMainFormTest adds display
 * checks and remakes the form as the program's main form.
 */
#include "tests/app/main_form_fixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bitmap/engine/blend_modes.h"
#include "bitmap/engine/filters.h"
#include "app/library_startup.h"
#include "tests/support/desktop_session.h"
#include "tests/support/display_input.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/sysutils.h"

namespace app_test {

TPicture32 MakePicture(int32_t w, int32_t h, const TPixelRule& colour) {
  // Alpha is forced to 0xFF whatever the rule returns; a rule giving 0x60, for example, yields
  // 0xFF000060.
  auto picture = std::make_unique<bitmap::TBitmap32>();
  picture->SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *picture->PixelPtr(x, y) = colour(x, y) | 0xFF000000u;
  return picture;
}

void WriteBmp(const std::string& unixPath, const bitmap::TBitmap32& picture, int bitsPerPixel) {
  const int32_t w = picture.Width(), h = picture.Height();
  const int32_t bytesPerPixel = bitsPerPixel / 8;
  // Each row is padded to a multiple of 4 bytes. For example, w = 5 at 24 bits gives 15 bytes, so
  // stride 16; with h = 3 that is 48 pixel bytes and a 102-byte file.
  const int32_t stride = (w * bytesPerPixel + 3) / 4 * 4;
  const uint32_t pixels = static_cast<uint32_t>(stride * h);
  // The 54-byte header is the 14-byte file header plus the 40-byte info header, whose size is
  // stored at offset 14.
  test_files::Bytes out(54 + pixels);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, static_cast<uint16_t>(bitsPerPixel));
  put32(34, pixels);
  for (int y = 0; y < h; ++y) {
    // BMP rows run bottom-up, so picture row y is written at file row h - 1 - y.
    uint8_t* row = &out[54 + static_cast<size_t>(stride) * (h - 1 - y)];
    for (int x = 0; x < w; ++x) {
      bitmap::TColor32 c = *picture.PixelPtr(x, y);
      // The colour's three low bytes are written lowest first, the byte order BMP pixels use; the
      // high (alpha) byte is never written.
      row[x * bytesPerPixel] = c & 0xFF;
      row[x * bytesPerPixel + 1] = (c >> 8) & 0xFF;
      row[x * bytesPerPixel + 2] = (c >> 16) & 0xFF;
    }
  }
  test_files::WriteFileBytes(unixPath, out);
}

TPicture32 Compose(const TComposition& c) {
  auto composed = std::make_unique<bitmap::TBitmap32>();
  bitmap::TBitmap32& result = *composed;
  result.Assign(const_cast<bitmap::TBitmap32*>(c.Base));
  // Without an overlay, or with an empty overlay or base, the result is a plain copy of the base.
  if (!c.Overlay || c.Overlay->IsEmpty() || result.IsEmpty()) return composed;
  bitmap::TBitmap32 layer;
  if (c.Tile) {
    layer.SetSize(result.Width(), result.Height());
    for (int y = 0; y < layer.Height(); ++y)
      for (int x = 0; x < layer.Width(); ++x)
        *layer.PixelPtr(x, y) = *c.Overlay->PixelPtr(x % c.Overlay->Width(), y % c.Overlay->Height());
  } else {
    layer.SetSize(c.Overlay->Width(), c.Overlay->Height());
    // Untiled, the layer keeps the overlay's own size and is stretched onto the base by the
    // DrawToRect below.
    std::memcpy(layer.Bits(), c.Overlay->Bits(), sizeof(bitmap::TColor32) * layer.Width() * layer.Height());
  }
  if (c.Mask && !c.Mask->IsEmpty()) {
    bitmap::TBitmap32 mask;
    mask.Assign(const_cast<bitmap::TBitmap32*>(c.Mask));
    // The mask is drawn opaque at full master alpha so that its colours reach the alpha bitmap
    // unblended, stretched to the layer's size.
    mask.SetDrawMode(bitmap::dmOpaque);
    mask.SetMasterAlpha(255);
    bitmap::TBitmap32 alpha;
    alpha.SetSize(layer.Width(), layer.Height());
    mask.DrawToRect(&alpha, alpha.BoundsRect());
    // The mask's intensity becomes the layer's per-pixel alpha.
    bitmap::IntensityToAlpha(&layer, &alpha);
  }
  layer.SetStretchFilter(bitmap::sfLanczos);
  layer.SetDrawMode(bitmap::dmCustom);
  // The pixel combine event chosen by the blend mode mixes the layer into the base, and the
  // opacity scales it as master alpha.
  layer.OnPixelCombine = bitmap::BlendModeCombineEvent(c.BlendMode);
  layer.SetMasterAlpha(c.Opacity);
  layer.DrawToRect(&result, result.BoundsRect());
  return composed;
}

std::string ColourDifference(const bitmap::TBitmap32& actual, const bitmap::TBitmap32& expected) {
  // A size mismatch is reported before any pixel is looked at.
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return "size " + std::to_string(actual.Width()) + "x" + std::to_string(actual.Height()) + ", expected " +
           std::to_string(expected.Width()) + "x" + std::to_string(expected.Height());
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      // Only RGB is compared, because the alpha byte is masked off. The first differing pixel in
      // row order is the one reported.
      const uint32_t a = *actual.PixelPtr(x, y) & 0xFFFFFF, e = *expected.PixelPtr(x, y) & 0xFFFFFF;
      if (a != e) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X", x, y, a, e);
        return text;
      }
    }
  return {};
}

void MainFormTest::SetUp() {
  // The libraries start as the program starts them.
  app::StartLibraries();
  // Exceptions the application would otherwise show are collected, so cases can check `errors`
  // without any message box appearing.
  vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  // Removing the settings file means each form starts without a placement saved by an earlier
  // case.
  vcl::DeleteFile(SettingsFile());
  CreateForm();
}

void MainFormTest::TearDown() {
  // The form goes before the libraries stop and before the exception handler is cleared.
  DestroyForm();
  vcl::DeleteFile(SettingsFile());
  vcl::Application->OnException = nullptr;
  app::StopLibraries();
}

void ScreenMainFormTest::SetUp() {
  // Both skips happen before any setup, so nothing is created on a machine without the display or
  // the input tool.
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  if (!display_input::Available()) GTEST_SKIP() << "needs xdotool";
  screen_test::MovePointerAway();
  MainFormTest::SetUp();
  RemakeAsWinMainDoes();
}

void ScreenMainFormTest::TearDown() {
  if (screen_test::OnScreen()) screen_test::MovePointerAway();
  MainFormTest::TearDown();
}

std::string MainFormTest::SettingsFile() {
  // The form names the file without a folder: the platform keeps it in the Windows folder.
  char windows[MAX_PATH] = {};
  // The buffer starts zeroed, so if the call fails the path is just "\Mergeon.ini".
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\Mergeon.ini";
}

void MainFormTest::WriteSettingsFile(const std::string& bytes) {
  // CREATE_ALWAYS replaces any existing file; share mode 0 keeps the form from reading it
  // mid-write.
  HANDLE file = CreateFileA(SettingsFile().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size());
  CloseHandle(file);
}

app::TForm1* MainFormTest::CreateForm() {
  form = vcl::NewForm<app::TForm1>(nullptr);
  form->Show();
  // Messages posted while the form is shown are handled before the case starts.
  vcl::Application->ProcessMessages();
  return form;
}

std::function<bool(HWND)> AnswerSave(const std::string& target, const std::string& answer,
                                     std::vector<std::string>* asked) {
  return [target, answer, asked](HWND dialog) {
    // The standard dialog class marks the file dialog. It gets the file name, and false is
    // returned for it; the overwrite question that may follow returns true.
    if (ClassNameOf(dialog) == "#32770") {
      TypeFileNameAndAccept(dialog, target);
      return false;
    }
    if (asked) asked->push_back(WindowText(FindDescendant(dialog, "TLabel")));
    for (HWND b = GetWindow(dialog, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
      if (WindowText(b) == "&" + answer || WindowText(b) == answer) PressButton(b);
    return true;
  };
}

void MainFormTest::DestroyForm() {
  delete form;
  // Clearing the pointer lets a later call, such as TearDown's, delete nullptr harmlessly.
  form = nullptr;
  // Messages still queued for the freed form are drained here.
  vcl::Application->ProcessMessages();
}

void MainFormTest::RemakeAsWinMainDoes() {
  DestroyForm();
  vcl::Application->SetTitle("Mergeon");
  // The application creates the form and stores it in `form`, as the program's startup does.
  vcl::Application->CreateForm(form);
  form->Show();
  SetForegroundWindow(form->Handle());
}

std::string MainFormTest::PictureFile(const std::string& name, const bitmap::TBitmap32& picture) {
  // The file is written through its Unix path; the form is given the Windows path to the same
  // file.
  WriteBmp(folder.UnixFile(name), picture);
  return folder.File(name);
}

void MainFormTest::Click(vcl::TWinControl* button) {
  // BM_CLICK is sent synchronously, so the click handler has run before ProcessMessages handles
  // whatever it posted.
  SendMessageA(button->Handle(), BM_CLICK, 0, 0);
  vcl::Application->ProcessMessages();
}

void MainFormTest::Key(HWND wnd, WPARAM key) {
  // lParam 1 is a repeat count of one. 0xC0000001 also sets the previous-state and transition bits
  // that mark a key release.
  PostMessageA(wnd, WM_KEYDOWN, key, 1);
  PostMessageA(wnd, WM_KEYUP, key, 0xC0000001);
  vcl::Application->ProcessMessages();
}

void MainFormTest::ClickWindow(vcl::TWinControl* control) {
  // Client point (2, 2) lies inside any control larger than a few pixels.
  const LPARAM at = MAKELPARAM(2, 2);
  SendMessageA(control->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(control->Handle(), WM_LBUTTONUP, 0, at);
  vcl::Application->ProcessMessages();
}

void MainFormTest::ClickAndChooseFile(vcl::TWinControl* button, const std::string& fileName) {
  // The answerer lives for the whole Click, so it meets the modal file dialog the click opens. An
  // empty name cancels the dialog.
  DialogAnswerer answerer([&](HWND dialog) {
    if (fileName.empty())
      PressDialogButton(dialog, IDCANCEL);
    else
      TypeFileNameAndAccept(dialog, fileName);
    return true;
  });
  Click(button);
}

void MainFormTest::LoadWithoutDialog(void (app::TForm1::*load)(const std::string&), const std::string& fileName) {
  (form->*load)(fileName);
  vcl::Application->ProcessMessages();
}

namespace {
BOOL CALLBACK AppendStaticText(HWND child, LPARAM texts) {
  // Every Static child's text is appended, and TRUE is returned so enumeration continues over all
  // children.
  if (ClassNameOf(child) == "Static") *reinterpret_cast<std::string*>(texts) += WindowText(child);
  return TRUE;
}
}  // namespace

std::string MainFormTest::ClickAndReadErrorBox(vcl::TWinControl* button, const std::string& fileName) {
  // Without a handler of its own the application shows the error in a message box.
  auto handler = vcl::Application->OnException;
  // With no handler set, the application reports the error in its own message box, which the
  // answerer then reads.
  vcl::Application->OnException = nullptr;
  std::string message;
  {
    DialogAnswerer answerer([&](HWND dialog) {
      // A file dialog met first is given the name. The message box after it has its texts
      // collected and is closed with OK.
      if (!fileName.empty() && FileNameEdit(dialog)) {
        TypeFileNameAndAccept(dialog, fileName);
        return false;
      }
      EnumChildWindows(dialog, AppendStaticText, reinterpret_cast<LPARAM>(&message));
      PressDialogButton(dialog, IDOK);
      return true;
    });
    Click(button);
  }
  // The fixture's handler is restored so later errors are collected again.
  vcl::Application->OnException = handler;
  return message;
}

void MainFormTest::SelectComboItem(vcl::TCustomComboBox* combo, int index) {
  HWND wnd = combo->Handle();
  // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would send is
  // sent by hand.
  SendMessageA(wnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(GetParent(wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(wnd), CBN_SELCHANGE), reinterpret_cast<LPARAM>(wnd));
  vcl::Application->ProcessMessages();
}

void MainFormTest::MoveTrackBar(vcl::TTrackBar* bar, int position) {
  HWND wnd = bar->Handle();
  // TBM_SETPOS does not notify either, so the parent gets the WM_HSCROLL that a dropped thumb
  // produces.
  SendMessageA(wnd, TBM_SETPOS, TRUE, position);
  SendMessageA(GetParent(wnd), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(wnd));
  vcl::Application->ProcessMessages();
}

void MainFormTest::ChooseOverlayMode(int index) {
  HWND group = form->OverlayImageMode->Handle();
  // Index 0 picks stretching; any other index picks tiling.
  const char* caption = index == 0 ? "Stretch To Fit" : "Tile Image";
  HWND button = nullptr;
  for (HWND child = GetWindow(group, GW_CHILD); child && !button; child = GetWindow(child, GW_HWNDNEXT))
    if (WindowText(child) == caption) button = child;
  ASSERT_NE(button, nullptr) << caption;
  // The radio button is found by its caption within the group and clicked.
  SendMessageA(button, BM_CLICK, 0, 0);
  vcl::Application->ProcessMessages();
}

void MainFormTest::OpenPalettes() {
  // The three palettes are opened in slot order: base, overlay, mask.
  Click(form->BaseEditBtn);
  Click(form->OverlayEditBtn);
  Click(form->MaskEditBtn);
}

namespace {

RECT ScreenRectOf(vcl::TWinControl* control) {
  RECT rect{};
  // This rect is the whole window, frame included, in screen coordinates.
  GetWindowRect(control->Handle(), &rect);
  return rect;
}

RECT ScreenClientRectOf(vcl::TWinControl* control) {
  RECT rect{};
  GetClientRect(control->Handle(), &rect);
  // Two points convert both corners of the client rect to screen coordinates.
  MapWindowPoints(control->Handle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

void MainFormTest::ExpectLayerPaletteWhole() {
  struct TSlot {
    vcl::TWinControl* group;
    std::vector<vcl::TWinControl*> parts;
  };
  const TSlot slots[] = {{form->BaseGroup, {form->BaseImg, form->BaseBtn, form->BaseEditBtn}},
                         {form->OverlayGroup, {form->OverlayImg, form->OverlayBtn, form->OverlayEditBtn}},
                         {form->MaskGroup, {form->MaskImg, form->MaskBtn, form->MaskEditBtn}}};
  const RECT palette = ScreenClientRectOf(form->LoadPanel);
  for (const TSlot& slot : slots) {
    SCOPED_TRACE(slot.group->Name());
    // Each group's outer rect must lie inside the palette's client area; each part must lie inside
    // its group's client area.
    EXPECT_TRUE(desktop_session::RectInside(ScreenRectOf(slot.group), palette))
        << desktop_session::RectText(ScreenRectOf(slot.group)) << " outside the palette "
        << desktop_session::RectText(palette);
    for (vcl::TWinControl* part : slot.parts)
      EXPECT_TRUE(desktop_session::RectInside(ScreenRectOf(part), ScreenClientRectOf(slot.group))) << part->Name();
    // A thumbnail gives up height only while the palette is too short, and keeps a third of it.
    EXPECT_GE(slot.parts[0]->Height(), slot.parts[0]->Width() / 3);
  }
}

void MainFormTest::ExpectCommandBarWhole() {
  vcl::TWinControl* bar = form->BottomPanel;
  const vcl::TRect room = bar->ClientRect();
  for (int i = 0; i < bar->ControlCount(); ++i) {
    vcl::TControl* control = bar->Controls(i);
    // Hidden controls and Bevel1 are skipped; every other control's bounds, in the bar's client
    // coordinates, must fit the bar.
    if (!control->Visible() || control == form->Bevel1) continue;
    const vcl::TRect place = control->BoundsRect();
    EXPECT_TRUE(place.left >= room.left && place.top >= room.top && place.right <= room.right &&
                place.bottom <= room.bottom)
        << control->Name() << " at " << place.left << "," << place.top << " - " << place.right << ","
        << place.bottom << " outside the command bar's " << room.right << " x " << room.bottom;
  }
}

void MainFormTest::ExpectNoScrollBarOverTheEmptyView() {
  ASSERT_TRUE(form->BaseImg->Bitmap()->IsEmpty()) << "a base exists";
  // Scroll-bar style bits are checked on both the view and its scroll box.
  for (vcl::TWinControl* scrolling : {static_cast<vcl::TWinControl*>(form->ImageView1),
                                      static_cast<vcl::TWinControl*>(form->ScrollBox)})
    EXPECT_EQ(GetWindowLongA(scrolling->Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0)
        << scrolling->Name() << " shows a scroll bar over the empty view: its blank is "
        << form->ImageView1->GetIEBitmap()->Width() << " x " << form->ImageView1->GetIEBitmap()->Height()
        << ", the view " << form->ImageView1->Width() << " x " << form->ImageView1->Height();
}

TPicture32 MainFormTest::ShownResult() {
  // The whole result: rows a change merged later stand in the view for what it shows.
  form->WholeResult();
  auto shown = std::make_unique<bitmap::TBitmap32>();
  // The view shows the result's own pixels, rows of 32-bit pixels; or, without a result, a
  // platform bitmap of its own.
  if (vcl::TBitmap* own = form->ImageView1->GetTBitmap()) {
    shown->Assign(own);
    return shown;
  }
  imaging::TIEBitmap* view = form->ImageView1->GetIEBitmap();
  // The row copy below assumes 4 bytes per pixel. This check is non-fatal, so the copy still runs
  // if it fails.
  EXPECT_EQ(view->GetPixelFormat(), imaging::ie32RGB);
  shown->SetSize(view->Width(), view->Height());
  for (int32_t y = 0; y < shown->Height(); ++y)
    std::memcpy(shown->ScanLine(y), view->GetScanline(y), size_t(shown->Width()) * sizeof(bitmap::TColor32));
  return shown;
}

void MainFormTest::ExpectResult(const bitmap::TBitmap32& expected) {
  // Both the flattened result and the picture the view shows must match.
  EXPECT_EQ(ColourDifference(*form->WholeResult(), expected), "") << "in the flattened result";
  EXPECT_EQ(ColourDifference(*ShownResult(), expected), "") << "in the view";
}

void MainFormTest::ExpectButtons(bool result, bool zoom, bool load, bool newImage, bool about) {
  // Each group of buttons shares one expected enabled state.
  for (vcl::TControl* b : {form->TransferBtn, form->CopyBtn, form->SaveBtn})
    EXPECT_EQ(b->Enabled(), result) << b->Name();
  for (vcl::TControl* b : {form->Zoom100Btn, form->ZoomFitBtn}) EXPECT_EQ(b->Enabled(), zoom) << b->Name();
  for (vcl::TControl* b : {form->BaseBtn, form->OverlayBtn, form->MaskBtn}) EXPECT_EQ(b->Enabled(), load) << b->Name();
  EXPECT_EQ(form->NewBaseBtn->Enabled(), newImage);
  EXPECT_EQ(form->AboutBtn->Enabled(), about);
}

}  // namespace app_test

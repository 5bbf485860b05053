// The message dialog's layout on the X display, skinned (the dialogs hook gives it the skin's
// provider) and plain: the whole message shows at every length and in any script, measured in
// the font and from the wide text its label paints, and the type's icon shows whole in a box of
// the platform's icon size, the text after it, at whatever dpi the display runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "skin/forms/adapters/dialogs_hook.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace provider_test;

namespace {

bool LayoutPixelsDiffer(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 40) return true;
  return false;
}

// Ink pixels of a rectangle: its count and the box holding it (empty when there is none).
struct TLayoutInk {
  int count = 0;
  RECT box{0, 0, 0, 0};
  void Add(int x, int y) {
    box = count++ == 0 ? RECT{x, y, x + 1, y + 1}
                       : RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                              std::max<LONG>(box.bottom, y + 1)};
  }
  int Width() const { return box.right - box.left; }
  int Height() const { return box.bottom - box.top; }
};

// What went from the display between two readings of one rectangle.
TLayoutInk InkThatWent(const screen_test::Capture& shown, const screen_test::Capture& emptied) {
  TLayoutInk ink;
  if (shown.Empty() || shown.pixels.size() != emptied.pixels.size()) return ink;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const size_t at = size_t(y) * size_t(shown.width) + size_t(x);
      if (LayoutPixelsDiffer(shown.pixels[at], emptied.pixels[at])) ink.Add(x, y);
    }
  return ink;
}

// A memory picture, white or black, to draw a reference into.
class TLayoutSurface {
 public:
  TLayoutSurface(int width, int height, uint32_t fill) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    std::fill(bits_, bits_ + size_t(width) * size_t(height), fill);
  }
  ~TLayoutSurface() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  TLayoutSurface(const TLayoutSurface&) = delete;
  TLayoutSurface& operator=(const TLayoutSurface&) = delete;
  HDC DC() const { return dc_; }
  uint32_t At(int x, int y) const {
    GdiFlush();
    return bits_[size_t(y) * size_t(width_) + size_t(x)] & 0xFFFFFF;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

// The label's text drawn as the label draws it (its font, its flags, its width), unclipped,
// black on white.
TLayoutInk ReferenceInkOf(vcl::TLabel* label) {
  const std::u16string text = label->WideText();
  constexpr int kMargin = 16;
  TLayoutSurface surface(label->Width() + 2 * kMargin, label->Height() + 4 * kMargin, 0xFFFFFF);
  HGDIOBJ old = SelectObject(surface.DC(), label->Font()->Handle());
  SetBkMode(surface.DC(), TRANSPARENT);
  SetTextColor(surface.DC(), RGB(0, 0, 0));
  RECT at{kMargin, kMargin, kMargin + label->Width(), kMargin + label->Height() + 2 * kMargin};
  DrawTextW(surface.DC(), reinterpret_cast<LPCWSTR>(text.c_str()), -1, &at,
            DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
  SelectObject(surface.DC(), old);
  TLayoutInk ink;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x)
      if (LayoutPixelsDiffer(surface.At(x, y), 0xFFFFFF)) ink.Add(x, y);
  return ink;
}

// The icon's pixels at its natural size, drawn over the background the display shows round it:
// those that differ from that background as the display's ink does.
TLayoutInk ReferenceInkOf(HICON icon, int width, int height, uint32_t background) {
  TLayoutSurface surface(width, height, background);
  DrawIconEx(surface.DC(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
  TLayoutInk ink;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (LayoutPixelsDiffer(surface.At(x, y), background)) ink.Add(x, y);
  return ink;
}

RECT ScreenBoundsOf(vcl::TControl* control, int grow) {
  POINT topLeft{control->Left() - grow, control->Top() - grow};
  ClientToScreen(control->Parent()->Handle(), &topLeft);
  return RECT{topLeft.x, topLeft.y, topLeft.x + control->Width() + 2 * grow, topLeft.y + control->Height() + 2 * grow};
}

std::u16string Repeated(const std::u16string& part, size_t length) {
  std::u16string text;
  while (text.size() < length) text += part;
  text.resize(length);
  return text;
}

struct TLayoutMessage {
  const char* name;
  std::u16string text;
};

std::vector<TLayoutMessage> LayoutMessages() {
  const std::u16string path = u"OK to overwrite Z:\\home\\user\\Pictures\\holiday 2026\\merged\\Lodz.jpg";
  return {
      {"ascii-10", u"Overwrite?"},
      {"ascii-path-66", path},
      {"ascii-120", Repeated(u"OK to overwrite Z:\\folder\\sub folder\\", 119) + u"g"},
      {"ascii-200-no-space", u"O" + Repeated(u"Z:\\averyveryverylongfoldername", 198) + u"g"},
      {"greek-40", Repeated(u"Ωμέγα έξοδος φάκελος ", 40)},
      {"cyrillic-120", Repeated(u"Перезаписать файл Москва фото ", 120)},
      {"mixed-200", Repeated(u"OK to overwrite Z:\\Ünïcödé 東京 Ωμέγα Москва\\", 199) + u"f"},
  };
}

class ScreenMessageDialogLayout : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
    screen_test::MovePointerAway();
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    RemoveDialogsHook();
    ProviderTest::TearDown();
  }
  // The dialog of the message, shown (not modal) at a place of its own, skinned when asked, and
  // on the display: painted, its icon and text included, and drawn by the display server.
  std::unique_ptr<vcl::TMessageForm> ShowDialog(const std::u16string& text, vcl::TMsgDlgType type, bool skinned) {
    if (skinned)
      skin::InstallDialogsHook();
    else
      skin::RemoveDialogsHook();
    std::unique_ptr<vcl::TMessageForm> form(vcl::CreateMessageDialog(text, type, {vcl::mbYes, vcl::mbNo}));
    form->SetLeft(40);
    form->SetTop(40);
    form->Show();
    SetForegroundWindow(form->Handle());
    EXPECT_TRUE(screen_test::WaitUntilDisplayStill(form->Handle())) << "the shown dialog did not settle on the display";
    return form;
  }
};

}  // namespace

// Each message, skinned and plain: measured in its label's font it fits the label, and on the
// display its ink is the whole text's (as wide and as tall, the same amount), so the first and
// last glyphs show whole.
TEST_F(ScreenMessageDialogLayout, TheWholeMessageShowsAtEveryLength) {
  for (const bool skinned : {true, false}) {
    for (const TLayoutMessage& m : LayoutMessages()) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + m.name);
      std::unique_ptr<vcl::TMessageForm> form = ShowDialog(m.text, vcl::mtConfirmation, skinned);
      auto* label = dynamic_cast<vcl::TLabel*>(form->FindComponent("Message"));
      ASSERT_NE(label, nullptr);
      ASSERT_EQ(label->WideText(), m.text);
      {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, label->Font()->Handle());
        RECT fits{0, 0, label->Width(), 0};
        DrawTextW(dc, reinterpret_cast<LPCWSTR>(m.text.c_str()), -1, &fits,
                  DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        EXPECT_LE(fits.right, label->Width());
        EXPECT_LE(fits.bottom, label->Height());
      }
      const RECT area = ScreenBoundsOf(label, 8);
      screen_test::WaitUntilDrawnOnDisplay();
      const screen_test::Capture shown = screen_test::CaptureDisplay(area);
      screen_test::SaveCapture(shown, std::string("message-layout-") + (skinned ? "skinned-" : "plain-") + m.name);
      const TLayoutInk reference = ReferenceInkOf(label);
      label->SetAutoSize(false);
      label->SetCaption("");
      ASSERT_TRUE(screen_test::WaitUntilDisplayStill(form->Handle())) << "the emptied label did not settle";
      const TLayoutInk ink = InkThatWent(shown, screen_test::CaptureDisplay(area));
      ASSERT_GT(reference.count, 0);
      EXPECT_EQ(ink.Width(), reference.Width()) << "cut at a side";
      EXPECT_EQ(ink.Height(), reference.Height()) << "cut at the top or bottom";
      EXPECT_NEAR(ink.count, reference.count, reference.count / 20 + 2);
      form.reset();
      screen_test::WaitUntilQueueHandled();
      skin::FreeReleasedProviders();
    }
  }
}

// Each type's icon, skinned and plain: a box of the platform's icon size (larger from 120 dpi
// on), the text after it, and on the display the icon's whole ink.
TEST_F(ScreenMessageDialogLayout, TheIconShowsWholeInABoxOfTheIconSize) {
  const int iconWidth = GetSystemMetrics(SM_CXICON), iconHeight = GetSystemMetrics(SM_CYICON);
  for (const bool skinned : {true, false}) {
    for (const vcl::TMsgDlgType type : {vcl::mtWarning, vcl::mtError, vcl::mtInformation, vcl::mtConfirmation}) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + std::to_string(int(type)));
      std::unique_ptr<vcl::TMessageForm> form = ShowDialog(u"OK to overwrite Z:\\tmp\\Lodz.jpg", type, skinned);
      auto* image = dynamic_cast<vcl::TImage*>(form->FindComponent("Image"));
      auto* label = dynamic_cast<vcl::TLabel*>(form->FindComponent("Message"));
      ASSERT_TRUE(image && label);
      EXPECT_EQ(image->Width(), iconWidth);
      EXPECT_EQ(image->Height(), iconHeight);
      EXPECT_GT(label->Left(), image->Left() + image->Width());
      HICON icon = image->Picture()->Icon()->Handle();
      ASSERT_NE(icon, nullptr);
      ICONINFO info{};
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP mask{};
      GetObjectA(info.hbmMask, sizeof mask, &mask);
      DeleteObject(info.hbmMask);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      EXPECT_EQ(mask.bmWidth, iconWidth) << "the platform's icon is of the icon size";
      const RECT area = ScreenBoundsOf(image, 4);
      screen_test::WaitUntilDrawnOnDisplay();
      const screen_test::Capture shown = screen_test::CaptureDisplay(area);
      screen_test::SaveCapture(shown, std::string("message-icon-") + (skinned ? "skinned-" : "plain-") +
                                          std::to_string(int(type)));
      image->SetVisible(false);
      ASSERT_TRUE(screen_test::WaitUntilDisplayStill(form->Handle())) << "the hidden icon's place did not settle";
      const screen_test::Capture emptied = screen_test::CaptureDisplay(area);
      const TLayoutInk ink = InkThatWent(shown, emptied);
      ASSERT_FALSE(emptied.Empty());
      const TLayoutInk reference = ReferenceInkOf(icon, iconWidth, iconHeight, emptied.pixels[0]);
      ASSERT_GT(reference.count, 0);
      EXPECT_EQ(ink.Width(), reference.Width()) << "the icon cut";
      EXPECT_EQ(ink.Height(), reference.Height()) << "the icon cut";
      form.reset();
      screen_test::WaitUntilQueueHandled();
      skin::FreeReleasedProviders();
    }
  }
}

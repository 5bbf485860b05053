// TfIOPreviews: the layout after the words are set. The words of a language may be much longer
// than the English ones the places were chosen for: each column's fields move past its widest
// caption, the columns after it, the groups and the pages make room, buttons and check boxes
// grow to their text, and the form grows to hold it all.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "imaging/dialogs/io_previews.h"
#include "vcl/controls/screen.h"

namespace imaging {

namespace {

// The places below are pixels at 96 dpi, as the built layout's are before it is scaled to the
// screen's (TfIOPreviews's constructor): each is taken at the screen's dpi.
using vcl::AtScreenDpi;

// Room between a caption and its field, and the padding of a button's and a check box's text.
int CaptionGap() { return AtScreenDpi(6); }
int ButtonPadding() { return AtScreenDpi(16); }
int CheckBoxRoom() { return AtScreenDpi(24); }
int Margin() { return AtScreenDpi(8); }
// A label exactly as wide as its measured text loses its last letter when that is a narrow one
// ("Kwaliteit:" shows "Kwaliteit"): the painter places the letters of the scaled dialog font a
// pixel further than the measurement adds them up, and clips to the label. Labels get this room.
constexpr int kLabelSlack = 2;
// What the page control's frame takes of its width beside a page.
int PageFrame() { return AtScreenDpi(8); }
// The second column of a page (or a group) starts this far right in the fixed layout.
int ColumnPitch() { return AtScreenDpi(250); }

// The width the control's text takes in its font, as a label measures it ("&" marks a key).
int TextWidth(vcl::TControl* control) {
  const std::u16string text = control->WideText();
  if (text.empty()) return 0;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, control->Font()->Handle());
  RECT rect{0, 0, 0, 0};
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return rect.right - rect.left;
}

bool IsCaption(vcl::TControl* control) { return dynamic_cast<vcl::TLabel*>(control) != nullptr; }

// Moves every control of `parent` whose left lies in [from, to) by `shift`.
void ShiftControls(vcl::TWinControl* parent, int from, int to, int shift) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* c = parent->Controls(i);
    if (c->Left() >= from && c->Left() < to) c->SetLeft(c->Left() + shift);
  }
}

// The right edge of the rightmost visible control of `parent`.
int ContentRight(vcl::TWinControl* parent) {
  int right = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* c = parent->Controls(i);
    if (c->Visible()) right = std::max(right, c->Left() + c->Width());
  }
  return right;
}

// Lays out the captions and fields of one page or group, whose columns start at `columns`
// (left to right) and whose fields stood `fieldOffset` right of their column's start.
void FitColumns(vcl::TWinControl* parent, std::vector<int> columns, int fieldOffset) {
  for (size_t column = 0; column < columns.size(); ++column) {
    const int left = columns[column];
    const int end = column + 1 < columns.size() ? columns[column + 1] : left + ColumnPitch();
    // The captions of the column are the labels at its start; check boxes hold their own text.
    int widest = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      vcl::TControl* c = parent->Controls(i);
      if (c->Left() != left || !c->Visible()) continue;
      if (IsCaption(c)) {
        const int width = TextWidth(c) + kLabelSlack;
        c->SetWidth(width);
        widest = std::max(widest, width);
      } else if (dynamic_cast<vcl::TCheckBox*>(c)) {
        c->SetWidth(std::max(c->Width(), TextWidth(c) + CheckBoxRoom()));
      }
    }
    const int shift = std::max(0, left + widest + CaptionGap() - (left + fieldOffset));
    if (shift == 0) continue;
    // The fields (and what stands beside them) move; so do the columns after this one.
    ShiftControls(parent, left + fieldOffset, end, shift);
    ShiftControls(parent, end, 1 << 20, shift);
    for (size_t next = column + 1; next < columns.size(); ++next) columns[next] += shift;
  }
  // A column's wide check box or field may reach into the next column.
  for (size_t column = 1; column < columns.size(); ++column) {
    int reach = 0;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      vcl::TControl* c = parent->Controls(i);
      if (c->Visible() && c->Left() >= columns[column - 1] && c->Left() < columns[column])
        reach = std::max(reach, c->Left() + c->Width() + Margin() + 2);
    }
    const int shift = reach - columns[column];
    if (shift <= 0) continue;
    ShiftControls(parent, columns[column], 1 << 20, shift);
    for (size_t next = column; next < columns.size(); ++next) columns[next] += shift;
  }
}

// Labels take the width of their words; a control that a wider one before it in its row now
// covers moves right past it (a unit beside its field, "of" and the page count).
void SeparateRows(vcl::TWinControl* parent) {
  std::vector<vcl::TControl*> shown;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    if (IsCaption(c)) c->SetWidth(TextWidth(c) + kLabelSlack);
    shown.push_back(c);
  }
  std::stable_sort(shown.begin(), shown.end(), [](vcl::TControl* a, vcl::TControl* b) { return a->Left() < b->Left(); });
  for (size_t i = 0; i < shown.size(); ++i) {
    vcl::TControl* c = shown[i];
    for (size_t j = 0; j < i; ++j) {
      vcl::TControl* before = shown[j];
      const bool sameRows = c->Top() < before->Top() + before->Height() && before->Top() < c->Top() + c->Height();
      const int beforeRight = before->Left() + before->Width();
      if (sameRows && c->Left() < beforeRight && before->Left() < c->Left() + c->Width())
        c->SetLeft(beforeRight + CaptionGap());
    }
  }
}

}  // namespace

void TfIOPreviews::FitWords() {
  int pagesWidth = pageControl_->Width();
  for (TPage& page : pages_) {
    if (!page.Sheet) continue;
    // The groups first: a group grows with its fields, and the page then makes room for it.
    if (page.Group) {
      FitColumns(page.Group, {Margin()}, AtScreenDpi(125));
      SeparateRows(page.Group);
      page.Group->SetWidth(std::max(page.Group->Width(), ContentRight(page.Group) + Margin()));
      // The group's caption is painted on its frame.
      page.Group->SetWidth(std::max(page.Group->Width(), TextWidth(page.Group) + 2 * Margin() + 8));
    }
    std::vector<int> columns = {Margin()};
    for (int i = 0; i < page.Sheet->ControlCount(); ++i)
      if (page.Sheet->Controls(i)->Left() >= Margin() + ColumnPitch()) {
        columns.push_back(Margin() + ColumnPitch());
        break;
      }
    FitColumns(page.Sheet, columns, AtScreenDpi(115));
    SeparateRows(page.Sheet);
    pagesWidth = std::max(pagesWidth, ContentRight(page.Sheet) + Margin() + PageFrame());
  }
  pageControl_->SetWidth(pagesWidth);
  FitButtons();
}

void TfIOPreviews::FitButtons() {
  // The box takes clicks over its whole width: no wider than its text, or it would take the
  // clicks of the buttons beside it.
  lockPreview_->SetWidth(TextWidth(lockPreview_) + CheckBoxRoom());
  // From the right: "&Preview", "Cancel", "OK", then "&Apply", each as wide as its text, and
  // left of them room for what shares their rows (the progress bar; the simplified form puts
  // the box there too).
  std::vector<vcl::TButton*> buttons = {previewButton_, cancelButton_, okButton_, applyButton_};
  int needed = Margin();
  for (vcl::TControl* beside : std::initializer_list<vcl::TControl*>{lockPreview_, progressBar_})
    if (beside->Top() < okButton_->Top() + okButton_->Height() && okButton_->Top() < beside->Top() + beside->Height())
      needed = std::max(needed, beside->Left() + beside->Width() + Margin());
  for (vcl::TButton* button : buttons) {
    button->SetWidth(std::max(AtScreenDpi(75), TextWidth(button) + ButtonPadding()));
    if (button->Visible()) needed += button->Width() + AtScreenDpi(5);
  }
  const int clientWidth =
      std::max({ClientWidth(), pageControl_->Left() + pageControl_->Width() + Margin(), needed + Margin()});
  SetClientWidth(clientWidth);
  int right = clientWidth - Margin();
  for (vcl::TButton* button : buttons) {
    if (!button->Visible()) continue;
    right -= button->Width();
    button->SetLeft(right);
    right -= AtScreenDpi(5);
  }
  // Tab goes through the buttons as they stand, left to right, in the turns they share.
  int turn = okButton_->TabOrder();
  for (vcl::TButton* button : buttons) turn = std::min(turn, button->TabOrder());
  for (auto button = buttons.rbegin(); button != buttons.rend(); ++button) (*button)->SetTabOrder(turn++);
}

void TfIOPreviews::FitToWorkArea() {
  // The area the form is centred in as it shows: its owner's monitor's, or the active window's,
  // or the primary one's.
  HWND centredOn = nullptr;
  if (auto* owner = dynamic_cast<vcl::TCustomForm*>(Owner()); owner && owner->HandleAllocated())
    centredOn = owner->Handle();
  else if (HWND active = GetActiveWindow(); active && (!HandleAllocated() || active != Handle()))
    centredOn = active;
  const vcl::TRect area = centredOn ? vcl::Screen->MonitorWorkAreaRect(centredOn) : vcl::Screen->WorkAreaRect();
  int excess = Height() - (area.bottom - area.top);
  // Gives up `height` (at most what is left to give) at the line `at`: what lies below it moves up.
  auto giveUp = [this, &excess](int at, int height) {
    height = std::min(excess, std::max(0, height));
    if (height == 0) return 0;
    for (int i = 0; i < ControlCount(); ++i) {
      vcl::TControl* control = Controls(i);
      if (control->Top() >= at) control->SetTop(control->Top() - height);
    }
    SetClientHeight(ClientHeight() - height);
    excess -= height;
    return height;
  };
  if (excess <= 0) return;
  // First the room below the buttons past their margin: the form's frame, scaled with the layout
  // built for 96 dpi, left the client taller than the layout.
  int contentBottom = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i)->Visible()) contentBottom = std::max(contentBottom, Controls(i)->Top() + Controls(i)->Height());
  giveUp(ClientHeight(), ClientHeight() - contentBottom - AtScreenDpi(10));
  // Then the pages' room below their tallest page's controls.
  if (vcl::TTabSheet* sheet = pageControl_->ActivePage()) {
    int pagesBottom = 0;
    for (TPage& page : pages_)
      if (page.Sheet && page.Sheet->TabVisible())
        for (int i = 0; i < page.Sheet->ControlCount(); ++i)
          if (vcl::TControl* control = page.Sheet->Controls(i); control->Visible())
            pagesBottom = std::max(pagesBottom, control->Top() + control->Height());
    const int below = pageControl_->Top() + pageControl_->Height();
    const int given = giveUp(below, sheet->Height() - pagesBottom - Margin());
    pageControl_->SetHeight(pageControl_->Height() - given);
  }
  // Last the pictures, which keep a third of their height.
  const int pictureHeight = image1_->Height();
  const int given = giveUp(image1_->Top() + pictureHeight, pictureHeight - pictureHeight / 3);
  for (TImageView* picture : {image1_, image2_}) picture->SetHeight(pictureHeight - given);
}

}  // namespace imaging

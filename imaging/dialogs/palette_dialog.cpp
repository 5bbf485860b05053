#include "imaging/dialogs/palette_dialog.h"

#include <algorithm>

#include "imaging/model/routines/colour_routines.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/canvas.h"

namespace imaging {

TImagePaletteDialog::TImagePaletteDialog(vcl::TComponent* owner) : vcl::TForm(owner) {
  OnPaint = [this](vcl::TObject* sender) { PaintPalette(sender); };
  OnMouseMove = [this](vcl::TObject* sender, vcl::TShiftState shift, int x, int y) {
    MouseMoveSelect(sender, shift, x, y);
  };
  OnClick = [this](vcl::TObject* sender) { ClickSelect(sender); };
  SetBorderIcons(vcl::TBorderIcons{vcl::biSystemMenu});
  SetBorderStyle(vcl::bsDialog);
  SetCaption("Palette");
  SetHeight(199);
  SetPosition(vcl::poScreenCenter);
  SetWidth(520);
  cancelButton_ = new vcl::TButton(this);
  cancelButton_->SetParent(this);
  cancelButton_->SetModalResult(vcl::mrCancel);
  cancelButton_->SetCaption("&Cancel");
  cancelButton_->SetCancel(true);
  cancelButton_->SetLeft(4);
  cancelButton_->SetTop(136);
  selected_ = -1;
  // The sizes above and the cells are pixels at 96 dpi, the button's text is the screen's: at a
  // larger text size the form, the button and the cells grow with it, or the button falls below
  // the form with its caption cut.
  vcl::ScaleBuiltLayoutToScreenDpi(this);
  cellPitch_ = vcl::AtScreenDpi(CellPitch);
}

void TImagePaletteDialog::SetPalette(const TRGB* palette, int32_t count) {
  palette_ = palette;
  count_ = palette ? std::clamp(count, 0, MaxColours) : 0;
  if (selected_ >= count_) selected_ = -1;
}

bool TImagePaletteDialog::Execute() { return ShowModal() == vcl::mrOk; }

vcl::TColor TImagePaletteDialog::EntryColor(int32_t index) const { return RGBTripleToColor(palette_[index]); }

void TImagePaletteDialog::PaintPalette(vcl::TObject*) {
  vcl::TCanvas* canvas = Canvas();
  for (int32_t i = 0; i < count_; ++i) {
    const int32_t left = cellPitch_ * (i % CellsPerRow) + 1, top = cellPitch_ * (i / CellsPerRow) + 1;
    canvas->Brush()->SetColor(EntryColor(i));
    canvas->Pen()->SetColor(i == selected_ ? vcl::clBlack : vcl::clWhite);
    canvas->Rectangle(left, top, left + cellPitch_ - 1, top + cellPitch_ - 1);
    // The current cell's black outline gets a white ring inside it, so that it shows on a
    // dark colour as on a light one.
    if (i == selected_) {
      RECT ring{left + 1, top + 1, left + cellPitch_ - 2, top + cellPitch_ - 2};
      if (ring.right - ring.left > 2)
        FrameRect(canvas->Handle(), &ring, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
  }
}

void TImagePaletteDialog::MouseMoveSelect(vcl::TObject* sender, vcl::TShiftState, int x, int y) {
  // Division toward zero, as the cells are laid out from (1, 1).
  const int32_t column = (x - 1) / cellPitch_, row = (y - 1) / cellPitch_;
  if (column < 0 || column >= CellsPerRow) return;
  const int64_t index = column + int64_t(CellsPerRow) * row;
  if (index < 0 || index >= count_ || index == selected_) return;
  selected_ = static_cast<int32_t>(index);
  PaintPalette(sender);
}

void TImagePaletteDialog::Dispatch(vcl::TMessage& message) {
  // Every key given to the form's button comes here first.
  if (message.Msg == vcl::CM_CHILDKEY && GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_CONTROL) >= 0 &&
      MoveByKey(WORD(message.WParam))) {
    message.Result = 1;
    return;
  }
  vcl::TForm::Dispatch(message);
}

bool TImagePaletteDialog::MoveByKey(WORD key) {
  if (count_ <= 0) return false;
  if (key == VK_RETURN) {
    // With no current cell Enter is the focused button's.
    if (selected_ < 0) return false;
    ClickSelect(this);
    return true;
  }
  // The first key that moves starts at the first cell.
  int32_t next = selected_;
  switch (key) {
    case VK_LEFT: next = selected_ < 0 ? 0 : selected_ - 1; break;
    case VK_RIGHT: next = selected_ < 0 ? 0 : selected_ + 1; break;
    case VK_UP: next = selected_ < 0 ? 0 : selected_ - CellsPerRow; break;
    case VK_DOWN: next = selected_ < 0 ? 0 : selected_ + CellsPerRow; break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count_ - 1; break;
    default: return false;
  }
  // A step off the grid stays on the cell at its edge.
  if (next >= 0 && next < count_ && next != selected_) {
    selected_ = next;
    Invalidate();
  }
  return true;
}

void TImagePaletteDialog::ClickSelect(vcl::TObject*) {
  if (selected_ < 0 || selected_ >= count_) return;
  chosenColor_ = EntryColor(selected_);
  SetModalResult(vcl::mrOk);
}

}  // namespace imaging

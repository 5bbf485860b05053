// TForm1's slot edits: rotate, flip, grayscale and invert, in place on a slot's bitmap, each
// followed by the refresh sequence so that the result shows the edited slots at once. An edit
// pressed on a palette that has the keys leaves them there, for the next edit (a second turn).
#include <utility>

#include "app/immediate_repaint.h"
#include "app/main_form.h"
#include "app/picture_memory.h"
#include "bitmap/engine/filters.h"

namespace app {

void TForm1::ApplyEdit(bitmap::TBitmap32* bitmap, TSlotEdit edit) {
  switch (edit) {
    case TSlotEdit::Rotate: bitmap->Rotate90(); break;
    case TSlotEdit::FlipHorizontal: bitmap->FlipHorizontal(); break;
    case TSlotEdit::FlipVertical: bitmap->FlipVertical(); break;
    case TSlotEdit::Grayscale: bitmap::ToGrayscale(bitmap, bitmap); break;
    case TSlotEdit::Invert: bitmap::InvertRGB(bitmap, bitmap); break;
  }
}

void TForm1::HoldEdit(TPictureHold& hold, const bitmap::TBitmap32* bitmap, TSlotEdit edit) {
  // A turn is made into a picture of the turned size, which the bitmap then takes as its own;
  // an edit in place needs one only where the bitmap shares its pixels with a copy.
  if (edit == TSlotEdit::Rotate)
    hold.Bitmap(nullptr, bitmap->Height(), bitmap->Width());
  else
    hold.Bitmap(bitmap, bitmap->Width(), bitmap->Height());
}

void TForm1::EditBase(TSlotEdit edit) {
  bitmap::TBitmap32* base = BaseImg->Bitmap();
  TRefreshSizes after = RefreshSizes();
  if (edit == TSlotEdit::Rotate) std::swap(after.baseWidth, after.baseHeight);
  // The merge image shares the edited base's pixels.
  const auto hold = HoldRefresh(after, [&](TPictureHold& pictures) { HoldEdit(pictures, base, edit); });
  ApplyEdit(base, edit);
  if (edit == TSlotEdit::Rotate) RepaintNow(BaseImg);
  // The merge image resizes itself to the edited base.
  MergeImg->SetBitmap(BaseImg->Bitmap());
  RepaintNow(MergeImg);
  RefreshSequence(!HoldsKeys(BaseEditPanel));
}

void TForm1::EditOverlay(TSlotEdit edit) {
  TRefreshSizes after = RefreshSizes();
  if (edit == TSlotEdit::Rotate) std::swap(after.overlayWidth, after.overlayHeight);
  const auto hold = HoldRefresh(after, [&](TPictureHold& pictures) { HoldEdit(pictures, OverlayImg->Bitmap(), edit); });
  ApplyEdit(OverlayImg->Bitmap(), edit);
  // The opacity sequence lays the edited overlay out again when it is tiled; otherwise the
  // tiled merge will.
  OpacitySequence();
  RefreshSequence(!HoldsKeys(OverlayEditPanel));
}

void TForm1::EditMask(TSlotEdit edit) {
  TRefreshSizes after = RefreshSizes();
  if (edit == TSlotEdit::Rotate) std::swap(after.maskWidth, after.maskHeight);
  const auto hold = HoldRefresh(after, [&](TPictureHold& pictures) { HoldEdit(pictures, MaskImg->Bitmap(), edit); });
  ApplyEdit(MaskImg->Bitmap(), edit);
  RepaintNow(MaskImg);
  RefreshSequence(!HoldsKeys(MaskEditPanel));
}

void TForm1::BaseRotBtnClick(vcl::TObject*) { EditBase(TSlotEdit::Rotate); }
void TForm1::BaseFHBtnClick(vcl::TObject*) { EditBase(TSlotEdit::FlipHorizontal); }
void TForm1::BaseFVBtnClick(vcl::TObject*) { EditBase(TSlotEdit::FlipVertical); }
void TForm1::BaseGryBtnClick(vcl::TObject*) { EditBase(TSlotEdit::Grayscale); }
void TForm1::BaseInvBtnClick(vcl::TObject*) { EditBase(TSlotEdit::Invert); }
void TForm1::OverlayRotBtnClick(vcl::TObject*) { EditOverlay(TSlotEdit::Rotate); }
void TForm1::OverlayFHBtnClick(vcl::TObject*) { EditOverlay(TSlotEdit::FlipHorizontal); }
void TForm1::OverlayFVBtnClick(vcl::TObject*) { EditOverlay(TSlotEdit::FlipVertical); }
void TForm1::OverlayGryBtnClick(vcl::TObject*) { EditOverlay(TSlotEdit::Grayscale); }
void TForm1::OverlayInvBtnClick(vcl::TObject*) { EditOverlay(TSlotEdit::Invert); }
void TForm1::MaskRotBtnClick(vcl::TObject*) { EditMask(TSlotEdit::Rotate); }
void TForm1::MaskFHBtnClick(vcl::TObject*) { EditMask(TSlotEdit::FlipHorizontal); }
void TForm1::MaskFVBtnClick(vcl::TObject*) { EditMask(TSlotEdit::FlipVertical); }
void TForm1::MaskGryBtnClick(vcl::TObject*) { EditMask(TSlotEdit::Grayscale); }
void TForm1::MaskInvBtnClick(vcl::TObject*) { EditMask(TSlotEdit::Invert); }

}  // namespace app

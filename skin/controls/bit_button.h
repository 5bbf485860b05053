// TsBitBtn: the platform's bitmap button drawn from its skin section, with a glyph from Glyph
// or an image list placed beside the caption; the twin of TsButton (same states, press flash,
// cross-fade and window region). Without a skin the platform draws it, unless its glyph has
// per-pixel alpha, which the class draws itself.
#pragma once

#include <cstdint>
#include <memory>

#include "skin/controls/button_glyphs.h"
#include "skin/controls/button_region.h"
#include "skin/controls/control_support.h"
#include "skin/controls/speed_button.h"
#include "skin/engine/common_data.h"
#include "skin/engine/fade_timers.h"
#include "vcl/stdctrls/buttons.h"

namespace skin {

// The second base, IacSkinLinked, gives access to the skin data through SkinLink.
class TsBitBtn : public vcl::TBitBtn, public IacSkinLinked {
  VCL_CLASS(TsBitBtn, vcl::TBitBtn)
 public:
  explicit TsBitBtn(vcl::TComponent* owner);
  ~TsBitBtn() override;

  TsCommonData* SkinData() const { return skinData_.get(); }
  // Returns the same owned object as SkinData, for the IacSkinLinked interface.
  TsCommonData* SkinLink() const override { return skinData_.get(); }

  bool Down() const { return down_; }
  void SetDown(bool value);
  int32_t FocusMargin() const { return focusMargin_; }
  // Unlike most setters here this does not invalidate; the new margin shows at the next
  // composition.
  void SetFocusMargin(int32_t value) { focusMargin_ = value; }
  TsDisabledKind DisabledKind() const { return disabledKind_; }
  void SetDisabledKind(TsDisabledKind value) { SetAndInvalidate(disabledKind_, value); }
  TsDisabledGlyphKind DisabledGlyphKind() const { return disabledGlyphKind_; }
  void SetDisabledGlyphKind(TsDisabledGlyphKind value) { SetAndInvalidate(disabledGlyphKind_, value); }
  bool Grayed() const { return grayed_; }
  void SetGrayed(bool value) { SetAndInvalidate(grayed_, value); }
  int32_t Blend() const { return blend_; }
  void SetBlend(int32_t value);
  int32_t TextOffset() const { return textOffset_; }
  void SetTextOffset(int32_t value) { SetAndInvalidate(textOffset_, value); }
  int32_t ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int32_t value) { SetAndInvalidate(imageIndex_, value); }
  vcl::TCustomImageList* Images() const { return images_; }
  void SetImages(vcl::TCustomImageList* value);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool value) { SetAndInvalidate(showCaption_, value); }
  bool ShowFocus() const { return showFocus_; }
  void SetShowFocus(bool value) { SetAndInvalidate(showFocus_, value); }
  vcl::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(vcl::TAlignment value) { SetAndInvalidate(alignment_, value); }
  bool DrawOverBorder() const { return drawOverBorder_; }
  void SetDrawOverBorder(bool value) { SetAndInvalidate(drawOverBorder_, value); }
  vcl::TAlignment TextAlignment() const { return textAlignment_; }
  void SetTextAlignment(vcl::TAlignment value) { SetAndInvalidate(textAlignment_, value); }
  TacAnimatEvents AnimatEvents() const { return animatEvents_; }
  // Not invalidated either; it only changes which events start fades from then on.
  void SetAnimatEvents(TacAnimatEvents value) { animatEvents_ = value; }
  bool Reflected() const { return reflected_; }
  void SetReflected(bool value) { SetAndInvalidate(reflected_, value); }

  vcl::TNotifyEvent OnMouseEnter, OnMouseLeave;
  TBmpPaintEvent OnPaint;

  // Returns 0 for normal, 1 for hot or default and 2 for pressed; both placement rectangles and
  // PrepareCache depend on it.
  virtual int32_t CurrentState();
  // True only when an image list is set and ImageIndex lies within its count.
  bool HasListImage() const;
  // Gives the size of one glyph cell from the list, or from Glyph when there is no list image, and
  // 0 when there is neither.
  int32_t GlyphWidth() const;
  int32_t GlyphHeight() const;
  // Where the caption and the glyph are drawn in the state the button shows.
  virtual vcl::TRect CaptionRect();
  virtual vcl::TRect GlyphRect();

  void AfterConstruction() override;
  void SetButtonStyle(bool isDefault) override;
  void WndProc(vcl::TMessage& message) override;

 protected:
  void Loaded() override;
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void DrawItem(const DRAWITEMSTRUCT& drawItem) override;
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
  // Composes the button's look into the skin data's cache bitmap.
  virtual void PrepareCache();

 private:
  // Assigns and invalidates the skin data only on a real change, so setting the same value again
  // costs no repaint.
  template <class T>
  void SetAndInvalidate(T& field, T value) {
    if (field == value) return;
    field = value;
    skinData_->Invalidate();
  }
  // False when no skin data exists or it is not skinned; this chooses between the platform drawing
  // and the cache.
  bool Skinned() const { return skinData_ && skinData_->IsSkinned(); }
  // Glyph and caption places in the client area for the state.
  void PlaceGlyphAndText(vcl::TPoint& glyphPos, vcl::TRect& textRect);
  void PaintCaption(vcl::TCanvas* canvas, bool skinned);
  void PaintBorder(int32_t state);
  TButtonGlyphSource GlyphSource(bool intoCache);
  void OwnerDrawUnskinned(const DRAWITEMSTRUCT& drawItem);
  void FadeTo(TacAnimatEvent event, bool halve);

  // Created in the constructor and owned for the button's whole life; most methods read it without
  // a null check.
  std::unique_ptr<TsCommonData> skinData_;
  // Set by a skinned MouseDown and cleared on the matching MouseUp; an up without it is not
  // treated as a release.
  bool pressed_ = false;
  bool down_ = false;
  int32_t focusMargin_ = 1;
  TsDisabledKind disabledKind_{dkBlended};
  // Checked for null and for Enabled before drawing, because a running fade suppresses the normal
  // draw.
  TsFadeTimer* fadeTimer_ = nullptr;
  TsDisabledGlyphKind disabledGlyphKind_{dgBlended};
  bool grayed_ = false;
  // Kept within 0..100 by SetBlend.
  int32_t blend_ = 0;
  int32_t textOffset_ = 0;
  // Indexes into images_; -1, the default, selects no list image.
  int32_t imageIndex_ = -1;
  // Not owned; cleared through the free notification when the list is destroyed.
  vcl::TCustomImageList* images_ = nullptr;
  bool showCaption_ = true;
  bool showFocus_ = true;
  vcl::TAlignment alignment_ = vcl::taCenter;
  bool drawOverBorder_ = true;
  vcl::TAlignment textAlignment_ = vcl::taCenter;
  TacAnimatEvents animatEvents_ = DefaultAnimatEvents;
  bool reflected_ = false;
  // The last value given to SetButtonStyle; it makes CurrentState report 1 and adds the default
  // frame when unskinned.
  bool defaultFlag_ = false;
  // Stale asks for the window region to be rebuilt. Begin and Pending collect the region during
  // composition, Apply sets it on the window, and Drop discards what was collected.
  TacButtonRegion region_;
};

}  // namespace skin

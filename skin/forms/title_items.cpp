/*
 * Defines the persisted title-bar pieces a skin provider uses: an icon glyph with its size, a
 * collection of title buttons, and an added title text with its font. Each class registers its
 * streamed properties through VCL_PUBLISHED. A button reaches its skin provider through the
 * TsTitleButtons collection that holds it. Changing a button's visibility or the added title's
 * text asks that provider to repaint the frame. FireMouseDown and FireMouseUp pass mouse input on
 * to the button's handlers.
 */
#include "skin/forms/title_items.h"

#include "skin/forms/skin_provider.h"
#include "skin/forms/title_animation.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"

namespace skin {

// ---- TsTitleIcon ----

TsTitleIcon::TsTitleIcon() : glyph_(std::make_unique<vcl::TBitmap>()) {}
TsTitleIcon::~TsTitleIcon() = default;

VCL_PUBLISHED(TsTitleIcon, p) {
  using C = TsTitleIcon;
  p.Object("Glyph", &C::Glyph, &C::SetGlyph)
      .Integer("Height", &C::Height, &C::SetHeight, 0)
      .Integer("Width", &C::Width, &C::SetWidth, 0);
}

// ---- TsTitleButton ----

TsTitleButton::TsTitleButton(vcl::TCollection* collection)
    : vcl::TCollectionItem(collection), glyph_(std::make_unique<vcl::TBitmap>()) {
  // Names a fresh button after its class unless a name is already set; the published default for
  // Name matches this name.
  if (name_.empty()) name_ = ClassName();
}

// The button owns its timer; deleting a null pointer does nothing.
TsTitleButton::~TsTitleButton() { delete Data.Timer; }

void TsTitleButton::Assign(vcl::TPersistent* source) {
  // Only another TsTitleButton is copied field by field; any other source goes to the inherited
  // Assign.
  auto* other = dynamic_cast<TsTitleButton*>(source);
  if (!other) {
    inherited::Assign(source);
    return;
  }
  enabled_ = other->enabled_;
  // Copies the bitmap's content into this button's own glyph rather than sharing the other's
  // bitmap object.
  glyph_->Assign(other->glyph_.get());
  hint_ = other->hint_;
  name_ = other->name_;
  useSkinData_ = other->useSkinData_;
  OnMouseDown = other->OnMouseDown;
  OnMouseUp = other->OnMouseUp;
}

TsSkinProvider* TsTitleButton::Provider() const {
  // Null when the button lives outside a TsTitleButtons collection, so callers check before
  // repainting.
  auto* buttons = dynamic_cast<TsTitleButtons*>(Collection());
  return buttons ? buttons->Provider() : nullptr;
}

void TsTitleButton::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  if (TsSkinProvider* provider = Provider()) provider->RepaintFrame();
}

// Copies: the handler may remove the button, and with it the event.
void TsTitleButton::FireMouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::FireEvent(OnMouseDown, this, button, shift, x, y);
}

void TsTitleButton::FireMouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  vcl::FireEvent(OnMouseUp, this, button, shift, x, y);
}

VCL_PUBLISHED(TsTitleButton, p) {
  using C = TsTitleButton;
  p.Bool("UseSkinData", &C::UseSkinData, &C::SetUseSkinData, true)
      // A fresh button is named after its class (the constructor): that name is the one left
      // unwritten, so that an emptied name is written and reads back empty.
      .String("Name", &C::Name, &C::SetName)
      .DefaultText("TsTitleButton")
      .Object("Glyph", &C::Glyph, &C::SetGlyph)
      .Event("OnMouseUp", &C::OnMouseUp)
      .Event("OnMouseDown", &C::OnMouseDown)
      .Bool("Enabled", &C::Enabled, &C::SetEnabled, true)
      .String("Hint", &C::Hint, &C::SetHint)
      .Bool("Visible", &C::Visible, &C::SetVisible, true);
}

// ---- TsTitleButtons ----

TsTitleButtons::TsTitleButtons(TsSkinProvider* owner) : TTypedCollection(owner) {}

VCL_PUBLISHED(TsTitleButtons, p) { (void)p; }

// ---- TacAddedTitle ----

TacAddedTitle::TacAddedTitle(TsSkinProvider* provider)
    : provider_(provider), font_(std::make_unique<vcl::TFont>()) {
  font_->SetColor(vcl::clNone);
}

TacAddedTitle::~TacAddedTitle() = default;

void TacAddedTitle::SetText(const std::string& value) {
  // An unchanged text returns early, so no repaint is asked for.
  if (text_ == value) return;
  text_ = value;
  if (provider_) provider_->RepaintFrame();
}

VCL_PUBLISHED(TacAddedTitle, p) {
  using C = TacAddedTitle;
  p.String("Text", &C::Text, &C::SetText).Object("Font", &C::Font, &C::SetFont);
}

}  // namespace skin

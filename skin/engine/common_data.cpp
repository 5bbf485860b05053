/*
 * Links a control, or an object that provides a form, to a skin manager and one named skin
 * section, and keeps the shared per-link state that painting reads: section, mask and pattern
 * indexes, the paint flags, and the hover, focus, update and cache-stale flags. A section name is
 * set first, ResolveSkinIndexes turns it into indexes, and only then do Section(), IsSkinned() and
 * the colour and background answers have anything to work from. ProcessAlphaCmd answers the
 * SM_ALPHACMD commands that linked controls send each other up and down the parent tree, and
 * PreprocessControlMessage updates the same flags from ordinary window messages before the
 * control's own handler runs. The two copy functions blit the cache bitmap onto a device context,
 * leaving out the areas covered by children. When a link has no manager of its own, DefaultManager
 * is used.
 */
#include "skin/engine/common_data.h"

#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/graphics/glow_effects.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"

namespace skin {

namespace {



// Walks the class chain by class name, so it matches ancestor classes not known as types here; a
// null object gives false.
bool InheritsFromName(const vcl::TObject* object, const char* name) {
  if (!object) return false;
  for (const vcl::TMetaClass* c = object->ClassType(); c; c = c->ClassParent())
    if (c->ClassNameIs(name)) return true;
  return false;
}

// Transparency T% of a colour is T% of the parent's: one rule for every colour answer.
int32_t MixWithParent(int32_t section, int32_t parent, int32_t transparency) {
  // The transparency is clamped to 0..100 and scaled to a weight, with the parent colour passed
  // first; 40 gives 0.4, and 150 is treated as 100, giving 1.0.
  return BlendColors(vcl::TColor(parent), vcl::TColor(section), std::clamp(transparency, 0, 100) / 100.0);
}

// Only controls with a handle are redrawn. The frame flag covers the non-client border; extra adds
// flags such as RDW_UPDATENOW.
void RedrawFrame(vcl::TWinControl* win, UINT extra = 0) {
  if (win && win->HandleAllocated()) RedrawWindow(win->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | extra);
}

}  // namespace

// LinkedControl is null when the owner is not a control, which is the provider case. LinkedObject
// is always the owner. Without makeCache the bitmap is created later, on first need.
TsCommonData::TsCommonData(vcl::TPersistent* owner, bool makeCache)
    : LinkedControl(dynamic_cast<vcl::TControl*>(owner)), LinkedObject(owner) {
  if (makeCache) CacheBitmap = CreateBmp24(0, 0);
}

// Links and indexes are cleared before the glow goes, so nothing reached through this link during
// teardown finds a live section.
TsCommonData::~TsCommonData() {
  BorderMaskIndex = SectionIndex = PatternIndex = HotPatternIndex = -1;
  LinkedControl = nullptr;
  LinkedObject = nullptr;
  ownManager_ = nullptr;
  FreeOwnGlow();
}

void TsCommonData::FreeOwnGlow() {
  // The lookup is made with this link, and a glow is freed only when it was created by this link.
  // The handle is reset either way.
  if (GlowEffectOf(GlowHandle, this)) FreeGlowEffect(GlowHandle);
  GlowHandle = -1;
}

// Non-null only when the owner implements IacProviderOwner; the methods below use it as their
// branch when no control is linked.
IacProviderOwner* TsCommonData::Provider() const { return dynamic_cast<IacProviderOwner*>(LinkedObject); }

bool TsCommonData::OwnerDestroying() const { return IsDestroying(dynamic_cast<vcl::TComponent*>(LinkedObject)); }

const TsGeneralData* TsCommonData::Section() const {
  TsSkinManager* m = GetSkinManager();
  // Null when there is no manager or the index is out of range; callers treat null as unskinned.
  return m && m->IsSectionIndexValid(SectionIndex) ? &m->Sections[size_t(SectionIndex)] : nullptr;
}

// ---- Manager and section ----

TsSkinManager* TsCommonData::GetSkinManager() const { return ownManager_ ? ownManager_ : DefaultManager; }

void TsCommonData::RefreshOrRemove(TsSkinManager* manager) {
  // Expects a linked control. The manager travels in LPARAM, and ProcessAlphaCmd acts on refresh
  // or remove only when that pointer is the link's own manager.
  bool confirmed = manager && !manager->Sections.empty() && manager->IsSectionIndexValid(SectionIndex);
  LinkedControl->Perform(SM_ALPHACMD, AlphaCmdParam(confirmed ? cmdSkinRefresh : cmdSkinRemoved), LPARAM(manager));
}

void TsCommonData::SetSkinManager(TsSkinManager* manager) {
  if (manager == ownManager_) return;
  // Storing null for DefaultManager makes the link follow whichever manager is the default.
  ownManager_ = manager == DefaultManager ? nullptr : manager;
  // While loading, only the reference is kept; Loaded resolves the indexes later.
  if (IsLoading(LinkedControl)) return;
  if (manager && !manager->Sections.empty())
    ResolveSkinIndexes();
  else
    SectionIndex = -1;
  // Provider links get no refresh message here.
  if (Provider()) return;
  if (LinkedControl && LinkedControl->Parent() && !IsDestroying(LinkedControl)) RefreshOrRemove(manager);
}

void TsCommonData::SetSkinSection(const std::string& name) {
  if (name == skinSection_) return;
  // An empty name becomes "UNKNOWN" and any other name is stored in upper case, so lookups do not
  // depend on case.
  skinSection_ = name.empty() ? "UNKNOWN" : vcl::UpperCase(name);
  TsSkinManager* m = GetSkinManager();
  if (!m || m->Sections.empty())
    SectionIndex = -1;
  else
    ResolveSkinIndexes();
  // A placed, live control is told to refresh or drop its skin. Otherwise a provider only has its
  // frame cache discarded and is marked stale.
  if (LinkedControl && !IsLoading(LinkedControl) && !IsDestroying(LinkedControl) && LinkedControl->Parent()) {
    RefreshOrRemove(m);
  } else if (IacProviderOwner* provider = Provider()) {
    CacheStale = true;
    provider->DiscardFrameCache();
  }
}

void TsCommonData::ApplyDefaultSection() {
  // A section that is already set is kept and only re-resolved. Otherwise the default for
  // ControlCode is used, falling back to the owner's class name.
  if (!skinSection_.empty()) {
    ResolveSkinIndexes();
    return;
  }
  std::string section = DefaultSkinSection(ControlCode);
  if (section.empty() && LinkedObject) section = LinkedObject->ClassName();
  SetSkinSection(section);
}

void TsCommonData::ResolveSkinIndexes() {
  auto* component = dynamic_cast<vcl::TComponent*>(LinkedObject);
  // At design time inside a frame, the section and pattern indexes are cleared so nothing skinned
  // is drawn; BorderMaskIndex is left as it was.
  if (IsDesigning(component) && GetOwnerFrame(component)) {
    SectionIndex = PatternIndex = HotPatternIndex = -1;
    return;
  }
  CacheStale = true;
  TsSkinManager* m = GetSkinManager();
  SectionIndex = m ? m->FindSectionIndex(skinSection_) : -1;
  // Both bit sets are rebuilt from scratch so that bits from a previous section cannot survive.
  BackgroundKinds = 0;
  PaintFlags = 0;
  if (const TsGeneralData* s = Section()) {
    if (s->ImagePercent > 0) BackgroundKinds |= 4;
    if (s->GradientPercent != 0 && !s->GradientArray.empty()) {
      // Maps the mode of the first gradient entry to bits: mode 0 adds 2, mode 1 adds 1, mode 2
      // adds 3, and other modes add nothing. An image of 50 percent with mode 2 gives 4|3 = 7.
      static const uint16_t kinds[3] = {2, 1, 3};
      int32_t mode = s->GradientArray[0].Mode;
      if (mode >= 0 && mode <= 2) BackgroundKinds |= kinds[mode];
    }
    BorderMaskIndex = s->BorderIndex;
    // m is non-null here, since Section() returned a section.
    PatternIndex = m->FindTextureMaskIndex(SectionIndex, skinSection_, "PATTERN");
    HotPatternIndex = m->FindTextureMaskIndex(SectionIndex, skinSection_, "HOTPATTERN");
    // Comes after the indexes are set, because NeedsCache reads BorderMaskIndex and the section.
    UpdateFastFlag(false);
  } else {
    // A new skin without the section: no index of the previous skin may be used with it.
    BorderMaskIndex = PatternIndex = HotPatternIndex = -1;
  }
}

void TsCommonData::Loaded() {
  ApplyDefaultSection();
  // IsSkinned(false) does not require an active skin. Colours are applied only to controls that
  // are placed and no longer loading.
  if (!IsSkinned(false) || !LinkedControl || !LinkedControl->Parent() || IsLoading(LinkedControl)) return;
  if (dynamic_cast<vcl::TWinControl*>(LinkedControl)) SendControlLoaded(LinkedControl);
  ApplyEditColours();
}

void TsCommonData::ApplyEditColours() {
  // Applies only to edits or to ControlCode 97.
  if (!LinkedControl || !(dynamic_cast<vcl::TCustomEdit*>(LinkedControl) || ControlCode == 97)) return;
  const TsGeneralData* s = Section();
  if (!s) return;
  // Values are set only when they differ, and a custom colour or font keeps the user's value.
  if (!customColor_ && LinkedControl->Color() != vcl::TColor(s->Color)) LinkedControl->SetColor(vcl::TColor(s->Color));
  if (!customFont_ && LinkedControl->Font()->Color() != vcl::TColor(s->FontColor[0]))
    LinkedControl->Font()->SetColor(vcl::TColor(s->FontColor[0]));
}

void TsCommonData::SetCustomColor(bool value) {
  if (value == customColor_) return;
  customColor_ = value;
  // The colours are re-applied at once only for skinned edits that are not loading.
  if (IsSkinned() && dynamic_cast<vcl::TCustomEdit*>(LinkedControl) && !IsLoading(LinkedControl)) {
    ApplyEditColours();
    Invalidate();
  }
}

void TsCommonData::SetCustomFont(bool value) {
  if (value == customFont_) return;
  customFont_ = value;
  // Any change repaints, whether or not the control is skinned.
  Invalidate();
}

// ---- Queries ----

bool TsCommonData::IsSkinned(bool requireActive) const {
  // False when there is no manager, the index is negative, or the owner or manager is being
  // destroyed. requireActive also needs an active skin, and the index must still be valid in the
  // manager.
  TsSkinManager* m = GetSkinManager();
  if (!m || SectionIndex < 0 || OwnerDestroying() || IsDestroying(m)) return false;
  if (requireActive && !m->SkinData()->Active) return false;
  return m->IsSectionIndexValid(SectionIndex);
}

bool TsCommonData::SectionIsTransparent() const {
  const TsGeneralData* s = Section();
  // A negative or zero transparency counts as opaque.
  return s && s->Transparency > 0;
}

int32_t TsCommonData::GetBorderWidth() const {
  TsSkinManager* m = GetSkinManager();
  if (!m || !m->IsMaskIndexValid(BorderMaskIndex)) return 0;
  const TsMaskData& mask = m->Masks[size_t(BorderMaskIndex)];
  // Stretch mode bit 2 reports no border width at all.
  if (mask.StretchMode & 2) return 0;
  // The widest margin wins: WL 3, WT 5, WR 3, WB 2 give 5.
  return std::max({mask.WL, mask.WT, mask.WR, mask.WB});
}

bool TsCommonData::CacheRequired() const {
  // Painting straight to the screen is allowed only when fast paint holds and nothing animates or
  // is hot.
  return AnimationInProgress || AlwaysUseCache || !(PaintFlags & pfFastPaint) || InHotState();
}

bool TsCommonData::NeedsCache() {
  // With AlwaysUseCache the bitmap is created here if it is still missing, so callers may rely on
  // it.
  if (AlwaysUseCache) {
    if (!CacheBitmap) CacheBitmap = CreateBmp24(0, 0);
    return true;
  }
  const TsGeneralData* s = Section();
  if (!s) return false;
  TsSkinManager* m = GetSkinManager();
  // m is non-null because a section was found. Margins summing to more than 30 on one axis force
  // the cache; for example WL 16 plus WR 16 gives 32.
  if (m->IsMaskIndexValid(BorderMaskIndex)) {
    const TsMaskData& mask = m->Masks[size_t(BorderMaskIndex)];
    if (mask.WL + mask.WR > 30 || mask.WT + mask.WB > 30) return true;
  }
  // A fully transparent section can paint fast only if its parent reports the fast flag; with no
  // parent the cache is used.
  if (s->Transparency == 100) {
    if (!LinkedControl || !LinkedControl->Parent()) return true;
    return !(SendAlphaCmdCtrl(LinkedControl->Parent(), cmdFastFlags, 0) & pfFastPaint);
  }
  if (s->Transparency != 0) return true;
  return s->ImagePercent != 0 || s->GradientPercent != 0;
}

void TsCommonData::UpdateFastFlag(bool recurse) {
  // The flag is cleared first, so it is set again only when the checks below prove it.
  PaintFlags &= uint16_t(~pfFastPaint);
  if (LinkedControl) {
    // Among controls, only these container types can get fast paint.
    if (dynamic_cast<vcl::TCustomFrame*>(LinkedControl) || dynamic_cast<vcl::TPanel*>(LinkedControl) ||
        dynamic_cast<vcl::TScrollingWinControl*>(LinkedControl) || dynamic_cast<vcl::TPageControl*>(LinkedControl)) {
      if (!NeedsCache()) PaintFlags |= pfFastPaint;
    }
    auto* win = dynamic_cast<vcl::TWinControl*>(LinkedControl);
    // Each child gets cmdFastFlags with 1, which makes its link run UpdateFastFlag(true), so the
    // recomputation spreads down the whole tree.
    if (recurse && win)
      for (int i = 0; i < win->ControlCount(); ++i) SendAlphaCmdCtrl(win->Controls(i), cmdFastFlags, 1);
  } else if (IacProviderOwner* provider = Provider()) {
    vcl::TCustomForm* form = provider->ProviderForm();
    // A provider's form gets fast paint unless it is an MDI form or needs the cache.
    if (form && form->FormStyle() != vcl::fsMDIForm && !NeedsCache()) PaintFlags |= pfFastPaint;
  }
}

bool TsCommonData::IsUpdating() const {
  TsSkinManager* m = GetSkinManager();
  // At design time it is never updating.
  if (!m || IsDesigning(m)) return false;
  // When no cache is needed, only this link's own flag counts.
  if (!CacheRequired()) return UpdatePending;
  if (!LinkedControl || IsDestroying(LinkedControl)) return UpdatePending;
  // With no parent, the link reports updating.
  if (UpdatePending || !LinkedControl->Parent()) return true;
  // The parent answers cmdGetStale with 1 when its cache is stale or an update is pending, so a
  // stale ancestor holds this link back as well.
  return SendAlphaCmdCtrl(LinkedControl->Parent(), cmdGetStale, 0) != 0;
}

bool TsCommonData::InHotState() const {
  if (!LinkedControl || IsDestroying(LinkedControl) || !LinkedControl->Enabled() || IsDesigning(LinkedControl))
    return false;
  // Both the focus flag kept from messages and real keyboard focus make the control hot.
  if (HasFocus) return true;
  if (auto* win = dynamic_cast<vcl::TWinControl*>(LinkedControl); win && win->HandleAllocated() && win->Focused())
    return true;
  // Hover counts only for codes outside NoHoverCodes.
  return MouseOver && !CodeInSet(NoHoverCodes, ControlCode);
}

bool TsCommonData::ShowsParentImage() const {
  // Uncertain cases, such as a forced flag, an unskinned link, a tab sheet, a control still being
  // created or an invisible one, answer true.
  if (ParentImageForced || !IsSkinned() || InheritsFromName(LinkedControl, "TsTabSheet") || !LinkedControl ||
      LinkedControl->ControlState().Contains(vcl::csCreating) || !LinkedControl->Visible())
    return true;
  const TsGeneralData* s = Section();
  if (!s) return false;
  // A disabled or transparent control is shown over its parent's image; the parent then confirms.
  // If the parent has no handle, this local result stands.
  bool result = !LinkedControl->Enabled() || s->Transparency > 0;
  vcl::TWinControl* parent = LinkedControl->Parent();
  if (result && parent && parent->HandleAllocated())
    result = SendMessageA(parent->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdGetShowsParent), 0) != 0;
  return result;
}

// ---- Cache and updates ----

void TsCommonData::PrepareCacheBmp() {
  // The bitmap is created lazily and forced to DIB. Negative control sizes are clamped to 0, and a
  // provider link keeps its current size.
  if (!CacheBitmap) CacheBitmap = CreateBmp24(0, 0);
  if (CacheBitmap->HandleType() != vcl::bmDIB) CacheBitmap->SetHandleType(vcl::bmDIB);
  if (!LinkedControl) return;
  int w = LinkedControl->Width(), h = LinkedControl->Height();
  if (CacheBitmap->Width() != w || CacheBitmap->Height() != h) CacheBitmap->SetSize(std::max(w, 0), std::max(h, 0));
}

void TsCommonData::InitCacheBmp24() {
  PrepareCacheBmp();
  // The size is fixed before the pixel format is set.
  if (CacheBitmap->PixelFormat() != vcl::pf24bit) CacheBitmap->SetPixelFormat(vcl::pf24bit);
}

void TsCommonData::Invalidate() {
  // A control that is loading or being destroyed falls through to the provider branch.
  if (LinkedControl && !IsDestroying(LinkedControl) && !IsLoading(LinkedControl)) {
    CacheStale = true;
    // The cache is marked stale even when the control is not yet ready to paint, so its first
    // paint rebuilds the cache.
    if (ControlReadyToPaint(LinkedControl)) LinkedControl->Invalidate();
  } else if (IacProviderOwner* provider = Provider()) {
    CacheStale = true;
    vcl::TCustomForm* form = provider->ProviderForm();
    // A provider's form is repainted at once, with its frame and all child windows.
    if (form && form->HandleAllocated())
      RedrawWindow(form->Handle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  }
}

void TsCommonData::AnnounceUpdate(uint16_t command) {
  if (LinkedControl) {
    // Perform delivers the command to the control itself at once; a provider's form receives it
    // through its window.
    LinkedControl->Perform(SM_ALPHACMD, AlphaCmdParam(command), 0);
  } else if (IacProviderOwner* provider = Provider()) {
    vcl::TCustomForm* form = provider->ProviderForm();
    if (form && form->HandleAllocated()) SendAlphaCmdWnd(form->Handle(), command, 0);
  }
}

void TsCommonData::BeginUpdate() {
  // Calls are not counted: a single EndUpdate clears the state however many BeginUpdate calls came
  // before it.
  UpdatePending = true;
  PaintFlags |= pfUpdateAnnounced;
  AnnounceUpdate(cmdBeginUpdate);
}

void TsCommonData::EndUpdate(bool invalidate) {
  UpdatePending = false;
  PaintFlags &= uint16_t(~pfUpdateAnnounced);
  AnnounceUpdate(cmdEndUpdate);
  if (invalidate) Invalidate();
}

void TsCommonData::UpdateGlowEffect(bool remove, HWND window) {
  TsSkinManager* m = GetSkinManager();
  const TsGeneralData* s = Section();
  // Only sections with at least one glow take part.
  if (!m || !s || s->GlowCount < 1) return;
  // Glows are layered windows: where the manager offers none (not allowed, or a desktop that
  // does not compose them), a glow shown before goes and no new one comes.
  if (!m->GetAllowGlowing()) {
    FreeOwnGlow();
    return;
  }
  RECT rect{}, clip{};
  HWND owner = nullptr;
  if (vcl::TControl* control = LinkedControl) {
    const vcl::TPoint origin = control->ClientToScreen(vcl::TPoint{0, 0});
    // The rectangle is in screen coordinates, built from the client origin and the control's full
    // width and height.
    rect = {origin.x, origin.y, origin.x + control->Width(), origin.y + control->Height()};
    POINT cursor{};
    // Pressed means the left button is down with the cursor inside that rectangle.
    const bool pressed = GetKeyState(VK_LBUTTON) < 0 && GetCursorPos(&cursor) && PtInRect(&rect, cursor);
    const bool shown = GlowEffectOf(GlowHandle, this) != nullptr;
    // The glow goes when the mouse is off the control, while it is pressed, or when removal is
    // asked for while a glow is shown. A call with remove set while no glow is shown goes on and
    // creates one for a hovered control.
    if (!MouseOver || pressed || (remove && shown)) {
      FreeOwnGlow();
      return;
    }
    vcl::TCustomForm* form = vcl::GetParentForm(control);
    if (!form || !form->HandleAllocated()) return;
    // An MDI child's glow is owned by the main form. A parented form's glow is owned by the root
    // of its parent, and any other form's by the form itself.
    if (form->FormStyle() == vcl::fsMDIChild && vcl::Application && vcl::Application->MainForm() &&
        vcl::Application->MainForm()->HandleAllocated())
      owner = vcl::Application->MainForm()->Handle();
    else if (auto* parent = form->Parent(); parent && parent->HandleAllocated())
      owner = GetAncestor(parent->Handle(), GA_ROOT);
    else
      owner = form->Handle();
    auto* win = dynamic_cast<vcl::TWinControl*>(control);
    if (win && win->HandleAllocated()) {
      // For a windowed control, the clip box of its whole-window DC gives its visible part.
      HDC dc = GetWindowDC(win->Handle());
      GetClipBox(dc, &clip);
      ReleaseDC(win->Handle(), dc);
    } else if (vcl::TWinControl* parent = control->Parent(); parent && parent->HandleAllocated()) {
      // The parent's visible part, seen from the control and cut to its size.
      HDC dc = GetDC(parent->Handle());
      GetClipBox(dc, &clip);
      ReleaseDC(parent->Handle(), dc);
      OffsetRect(&clip, -control->Left(), -control->Top());
      RECT own{0, 0, control->Width(), control->Height()};
      IntersectRect(&clip, &clip, &own);
    } else {
      return;
    }
  } else {
    // With no linked control, the glow follows the given window, and a missing or dead window ends
    // the call.
    if (!window || !IsWindow(window)) return;
    GetWindowRect(window, &rect);
    HDC dc = GetWindowDC(window);
    GetClipBox(dc, &clip);
    ReleaseDC(window, dc);
    owner = GetAncestor(window, GA_ROOT);
  }
  // One glow per link: a glow still shown goes before its successor comes.
  FreeOwnGlow();
  GlowHandle = CreateGlowEffect(vcl::TRect{rect.left, rect.top, rect.right, rect.bottom},
                                vcl::TRect{clip.left, clip.top, clip.right, clip.bottom}, SkinSection(), m, owner,
                                s->GlowMargin, "GLOW");
  // The lookup without a filter finds the new glow, and setting Creator lets FreeOwnGlow recognise
  // it later.
  if (TacGlowEffect* glow = GlowEffectOf(GlowHandle, nullptr)) glow->Creator = this;
}

// ---- Colours and backgrounds ----

int32_t TsCommonData::OwnColor() const {
  // Colours come from the control, then from the provider's form, then from the button-face
  // colour, always as RGB.
  if (LinkedControl) return vcl::ColorToRGB(LinkedControl->Color());
  if (IacProviderOwner* provider = Provider())
    if (vcl::TCustomForm* form = provider->ProviderForm()) return vcl::ColorToRGB(form->Color());
  return vcl::ColorToRGB(vcl::clBtnFace);
}

int32_t TsCommonData::BgColorForState(int32_t state, HWND window) const {
  const TsGeneralData* s = Section();
  if (!IsSkinned() || !s) return OwnColor();
  // State 0 selects the normal values and any other state the hot ones.
  const int32_t colour = state == 0 ? s->Color : s->HotColor;
  const int32_t t = state == 0 ? s->Transparency : s->HotTransparency;
  auto parentColour = [&]() -> int32_t {
    if (LinkedControl) return LinkedControl->Parent() ? GetControlBgColor(LinkedControl->Parent()) : OwnColor();
    if (window && GetParent(window)) return GetWindowBgColor(GetParent(window));
    return vcl::ColorToRGB(vcl::clBtnFace);
  };
  // At 100 or more the parent's colour shows through; between 1 and 99 it is mixed, so t = 40
  // gives MixWithParent(colour, parentColour, 40).
  if (t >= 100) return parentColour();
  if (t > 0) return MixWithParent(colour, parentColour(), t);
  // Only an opaque section lets a custom colour replace the section colour.
  return customColor_ ? OwnColor() : colour;
}

int32_t TsCommonData::ChildrenBgColor() const {
  // With no control, the key colour is returned.
  if (!LinkedControl) return SkinKeyColor;
  const TsGeneralData* s = Section();
  if (!IsSkinned() || !s) return vcl::ColorToRGB(LinkedControl->Color());
  // An opaque section gives children its own colour; a fully transparent one passes the question
  // up the tree.
  if (s->Transparency == 0) return s->Color;
  vcl::TWinControl* parent = LinkedControl->Parent();
  if (s->Transparency >= 100) {
    if (!parent) return vcl::ColorToRGB(LinkedControl->Color());
    // A parent without a handle is asked synchronously through Perform.
    int32_t answer = parent->HandleAllocated()
                         ? int32_t(SendMessageA(parent->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdGetBgColor), 0))
                         : int32_t(parent->Perform(SM_ALPHACMD, AlphaCmdParam(cmdGetBgColor), 0));
    // The key colour (or no answer) means an unskinned parent: its own colour.
    if (answer == SkinKeyColor || answer == 0) return vcl::ColorToRGB(parent->Color());
    return answer;
  }
  // Partial transparency mixes the section colour with the parent's background colour.
  int32_t p = parent ? GetControlBgColor(parent) : vcl::ColorToRGB(LinkedControl->Color());
  return MixWithParent(s->Color, p, s->Transparency);
}

void TsCommonData::ProvideBgInfo(TsBackgroundRequest& request, int32_t state, HWND window) {
  const TsGeneralData* s = Section();
  // An unskinned link, or one with a custom colour, answers with a plain colour.
  if (!IsSkinned() || !s || customColor_) {
    request.Kind = bkColor;
    request.Color = OwnColor();
    return;
  }
  const int32_t t = state == 0 ? s->Transparency : s->HotTransparency;
  const int32_t g = state == 0 ? s->GradientPercent : s->HotGradientPercent;
  const int32_t i = state == 0 ? s->ImagePercent : s->HotImagePercent;
  auto answerFromCache = [&](int32_t fallbackColour) {
    // With no cache, the fallback colour is used instead of a bitmap.
    if (!CacheBitmap) {
      request.Kind = bkColor;
      request.Color = fallbackColour;
      return;
    }
    request.Kind = bkBitmap;
    // In DC mode the cache is drawn at the request offsets; otherwise the bitmap itself is handed
    // out with offsets 0.
    if (request.DrawIntoDC && request.DC) {
      HDC cacheDC = CacheBitmap->Canvas()->Handle();
      BitBlt(request.DC, request.Rect.left, request.Rect.top, request.Rect.right - request.Rect.left,
             request.Rect.bottom - request.Rect.top, cacheDC, request.OffsetX, request.OffsetY, SRCCOPY);
    } else {
      request.Bitmap = CacheBitmap.get();
      request.OffsetX = request.OffsetY = 0;
    }
  };
  // A flat, opaque state is answered with a colour and a solid fill, although the bitmap pointer
  // is still filled in.
  if (t == 0 && g <= 0 && i <= 0) {
    request.Kind = bkColor;
    request.Bitmap = CacheBitmap.get();
    request.Color = BgColorForState(state, window);
    if (request.DrawIntoDC && request.DC) PaintSolidRect(request.DC, request.Rect, request.Color);
    return;
  }
  // Any state that is not fully transparent, including opaque states with a gradient or image, is
  // served from the cache, with the key colour when there is none.
  if (t != 100) {
    answerFromCache(SkinKeyColor);
    return;
  }
  // m is non-null since a section was found. Fully transparent sections whose borders sum to more
  // than 24 on one axis draw their own border, so the cache is used.
  TsSkinManager* m = GetSkinManager();
  if (m->IsMaskIndexValid(BorderMaskIndex)) {
    const TsMaskData& mask = m->Masks[size_t(BorderMaskIndex)];
    if (mask.WL + mask.WR > 24 || mask.WT + mask.WB > 24) {
      int32_t fallback = LinkedControl && LinkedControl->Parent() ? GetControlBgColor(LinkedControl->Parent())
                         : DefaultManager                         ? int32_t(DefaultManager->GetGlobalColor())
                                                                  : vcl::ColorToRGB(vcl::clBtnFace);
      answerFromCache(fallback);
      return;
    }
  }
  // See-through: the question goes on to the parent, with this control's place in it.
  vcl::TControl* parent = nullptr;
  vcl::TPoint delta{0, 0};
  if (LinkedControl) {
    parent = LinkedControl->Parent();
    delta = {LinkedControl->Left(), LinkedControl->Top()};
  } else if (IacProviderOwner* provider = Provider()) {
    if (vcl::TCustomForm* form = provider->ProviderForm()) {
      parent = form->Parent();
      delta = {form->Left(), form->Top()};
    }
  }
  if (parent) {
    // In DC mode the offset is added before asking, so the parent reads from its own coordinates;
    // for a returned bitmap it is added afterwards, and only if a bitmap came back. A control at
    // Left 10 and Top 20 thus reads the parent at 10,20.
    if (request.DrawIntoDC) {
      request.OffsetX += delta.x;
      request.OffsetY += delta.y;
    }
    RequestCtrlBackground(request, parent, request.DrawIntoDC);
    if (request.Kind == bkBitmap && !request.DrawIntoDC) {
      request.OffsetX += delta.x;
      request.OffsetY += delta.y;
    }
  } else if (window && GetParent(window)) {
    HWND parentWindow = GetParent(window);
    // The window path always asks for a bitmap and never has the parent draw. The window's corner
    // is then mapped into the parent's client coordinates.
    request.DrawIntoDC = false;
    RequestWndBackground(request, parentWindow, false);
    if (request.Kind == bkBitmap) {
      POINT corner{0, 0};
      MapWindowPoints(window, parentWindow, &corner, 1);
      request.OffsetX += corner.x;
      request.OffsetY += corner.y;
    }
  } else {
    request.Kind = bkColor;
    request.Color = DefaultManager ? int32_t(DefaultManager->GetGlobalColor()) : vcl::ColorToRGB(vcl::clBtnFace);
  }
}

void TsCommonData::GetParentBgInfo(TsBackgroundInfo& info) const {
  // A skinned control with a parent gets the parent's background as a bitmap answer. Otherwise
  // only the normal colour is filled in, and Ready stays false.
  if (IsSkinned() && LinkedControl && LinkedControl->Parent()) {
    TsBackgroundRequest request;
    RequestCtrlBackground(request, LinkedControl->Parent(), false);
    BgRequestToBgInfo(request, info);
    return;
  }
  info.X = 0;
  info.Y = 0;
  info.FillColor = BgColorForState(0);
  info.Ready = false;
}

int32_t GetParentFontSkinIndex(vcl::TControl* control, int32_t def, TsSkinManager* manager) {
  // Each step goes one parent up, so the walk ends at the top of the tree.
  while (control && manager) {
    vcl::TWinControl* parent = control->Parent();
    if (!parent || !parent->HandleAllocated()) return def;
    // The answer is the parent's section index plus 1, so 0 means an unskinned parent or no
    // answer, and 5 means section 4.
    LRESULT answer = SendMessageA(parent->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdGetSectionIndex), 0);
    if (answer == 0) return def;
    int32_t s = int32_t(answer) - 1;
    if (!manager->IsSectionIndexValid(s)) return def;
    const TsGeneralData& section = manager->Sections[size_t(s)];
    // A parent more than 50 percent transparent that has its own parent is skipped, and the walk
    // goes on from it.
    if (section.Transparency > 50 && parent->Parent()) {
      control = parent;
      continue;
    }
    // The parent's section index counts only when that section gives its own font.
    return section.GiveOwnFont ? s : def;
  }
  return def;
}

void GetWndParentBgInfo(HWND window, TsBackgroundInfo& info) {
  info.Ready = false;
  HWND parent = window ? GetParent(window) : nullptr;
  if (!parent) {
    // With no parent, the whole record is replaced by EmptyBackgroundInfo.
    info = EmptyBackgroundInfo;
    return;
  }
  TsBackgroundRequest request;
  RequestWndBackground(request, parent, false);
  BgRequestToBgInfo(request, info);
}

// ---- Messages ----

bool ProcessAlphaCmd(vcl::TMessage& message, TsCommonData* link) {
  // A true return means the command was answered in Result and the message is consumed. The
  // command sits in the high word and its argument in the low word.
  if (!link || message.Msg != SM_ALPHACMD) return false;
  const uint16_t command = HIWORD(message.WParam);
  const uint16_t argument = LOWORD(message.WParam);
  // Skin set, remove and refresh act only when LParam is this link's manager, and DefaultManager
  // counts when the link has none of its own.
  const bool own = LPARAM(link->GetSkinManager()) == message.LParam;
  vcl::TControl* control = link->LinkedControl;
  switch (command) {
    case cmdSkinSet:
      if (!own) return false;
      link->ResolveSkinIndexes();
      link->UpdateFastFlag(false);
      // Returns false so that every control gets the broadcast.
      GlobalSkinApplying = false;
      return false;
    case cmdSkinRemoved: {
      if (!own) return false;
      // A dying manager of the link's own is forgotten, so GetSkinManager falls back to
      // DefaultManager.
      if (link->HasOwnManager() && link->GetSkinManager()->ComponentState().Contains(vcl::csDestroying))
        link->ForgetOwnManager();
      link->SectionIndex = link->BorderMaskIndex = link->PatternIndex = link->HotPatternIndex = -1;
      // The cache is emptied and the link is held as updating until a refresh clears the flag.
      link->UpdatePending = true;
      if (link->CacheBitmap) link->CacheBitmap->SetSize(0, 0);
      if (auto* edit = dynamic_cast<vcl::TCustomEdit*>(control)) {
        // Edits go back to window colours unless custom. Other windowed controls reset only the
        // font colour of their direct label children.
        if (!link->CustomColor()) edit->SetColor(vcl::clWindow);
        if (!link->CustomFont()) edit->Font()->SetColor(vcl::clWindowText);
        RedrawFrame(edit);
      } else if (auto* win = dynamic_cast<vcl::TWinControl*>(control)) {
        for (int i = 0; i < win->ControlCount(); ++i)
          if (auto* label = dynamic_cast<vcl::TLabel*>(win->Controls(i))) label->Font()->SetColor(vcl::clWindowText);
      }
      return false;
    }
    case cmdSkinRefresh:
      if (!own) return false;
      link->CacheStale = true;
      link->UpdatePending = false;
      if (auto* edit = dynamic_cast<vcl::TCustomEdit*>(control); edit && link->IsSkinned()) {
        // IsSkinned has checked SectionIndex, so the direct index is in range.
        const TsGeneralData& s = link->GetSkinManager()->Sections[size_t(link->SectionIndex)];
        if (!link->CustomColor()) edit->SetColor(vcl::TColor(s.Color));
        if (!link->CustomFont()) edit->Font()->SetColor(vcl::TColor(s.FontColor[0]));
        RedrawFrame(edit);
      }
      link->UpdateFastFlag(false);
      return false;
    case cmdIsSkinned:
      // Answers 1 whenever a link handles the message, whatever the state of its section.
      message.Result = 1;
      return true;
    case cmdSetUpdating:
      // Argument 1 sets the flag, and any other value clears it.
      link->UpdatePending = argument == 1;
      return false;
    case cmdSetParentImage:
      link->ParentImageForced = argument == 1;
      return false;
    case cmdGetStale:
      message.Result = link->CacheStale || link->UpdatePending ? 1 : 0;
      return true;
    case cmdGetPartlyHidden:
      message.Result = link->PartlyHidden ? 1 : 0;
      return true;
    case cmdInvalidateIfTransparent:
      if (argument == 1 && link->SectionIsTransparent()) link->CacheStale = true;
      return false;
    case cmdResetSection:
      // The stored section is compared in upper case with ResetSectionName.
      if (vcl::UpperCase(link->SkinSection()) == ResetSectionName) {
        GlobalSkinApplying = false;
        link->Invalidate();
      }
      return false;
    case cmdInvalidate:
      link->CacheStale = true;
      return false;
    case cmdGetShowsParent: {
      if (link->SectionIndex < 0 || !link->IsSkinned()) return false;
      const TsGeneralData& s = link->GetSkinManager()->Sections[size_t(link->SectionIndex)];
      LRESULT answer;
      // A fully transparent section with a parent defers to the parent, and a parent without a
      // handle gives 0. Otherwise a gradient, an image or ShowsParentImage gives 1.
      if (s.Transparency == 100 && control && control->Parent()) {
        vcl::TWinControl* parent = control->Parent();
        answer = parent->HandleAllocated() ? SendMessageA(parent->Handle(), SM_ALPHACMD, AlphaCmdParam(cmdGetShowsParent), 0)
                                           : 0;
      } else {
        answer = s.GradientPercent + s.ImagePercent > 0 || link->ShowsParentImage() ? 1 : 0;
      }
      // The answer is returned in LParam as well as in Result.
      message.LParam = answer;
      message.Result = answer;
      return true;
    }
    case cmdBackgroundMoved: {
      bool shows = link->ShowsParentImage();
      if (shows) link->CacheStale = true;
      if (auto* win = dynamic_cast<vcl::TWinControl*>(control)) {
        // Argument 1 repaints the control's window tree without erasing.
        if (argument == 1 && win->HandleAllocated())
          RedrawWindow(win->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN);
        // Children are told only while this control shows its parent's image, so the notice stops
        // at opaque controls.
        if (shows)
          for (int i = 0; i < win->ControlCount(); ++i)
            if (!IsDestroying(win->Controls(i))) SendAlphaCmdCtrl(win->Controls(i), cmdBackgroundMoved, 0);
      }
      return false;
    }
    case cmdGetBgColor:
      if (!control) return false;
      // The colour is packed unsigned into the result.
      message.Result = LRESULT(uint32_t(link->ChildrenBgColor()));
      return true;
    case cmdSetPartlyHidden:
      link->PartlyHidden = true;
      return false;
    case cmdGetSectionIndex:
      // The index is shifted by 1, so an unskinned link (-1) answers 0.
      message.Result = link->SectionIndex + 1;
      return true;
    case cmdGetBackground:
      // The request arrives in LParam and is answered for the normal state. The return is false,
      // so the message is not treated as consumed.
      if (message.LParam) link->ProvideBgInfo(*reinterpret_cast<TsBackgroundRequest*>(message.LParam), 0, nullptr);
      return false;
    case cmdFastFlags:
      // LParam 1 recomputes the flags down the tree; any other value only reads PaintFlags.
      if (message.LParam == 1)
        link->UpdateFastFlag(true);
      else
        message.Result = link->PaintFlags;
      return true;
    case cmdGetApplication:
      // The pointer is set in Result, but the message is not marked as consumed.
      message.Result = LRESULT(vcl::Application);
      return false;
    default:
      return false;
  }
}

bool PreprocessControlMessage(vcl::TMessage& message, TsCommonData* link) {
  if (!link) return false;
  // Other messages are only observed: the function always returns false for them, so the control's
  // own handler still runs.
  if (message.Msg == SM_ALPHACMD) return ProcessAlphaCmd(message, link);
  vcl::TControl* control = link->LinkedControl;
  auto* win = dynamic_cast<vcl::TWinControl*>(control);
  const int32_t code = link->ControlCode;
  // Codes in NoGlowCodes, or 92 to 94, never get a glow.
  const bool glowless = CodeInSet(NoGlowCodes, code) || (code >= 92 && code <= 94);
  switch (message.Msg) {
    case WM_MOVE:
      // Only a control showing its parent's image is affected by a move. Sending
      // cmdBackgroundMoved with 1 to itself repaints the control and passes the notice to its
      // children.
      if (link->ShowsParentImage()) {
        link->CacheStale = true;
        if (control) control->Perform(SM_ALPHACMD, AlphaCmdParam(cmdBackgroundMoved, 1), 0);
        link->UpdateGlowEffect(true, nullptr);
      }
      break;
    case WM_SIZE:
      if (link->IsSkinned()) {
        link->CacheStale = true;
        // IsSkinned guarantees the index used here.
        const TsGeneralData& s = link->GetSkinManager()->Sections[size_t(link->SectionIndex)];
        if (win && s.GradientPercent > 0)
          for (int i = 0; i < win->ControlCount(); ++i) {
            vcl::TControl* child = win->Controls(i);
            // With a gradient, children anchored right or bottom are not notified; all the others
            // repaint their backgrounds.
            if (IsDestroying(child) || child->Anchors().Contains(vcl::akRight) || child->Anchors().Contains(vcl::akBottom))
              continue;
            child->Perform(SM_ALPHACMD, AlphaCmdParam(cmdBackgroundMoved, 1), 0);
          }
        link->UpdateGlowEffect(true, nullptr);
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Only focusable tab stops track focus. Edit-like frames are redrawn on focus, and on focus
      // loss only while the control is visible.
      if (win && win->CanFocus() && win->TabStop()) {
        link->CacheStale = true;
        link->HasFocus = message.Msg == WM_SETFOCUS;
        if (CodeInSet(EditLikeCodes, code) && (message.Msg == WM_SETFOCUS || win->Visible())) RedrawFrame(win);
      }
      break;
    case WM_FONTCHANGE:
    case vcl::CM_ENABLEDCHANGED:
      // Font or enabled changes reset hover and focus, and a control that becomes disabled also
      // drops its glow.
      link->MouseOver = false;
      link->HasFocus = false;
      if (control && !control->Enabled()) link->UpdateGlowEffect(true, nullptr);
      break;
    case WM_PARENTNOTIFY:
      // A child window being created triggers SendControlLoaded for this control.
      if (win && LOWORD(message.WParam) == WM_CREATE) SendControlLoaded(control);
      break;
    case vcl::CM_VISIBLECHANGED:
      if (link->CacheBitmap) {
        // Hiding frees the cache memory, and showing marks it stale and ends any pending update.
        if (message.WParam == 0) {
          link->CacheBitmap->SetSize(0, 0);
        } else {
          link->UpdatePending = false;
          link->CacheStale = true;
        }
      }
      break;
    case vcl::CM_MOUSEENTER:
      if (IsDesigning(control)) break;
      if (win && DefaultManager) {
        for (int i = 0; i < win->ControlCount(); ++i) {
          vcl::TControl* child = win->Controls(i);
          // Children of this container that are still marked as hovered, other than the one named
          // in LParam, get a mouse leave; only TsSpeedButton descendants are checked.
          if (child == control || LPARAM(child) == message.LParam || !InheritsFromName(child, "TsSpeedButton")) continue;
          auto* linked = dynamic_cast<IacSkinLinked*>(child);
          if (linked && linked->SkinLink() && linked->SkinLink()->MouseOver)
            child->Perform(vcl::CM_MOUSELEAVE, 0, LPARAM(child));
        }
        if (!CodeInSet(NoHoverCodes, code)) link->MouseOver = true;
        // The manager is told which window is hot, then the glow is shown and edit-like frames are
        // redrawn at once.
        if (win->HandleAllocated()) DefaultManager->SetHotWindow(win->Handle());
        if (!glowless) link->UpdateGlowEffect(false, nullptr);
        if (CodeInSet(EditLikeCodes, code)) {
          link->CacheStale = true;
          RedrawFrame(win, RDW_UPDATENOW);
        }
      } else if (!CodeInSet(NoHoverCodes, code)) {
        // Without a window or DefaultManager, only the hover flag changes.
        link->MouseOver = true;
      }
      break;
    case vcl::CM_MOUSELEAVE:
      if (IsDesigning(control)) break;
      if (!CodeInSet(NoHoverCodes, code)) link->MouseOver = false;
      if (!glowless) {
        // Every glow is freed, not only this link's own, and the handle is cleared to match.
        FreeAllGlowEffects();
        link->GlowHandle = -1;
      }
      if (control && control->Visible() && CodeInSet(EditLikeCodes, code)) {
        link->CacheStale = true;
        RedrawFrame(win, RDW_UPDATENOW);
      }
      break;
    default:
      break;
  }
  return false;
}

// ---- Cache copies ----

void CopyCacheExceptChildren(vcl::TWinControl* container, TsCommonData* link, const vcl::TRect& src,
                             const vcl::TRect& dst, HDC dc, bool, int32_t x, int32_t y) {
  // The cache area src is copied to dst, with child areas shifted by x and y cut out of the clip;
  // SaveDC and RestoreDC give the caller back its clip. The unnamed bool is not used.
  if (!link || !link->CacheBitmap || !container) return;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, dst.left, dst.top, dst.right, dst.bottom);
  const bool designing = IsDesigning(container);
  for (int i = 0; i < container->ControlCount(); ++i) {
    vcl::TControl* child = container->Controls(i);
    auto* childWin = dynamic_cast<vcl::TWinControl*>(child);
    // Graphic children are skipped when the cache already covers them, as are splitters and hidden
    // children.
    if (!child || (!childWin && CacheCoversGraphicChildren) || InheritsFromName(child, "TsSplitter") ||
        !child->Visible())
      continue;
    vcl::TRect r = child->BoundsRect();
    OffsetRect(&r, x, y);
    if (!RectIntersects(dst, r)) continue;
    // Outside design time, windowed children that are not opaque stay in the clip and show the
    // cache beneath them. At design time every windowed child is cut out.
    if (!designing && childWin && !childWin->ControlStyle().Contains(vcl::csOpaque)) continue;
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
  BitBlt(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, link->CacheBitmap->Canvas()->Handle(),
         src.left, src.top, SRCCOPY);
  RestoreDC(dc, saved);
}

void CopyCacheExceptChildWnds(HWND window, TsCommonData* link, const vcl::TRect& src, const vcl::TRect& dst, HDC dc,
                              bool, int32_t x, int32_t y) {
  if (!link || !link->CacheBitmap || !window) return;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, dst.left, dst.top, dst.right, dst.bottom);
  RECT windowRect{};
  GetWindowRect(window, &windowRect);
  // Child windows are enumerated from the top. Their screen rectangles are made relative to the
  // window's rectangle and then shifted back by x and y.
  for (HWND child = GetTopWindow(window); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT r{};
    GetWindowRect(child, &r);
    OffsetRect(&r, -windowRect.left - x, -windowRect.top - y);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    LONG exStyle = GetWindowLongA(child, GWL_EXSTYLE);
    // A group box without a client edge is matched by the low style nibble.
    if ((style & 0xF) == BS_GROUPBOX && !(exStyle & WS_EX_CLIENTEDGE)) {
      // A group box hides only its frame; its inside shows the cache.
      if (!DefaultManager) continue;
      // The top strip's height comes from the child's answer to cmdQueryManager, and the other
      // margins from the GROUPBOX border mask. With r.top 0 and an answer of 15, rows 0 to 15 are
      // cut out.
      int32_t top = int32_t(SendMessageA(child, SM_ALPHACMD, AlphaCmdParam(cmdQueryManager), 0));
      int mask = DefaultManager->FindMaskIndexByName("GROUPBOX", "BORDERSMASK");
      int32_t left = DefaultManager->MaskMarginLeft(mask), right = DefaultManager->MaskMarginRight(mask),
              bottom = DefaultManager->MaskMarginBottom(mask);
      ExcludeClipRect(dc, r.left, r.top, r.right, r.top + top);
      ExcludeClipRect(dc, r.left, r.top, r.left + left, r.bottom);
      ExcludeClipRect(dc, r.right - right, r.top, r.right, r.bottom);
      ExcludeClipRect(dc, r.left, r.bottom - bottom, r.right, r.bottom);
    } else {
      ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
  }
  BitBlt(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, link->CacheBitmap->Canvas()->Handle(),
         src.left, src.top, SRCCOPY);
  RestoreDC(dc, saved);
}

// SkinManager is streamed only when the link has its own manager, so links that follow the default
// store nothing.
VCL_PUBLISHED(TsCommonData, p) {
  using C = TsCommonData;
  p.Bool("CustomColor", &C::CustomColor, &C::SetCustomColor, false)
      .Bool("CustomFont", &C::CustomFont, &C::SetCustomFont, false)
      .Component("SkinManager", &C::SkinManager, &C::SetSkinManager)
      .Stored(&C::HasOwnManager)
      .String("SkinSection", &C::SkinSection, &C::SetSkinSection);
}

}  // namespace skin

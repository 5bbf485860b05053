/*
 * Paints an application's menus from the skin by switching on owner drawing and putting its own
 * handlers into menu items, while recording what it changed so that unhooking restores only that.
 * A holder component owned by the skin manager keeps the painter alive with the manager and
 * receives free notifications for hooked menus. HookAll walks every component under the
 * application and passes each main menu, popup menu and loose item to HookMainMenu, HookMenu or
 * HookItem. The installed handlers call back into MeasureItem, MeasureMainItem, DrawItem or
 * PaintItem. A hook on the application window finds popup windows for images built before their
 * window was known. A shared alive flag lets code that runs after the application's own event
 * handlers notice whether these menus were freed in the meantime.
 */
#include "skin/forms/skinned_menus.h"

#include <algorithm>
#include <cmath>

#include "skin/engine/published_field.h"
#include "skin/engine/skin_utils.h"
#include "skin/forms/adapters/menu_wnd.h"
#include "skin/forms/skin_provider.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/desktop_fonts.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

// Each skinned popup measure that gets past its early returns sets this to true; nothing in this
// file clears it.
bool MenuMeasuring = false;

// Owned by the skin manager as one of its components, so that the menu painter goes with the
// manager; it also hears when a hooked menu is freed.
class TacMenusHolder : public vcl::TComponent, public IacSkinnedPopupsFollower {
  VCL_CLASS(TacMenusHolder, vcl::TComponent)
  explicit TacMenusHolder(TsSkinManager* manager)
      : vcl::TComponent(manager), Menus(std::make_unique<TsSkinableMenus>(manager)) {
    // NoteMenu needs holder_ to register free notifications, so that a hooked menu that gets freed
    // reaches ForgetMenu through Notification.
    Menus->holder_ = this;
  }
  // SetActive returns early when the value is unchanged, so this destructor unhooks only menus
  // that are still active.
  ~TacMenusHolder() override {
    // The menus give back what they hooked while the items still live.
    Menus->SetActive(false);
  }
  std::unique_ptr<TsSkinableMenus> Menus;

  // The menus hooked already are drawn skinned or by the platform as the new setting says, now
  // rather than at the next skin change: those of the application's components, and each
  // skinned form's own (its system menu, its menus), which its provider hooks.
  void SkinnedPopupsChanged() override {
    // The refresh runs only while the manager has an active skin. HookAll(true) derives its popup
    // setting from SkinnedPopups, so popup items gain or lose handlers to match the new setting.
    if (!Menus || !Menus->OwnerSkinActive()) return;
    Menus->HookAll(true);
    if (!vcl::Screen) return;
    for (int i = 0; i < vcl::Screen->CustomFormCount(); ++i)
      if (TsSkinProvider* provider = TsSkinProvider::FromForm(vcl::Screen->CustomForms(i)))
        provider->FollowSkinnedPopups(Menus->Owner);
  }

 protected:
  // This override relies on every hooked menu having been registered by NoteMenu; on opRemove its
  // record is dropped, and ForgetMenu simply finds no match for any other component.
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override {
    vcl::TComponent::Notification(component, operation);
    if (operation == vcl::opRemove && Menus) Menus->ForgetMenu(component);
  }
};

// Scans the manager's components for an existing holder. A new holder is created only when none is
// found and the manager is not being destroyed; in that case the result is null.
TsSkinableMenus* SkinableMenus(TsSkinManager* manager) {
  if (!manager) return nullptr;
  for (int i = 0; i < manager->ComponentCount(); ++i)
    if (auto* holder = dynamic_cast<TacMenusHolder*>(manager->Components(i))) return holder->Menus.get();
  if (manager->ComponentState().Contains(vcl::csDestroying)) return nullptr;
  return (new TacMenusHolder(manager))->Menus.get();
}

namespace {

// Drops every '&' character: "&File" becomes "File", and "A&&B" becomes "AB" because both
// ampersands are removed.
template <typename TText>
TText WithoutAmpersands(const TText& text) {
  TText result;
  for (auto c : text)
    if (c != '&') result += c;
  return result;
}

// The size of wide text in the canvas's font: a caption in its own letters.
SIZE WideTextExtent(vcl::TCanvas* canvas, const std::u16string& text) {
  SIZE size{0, 0};
  // The canvas's font is selected into its DC for the measurement, and the previous object is put
  // back afterwards so the DC is left as it was found.
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &size);
  SelectObject(dc, old);
  return size;
}

// A null component counts as not being destroyed.
bool Destroying(vcl::TComponent* component) {
  return component && component->ComponentState().Contains(vcl::csDestroying);
}

// Returns the height of a single "W" in the canvas font; ItemHeight scales this value to get a
// line height.
int32_t TextHeightOfW(vcl::TCanvas* canvas) {
  SIZE size{};
  HDC dc = canvas->Handle();
  HGDIOBJ old = SelectObject(dc, canvas->Font()->Handle());
  GetTextExtentPoint32A(dc, "W", 1, &size);
  SelectObject(dc, old);
  return size.cy;
}

// The application object's hook: the popup window of an item drawn before its window was
// known is found once the popup shows.
bool HandleFindPopupMessage(TsSkinableMenus* menus, vcl::TMessage& message) {
  // Any other message returns false so that the application keeps handling it. Returning true
  // marks the message as handled, even when nothing was prepared.
  if (message.Msg != kFindPopupWindow && message.Msg != kPreparePopupWindow) return false;
  TsSkinManager* manager = menus->Owner;
  if (!manager || !manager->SkinnedPopups()) return false;
  PopupImageRecord record;
  HWND window = nullptr;
  if (message.Msg == kFindPopupWindow) {
    // LParam carries the item's data. If the item cannot be recovered, or its parent has no menu
    // handle, the message is consumed without any further action.
    vcl::TMenuItem* item = vcl::MenuItemFromData(ULONG_PTR(message.LParam));
    vcl::TMenuItem* parent = item ? item->Parent() : nullptr;
    if (!parent || !parent->HandleAllocated()) return true;
    RECT r{};
    // Gets the rectangle of the first item in the parent's submenu, trying without a window first
    // and then with the parent menu's window. The centre of that rectangle then locates the popup
    // window: for example, r = {100,50,300,70} gives the point (200,60).
    if (!GetMenuItemRect(nullptr, parent->Handle(), 0, &r)) {
      vcl::TMenu* menu = parent->GetParentMenu();
      if (!menu || !GetMenuItemRect(menu->WindowHandle(), parent->Handle(), 0, &r)) return true;
    }
    window = WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    if (!menus->LookupPopupImage(item, false, record, window)) return true;
  } else {
    // For kPreparePopupWindow the LParam is the popup window itself, so the record is looked up by
    // window alone.
    window = reinterpret_cast<HWND>(message.LParam);
    if (!menus->LookupPopupImage(nullptr, false, record, window)) return true;
  }
  // The window is prepared only when both a window and a cached image were found.
  if (window && record.Image) menus->PreparePopupWindow(window, record.Image.get());
  message.Result = 0;
  return true;
}

}  // namespace

// ---- TsMenuDrawHandler / TsMenuMeasureHandler ----

void TsMenuDrawHandler::operator()(vcl::TObject* sender, vcl::TCanvas* canvas, vcl::TRect rect,
                                   vcl::TOwnerDrawState state) const {
  // MainBar is set by InstallHandlers. Menu bar items go to PaintItem, and popup items go to
  // DrawItem.
  if (MainBar)
    Menus->PaintItem(sender, canvas, rect, state);
  else
    Menus->DrawItem(sender, canvas, rect, state);
}

void TsMenuMeasureHandler::operator()(vcl::TObject* sender, vcl::TCanvas* canvas, int& width, int& height) const {
  if (MainBar)
    Menus->MeasureMainItem(sender, canvas, width, height);
  else
    Menus->MeasureItem(sender, canvas, width, height);
}

// ---- Life ----

TsSkinableMenus::TsSkinableMenus(TsSkinManager* owner)
    : Owner(owner), captionFont_(std::make_unique<vcl::TFont>()) {}

// The flag is cleared first, so callers that still hold a copy of alive_ (QueryExtraLine,
// MeasureItem) can see that this object is gone. The application hook is removed using this object
// as its key.
TsSkinableMenus::~TsSkinableMenus() {
  *alive_ = false;
  if (vcl::Application) vcl::Application->UnhookMainWindow(this);
  Owner = nullptr;
}

// ---- Hooking ----

void TsSkinableMenus::SetActive(bool value) {
  // HookAll also writes active_, so a direct call to HookAll changes Active() without going
  // through this check.
  if (value == active_) return;
  active_ = value;
  HookAll(value);
}

void TsSkinableMenus::UpdateActive() { SetActive(OwnerSkinActive()); }

bool TsSkinableMenus::OwnerSkinActive() const {
  return Owner && Owner->SkinData() && Owner->SkinData()->Active;
}

// If the desktop metrics cannot be read, the canvas font is left unchanged. Otherwise the desktop
// menu font is used, made bold when requested, and given to the canvas font as a new handle.
void TsSkinableMenus::SelectMenuFont(vcl::TCanvas* canvas, vcl::TMenuItem* item, bool bold) {
  NONCLIENTMETRICSA metrics;
  if (!vcl::DesktopNonClientMetrics(metrics)) return;
  if (bold) metrics.lfMenuFont.lfWeight = FW_BOLD;
  vcl::TMenu* menu = item ? item->GetParentMenu() : nullptr;
  // A form that names a character set of its own gives it to its menus; one that takes the
  // system's default leaves the locale's, which the desktop's menu font already asks for (the
  // default keeps a face by its name, and under Greek the desktop's has no Greek letters).
  auto* form = menu ? dynamic_cast<vcl::TCustomForm*>(menu->Owner()) : nullptr;
  if (form && form->Font()->Charset() != DEFAULT_CHARSET) metrics.lfMenuFont.lfCharSet = form->Font()->Charset();
  canvas->Font()->SetHandle(CreateFontIndirectA(&metrics.lfMenuFont));
}

void TsSkinableMenus::HookAll(bool value) {
  active_ = value;
  if (vcl::Application) {
    // The application hook is keyed by this object, which is how UnhookMainWindow and the
    // destructor remove it.
    if (value)
      vcl::Application->HookMainWindow([this](vcl::TMessage& m) { return HandleFindPopupMessage(this, m); }, this);
    else
      vcl::Application->UnhookMainWindow(this);
  }
  // At design time, or without a manager, only the application hook changes and no menu is
  // touched.
  if (!Owner || Owner->ComponentState().Contains(vcl::csDesigning) || !vcl::Application) return;
  // When skinned popups are off, popups is false, so popup items lose their handlers even while
  // the main menu bar is being hooked.
  const bool popups = value && Owner->SkinnedPopups();
  // Recurses through the component ownership tree starting at the application, reaching forms and
  // the menus they own.
  std::function<void(vcl::TComponent*)> walk = [&](vcl::TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      vcl::TComponent* component = owner->Components(i);
      if (auto* mainMenu = dynamic_cast<vcl::TMainMenu*>(component)) {
        HookMainMenu(mainMenu, value);
        // The main menu's bar items are handled by HookMainMenu; their submenus follow the popup
        // setting.
        for (int j = 0; j < mainMenu->Items()->Count(); ++j) HookItem(mainMenu->Items()->Items(j), popups);
      } else if (auto* menu = dynamic_cast<vcl::TPopupMenu*>(component)) {
        HookMenu(menu, popups);
      } else if (auto* item = dynamic_cast<vcl::TMenuItem*>(component)) {
        // Items that belong to a main menu were already reached through that menu, so only items
        // of other menus, or items with no menu, are hooked here.
        if (!dynamic_cast<vcl::TMainMenu*>(item->GetParentMenu())) HookItem(item, popups);
      }
      walk(component);
    }
  };
  walk(vcl::Application);
}

void TsSkinableMenus::NoteMenu(vcl::TMenu* menu, bool ownerDrawAdded, bool animationAdded) {
  // The flags are OR'ed into an existing record, so a later call that passes false never clears
  // what an earlier hook added.
  for (HookedMenu& hooked : hookedMenus_)
    if (hooked.Menu == menu) {
      hooked.OwnerDrawAdded = hooked.OwnerDrawAdded || ownerDrawAdded;
      hooked.AnimationAdded = hooked.AnimationAdded || animationAdded;
      return;
    }
  // A menu whose hooking changed nothing is not recorded. For example, one that was already
  // owner-drawn and whose animation was left alone is not touched by unhooking.
  if (!ownerDrawAdded && !animationAdded) return;
  hookedMenus_.push_back({menu, ownerDrawAdded, animationAdded});
  if (holder_) holder_->FreeNotification(menu);
}

void TsSkinableMenus::ForgetMenu(vcl::TComponent* menu) {
  hookedMenus_.erase(std::remove_if(hookedMenus_.begin(), hookedMenus_.end(),
                                    [menu](const HookedMenu& hooked) { return hooked.Menu == menu; }),
                     hookedMenus_.end());
}

void TsSkinableMenus::HookMenu(vcl::TMenu* menu, bool value) {
  if (!menu) return;
  // A requested hook with skinned popups off behaves like an unhook, for both the menu and its
  // items.
  const bool on = value && Owner && Owner->SkinnedPopups();
  auto it = std::find_if(hookedMenus_.begin(), hookedMenus_.end(),
                         [menu](const HookedMenu& hooked) { return hooked.Menu == menu; });
  if (on) {
    // This is read before SetOwnerDraw(true) so that it reflects the application's own setting.
    bool ownerDrawAdded = !menu->OwnerDraw();
    bool animationAdded = false;
    if (auto* popup = dynamic_cast<vcl::TPopupMenu*>(menu)) {
      // Skinned popups show at once: an animation would show the unskinned frame first.
      vcl::TMenuAnimation animation = popup->MenuAnimation();
      // The animation set is changed only when maNone was missing, and that change is recorded for
      // unhooking to reverse.
      if (!animation.Contains(vcl::maNone)) {
        animation.Include(vcl::maNone);
        popup->SetMenuAnimation(animation);
        animationAdded = true;
      }
    }
    menu->SetOwnerDraw(true);
    NoteMenu(menu, ownerDrawAdded, animationAdded);
  } else if (it != hookedMenus_.end()) {
    // Only what hooking changed is changed back: an application's own owner drawing stays.
    HookedMenu hooked = *it;
    hookedMenus_.erase(it);
    if (holder_) holder_->RemoveFreeNotification(menu);
    if (auto* popup = dynamic_cast<vcl::TPopupMenu*>(menu); popup && hooked.AnimationAdded) {
      vcl::TMenuAnimation animation = popup->MenuAnimation();
      animation.Exclude(vcl::maNone);
      popup->SetMenuAnimation(animation);
    }
    // The owner-draw flag of a menu that is being destroyed is left alone.
    if (hooked.OwnerDrawAdded && !Destroying(menu)) menu->SetOwnerDraw(false);
  }
  // Items follow the menu in both directions.
  for (int i = 0; i < menu->Items()->Count(); ++i) HookItem(menu->Items()->Items(i), on);
  // A popup item of its own (the root's handlers are never called, but its sub-items are).
}

bool TsSkinableMenus::OwnsDrawHandler(vcl::TMenuItem* item) const {
  // target<T>() yields null when the event holds a different callable type, so the application's
  // handlers, and handlers belonging to another painter, never count as this object's own.
  const auto* handler = item->OnAdvancedDrawItem.target<TsMenuDrawHandler>();
  return handler && handler->Menus == this;
}

bool TsSkinableMenus::OwnsMeasureHandler(vcl::TMenuItem* item) const {
  const auto* handler = item->OnMeasureItem.target<TsMenuMeasureHandler>();
  return handler && handler->Menus == this;
}

namespace {

// Puts the menus' handlers into an item: where the events are empty, or, for menu bar items,
// in place of the application's handlers, which are kept to be given back.
void InstallHandlers(TsSkinableMenus* menus, vcl::TMenuItem* item, bool mainBar) {
  // Popup items receive handlers only where their event is empty, which keeps the application's
  // own drawing. Menu bar items always get handlers, and the previous handler is moved into
  // Replaced. The ownership check prevents wrapping a handler twice.
  if (!menus->OwnsDrawHandler(item) && (mainBar || !item->OnAdvancedDrawItem))
    item->OnAdvancedDrawItem = TsMenuDrawHandler{menus, mainBar, std::move(item->OnAdvancedDrawItem)};
  if (!menus->OwnsMeasureHandler(item) && (mainBar || !item->OnMeasureItem))
    item->OnMeasureItem = TsMenuMeasureHandler{menus, mainBar, std::move(item->OnMeasureItem)};
}

void RemoveHandlers(TsSkinableMenus* menus, vcl::TMenuItem* item) {
  if (menus->OwnsDrawHandler(item)) {
    // Replaced is copied out first, because assigning to the event destroys the handler object
    // that holds it.
    vcl::TAdvancedMenuDrawItemEvent replaced = item->OnAdvancedDrawItem.target<TsMenuDrawHandler>()->Replaced;
    item->OnAdvancedDrawItem = std::move(replaced);
  }
  if (menus->OwnsMeasureHandler(item)) {
    vcl::TMenuMeasureItemEvent replaced = item->OnMeasureItem.target<TsMenuMeasureHandler>()->Replaced;
    item->OnMeasureItem = std::move(replaced);
  }
}

}  // namespace

// Works depth-first, so sub-items are handled before the item itself. Installing skips menu bar
// items, but removing takes this object's handlers off every item, including bar items.
void TsSkinableMenus::HookItem(vcl::TMenuItem* item, bool value) {
  if (!item) return;
  for (int i = 0; i < item->Count(); ++i) {
    vcl::TMenuItem* sub = item->Items(i);
    if (value) {
      if (!IsMainBarItem(sub)) InstallHandlers(this, sub, false);
    } else {
      RemoveHandlers(this, sub);
    }
    HookItem(sub, value);
  }
  // A popup's top items are the root's sub-items; the loop above reaches them through the root.
  if (item->Parent() == nullptr) return;
  if (value) {
    if (!IsMainBarItem(item)) InstallHandlers(this, item, false);
  } else {
    RemoveHandlers(this, item);
  }
}

void TsSkinableMenus::HookMainMenu(vcl::TMainMenu* menu, bool value) {
  if (!menu) return;
  vcl::TMenuItem* root = menu->Items();
  for (int i = 0; i < root->Count(); ++i) {
    vcl::TMenuItem* item = root->Items(i);
    // With the hook on, bar items get handlers only while the skin is active and popups are
    // skinned.
    if (value && OwnerSkinActive() && Owner->SkinnedPopups()) {
      InstallHandlers(this, item, true);
    } else if (value && Owner && !Owner->SkinnedPopups()) {
      return;
    } else if (!value) {
      RemoveHandlers(this, item);
    }
  }
  // For a menu being destroyed, the record is left for the free notification, which removes it
  // through ForgetMenu.
  if (Destroying(menu)) return;
  if (value) {
    // The menu is noted before SetOwnerDraw(true) so that the flag reads the application's own
    // setting.
    NoteMenu(menu, !menu->OwnerDraw(), false);
    menu->SetOwnerDraw(true);
  } else {
    auto it = std::find_if(hookedMenus_.begin(), hookedMenus_.end(),
                           [menu](const HookedMenu& hooked) { return hooked.Menu == menu; });
    if (it != hookedMenus_.end()) {
      const bool added = it->OwnerDrawAdded;
      hookedMenus_.erase(it);
      if (holder_) holder_->RemoveFreeNotification(menu);
      if (added) menu->SetOwnerDraw(false);
    }
  }
}

// Hooks a single item without its sub-items. When hooking, the item's menu is noted and switched
// to owner drawing even if the item itself then gets no handlers because popups are off.
void TsSkinableMenus::HookOneItem(vcl::TMenuItem* item, bool value) {
  if (!item) return;
  vcl::TMenu* menu = item->GetParentMenu();
  if (menu && !Destroying(menu)) {
    if (value) NoteMenu(menu, !menu->OwnerDraw(), false);
    if (value) menu->SetOwnerDraw(true);
  }
  if (!value) {
    RemoveHandlers(this, item);
  } else if (IsMainBarItem(item)) {
    InstallHandlers(this, item, true);
  } else if (Owner && Owner->SkinnedPopups()) {
    InstallHandlers(this, item, false);
  }
}

// ---- Sizes ----

int32_t TsSkinableMenus::GetSkinBorderWidth() {
  // The result is cached, and SetSkinBorderWidth(-1) forces it to be recomputed. It is 0 without a
  // valid mask, and 3 when the mask's width is 0 or below.
  if (skinBorderWidth_ >= 0) return skinBorderWidth_;
  int32_t width = 0;
  if (Owner) {
    int mask = Owner->FindMaskIndexByName("MAINMENU", "BORDERSMASK");
    if (Owner->IsMaskIndexValid(mask)) {
      width = Owner->Masks[size_t(mask)].BorderWidth;
      if (width <= 0) width = 3;
    }
  }
  skinBorderWidth_ = width;
  return width;
}

int32_t TsSkinableMenus::VisibleExtraLineWidth(const PopupImageRecord& record) const {
  // Counts only when the manager uses an extra line and the popup's record says it is shown.
  if (!Owner || !Owner->MenuSupport()->UseExtraLine || !record.ExtraLineVisible) return 0;
  return Owner->MenuSupport()->ExtraLineWidth;
}

bool TsSkinableMenus::IsCaptionItem(vcl::TMenuItem* item) {
  const std::string& caption = item->Caption();
  // "-Tools-" counts as a caption item, and so does "--". A lone "-" does not, since the caption
  // needs at least two characters.
  return caption.size() >= 2 && caption.front() == '-' && caption.back() == '-';
}

bool TsSkinableMenus::IsMainBarItem(vcl::TMenuItem* item) {
  // A bar item is a direct child of the root item of a TMainMenu.
  return item && item->Parent() && item->Parent()->Parent() == nullptr &&
         dynamic_cast<vcl::TMainMenu*>(item->GetParentMenu()) != nullptr;
}

vcl::TSize TsSkinableMenus::GlyphSize(vcl::TMenuItem* item) {
  if (item->Bitmap() && !item->Bitmap()->Empty()) return {item->Bitmap()->Width(), item->Bitmap()->Height()};
  if (vcl::TCustomImageList* images = item->GetImageList()) return {images->Width(), images->Height()};
  return {16, 16};
}

// Returns false once any sibling up to and including the item has a break. For items A, B (with a
// break) and C: A gives true, while B and C give false.
bool TsSkinableMenus::InFirstColumn(vcl::TMenuItem* item) {
  vcl::TMenuItem* parent = item->Parent();
  if (!parent) return true;
  for (int i = 0; i < parent->Count(); ++i) {
    vcl::TMenuItem* sibling = parent->Items(i);
    if (sibling->Break() != vcl::mbNone) return false;
    if (sibling == item) break;
  }
  return true;
}

int32_t TsSkinableMenus::ItemHeight(vcl::TCanvas* canvas, vcl::TMenuItem* item) {
  SelectMenuFont(canvas, item, false);
  if (item->IsLine()) {
    // Two pixels, or as tall as the skin's divider mask: a thinner line would show only the
    // mask's transparent margins.
    int32_t height = 2;
    if (Owner) {
      const int32_t mask = Owner->FindMaskIndex(Owner->FindSectionIndex("DIVIDERV"), "DIVIDERV", "BORDERSMASK");
      // A divider is never shorter than 2 pixels.
      if (Owner->IsMaskIndexValid(mask)) height = std::max(height, MaskFrameHeight(Owner->Masks[size_t(mask)]));
    }
    return height;
  }
  // The text height is 1.25 times the height of "W", rounded. With "W" at 16, Margin 2 and a 16x16
  // glyph: a normal item is max(20,16)+4 = 24, and a caption item is 20+4 = 24.
  const int32_t text = int32_t(std::nearbyint(TextHeightOfW(canvas) * 1.25));
  if (IsCaptionItem(item)) return text + 2 * Margin;
  return std::max(text, int32_t(GlyphSize(item).cy)) + 2 * Margin;
}

// Returns the tallest column among the item's visible siblings, where a break item starts a new
// column from 0. Heights 24, 24 and then a break item of 24 give columns of 48 and 24, so the
// result is 48.
int32_t TsSkinableMenus::PopupHeight(vcl::TCanvas* canvas, vcl::TMenuItem* item) {
  vcl::TMenuItem* parent = item->Parent();
  if (!parent) return 0;
  int32_t tallest = 0, column = 0;
  for (int i = 0; i < parent->Count(); ++i) {
    vcl::TMenuItem* sibling = parent->Items(i);
    if (!sibling->Visible()) continue;
    if (sibling->Break() != vcl::mbNone) column = 0;
    column += ItemHeight(canvas, sibling);
    tallest = std::max(tallest, column);
  }
  return tallest;
}

// Adds up the columns: each column is its widest measured item plus 12, with 4 between columns.
// Measured widths of 100 and 80 in two columns give 112+4+92 = 208. Each MeasureItem call here may
// fire the extra-line event.
int32_t TsSkinableMenus::PopupWidth(vcl::TCanvas* canvas, vcl::TMenuItem* item) {
  vcl::TMenuItem* parent = item->Parent();
  if (!parent) return 0;
  int32_t sum = 0, column = 0;
  for (int i = 0; i < parent->Count(); ++i) {
    vcl::TMenuItem* sibling = parent->Items(i);
    if (!sibling->Visible()) continue;
    int width = 0, height = 0;
    MeasureItem(sibling, canvas, width, height);
    if (sibling->Break() != vcl::mbNone) {
      sum += column + 4;
      column = 0;
    }
    column = std::max(column, int32_t(width) + 12);
  }
  return column + sum;
}

// ---- Measuring ----

bool TsSkinableMenus::QueryExtraLine(vcl::TMenuItem* firstItem, std::string& section, std::string& caption,
                                     std::unique_ptr<vcl::TBitmap>& glyph) {
  // These defaults are set before any return, so callers see them even when the result is false.
  section = "EXTRALINE";
  caption = "Use OnGetExtraLineData event";
  glyph.reset();
  // No line is shown for a null item or an item named "SkinSelectItem". Re-entry and design time
  // are refused on the next line.
  if (!firstItem || firstItem->Name() == "SkinSelectItem") return false;
  if (queryingExtraLine_ || !Owner || Owner->ComponentState().Contains(vcl::csDesigning)) return false;
  bool visible = true;
  if (Owner->OnGetMenuExtraLineData) {
    // The guard keeps a measure that starts inside the handler from firing the event again.
    queryingExtraLine_ = true;
    vcl::TBitmap* returned = nullptr;
    // The handler may free the manager and these menus, or the popup's items: no line is
    // shown then, and the callers end their step (they check both).
    const std::shared_ptr<bool> alive = alive_;
    try {
      vcl::FireEvent(Owner->OnGetMenuExtraLineData, firstItem, section, caption, returned, visible);
    } catch (...) {
      // The guard is cleared only while the object still exists, and the exception continues up to
      // the caller.
      if (*alive) queryingExtraLine_ = false;
      throw;
    }
    // The returned bitmap is owned by glyph even when false is returned next, so it is freed with
    // glyph.
    glyph.reset(returned);
    if (!*alive) return false;
    queryingExtraLine_ = false;
    // If the first item was freed by the handler, no line is shown.
    if (!vcl::MenuItemFromData(ULONG_PTR(firstItem))) return false;
  }
  caption = WithoutAmpersands(caption);
  if (!visible) glyph.reset();
  return visible;
}

void TsSkinableMenus::MeasureItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, int& Width, int& Height) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  // MeasureIfUnskinned returns true once it has measured an item whose manager lost the skin, and
  // that ends this measure.
  if (!item || Destroying(item) || !ACanvas || MeasureIfUnskinned(item, ACanvas, Width, Height)) return;
  MenuMeasuring = true;
  PopupImageRecord popup;
  LookupPopupImage(item, false, popup);
  // Without a cached image, the extra line's visibility is asked for through the popup's first
  // sibling.
  if (!popup.Image && item->Parent() && item->Parent()->Count() > 0) {
    popup.FirstItem = item->Parent()->Items(0);
    std::string section, caption;
    std::unique_ptr<vcl::TBitmap> glyph;
    const std::shared_ptr<bool> alive = alive_;
    popup.ExtraLineVisible = QueryExtraLine(popup.FirstItem, section, caption, glyph);
    // The extra line's handler freed the menus or the item measured: the measure ends.
    if (!*alive || !vcl::MenuItemFromData(ULONG_PTR(item))) return;
  }
  SelectMenuFont(ACanvas, item, item->Default());
  // Measured as drawn: in the caption's own letters.
  std::u16string text;
  if (item->IsLine())
    text.clear();
  else if (IsCaptionItem(item))
    text = u"-" + item->WideCaption() + u"-";
  else {
    text = item->WideCaption();
    std::string shortCut = vcl::ShortCutToText(item->ShortCut());
    // The shortcut follows a tab, and DT_EXPANDTABS counts the tab's expansion in the width.
    if (!shortCut.empty()) text += u"\t" + vcl::AnsiToUtf16(shortCut);
  }
  RECT r{0, 0, 0, 0};
  HDC dc = ACanvas->Handle();
  HGDIOBJ old = SelectObject(dc, ACanvas->Font()->Handle());
  if (!text.empty())
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &r, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE);
  SelectObject(dc, old);
  const int32_t glyphWidth = GlyphSize(item).cx;
  // With a glyph of 16, text 100 wide, Margin 2 and Spacing 6: 32+100+6+6 = 144.
  Width = 2 * glyphWidth + (r.right - r.left) + 3 * Margin + Spacing;
  // Only items in the first column make room for the extra line.
  if (InFirstColumn(item)) Width += VisibleExtraLineWidth(popup);
  Height = ItemHeight(ACanvas, item);
}

void TsSkinableMenus::MeasureMainItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, int& Width, int& Height) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (!item || !ACanvas || MeasureIfUnskinned(item, ACanvas, Width, Height)) return;
  // The height is the system menu bar height minus 1. The width is the caption without ampersands,
  // plus the image width and 6 when the menu has images and the item an index: text 30 with
  // 16-wide images gives 52.
  Height = GetSystemMetrics(SM_CYMENU) - 1;
  SelectMenuFont(ACanvas, item, item->Default());
  Width = WideTextExtent(ACanvas, WithoutAmpersands(item->WideCaption())).cx;
  vcl::TMenu* menu = item->GetParentMenu();
  if (menu && menu->Images() && item->ImageIndex() >= 0) Width += menu->Images()->Width() + 6;
}

VCL_PUBLISHED(TsSkinableMenus, p) {
  using C = TsSkinableMenus;
  // Each property is registered with its default. SkinBorderWidth goes through the getter and
  // setter with -1, which makes the getter recompute it from the skin.
  p.Enum("Alignment", &C::Alignment, &C::SetAlignment, {"taLeftJustify", "taRightJustify", "taCenter"},
         vcl::taLeftJustify)
      .Integer("BevelWidth", SKIN_FIELD(C, BevelWidth), 0)
      .Integer("BorderWidth", SKIN_FIELD(C, BorderWidth), 3)
      .Object("CaptionFont", &C::CaptionFont, &C::SetCaptionFont)
      .Integer("Margin", SKIN_FIELD(C, Margin), 2)
      .Integer("SkinBorderWidth", &C::GetSkinBorderWidth, &C::SetSkinBorderWidth, -1)
      .Integer("Spacing", SKIN_FIELD(C, Spacing), 6)
      .Event("OnDrawItem", &C::OnDrawItem);
}

}  // namespace skin

// Hooked forms, broadcasts to the application's forms and the redraw lock, with forms that
// carry a recording provider.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/engine/common_data.h"
#include "skin/engine/hooked_forms.h"
#include "skin/engine/skin_manager.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

using namespace skin;

namespace {

// Shared log of what the test forms saw, each entry the form's name, a colon and the event; every
// test clears it before the step it checks.
std::vector<std::string> events;

// A form with a provider: answers cmdGetProvider and cmdIsSkinned, records redraw switches
// and a test message.
class THookedProvidedForm : public vcl::TForm, public IacProviderOwner {
 public:
  // The link is tied to the given manager, so a test can tell a form of one manager from a form of
  // another; the bounds give the form a nonzero size.
  THookedProvidedForm(vcl::TComponent* owner, std::string name, TsSkinManager* manager)
      : vcl::TForm(owner), name_(std::move(name)), link_(this, false) {
    link_.SetSkinManager(manager);
    SetBounds(0, 0, 100, 80);
  }
  vcl::TCustomForm* ProviderForm() const override { return const_cast<THookedProvidedForm*>(this); }
  void DiscardFrameCache() override {}
  // The interface asks for this const, so the member link is handed out through a const_cast.
  TsCommonData* ProviderSkinLink() const override { return const_cast<TsCommonData*>(&link_); }
  // Logs the lock and unlock calls, which the tests expect around the WM_SETREDRAW switches.
  void SetSkinChangeLock(bool locked) override { events.push_back(name_ + (locked ? ":locked" : ":unlocked")); }
  // This and HasExtendedBorder report the public flags below, so only a test that sets both takes
  // the extended-border path.
  bool DrawsNonClientArea() const override { return drawsFrame; }
  void UpdateWindowRegion() override {}
  bool HasExtendedBorder() const override { return extendedBorder; }
  void ShapeExtendedBorder() override { events.push_back(name_ + ":shaped"); }
  void RefreshExtendedBorder() override { events.push_back(name_ + ":border shown"); }
  bool drawsFrame = false;
  bool extendedBorder = false;
  void WndProc(vcl::TMessage& message) override {
    // The cast to the interface comes before the conversion to LRESULT: with two bases, the
    // interface pointer's address can differ from the form's.
    if (message.Msg == SM_ALPHACMD && HIWORD(message.WParam) == cmdGetProvider) {
      message.Result = LRESULT(static_cast<IacProviderOwner*>(this));
      return;
    }
    // Answered without being logged, so the skin-applied test sees only the other commands.
    if (message.Msg == SM_ALPHACMD && HIWORD(message.WParam) == cmdIsSkinned) {
      message.Result = 1;
      return;
    }
    // Other alpha commands are logged by number, for example "mine:cmd16", and still reach the
    // base handler.
    if (message.Msg == SM_ALPHACMD) events.push_back(name_ + ":cmd" + std::to_string(HIWORD(message.WParam)));
    // Logged as "redraw0" when freezing and "redraw1" when thawing.
    if (message.Msg == WM_SETREDRAW) events.push_back(name_ + ":redraw" + std::to_string(message.WParam));
    if (message.Msg == WM_USER + 9) events.push_back(name_ + ":user");
    vcl::TForm::WndProc(message);
  }

 private:
  std::string name_;
  TsCommonData link_;
};

// A form with no provider, logging only the test message; it shows that broadcasts also reach
// forms without a skin.
class TPlainForm : public vcl::TForm {
 public:
  TPlainForm(vcl::TComponent* owner, std::string name) : vcl::TForm(owner), name_(std::move(name)) {}
  void WndProc(vcl::TMessage& message) override {
    if (message.Msg == WM_USER + 9) events.push_back(name_ + ":user");
    vcl::TForm::WndProc(message);
  }

 private:
  std::string name_;
};

// Each step checks the whole list afterwards. Registering a twice gives {a, b, a}. Unregistering a
// then frees the first a, and the trailing a moves into that place, giving {a, b}. Unregistering b
// twice leaves the list alone the second time.
TEST(HookedForms, RegistrationsAreRemovedOneAtATime) {
  vcl::TComponent a(nullptr), b(nullptr), c(nullptr);
  struct Step {
    bool add;
    vcl::TComponent* form;
    std::vector<vcl::TComponent*> after;
  } steps[] = {
      {true, &a, {&a}},
      {false, &a, {}},
      {true, &a, {&a}},
      {true, &b, {&a, &b}},
      {true, &a, {&a, &b, &a}},
      {false, &a, {&a, &b}},  // the last entry moves into the freed place
      {true, &c, {&a, &b, &c}},
      {false, &b, {&a, &c}},
      {false, &b, {&a, &c}},  // not registered: nothing
      {false, &a, {&c}},
      {false, &c, {}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].add)
      RegisterHookedForm(steps[i].form);
    else
      UnregisterHookedForm(steps[i].form);
    // The step index names the failing row.
    EXPECT_EQ(HookedForms, steps[i].after) << i;
  }
}

// The skinned form is both an application form and a hooked one, but it must log "skinned:user"
// only once, after the plain form.
TEST(HookedForms, ASkinnedFormHearsABroadcastOnce) {
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  auto* skinned = new THookedProvidedForm(vcl::Application, "skinned", manager.get());
  auto* plain = new TPlainForm(vcl::Application, "plain");
  // Both forms need window handles before messages can reach them.
  skinned->HandleNeeded();
  plain->HandleNeeded();
  RegisterHookedForm(skinned);
  events.clear();
  vcl::TMessage message(WM_USER + 9, 0, 0);
  BroadcastToAppForms(message);
  EXPECT_EQ(events, (std::vector<std::string>{"plain:user", "skinned:user"}));
  UnregisterHookedForm(skinned);
  delete skinned;
  delete plain;
}

// Only mine is shown and belongs to the locked manager: foreign has another manager and hidden has
// a handle but is not shown, so neither logs anything. Locks nest by count, only the outermost
// unlock thaws, and an extra unlock does nothing.
TEST(HookedForms, TheRedrawLockNestsAndAlwaysThaws) {
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  std::unique_ptr<TsSkinManager> other(vcl::New<TsSkinManager>(nullptr));
  THookedProvidedForm mine(nullptr, "mine", manager.get());
  THookedProvidedForm foreign(nullptr, "foreign", other.get());
  THookedProvidedForm hidden(nullptr, "hidden", manager.get());
  mine.Show();
  foreign.Show();
  hidden.HandleNeeded();
  for (auto* f : {&mine, &foreign, &hidden}) RegisterHookedForm(f);
  events.clear();
  LockFormsRedraw(manager.get());
  LockFormsRedraw(manager.get());  // nested: nothing more
  EXPECT_EQ(events, (std::vector<std::string>{"mine:locked", "mine:redraw0"}));
  UnlockFormsRedraw(manager.get(), false);
  EXPECT_EQ(events.size(), 2u);  // the outer lock still holds
  UnlockFormsRedraw(manager.get(), false);
  EXPECT_EQ(events, (std::vector<std::string>{"mine:locked", "mine:redraw0", "mine:redraw1", "mine:unlocked"}));
  UnlockFormsRedraw(manager.get(), false);  // unbalanced: nothing
  EXPECT_EQ(events.size(), 4u);

  // A scope left by an exception thaws the forms it froze, and the animation flag is cleared.
  manager->SetIsDefault(true);
  events.clear();
  try {
    // The lock sets AnimationInProgress while it lives; leaving the scope by the throw still thaws
    // and clears it.
    TacRedrawLock lock(manager.get(), false);
    EXPECT_TRUE(AnimationInProgress);
    throw std::runtime_error("a handler failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(AnimationInProgress);
  EXPECT_EQ(events, (std::vector<std::string>{"mine:locked", "mine:redraw0", "mine:redraw1", "mine:unlocked"}));

  // With repaint the forms are shown again through the skin-change animation and redrawn.
  events.clear();
  {
    // With repaint, the lock's end still leaves the unlock as the last event.
    TacRedrawLock lock(manager.get(), true);
  }
  EXPECT_FALSE(AnimationInProgress);
  EXPECT_EQ(events.back(), "mine:unlocked");
  for (auto* f : {&mine, &foreign, &hidden}) UnregisterHookedForm(f);
  mine.Hide();
  foreign.Hide();
}

TEST(HookedForms, TheLockKeepsExtendedBordersShapedAndShowsThemAgain) {
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  THookedProvidedForm bordered(nullptr, "bordered", manager.get());
  bordered.drawsFrame = bordered.extendedBorder = true;
  bordered.Show();
  // The form is maximised before the lock so the test can check that the state survives freezing
  // and thawing.
  ShowWindow(bordered.Handle(), SW_MAXIMIZE);
  HWND active = GetActiveWindow();
  RegisterHookedForm(&bordered);
  events.clear();
  LockFormsRedraw(manager.get());
  EXPECT_EQ(events, (std::vector<std::string>{"bordered:locked", "bordered:shaped", "bordered:redraw0"}));
  events.clear();
  UnlockFormsRedraw(manager.get(), true);
  // Maximised again behind the lock, still shown and maximised, the activation where it was;
  // the border window is shown again once the form has its region and is redrawn.
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  // at returns events.size() for a missing entry, so this guard keeps the ordering check below
  // from passing on absent events.
  ASSERT_LT(at("bordered:border shown"), std::ptrdiff_t(events.size()));
  EXPECT_LT(at("bordered:redraw1"), at("bordered:border shown"));
  EXPECT_TRUE(IsZoomed(bordered.Handle()));
  EXPECT_TRUE(IsWindowVisible(bordered.Handle()));
  EXPECT_EQ(GetActiveWindow(), active);
  UnregisterHookedForm(&bordered);
  bordered.Hide();
}

// The skin's news must arrive while the form is frozen: the lock and the freeze come first, then
// commands 1, 16 and 3 in that order, then the thaw and the unlock.
TEST(HookedForms, ApplyingASkinFreezesTheSkinnedFormsAroundItsBroadcast) {
  std::unique_ptr<TsSkinManager> manager(vcl::New<TsSkinManager>(nullptr));
  manager->SetIsDefault(true);
  TsGeneralData form;
  form.SectionName = "FORM";
  manager->Sections = {form};
  THookedProvidedForm mine(nullptr, "mine", manager.get());
  mine.Show();
  RegisterHookedForm(&mine);
  events.clear();
  manager->BroadcastSkinApplied(true);
  UnregisterHookedForm(&mine);
  mine.Hide();
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  // Index of the last occurrence: in {x, y, x}, the reverse search stops at the first reverse
  // position, rend minus it is 3, and 3 - 1 = 2.
  auto last = [&](const std::string& e) { return events.rend() - std::find(events.rbegin(), events.rend(), e) - 1; };
  const std::vector<std::string> ordered = {"mine:locked", "mine:redraw0", "mine:cmd1", "mine:cmd16", "mine:cmd3"};
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    ASSERT_LT(at(ordered[i]), std::ptrdiff_t(events.size())) << ordered[i];
    EXPECT_LT(at(ordered[i]), at(ordered[i + 1])) << ordered[i];
  }
  // No freeze may come after the first command.
  EXPECT_LT(last("mine:redraw0"), at("mine:cmd1"));  // frozen once, before the news
  // A thaw must follow the last command.
  EXPECT_GT(last("mine:redraw1"), at("mine:cmd3"));  // thawed after it
  EXPECT_EQ(events.back(), "mine:unlocked");
  EXPECT_FALSE(AnimationInProgress);
}

// The icon may be null; when it is not, it must hold an image, and a second call returns the same
// pointer.
TEST(HookedForms, TheProgramIconsComeFromTheShellOrAreNone) {
  vcl::TIcon* small = AppIconSmall();
  EXPECT_EQ(small, AppIconSmall());  // loaded once
  if (small) {
    EXPECT_FALSE(small->Empty());
  }
}

}  // namespace

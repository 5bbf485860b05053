// The manager as the program uses it: its defaults, the choice of a skin's source, the
// broadcasts to skinned windows, and skins that cannot be read.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "tests/skin/engine/test_skin.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/sysutils.h"

using namespace skin;
using namespace skin_test;

namespace {

// A windowed control that counts as skinned (it answers command 7) and records the other skin
// commands it hears, with whether a skin change was under way.
class TProbe : public vcl::TWinControl {
  // The probe records every SM_ALPHACMD it gets except cmdIsSkinned, which it answers with 1 and
  // does not pass on, so that query never shows in Commands.
  VCL_CLASS(TProbe, vcl::TWinControl)
  explicit TProbe(vcl::TComponent* owner) : vcl::TWinControl(owner) {}
  // Holds each recorded command as its code (the high word of WParam) with its LParam, in arrival
  // order; Heard() empties it, so a test sees only what came after the last call.
  std::vector<std::pair<int, LPARAM>> Commands;
  // Has one entry for each command pushed onto Commands, holding GlobalSkinChanging at that
  // moment. Heard() never clears it, so it keeps everything since SetUp.
  std::vector<bool> DuringChange;

 protected:
  // Returns early for cmdIsSkinned so the base class never sees it. Every other skin command is
  // logged first and then handed to inherited::WndProc, so the control still behaves as usual.
  void WndProc(vcl::TMessage& message) override {
    if (message.Msg == SM_ALPHACMD && HIWORD(message.WParam) == cmdIsSkinned) {
      message.Result = 1;
      return;
    }
    if (message.Msg == SM_ALPHACMD) {
      Commands.push_back({HIWORD(message.WParam), message.LParam});
      DuringChange.push_back(GlobalSkinChanging);
    }
    inherited::WndProc(message);
  }
};

// Collects the skin notices shown while it lives.
struct TNoticeReader {
  // Puts a handler that captures this into the global OnSkinNotice. A second reader replaces the
  // first one's handler. Whichever reader is destroyed first clears the hook for both, so readers
  // are meant to be used one at a time.
  TNoticeReader() {
    OnSkinNotice = [this](const std::string& text) { Texts.push_back(text); };
  }
  ~TNoticeReader() { OnSkinNotice = nullptr; }
  std::vector<std::string> Texts;
};

class SkinManager : public ::testing::Test {
 protected:
  // Each test starts with "Folder skin" written to a fresh temp folder and a probe on a form.
  // HandleNeeded gives the probe a real window before any manager loads a skin, so it is there for
  // the first broadcast.
  void SetUp() override {
    WriteSkinFolder(temp.File("Folder skin"), TestSkinEntries());
    form.reset(new vcl::TForm(nullptr));
    probe = new TProbe(form.get());
    probe->SetParent(form.get());
    probe->HandleNeeded();
  }
  // Returns only the command codes and clears the log, so a call whose result is thrown away
  // simply drains earlier traffic.
  std::vector<int> Heard() {
    std::vector<int> commands;
    for (auto& [command, lParam] : probe->Commands) commands.push_back(command);
    probe->Commands.clear();
    return commands;
  }
  TestTempFolder temp;
  std::unique_ptr<vcl::TForm> form;
  TProbe* probe = nullptr;
};

TEST_F(SkinManager, ANewManagerHasTheDefaultSettings) {
  auto m = skin_test::NewManager();
  EXPECT_TRUE(m->Active());
  EXPECT_FALSE(m->SkinData()->Active);
  EXPECT_EQ(m->SkinDirectory(), "c:\\Skins");
  EXPECT_EQ(m->MenuSupport()->IcoLineSkin, "");  // only Loaded sets it
  EXPECT_EQ(m->MenuSupport()->ExtraLineWidth, 32);
  EXPECT_EQ(m->Version(), "6.55");
  EXPECT_EQ(m->SkinInfo(), "N/A");
  EXPECT_EQ(m->SkinningRules(), AllSkinningRules);
  EXPECT_EQ(m->ThirdParty()->GetByIndex(1), "TButton");
  EXPECT_EQ(m->ThirdPartyLists[1]->Strings(0), "TButton");
  // Entries 0, 2 and 17 each hold exactly one string, a single space, while entry 1 holds
  // "TButton", as checked just above.
  for (int i : {0, 2, 17}) {
    ASSERT_EQ(m->ThirdPartyLists[size_t(i)]->Count(), 1);
    EXPECT_EQ(m->ThirdPartyLists[size_t(i)]->Strings(0), " ");
  }
  EXPECT_EQ(m->AnimEffects()->SkinChanging()->Time, 100);
  EXPECT_EQ(m->AnimEffects()->SkinChanging()->Mode, atFading);
  EXPECT_EQ(m->AnimEffects()->FormShow()->Mode, atAero);
  EXPECT_EQ(m->AnimEffects()->Buttons()->Events, AllBtnEvents);
  EXPECT_EQ(m->AnimEffects()->Buttons()->Manager, m.get());
  EXPECT_EQ(SM_ALPHACMD, 0xA100u);
}

// The first manager created becomes DefaultManager and the second does not. Freeing the first
// leaves no default until another manager asks for the role with SetIsDefault(true).
TEST_F(SkinManager, TheFirstManagerIsTheDefaultUntilItGoes) {
  auto first = skin_test::NewManager();
  auto second = skin_test::NewManager();
  EXPECT_EQ(DefaultManager, first.get());
  EXPECT_FALSE(second->IsDefault());
  first.reset();
  EXPECT_EQ(DefaultManager, nullptr);  // no other manager is promoted
  second->SetIsDefault(true);
  EXPECT_EQ(DefaultManager, second.get());
}

// A full load broadcasts SkinSet, StopFade, SkinRefresh in that order. A hue change sends no
// SkinSet. Deactivating sends SkinRemoved and empties the model. Each step's traffic is drained by
// Heard() before the next step.
TEST_F(SkinManager, ApplyingRefreshingAndRemovingASkinIsBroadcastToSkinnedWindows) {
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Folder skin");
  ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  EXPECT_EQ(Heard(), (std::vector<int>{cmdSkinSet, cmdStopFade, cmdSkinRefresh}));
  m->SetHueOffset(30);
  EXPECT_EQ(Heard(), (std::vector<int>{cmdStopFade, cmdSkinRefresh}));
  m->SetActive(false);
  EXPECT_EQ(Heard(), (std::vector<int>{cmdSkinRemoved}));
  EXPECT_TRUE(m->Sections.empty());
  EXPECT_EQ(m->CommonIndexes.GlobalInfoIndex, -1);
  m->SetActive(false);  // unchanged: nothing happens
  EXPECT_TRUE(Heard().empty());
  m->SetActive(true);  // reloads the current skin
  EXPECT_EQ(Heard(), (std::vector<int>{cmdSkinSet, cmdStopFade, cmdSkinRefresh}));
  // Shows that the previous Heard() emptied the log.
  EXPECT_EQ(probe->Commands.size(), 0u);
  // All three global phase flags are reset once the last call returns.
  EXPECT_FALSE(GlobalSkinApplying || GlobalSkinChanging || GlobalSkinRemoving);
}

// LParam carries the manager's own pointer. Setting the same handle twice sends nothing, so the
// two entries come from the first set and from the change to nullptr.
TEST_F(SkinManager, TheHotWindowHearsMouseEnterAndThePreviousOneMouseLeave) {
  auto m = skin_test::NewManager();
  m->SetHotWindow(probe->Handle());
  m->SetHotWindow(probe->Handle());  // unchanged: nothing
  m->SetHotWindow(nullptr);
  ASSERT_EQ(probe->Commands.size(), 2u);
  EXPECT_EQ(probe->Commands[0], (std::pair<int, LPARAM>{cmdMouseEnter, LPARAM(m.get())}));
  EXPECT_EQ(probe->Commands[1], (std::pair<int, LPARAM>{cmdMouseLeave, LPARAM(m.get())}));
}

// With nothing stored, an unknown name leaves the manager inactive and removes the skin it had.
// With stored skins, the first one, which holds packed data, is loaded and its name replaces the
// one asked for. The second stored skin has no data and is not chosen.
TEST_F(SkinManager, ANameWithNoSourceTakesTheFirstStoredSkinOrEndsInactive) {
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Folder skin");
  Heard();
  m->SetSkinName("Nowhere");
  EXPECT_FALSE(m->Active());
  EXPECT_FALSE(m->SkinData()->Active);
  EXPECT_EQ(Heard(), (std::vector<int>{cmdSkinRemoved}));

  auto withStored = skin_test::NewManager();
  withStored->SetSkinDirectory(temp.Path());
  TsStoredSkin* item = withStored->InternalSkins()->Add();
  item->SetName("First stored");
  std::string packed = PackEntries(TestSkinEntries());
  // Fills the first stored skin with a packed copy of the test skin, so there is something to load
  // when it is taken in place of the missing name.
  item->PackedData()->WriteBuffer(packed.data(), int32_t(packed.size()));
  withStored->InternalSkins()->Add()->SetName("Second stored");
  withStored->SetSkinName("Nowhere");
  EXPECT_TRUE(withStored->SkinData()->Active) << withStored->LastLoadError();
  EXPECT_EQ(withStored->SkinName(), "First stored");
  EXPECT_EQ(withStored->Sections.size(), 7u);
}

// A manager freed by its own OnBeforeChange: the switch ends there, so the windows hear only
// that the freed manager's skin went, and nothing of the skin it would have loaded.
TEST_F(SkinManager, AManagerFreedByItsOnBeforeChangeEndsTheSwitch) {
  // Runs one scenario per row. In each, OnBeforeChange frees the manager in the middle of a
  // switch, and the switch must stop without calling OnAfterChange.
  enum class Switch { SkinName, Reactivate, CommonSections };
  const struct {
    const char* name;
    Switch how;
  } rows[] = {
      {"a new skin name", Switch::SkinName},
      {"the manager made active again", Switch::Reactivate},
      {"new common sections", Switch::CommonSections},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The manager is held in a unique_ptr so the handler can free it with reset(). That same reset
    // leaves m null, which is checked afterwards.
    std::unique_ptr<TsSkinManager> m = skin_test::NewManager();
    m->SetSkinDirectory(temp.Path());
    m->SetSkinName("Folder skin");
    ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
    // The Reactivate row turns the skin off first, so that SetActive(true) is a real switch. The
    // SkinRemoved this causes is drained by the Heard() below.
    if (row.how == Switch::Reactivate) m->SetActive(false);
    Heard();
    int before = 0, after = 0;
    // Frees the manager from inside its own change notification, while SetSkinName, SetActive or
    // SetCommonSections is still on the stack.
    m->OnBeforeChange = [&](vcl::TObject*) {
      ++before;
      m.reset();
    };
    m->OnAfterChange = [&](vcl::TObject*) { ++after; };
    switch (row.how) {
      case Switch::SkinName: m->SetSkinName("Folder skin"); break;
      case Switch::Reactivate: m->SetActive(true); break;
      case Switch::CommonSections: {
        vcl::TStringList sections;
        sections.Add("[GLOBAL]");
        m->SetCommonSections(&sections);
        break;
      }
    }
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    const std::vector<int> removed{cmdSkinRemoved};
    // A manager whose skin was already removed before it was freed sends nothing. In the other
    // rows, freeing the loaded manager sends one SkinRemoved.
    EXPECT_EQ(Heard(), row.how == Switch::Reactivate ? std::vector<int>{} : removed);
    // The manager was the only one alive, so it was the default; freeing it leaves no default.
    EXPECT_EQ(DefaultManager, nullptr);
    EXPECT_FALSE(GlobalSkinChanging);
  }
}

// A manager freed by its own OnAfterChange, by itself or with the form that owns it: the switch
// is complete, and the caller that asked for it (a new name, a chosen skin whose name is not
// found, the manager made active again, new common sections) ends there, showing no note of
// the freed manager.
TEST_F(SkinManager, AManagerFreedByItsOnAfterChangeEndsTheCaller) {
  enum class Switch { SkinName, ChosenNotFound, Reactivate, CommonSections };
  const struct {
    const char* name;
    Switch how;
  } rows[] = {
      {"a new skin name", Switch::SkinName},
      {"a chosen skin whose name is not found", Switch::ChosenNotFound},
      {"the manager made active again", Switch::Reactivate},
      {"new common sections", Switch::CommonSections},
  };
  for (bool withItsForm : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (withItsForm ? ", the manager freed with its form" : ""));
      // Raw pointers are used because the handler deletes either the manager itself or the form it
      // was created with.
      vcl::TForm* owner = withItsForm ? new vcl::TForm(nullptr) : nullptr;
      TsSkinManager* m = vcl::New<TsSkinManager>(owner);
      m->SetSkinDirectory(temp.Path());
      m->SetSkinName("Folder skin");
      ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
      // The manager must be inactive first so that SetActive(true) reloads and raises
      // OnAfterChange.
      if (row.how == Switch::Reactivate) m->SetActive(false);
      Heard();
      TNoticeReader notices;
      int after = 0;
      // The counter check makes only the first call delete anything, so nothing is deleted twice.
      // The EXPECT on after then confirms the freed manager made no further call.
      m->OnAfterChange = [&](vcl::TObject*) {
        if (after++ > 0) return;
        if (owner)
          delete owner;
        else
          delete m;
      };
      switch (row.how) {
        case Switch::SkinName: m->SetSkinName("Folder skin"); break;
        // ChooseSkin with a name that is not found switches to no skin. That switch raises
        // OnAfterChange before any note would be shown.
        case Switch::ChosenNotFound: m->ChooseSkin("Nowhere"); break;
        case Switch::Reactivate: m->SetActive(true); break;
        case Switch::CommonSections: {
          vcl::TStringList sections;
          sections.Add("[GLOBAL]");
          m->SetCommonSections(&sections);
          break;
        }
      }
      EXPECT_EQ(after, 1);
      // No note from the freed manager may reach the notice hook after it is gone.
      EXPECT_TRUE(notices.Texts.empty());
      EXPECT_EQ(DefaultManager, nullptr);
      EXPECT_FALSE(GlobalSkinChanging);
    }
  }
}

// OnSkinNotice, shown a note of the manager's (a skin newer than the engine as it is loaded, a
// chosen skin whose name is not found), frees the manager, by itself or with the form that owns
// it, and reads the note afterwards: the note it was handed is still whole, the load or the
// choice ends there, and the windows hear of no skin from the freed manager.
TEST_F(SkinManager, ANoticeHandlerThatFreesTheManagerEndsTheLoad) {
  enum class Switch { NewerByName, NewerReactivated, NewerReloaded, ChosenNotFound };
  const struct {
    const char* name;
    Switch how;
  } rows[] = {
      {"a newer skin named", Switch::NewerByName},
      {"a newer skin loaded as the manager is made active again", Switch::NewerReactivated},
      {"a newer skin loaded again for a new hue", Switch::NewerReloaded},
      {"a chosen skin whose name is not found", Switch::ChosenNotFound},
  };
  std::string options = TestOptions;
  // Replaces the 11 characters of "VERSION=6.5" with "VERSION=7", which makes the skin "Newer"
  // than the engine.
  options.replace(options.find("VERSION=6.5"), 11, "VERSION=7");
  WriteSkinFolder(temp.File("Newer"), TestSkinEntries(options));
  for (bool withItsForm : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (withItsForm ? ", the manager freed with its form" : ""));
      vcl::TForm* owner = withItsForm ? new vcl::TForm(nullptr) : nullptr;
      TsSkinManager* m = vcl::New<TsSkinManager>(owner);
      m->SetSkinDirectory(temp.Path());
      {
        // When "Newer" is loaded first, this scoped reader takes the notice from that load. Its
        // destructor clears OnSkinNotice before the test installs its own handler.
        TNoticeReader before;  // the newer skin's notice as it is first loaded
        const bool newerFirst = row.how == Switch::NewerReactivated || row.how == Switch::NewerReloaded;
        m->SetSkinName(newerFirst ? "Newer" : "Folder skin");
      }
      // The NewerReactivated row needs the manager inactive, so that SetActive(true) loads "Newer"
      // again.
      if (row.how == Switch::NewerReactivated) m->SetActive(false);
      Heard();
      std::vector<std::string> notes;
      int changes = 0;
      m->OnAfterChange = [&](vcl::TObject*) { ++changes; };
      // Frees the manager and only then keeps the text. This checks that the string the manager
      // passed in is still whole once its owner is deleted.
      OnSkinNotice = [&](const std::string& text) {
        if (!notes.empty()) return;
        if (owner)
          delete owner;
        else
          delete m;
        notes.push_back(text);
      };
      switch (row.how) {
        case Switch::NewerByName: m->SetSkinName("Newer"); break;
        case Switch::NewerReactivated: m->SetActive(true); break;
        case Switch::NewerReloaded: m->SetHueOffset(30); break;
        case Switch::ChosenNotFound: m->ChooseSkin("Nowhere"); break;
      }
      // The handler captures locals of this loop pass, so it is removed before they go out of
      // scope.
      OnSkinNotice = nullptr;
      ASSERT_EQ(notes.size(), 1u);
      // rfind(prefix, 0) == 0 tests that the note starts with the prefix. The folder searched
      // follows the prefix.
      if (row.how == Switch::ChosenNotFound)
        EXPECT_EQ(notes[0].rfind("Skin \"Nowhere\" was not found in ", 0), 0u) << notes[0];
      else
        EXPECT_EQ(notes[0], NewerSkinNotice);
      // The name not found is told after the switch (to no skin) is through.
      EXPECT_EQ(changes, row.how == Switch::ChosenNotFound ? 1 : 0);
      // No skin from the freed manager may be applied, though other commands such as SkinRemoved
      // may still arrive.
      for (int command : Heard()) EXPECT_NE(command, cmdSkinSet);
      EXPECT_EQ(DefaultManager, nullptr);
      EXPECT_FALSE(GlobalSkinChanging);
    }
  }
}

TEST_F(SkinManager, ASkinThatCannotBeReadLeavesThePreviousOneAndRaisesItsMessageToTheCaller) {
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Folder skin");
  std::string before = DescribeModel(*m);
  Heard();
  vcl::TMemoryStream bad;
  // Writes an eight-byte file whose start the reader rejects, as the message checked below shows.
  bad.WriteBuffer("ASzF\1\0\0\0", 8);
  bad.SaveToFile(temp.File("Broken.asz"));
  int after = 0;
  m->OnAfterChange = [&](vcl::TObject*) { ++after; };
  try {
    // The name resolves to Broken.asz in the skin directory. The exception reaches this caller
    // rather than being shown as a notice.
    m->SetSkinName("Broken");
    ADD_FAILURE() << "the caller heard nothing";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "The skin file \"" + temp.File("Broken.asz") + "\" cannot be read: " +
                               "it does not begin as a packed skin does.");
  }
  EXPECT_EQ(m->LastLoadError(), "The skin file \"" + temp.File("Broken.asz") + "\" cannot be read: " +
                                    "it does not begin as a packed skin does.");
  // The failed load left the previous skin in place: same name, still active, identical model, no
  // broadcast and no OnAfterChange.
  EXPECT_EQ(m->SkinName(), "Folder skin");
  EXPECT_TRUE(m->SkinData()->Active);
  EXPECT_EQ(DescribeModel(*m), before);
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(GlobalSkinChanging);  // fades and animations go on working

  // A malformed number ends the load the same way.
  std::vector<TacPackEntry> entries = TestSkinEntries();
  entries[0].Data = "[GLOBALINFO]\r\nCHECK=@00x0@0000@0016@0016@2@1\r\n";
  WriteSkinFolder(temp.File("Bad number"), entries);
  EXPECT_THROW(m->SetSkinName("Bad number"), vcl::Exception);
  EXPECT_FALSE(m->LastLoadError().empty());
  // A reload for a new hue that cannot read the skin any more reaches its caller too.
  m->SetSkinName("Folder skin");
  WriteSkinFolder(temp.File("Folder skin"), entries);
  EXPECT_THROW(m->SetHueOffset(40), vcl::Exception);
  WriteSkinFolder(temp.File("Folder skin"), TestSkinEntries());
  m->SetHueOffset(0);
  EXPECT_EQ(DescribeModel(*m), before);
  // A successful load clears the error kept from the failures above.
  m->SetSkinName("Folder skin");
  EXPECT_TRUE(m->LastLoadError().empty());
}

TEST_F(SkinManager, ADamagedStoredSkinInFormDataLeavesTheFormReadableAndUnskinned) {
  std::string packed = PackEntries(TestSkinEntries());
  // Damages one byte and cuts the packed data in half. The skin is stored in form text, so it is
  // read by ReadComponent rather than through a setter.
  packed[20] ^= 0x55;
  packed.resize(packed.size() / 2);
  vcl::TStringStream stream(StoredSkinFormText("Broken (internal)", packed));
  std::vector<std::string> notices;
  OnSkinNotice = [&](const std::string& text) { notices.push_back(text); };
  // No exception leaves ReadComponent. The manager is built without a skin, and the reason goes to
  // the notice hook.
  std::unique_ptr<TsSkinManager> m(static_cast<TsSkinManager*>(vcl::ReadComponent(&stream, nullptr)));
  OnSkinNotice = nullptr;
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->SkinData()->Active);
  EXPECT_TRUE(m->Sections.empty());
  EXPECT_FALSE(m->LastLoadError().empty());
  // No caller to raise it to: the user is told why the skin is missing.
  EXPECT_EQ(notices, std::vector<std::string>{m->LastLoadError()});
  EXPECT_TRUE(Heard().empty());
}

// A packed file of the stored skin's name, damaged, as the program starts: the user is told
// which file is damaged and how, and the stored skin of that name is taken. Without a skin of
// the name to stand in, the file is refused in the same words and the previous skin stays.
TEST_F(SkinManager, ADamagedPackedFileNamesItselfAndTheStoredSkinOfItsNameStandsIn) {
  // sound is the intact packed skin. Each row's bytes are either a prefix of it or a copy with one
  // byte inverted. The damage text is the start of the message expected for that row.
  const std::string sound = PackEntries(TestSkinEntries());
  const auto flipped = [&](size_t at) {
    std::string bytes = sound;
    bytes[at] = char(bytes[at] ^ 0xFF);
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* damage;
  } rows[] = {
      {"empty", "", "it does not begin as a packed skin does"},
      {"cut after 8 bytes", sound.substr(0, 8), "it ends before the entries it declares"},
      {"cut at half", sound.substr(0, sound.size() / 2), "an entry's data ends before its declared size"},
      {"cut before its last byte", sound.substr(0, sound.size() - 1), "an entry"},
      {"its signature flipped", flipped(0), "it does not begin as a packed skin does"},
      {"its count flipped", flipped(7), "it declares no entries"},
      {"its first size flipped", flipped(8 + 4 + 11 + 3), "an entry declares a size its data cannot hold"},
      {"its data flipped", flipped(sound.size() / 2), "an entry"},
  };
  const auto readManager = [](const std::string& formText) {
    vcl::TStringStream stream(formText);
    return std::unique_ptr<TsSkinManager>(static_cast<TsSkinManager*>(vcl::ReadComponent(&stream, nullptr)));
  };
  // Reads the form once before any damaged file exists, to capture the model that the stored skin
  // alone produces.
  auto model = readManager(StoredSkinFormText("Stored (internal)", sound, temp.Path()));
  ASSERT_TRUE(model->SkinData()->Active) << model->LastLoadError();
  const std::string stored = DescribeModel(*model);
  model.reset();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The file has the stored skin's name plus .asz, so reading the form finds it first. The
    // damaged bytes are rewritten on each pass.
    const std::string file = temp.File("Stored (internal).asz");
    const std::string named = "The skin file \"" + file + "\" cannot be read: ";
    vcl::TMemoryStream damaged;
    damaged.WriteBuffer(row.bytes.data(), int32_t(row.bytes.size()));
    damaged.SaveToFile(file);
    TNoticeReader notices;
    // A new manager per row, read from the same form text, with the damaged file now beside it.
    auto m = readManager(StoredSkinFormText("Stored (internal)", sound, temp.Path()));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->SkinData()->Active);
    EXPECT_EQ(m->SkinName(), "Stored (internal)");
    EXPECT_EQ(DescribeModel(*m), stored);
    ASSERT_EQ(notices.Texts.size(), 1u);
    // The notice names the file and the kind of damage, says the stored copy was used instead, and
    // is kept as LastLoadError.
    EXPECT_EQ(notices.Texts[0].rfind(named + row.damage, 0), 0u) << notices.Texts[0];
    EXPECT_NE(notices.Texts[0].find("taken from the program instead"), std::string::npos) << notices.Texts[0];
    EXPECT_EQ(m->LastLoadError(), notices.Texts[0]);

    // Asked for by its name alone, with nothing of the name to stand in: refused in those words.
    vcl::TMemoryStream again;
    again.WriteBuffer(row.bytes.data(), int32_t(row.bytes.size()));
    again.SaveToFile(temp.File("Lone.asz"));
    m->SetSkinDirectory(temp.Path());
    try {
      // "Lone" has no stored skin of that name, so the same damage is refused and raised to the
      // caller in the same words.
      m->SetSkinName("Lone");
      ADD_FAILURE() << "the damaged file was taken";
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message().rfind("The skin file \"" + temp.File("Lone.asz") + "\" cannot be read: " + row.damage, 0), 0u)
          << e.Message();
    }
    // The refusal leaves the stored skin loaded and its model unchanged.
    EXPECT_EQ(m->SkinName(), "Stored (internal)");
    EXPECT_EQ(DescribeModel(*m), stored);
  }
  // Removes the damaged files written by the loop from the fixture's folder.
  DeleteFileA(temp.File("Stored (internal).asz").c_str());
  DeleteFileA(temp.File("Lone.asz").c_str());
}

TEST_F(SkinManager, ASkinChangeIsUnderWayUntilTheNewSkinIsAppliedAndRefreshed) {
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Folder skin");
  EXPECT_EQ(Heard(), (std::vector<int>{cmdSkinSet, cmdStopFade, cmdSkinRefresh}));
  // GlobalSkinChanging was already true when each of the three commands arrived, so the change
  // spans SkinSet through SkinRefresh.
  EXPECT_EQ(probe->DuringChange, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(GlobalSkinChanging);
}

// A window skinned by form skinning's hook (a system dialog): no form of the application.
struct TAdapterWindow {
  // The members are static because Proc is a plain window procedure with no object to reach. Each
  // new instance resets Commands and Paints.
  static inline std::vector<int> Commands;
  static inline int Paints = 0;
  static inline HWND Window = nullptr;
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == SM_ALPHACMD) Commands.push_back(HIWORD(wParam));
    if (msg == WM_PAINT) ++Paints;
    return DefWindowProcA(wnd, msg, wParam, lParam);
  }
  // Installed as ThreadHookProcs.AdapterWindows, so the manager sends its skin broadcasts to this
  // single window as well.
  static std::vector<HWND> Windows() { return {Window}; }
  TAdapterWindow() {
    WNDCLASSA cls{};
    cls.lpfnWndProc = Proc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "MergeonAdapterProbe";
    RegisterClassA(&cls);
    // The window is created visible because hidden windows are passed over, as the end of the test
    // shows.
    Window = CreateWindowExA(0, cls.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                             cls.hInstance, nullptr);
    Commands.clear();
    Paints = 0;
    ThreadHookProcs.AdapterWindows = Windows;
  }
  // Unhooks the window list before destroying the window, so the hook never hands out a dead
  // handle.
  ~TAdapterWindow() {
    ThreadHookProcs.AdapterWindows = nullptr;
    DestroyWindow(Window);
  }
};

TEST_F(SkinManager, SkinChangesReachTheWindowsSkinnedByTheHookAndRepaintThem) {
  TAdapterWindow adapter;
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Folder skin");
  EXPECT_EQ(TAdapterWindow::Commands, (std::vector<int>{cmdSkinSet, cmdStopFade, cmdSkinRefresh}));
  const int paints = TAdapterWindow::Paints;
  m->SetHueOffset(30);
  EXPECT_GT(TAdapterWindow::Paints, paints);  // repainted at once, not when the queue gets to it
  // Hiding the window and clearing the log sets up the check that a hidden window receives
  // nothing.
  ShowWindow(TAdapterWindow::Window, SW_HIDE);
  TAdapterWindow::Commands.clear();
  m->SetHueOffset(0);
  EXPECT_TRUE(TAdapterWindow::Commands.empty());  // hidden windows are passed over
}

TEST_F(SkinManager, ANewerSkinThanTheEngineGivesTheVersionNotice) {
  struct Case {
    const char* version;
    bool notice;
  } cases[] = {{"6.5", false}, {"6.99", false}, {"7", true}, {"6.991", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::string options = TestOptions;
    // Same 11-character replacement as above, with the version taken from the case.
    options.replace(options.find("VERSION=6.5"), 11, std::string("VERSION=") + c.version);
    WriteSkinFolder(temp.File("Versioned"), TestSkinEntries(options));
    auto m = skin_test::NewManager();
    m->SetSkinDirectory(temp.Path());
    TNoticeReader reader;
    m->SetSkinName("Versioned");
    EXPECT_TRUE(m->SkinData()->Active);
    if (c.notice)
      EXPECT_EQ(reader.Texts, std::vector<std::string>{NewerSkinNotice});
    else
      EXPECT_TRUE(reader.Texts.empty());
  }
}

TEST(SkinNotices, TheEnginesVersionIsShownForAcverOnTheCommandLine) {
  struct Case {
    std::vector<std::string> parameters;
    bool shown;
  } cases[] = {{{"/ACVER"}, true}, {{"x.bmp", "/acver"}, true}, {{"/acver2", "acver"}, false}, {{}, false}};
  for (const Case& c : cases) {
    TNoticeReader reader;
    EXPECT_EQ(ShowVersionOnRequest(c.parameters), c.shown);
    EXPECT_EQ(reader.Texts, c.shown ? std::vector<std::string>{"Skin engine v6.55"} : std::vector<std::string>{});
  }
}

// The kind argument selects folders (0), packed files (1) or both (2). The stored skin is listed
// each time and is also the returned name. The empty directory "Not a skin" is never listed.
TEST_F(SkinManager, SkinNamesListStoredFolderAndPackedSkins) {
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  vcl::TMemoryStream packed;
  std::string bytes = PackEntries(TestSkinEntries());
  packed.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  packed.SaveToFile(temp.File("Blue.v2.asz"));
  packed.SaveToFile(temp.File("Capital.ASZ"));
  CreateDirectoryA(temp.File("Not a skin").c_str(), nullptr);
  m->InternalSkins()->Add()->SetName("Stored one");
  // The same list is reused for every case. Each call's whole contents are compared, so each call
  // replaces what the previous one left.
  vcl::TStringList list;
  struct Case {
    int kind;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"Folder skin", "Stored one"}},
      {1, {"Blue", "Stored one"}},  // up to the first dot; ".ASZ" in capitals is no packed skin
      {2, {"Blue", "Folder skin", "Stored one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(m->ListSkinNames(&list, c.kind), "Stored one");
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
    EXPECT_EQ(names, c.names);
  }
  // A folder with no skins, on a manager with no stored skins, returns an empty name and an empty
  // list.
  auto empty = skin_test::NewManager();
  empty->SetSkinDirectory(temp.File("Not a skin"));
  EXPECT_EQ(empty->ListSkinNames(&list, 2), "");
  EXPECT_EQ(list.Count(), 0);
}

// A relative directory is resolved against the program's folder, and a leading ".\" is dropped. A
// trailing backslash is added when missing. A trailing forward slash is replaced by one, while
// slashes inside the path stay as written.
TEST_F(SkinManager, TheSkinDirectoryIsMadeAbsoluteAgainstTheProgramsFolder) {
  auto m = skin_test::NewManager();
  std::string program = vcl::ExtractFilePath(vcl::ParamStr(0));
  struct Case {
    const char* directory;
    std::string full;
  } cases[] = {
      {"c:\\Skins", "c:\\Skins\\"},
      {"c:\\Skins\\", "c:\\Skins\\"},
      {"Skins", program + "Skins\\"},
      {".\\Skins", program + "Skins\\"},
      {"c:/Skins/", "c:/Skins\\"},
  };
  for (const Case& c : cases) {
    m->SetSkinDirectory(c.directory);
    EXPECT_EQ(m->GetFullSkinDirectory(), c.full) << c.directory;
  }
}

}  // namespace

/*
 * Tests a placement storage that writes a form's window position, window state, chosen component
 * properties and named values to an INI file or the registry as the form closes or is destroyed,
 * and reads them back when a later instance shows. Every test makes TPlacementTestForm instances
 * through the fixture, which points each storage at one file in the fixture's SettingsFolder,
 * deletes any form still listed at tear-down and fails the test if the application reported an
 * exception. Many tests first write raw settings text, often built by Section, then show a form
 * and check the window or read keys back through a fresh TIniFile. Further tests cover fitting
 * stored rectangles onto the desktop or an MDI client, minimum tracking sizes, fixed sizes, keyed
 * values and handlers that free values or the storage partway through a walk.
 */
#include "placement/form_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "placement/ini_storage.h"
#include "placement/placement_text.h"
#include "placement/window_placement.h"
#include "tests/placement/placement_test_form.h"
#include "tests/placement/placement_test_helpers.h"
#include "tests/support/full_disk.h"
#include "vcl/controls/application.h"
#include "vcl/classes/inifiles.h"
#include "vcl/classes/registry.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/sysutils.h"

using namespace placement;
using namespace placement_test;
using namespace vcl;

namespace {

// The fixture owns every form a test makes and collects exceptions raised through the application,
// so a failing write shows up as a test failure and not as a dialog.
class FormStorageTest : public ::testing::Test {
 protected:
  // Each test gets a file of the same name inside its own folder; any exception that reaches the
  // application is recorded in errors instead of being shown.
  void SetUp() override {
    iniFile = folder.File("Mergeon.ini");
    Application->OnException = [this](TObject*, Exception* e) { errors.push_back(e->Message()); };
  }
  // Forms are deleted first because deleting one can still save, and a failed write is raised
  // through Application->OnException; the handler is cleared only after pending messages ran.
  // errors.front() is streamed only when the expectation fails, so an empty list is never read.
  void TearDown() override {
    for (TCustomForm* form : forms) delete form;
    Application->ProcessMessages();
    Application->OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  // The storage's file name is set before the form shows, because the restore happens at the show;
  // the form is listed so TearDown frees it if the test does not.
  TPlacementTestForm* MakeForm() {
    auto* form = NewForm<TPlacementTestForm>(nullptr);
    form->FormStorage1->SetIniFileName(iniFile);
    forms.push_back(form);
    return form;
  }
  // The form leaves the list before it is deleted, so TearDown never deletes it a second time.
  void Free(TCustomForm* form) {
    std::erase(forms, form);
    delete form;
  }
  std::string Read(const std::string& key, const std::string& section = "User") {
    TIniFile ini(iniFile);
    return ini.ReadString(section, key, "<none>");
  }
  void WriteFile(const std::string& text) { WriteRawFile(iniFile, text); }
  // The platform's own window rectangle in screen coordinates, checked apart from the form's
  // BoundsRect to prove where the window really went.
  static TRect WindowRect(TCustomForm* form) {
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    return r;
  }
  // SPI_GETWORKAREA gives the primary monitor's work area, the desktop without the taskbar, used
  // as the bounds a fitted window must stay inside.
  static RECT WorkArea() {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
  }

  // Holds the folder in which iniFile is placed.
  SettingsFolder folder;
  std::string iniFile;
  // Forms made by MakeForm and not yet freed; TearDown deletes whatever is left.
  std::vector<TCustomForm*> forms;
  // Messages of every exception the application reported; TearDown expects it empty, so a test
  // that expects an error clears it itself.
  std::vector<std::string> errors;
};

// Builds a [User] section as a first save writes it, with every MinMaxPos coordinate -1 and the
// given NormPos as left,top,right,bottom; for example Section(96, "40,50,840,650") stores an 800 x
// 600 window at (40,50). Extra lines follow NormPos unchanged.
std::string Section(int pixelsPerInch, const std::string& normPos, const std::string& extra = "") {
  return "[User]\r\nFormVersion=0\r\nFlags=0\r\nShowCmd=1\r\nPixelsPerInch=" + std::to_string(pixelsPerInch) +
         "\r\nMinMaxPos=-1,-1,-1,-1\r\nNormPos=" + normPos + "\r\n" + extra;
}

}  // namespace

TEST_F(FormStorageTest, ASecondInstanceRestoresWhatTheFirstSaved) {
  TPlacementTestForm* first = MakeForm();
  first->Show();
  // SetBounds takes left, top, width and height, while NormPos keeps right and bottom.
  first->SetBounds(150, 120, 820, 640);
  first->GadgetBase->SetFolder("C:\\Pictures\\Base");
  first->GadgetOverlay->SetFolder("");
  first->GadgetOverlay->SetKind(gkOdd);
  first->Close();
  EXPECT_FALSE(first->Visible());

  // Placement keys are written both plain and with the suffix for the current screen size, so both
  // forms are checked here.
  std::string suffix = ScreenSizeSuffix();
  EXPECT_EQ(Read("FormVersion"), "0");
  EXPECT_EQ(Read("ShowCmd"), "1");
  EXPECT_EQ(Read("PixelsPerInch"), std::to_string(Screen->PixelsPerInch()));
  // 150 + 820 = 970 and 120 + 640 = 760: the stored right and bottom are the corner plus the size.
  EXPECT_EQ(Read("NormPos"), "150,120,970,760");
  EXPECT_EQ(Read("NormPos" + suffix), "150,120,970,760");
  EXPECT_EQ(Read("MinMaxPos" + suffix), Read("MinMaxPos"));
  // Visible is 0 because the save ran during the close, after the form was hidden.
  EXPECT_EQ(Read("Visible"), "0");
  EXPECT_EQ(Read("GadgetBase_Folder"), "C:\\Pictures\\Base");
  EXPECT_EQ(Read("GadgetOverlay_Folder"), "");  // written although empty
  EXPECT_EQ(Read("GadgetOverlay_Kind"), "gkOdd");
  EXPECT_EQ(Read("ActiveControl"), "<none>");   // only with fpActiveControl
  // The keys of a first save, in order.
  std::string text = ReadRawFile(iniFile);
  // Each key is searched from where the one before it was found, so the loop fails if any key is
  // missing or comes before its predecessor.
  size_t at = 0;
  const std::vector<std::string> keys = {"FormVersion=", "Flags=", "ShowCmd=", "PixelsPerInch=",
                                         "MinMaxPos" + suffix + "=", "MinMaxPos=", "NormPos" + suffix + "=",
                                         "NormPos=", "Visible=", "GadgetBase_Folder=", "GadgetOverlay_Folder=",
                                         "GadgetOverlay_Kind="};
  for (const std::string& key : keys) {
    size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
    at = found;
  }
  Free(first);

  TPlacementTestForm* second = MakeForm();
  // Nothing is restored when the form is made; the stored folder arrives only when the form shows.
  EXPECT_EQ(second->GadgetBase->Folder(), "");
  second->Show();
  EXPECT_EQ(second->BoundsRect(), Bounds(150, 120, 820, 640));
  // Checked on the window as well, so the restored bounds reached the platform and not only the
  // form's own fields.
  EXPECT_EQ(WindowRect(second), Bounds(150, 120, 820, 640));
  EXPECT_EQ(second->WindowState(), wsNormal);
  EXPECT_EQ(second->GadgetBase->Folder(), "C:\\Pictures\\Base");
  EXPECT_EQ(second->GadgetOverlay->Kind(), gkOdd);
  // Restored reports that the restore at the show ran.
  EXPECT_TRUE(second->FormStorage1->Restored());
}

// The storage's events run alongside the form's own show and close handlers, which the test form
// counts.
TEST_F(FormStorageTest, TheFormsOwnHandlersStillRun) {
  TPlacementTestForm* form = MakeForm();
  int restores = 0, saves = 0;
  form->FormStorage1->OnRestorePlacement = [&](TObject*) { ++restores; };
  form->FormStorage1->OnSavePlacement = [&](TObject*) { ++saves; };
  form->Show();
  EXPECT_EQ(form->shows, 1);
  EXPECT_EQ(restores, 1);

  // A close the form refuses saves nothing.
  form->allowClose = false;
  form->SetBounds(10, 20, 800, 600);
  // With allowClose false the form's close query refuses, which must stop the save: no event fires
  // and the file is never created.
  form->Close();
  EXPECT_EQ(form->closeQueries, 1);
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(FileExists(iniFile));
  form->allowClose = true;
  // The accepted close writes 10 + 800 = 810 and 20 + 600 = 620 as the right and bottom.
  form->Close();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Read("NormPos"), "10,20,810,620");

  int destroyed = 0;
  form->destroyed = &destroyed;
  // destroyed counts the form's own destruction handler; the value checked below is the one from
  // the close, not rewritten at destruction.
  Free(form);  // saved already: destroying saves nothing more
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Read("Visible"), "0");
}

// Deleting a shown form that was never closed still saves, so settings are not lost when a program
// frees its forms directly.
TEST_F(FormStorageTest, AFormDestroyedWithoutClosingSavesOnItsWay) {
  TPlacementTestForm* form = MakeForm();
  form->Show();
  form->SetBounds(30, 40, 800, 600);
  form->GadgetBase->SetFolder("D:\\Last");
  int destroyed = 0;
  form->destroyed = &destroyed;
  Free(form);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Read("NormPos"), "30,40,830,640");
  EXPECT_EQ(Read("GadgetBase_Folder"), "D:\\Last");
  // Visible is 1 here, unlike after a close, because the form was still shown when it saved.
  EXPECT_EQ(Read("Visible"), "1");
}

TEST_F(FormStorageTest, AnInactivePlacementLeavesTheFormAlone) {
  WriteFile(Section(Screen->PixelsPerInch(), "40,50,840,650"));
  TPlacementTestForm* form = MakeForm();
  // An inactive storage neither reads at the show nor writes at the close.
  form->FormStorage1->SetActive(false);
  form->Show();
  EXPECT_EQ(form->shows, 1);
  // The designed bounds of the test form: the stored 40,50 corner was not applied.
  EXPECT_EQ(form->BoundsRect(), Bounds(100, 80, 400, 300));
  form->Close();
  // The file still holds what was written before the form was made.
  EXPECT_EQ(Read("NormPos"), "40,50,840,650");
}

TEST_F(FormStorageTest, NoSettingsFileLeavesTheDesignedForm) {
  TPlacementTestForm* form = MakeForm();
  form->GadgetBase->SetFolder("designed");
  form->Show();
  EXPECT_EQ(form->BoundsRect(), Bounds(100, 80, 400, 300));
  EXPECT_EQ(form->GadgetBase->Folder(), "designed");
  // A missing file is read as empty and not created by the restore.
  EXPECT_FALSE(FileExists(iniFile));  // reading creates nothing
}

// A settings file that is damaged in any way never stops the form: bad values are ignored and
// the form keeps its own placement and properties.
TEST_F(FormStorageTest, MalformedSettingsFilesAreSurvived) {
  struct Case {
    const char* what;
    std::string text;
  };
  const int ppi = Screen->PixelsPerInch();
  // The explicit length keeps the embedded zero bytes; a plain literal would end at the first one.
  const Case cases[] = {
      {"empty", ""},
      {"binary", std::string("\0\xFF\xFE[User\0=\x01\x02\r\n\xFF", 15)},
      {"truncated", "[User]\r\nFormVersion=0\r\nFlags=0\r\nShowCmd=1\r\nPixelsPerInch=" + std::to_string(ppi) +
                        "\r\nNormPos=10"},
      {"no section", "NormPos=1,2,3,4\r\nGadgetBase_Folder=x"},
      {"nonsense numbers",
       "[User]\r\nFormVersion=zero\r\nFlags=lots\r\nShowCmd=99\r\nPixelsPerInch=" + std::to_string(ppi) +
           "\r\nMinMaxPos=a,b,c\r\nNormPos=left,top,right,bottom\r\nGadgetOverlay_Kind=gkNothing\r\n"},
      {"empty rectangle", Section(ppi, "300,300,300,300")},
      {"upside down", Section(ppi, "300,400,700,100")},
      {"huge numbers", Section(ppi, "2147483647,2147483647,-2147483648,-2147483648")},
      {"section names only", "[User]\r\n[User]\r\n[]\r\n="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(c.text);
    TPlacementTestForm* form = MakeForm();
    form->Show();
    // Whatever the file holds, the form shows with a window of positive size.
    EXPECT_TRUE(form->Visible());
    TRect r = WindowRect(form);
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
    // The overlay keeps its designed kind, so an unknown or unreadable kind name is ignored rather
    // than applied.
    EXPECT_EQ(form->GadgetOverlay->Kind(), gkPlain);
    // Closing writes a good file again.
    form->Close();
    // The close replaces the damaged content with a complete section.
    EXPECT_EQ(Read("FormVersion"), "0");
    // Each case frees its form before the next one rewrites the file.
    Free(form);
  }
}

// A value longer than a settings file takes back (another program's) is not restored, so that
// the close saves every setting again, the ones after it included, and reports nothing.
TEST_F(FormStorageTest, AValueTooLongToWriteBackLeavesTheCloseWhole) {
  // The base folder value is 100003 characters long, followed by an ordinary overlay folder that
  // must still be read.
  WriteFile(Section(Screen->PixelsPerInch(), "40,50,840,650",
                    "GadgetBase_Folder=C:\\" + std::string(100000, 'a') + "\r\nGadgetOverlay_Folder=D:\\Kept\r\n"));
  TPlacementTestForm* form = MakeForm();
  form->GadgetBase->SetFolder("designed");
  form->Show();
  // The overlong value is skipped and the designed folder stays.
  EXPECT_EQ(form->GadgetBase->Folder(), "designed");
  // Reading goes on after the skipped value: the overlay folder is restored.
  EXPECT_EQ(form->GadgetOverlay->Folder(), "D:\\Kept");
  form->GadgetOverlay->SetFolder("D:\\Changed");
  form->SetBounds(60, 70, 800, 600);
  form->Close();
  // 60 + 800 = 860 and 70 + 600 = 670; the whole section was written again on the close.
  EXPECT_EQ(Read("NormPos"), "60,70,860,670");
  // The skipped key is overwritten with the form's current value, which replaces the overlong one.
  EXPECT_EQ(Read("GadgetBase_Folder"), "designed");
  EXPECT_EQ(Read("GadgetOverlay_Folder"), "D:\\Changed");
  EXPECT_EQ(Read("GadgetOverlay_Kind"), "gkPlain");
}

// A close that changes no setting writes nothing: a large settings file (other programs'
// sections beside the form's) is not copied and checked a dozen times over, so a disk without
// room for such a copy takes the close without an error, and the file stays as it was.
TEST_F(FormStorageTest, ACloseThatChangesNothingWritesNothing) {
  TPlacementTestForm* first = MakeForm();
  first->Show();
  first->SetBounds(150, 120, 820, 640);
  first->GadgetBase->SetFolder("C:\\Pictures");
  first->Close();
  Free(first);
  std::string bulk = "[Other program]\r\n";
  // Each line is "Key" plus its number, "=", 60 characters and CRLF, added until the section
  // reaches 256 KiB, far more than the space allowed during the close below.
  for (int i = 0; bulk.size() < 256 * 1024; ++i) bulk += "Key" + std::to_string(i) + "=" + std::string(60, 'v') + "\r\n";
  WriteFile(ReadRawFile(iniFile) + bulk);
  // Kept byte for byte to prove the unchanged close wrote nothing at all.
  const std::string before = ReadRawFile(iniFile);

  TPlacementTestForm* second = MakeForm();
  second->Show();
  EXPECT_EQ(second->GadgetBase->Folder(), "C:\\Pictures");
  {
    // Room for far less than a copy of the file.
    test_files::TFullDiskScope fileSizeLimit(64 * 1024);
    // Settings match what was restored, so the close writes nothing and the small file-size limit
    // is never reached.
    second->Close();
  }
  EXPECT_EQ(ReadRawFile(iniFile), before);
  // A change is still written, whole.
  second->Show();
  second->SetBounds(160, 130, 820, 640);
  second->Close();
  EXPECT_EQ(Read("NormPos"), "160,130,980,770");
  // The rewrite kept the other program's section intact.
  EXPECT_EQ(Read("Key100", "Other program"), std::string(60, 'v'));
}

// A settings file that cannot be written is reported once, while the form is still shown, and
// stays as it was.
TEST_F(FormStorageTest, AReadOnlySettingsFileIsReportedOnceWhileTheFormIsShown) {
  WriteFile(Section(Screen->PixelsPerInch(), "10,10,400,300"));
  // The file is read-only for the whole show and close, so the save at the close must fail.
  ASSERT_TRUE(SetFileAttributesA(iniFile.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string before = ReadRawFile(iniFile);
  TPlacementTestForm* form = MakeForm();
  form->Show();
  std::vector<bool> shown;
  // Replaces the fixture's handler to also record whether the form was still on screen when the
  // error arrived.
  Application->OnException = [&](TObject*, Exception* e) {
    errors.push_back(e->Message());
    shown.push_back(form->HandleAllocated() && IsWindowVisible(form->Handle()));
  };
  form->Close();
  // Freeing the form after the failed close must not report the failure a second time.
  Free(form);
  // Cleared before the checks so the folder can remove the file even if a check fails.
  SetFileAttributesA(iniFile.c_str(), FILE_ATTRIBUTE_NORMAL);
  // One error only, naming the file and the platform's access-denied text.
  EXPECT_EQ(errors, std::vector<std::string>{"Unable to write to " + iniFile + ". " + SysErrorMessage(ERROR_ACCESS_DENIED)});
  EXPECT_EQ(shown, std::vector<bool>{true});
  EXPECT_EQ(ReadRawFile(iniFile), before);
  // The expected error was checked here, so TearDown must not count it.
  errors.clear();
}

TEST_F(FormStorageTest, APositionOffEveryMonitorIsPulledBackOntoTheDesktop) {
  const int ppi = Screen->PixelsPerInch();
  // Rectangles are compared with the primary monitor's work area.
  RECT work = WorkArea();
  struct Case {
    const char* what;
    const char* normPos;
  };
  const Case cases[] = {
      {"far left and up", "-5000,-4000,-4200,-3400"},
      {"far right and down", "9000,9000,9800,9600"},
      {"larger than the screen", "-100,-100,20000,15000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Section(ppi, c.normPos));
    TPlacementTestForm* form = MakeForm();
    form->Show();
    TRect r = WindowRect(form);
    // Each edge lies inside the work area whichever way the stored rectangle was off the screen.
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    // A rectangle larger than the screen is shrunk, not cut down to nothing.
    EXPECT_GT(r.right - r.left, 0);
    Free(form);
  }
  // A position on the desktop stays exactly where it was.
  WriteFile(Section(ppi, "20,30,820,630"));
  TPlacementTestForm* form = MakeForm();
  form->Show();
  // An on-screen position passes through unmoved and unresized.
  EXPECT_EQ(WindowRect(form), Rect(20, 30, 820, 630));
}

TEST_F(FormStorageTest, ASmallRectangleInTheCornerIsFittedAtTheSizeTheWindowTakes) {
  // The window grows to its minimum tracking size; fitted at its stored 1 x 1 pixels, it would
  // then reach past the corner with only a few pixels on the screen. At the coordinates' very end
  // the grown rectangle must not be cut back to its stored size before it is fitted either.
  const RECT work = WorkArea();
  struct Case {
    const char* what;
    std::string normPos;
  };
  const Case cases[] = {
      {"the work area's corner", std::to_string(work.right - 4) + "," + std::to_string(work.bottom - 4) + "," +
                                     std::to_string(work.right - 3) + "," + std::to_string(work.bottom - 3)},
      {"the coordinates' end", "$7FFFFFF0,$7FFFFFF0,$7FFFFFFF,$7FFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Section(Screen->PixelsPerInch(), c.normPos));
    TPlacementTestForm* form = MakeForm();
    form->Show();
    const TRect r = WindowRect(form);
    // The window has grown to the platform's minimum tracking size.
    EXPECT_GE(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_GE(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    // The grown window is fitted so its right and bottom edges meet the work area's corner
    // exactly.
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    Free(form);
  }
}

// The form's own minimum above the storage's (the form data's constraints, scaled with the text
// size) is the size the window takes: a small place at the work area's edge is fitted at it, or
// the window, grown after the fitting, would run past the edge.
TEST_F(FormStorageTest, AFormsMinimumAboveTheStoragesIsTheSizeFitted) {
  const RECT work = WorkArea();
  // Both values are above the storage's minimum, so the form's constraints decide the size.
  const int minWidth = 850, minHeight = 600;  // the storage's minimum is 775 x 585
  struct Case {
    const char* what;
    RECT stored;
  };
  const Case cases[] = {
      {"at the right edge", {work.right - 500, work.top + 100, work.right, work.top + 400}},
      {"at the bottom right corner", {work.right - 500, work.bottom - 300, work.right, work.bottom}},
      {"at the left edge", {work.left, work.top + 100, work.left + 500, work.top + 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 500 x 300 rectangle touching an edge of the work area, smaller than the form's minimum.
    WriteFile(Section(Screen->PixelsPerInch(), Format("%d,%d,%d,%d", c.stored.left, c.stored.top, c.stored.right,
                                                      c.stored.bottom)));
    TPlacementTestForm* form = MakeForm();
    form->Constraints()->SetMinWidth(minWidth);
    form->Constraints()->SetMinHeight(minHeight);
    MINMAXINFO info{};
    // WM_GETMINMAXINFO must report the form's own constraints, not the storage's smaller ones.
    SendMessageA(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, minWidth);
    EXPECT_EQ(info.ptMinTrackSize.y, minHeight);
    form->Show();
    const TRect r = WindowRect(form);
    // The window takes exactly the minimum size and no more.
    EXPECT_EQ(r.right - r.left, minWidth);
    EXPECT_EQ(r.bottom - r.top, minHeight);
    EXPECT_TRUE(r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
        << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    // Moved only as far as the grown size needs.
    if (c.stored.left == work.left) {
      // A rectangle stored at the left edge keeps its left edge; one at the right keeps its right
      // edge, moving left only by the growth.
      EXPECT_EQ(r.left, work.left);
    } else {
      EXPECT_EQ(r.right, work.right);
    }
    Free(form);
  }
}

TEST_F(FormStorageTest, AnMDIChildsRectangleIsFittedToItsClient) {
  auto parent = std::make_unique<TForm>(nullptr);
  parent->SetFormStyle(fsMDIForm);
  parent->SetBounds(0, 0, 640, 480);
  parent->Show();
  // The MDI client is the parent form's child window that holds MDI children; child rectangles are
  // measured in its coordinates.
  const HWND mdiClient = FindWindowExA(parent->Handle(), nullptr, "MDICLIENT", nullptr);
  ASSERT_NE(mdiClient, nullptr);
  RECT client{};
  GetClientRect(mdiClient, &client);
  const std::string right = std::to_string(client.right), bottom = std::to_string(client.bottom);
  const struct {
    std::string normPos;
    RECT expected;  // in the client's coordinates
  } cases[] = {
      {"10,20,310,220", {10, 20, 310, 220}},
      {"5000,5000,5300,5200", {client.right - 300, client.bottom - 200, client.right, client.bottom}},
      {"-900,-700,-600,-500", {0, 0, 300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normPos);
    WriteFile(Section(Screen->PixelsPerInch(), c.normPos));
    TPlacementTestForm* child = MakeForm();
    // Only the platform's own minimum: the rectangles are smaller than the test form's.
    child->FormStorage1->MinMaxInfo()->SetMinTrackWidth(0);
    child->FormStorage1->MinMaxInfo()->SetMinTrackHeight(0);
    // The child is made and shown here, so the restore applies now, inside the MDI client.
    child->SetFormStyle(fsMDIChild);  // an MDI child shows as it is made
    child->Show();
    RECT r{};
    GetWindowRect(child->Handle(), &r);
    // Converts the rectangle's two corner points from screen to MDI client coordinates.
    MapWindowPoints(nullptr, mdiClient, reinterpret_cast<POINT*>(&r), 2);
    // In the second case 5000 is pulled back so the right and bottom meet the client; in the third
    // the negative corner is pushed to 0,0; each case keeps the 300 x 200 size.
    EXPECT_EQ(TRect(r), TRect(c.expected));
    Free(child);
  }
}

TEST_F(FormStorageTest, FitOntoDesktop) {
  RECT work = WorkArea();
  RECT inside{10, 10, 110, 60};
  // A rectangle already inside the work area comes back unchanged.
  EXPECT_EQ(FitOntoDesktop(inside), inside);
  RECT off{work.right + 500, work.bottom + 500, work.right + 600, work.bottom + 550};
  // A 100 x 50 rectangle 500 pixels past the bottom right corner moves back against that corner
  // with its size kept.
  RECT fitted = FitOntoDesktop(off);
  EXPECT_EQ(fitted.right, work.right);
  EXPECT_EQ(fitted.bottom, work.bottom);
  EXPECT_EQ(fitted.right - fitted.left, 100);
  EXPECT_EQ(fitted.bottom - fitted.top, 50);
}

TEST_F(FormStorageTest, ScreenSizeKeysFallBackToThePlainKeys) {
  const int ppi = Screen->PixelsPerInch();
  // The suffix "(1x1)" does not belong to this screen, so the plain NormPos is used: corner 40,50
  // and size 840 - 40 = 800 by 650 - 50 = 600.
  WriteFile(Section(ppi, "40,50,840,650", "NormPos(1x1)=1,1,900,900\r\n"));
  TPlacementTestForm* form = MakeForm();
  form->Show();
  EXPECT_EQ(form->BoundsRect(), Bounds(40, 50, 800, 600));
}

TEST_F(FormStorageTest, AnotherTextSizeSkipsThePositionButNotTheState) {
  // The stored text size differs from the screen's by 24, so the stored position is not used.
  WriteFile(Section(Screen->PixelsPerInch() + 24, "40,50,840,650") + "");
  {
    TIniFile ini(iniFile);
    // ShowCmd 3 is SW_SHOWMAXIMIZED.
    ini.WriteString("User", "ShowCmd", "3");
  }
  TPlacementTestForm* form = MakeForm();
  form->Show();
  // The state is restored although the position was skipped.
  EXPECT_EQ(form->WindowState(), wsMaximized);
  form->SetWindowState(wsNormal);
  // The designed corner (the size grows to the form's minimum tracking size).
  EXPECT_EQ(WindowRect(form).left, 100);
  EXPECT_EQ(WindowRect(form).top, 80);
}

TEST_F(FormStorageTest, AnMDIChildTakesItsStoredStateFromTheShowNotFromTheRestore) {
  auto parent = std::make_unique<TForm>(nullptr);
  parent->SetFormStyle(fsMDIForm);
  parent->Show();
  WriteFile(Section(Screen->PixelsPerInch(), "10,10,310,210"));
  {
    TIniFile ini(iniFile);
    ini.WriteString("User", "ShowCmd", "3");
  }
  TPlacementTestForm* child = MakeForm();
  // whileShowing runs from within the child's show, to see what the restore left before the show
  // ended.
  bool zoomedWhileShowing = true;
  TWindowState stateWhileShowing = wsNormal;
  child->whileShowing = [&] {
    zoomedWhileShowing = IsZoomed(child->Handle()) != FALSE;
    stateWhileShowing = child->WindowState();
  };
  // Setting the MDI child style makes and shows the child, so the restore runs here.
  child->SetFormStyle(fsMDIChild);  // an MDI child shows as it is made
  child->Show();
  EXPECT_EQ(child->shows, 1);
  // Restoring stored the state in the child without applying it; the show then applied it.
  EXPECT_EQ(stateWhileShowing, wsMaximized);
  // At that moment the window was not yet maximized on screen, although the form's WindowState
  // already said so.
  EXPECT_FALSE(zoomedWhileShowing);
  EXPECT_EQ(child->WindowState(), wsMaximized);
  // After the show the window really is maximized.
  EXPECT_TRUE(IsZoomed(child->Handle()));
  Free(child);
}

TEST_F(FormStorageTest, AnOlderLayoutVersionIsNotRestoredButReplaced) {
  WriteFile(Section(Screen->PixelsPerInch(), "40,50,840,650", "GadgetBase_Folder=old\r\n"));
  TPlacementTestForm* form = MakeForm();
  // The form's layout version is 2 and the file holds version 0, so nothing stored is applied.
  form->FormStorage1->SetVersion(2);
  form->Show();
  EXPECT_EQ(form->BoundsRect(), Bounds(100, 80, 400, 300));
  EXPECT_EQ(form->GadgetBase->Folder(), "");
  // Restored is true because the restore ran, even though it applied nothing.
  EXPECT_TRUE(form->FormStorage1->Restored());
  form->Close();
  EXPECT_EQ(Read("FormVersion"), "2");
  // The close writes the new version and the designed bounds: 100 + 400 = 500 and 80 + 300 = 380.
  EXPECT_EQ(Read("NormPos"), "100,80,500,380");
}

TEST_F(FormStorageTest, SavedMinimizedTheProgramStartsMinimized) {
  WriteFile(Section(Screen->PixelsPerInch(), "40,50,840,650"));
  {
    TIniFile ini(iniFile);
    // ShowCmd 2 is SW_SHOWMINIMIZED.
    ini.WriteString("User", "ShowCmd", "2");
  }
  TPlacementTestForm* form = MakeForm();  // no main form yet: the form counts as one
  form->Show();
  // The form itself is not minimized; the minimize is sent to the application instead.
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_FALSE(IsIconic(form->Handle()));
  MSG msg{};
  // The restore leaves an SC_MINIMIZE system command waiting for the application window; PM_REMOVE
  // takes it off the queue so it is never carried out.
  ASSERT_TRUE(PeekMessageA(&msg, Application->Handle(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SC_MINIMIZE));
}

TEST_F(FormStorageTest, TheFormCannotBeTrackedSmallerThanItsMinimum) {
  TPlacementTestForm* form = MakeForm();
  form->Show();
  // The storage's window hook is attached to the form, which is how it answers WM_GETMINMAXINFO.
  ASSERT_EQ(form->FormStorage1->WindowHook()->WinControl(), form);
  MINMAXINFO info{};
  // A preset maximum shows whether the hook leaves fields it has no limit for.
  info.ptMaxTrackSize = {5000, 5000};
  SendMessageA(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The storage's own minimum tracking size.
  EXPECT_EQ(info.ptMinTrackSize.x, 775);
  EXPECT_EQ(info.ptMinTrackSize.y, 585);
  EXPECT_EQ(info.ptMaxTrackSize.x, 5000);  // zero limits leave the platform's values
}

TEST_F(FormStorageTest, PreventResizeFreezesTheSize) {
  TPlacementTestForm* form = MakeForm();
  form->Show();
  // Freezing the size also takes the maximize button off the form.
  form->FormStorage1->SetPreventResize(true);
  EXPECT_FALSE(form->BorderIcons().Contains(biMaximize));
  Application->ProcessMessages();  // a window made again for the new frame is hooked again

  MINMAXINFO info{};
  SendMessageA(form->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Minimum and maximum tracking sizes both equal the current size, so the frame cannot be dragged
  // to another size.
  EXPECT_EQ(info.ptMinTrackSize.x, form->Width());
  EXPECT_EQ(info.ptMaxTrackSize.x, form->Width());
  EXPECT_EQ(info.ptMinTrackSize.y, form->Height());
  EXPECT_EQ(info.ptMaxTrackSize.y, form->Height());

  // Every sizing border answers "nowhere"; the caption still answers as itself.
  TRect r = WindowRect(form);
  int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
  // Points just inside the left, right and bottom borders and the bottom right corner.
  POINT borders[] = {{r.left + 1, midY}, {r.right - 2, midY}, {midX, r.bottom - 2}, {r.right - 2, r.bottom - 2}};
  for (POINT p : borders)
    EXPECT_EQ(SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTNOWHERE) << p.x << "," << p.y;
  // A point below the top sizing frame, inside the caption.
  LRESULT caption = SendMessageA(form->Handle(), WM_NCHITTEST, 0,
                                 MAKELPARAM(midX, r.top + GetSystemMetrics(SM_CYFRAME) + 4));
  EXPECT_EQ(caption, HTCAPTION);

  HMENU windowMenu = GetSystemMenu(form->Handle(), FALSE);
  ASSERT_NE(windowMenu, nullptr);
  // Prepares the window menu as the platform does before showing it; TRUE in the high word marks
  // it as the system menu.
  SendMessageA(form->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(windowMenu), MAKELPARAM(0, TRUE));
  // Size and maximize are greyed in the window menu.
  EXPECT_TRUE(GetMenuState(windowMenu, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(windowMenu, SC_MAXIMIZE, MF_BYCOMMAND) & MF_GRAYED);

  form->FormStorage1->SetPreventResize(false);
  // Turning the option off puts the maximize button back.
  EXPECT_TRUE(form->BorderIcons().Contains(biMaximize));
}

TEST_F(FormStorageTest, AFixedSizeFormRestoresOnlyItsCorner) {
  WriteFile(Section(Screen->PixelsPerInch(), "60,70,900,800"));
  TPlacementTestForm* form = MakeForm();
  // A dialog border cannot be resized, so only the stored corner is applied.
  form->SetBorderStyle(bsDialog);
  form->SetBounds(100, 80, 400, 300);
  form->Show();
  // Corner 60,70 from the file, size 400 x 300 from the form.
  EXPECT_EQ(form->BoundsRect(), Bounds(60, 70, 400, 300));
}

TEST_F(FormStorageTest, TheActiveControlIsKeptWhenAsked) {
  TPlacementTestForm* form = MakeForm();
  auto* first = new TWinControl(form);
  first->SetName("FirstBox");
  first->SetParent(form);
  first->SetTabStop(true);
  auto* second = new TWinControl(form);
  second->SetName("SecondBox");
  second->SetParent(form);
  second->SetTabStop(true);
  // fpActiveControl is needed for the active control to be written at all.
  form->FormStorage1->SetOptions(TPlacementOptions{fpState, fpPosition, fpActiveControl});
  form->Show();
  form->SetActiveControl(second);
  form->Close();
  EXPECT_EQ(Read("ActiveControl"), "SecondBox");
  // A restore called directly, without a show, applies the stored control name.
  form->FormStorage1->RestoreFormState();
  EXPECT_EQ(form->ActiveControl(), second);
}

TEST_F(FormStorageTest, StoredValuesWithAKeyAreHex) {
  TPlacementTestForm* form = MakeForm();
  TStoredValues* values = form->FormStorage1->StoredValues();
  // Add returns the collection's base item type; the values here are TStoredValue items.
  auto* plain = static_cast<TStoredValue*>(values->Add());
  plain->SetName("LastFile");
  plain->SetValue("\"C:\\a b.png\"");
  auto* secret = static_cast<TStoredValue*>(values->Add());
  secret->SetName("Secret");
  // A value with a key string is written as hex of its bytes combined with the key.
  secret->SetKeyString("k");
  secret->SetValue("abc");
  std::string seenOnSave;
  // OnSave receives the plain value, before the key is applied.
  secret->OnSave = [&](TStoredValue*, std::string& v) { seenOnSave = v; };
  form->Show();
  form->Close();
  EXPECT_EQ(seenOnSave, "abc");
  // The quotes are kept in the stored text rather than removed by the INI file.
  EXPECT_EQ(Read("LastFile"), "\"C:\\a b.png\"");  // quotes survive the INI file
  EXPECT_EQ(Read("Secret"), EncodeKeyedHex("k", "abc"));
  // Each byte is combined with 'k' by exclusive or: 'a' 0x61 with 'k' 0x6B gives 0x0A, 'b' gives
  // 0x09 and 'c' gives 0x08.
  EXPECT_EQ(Read("Secret"), "0a0908");

  // A pair edited into something that is no hex restores a space (before the key applies).
  {
    TIniFile ini(iniFile);
    // The middle pair is not hex, while the first and last pairs are valid.
    ini.WriteString("User", "Secret", "0azz08");
  }
  secret->SetValue("");
  std::string seenOnRestore;
  secret->OnRestore = [&](TStoredValue*, std::string& v) { seenOnRestore = v; };
  form->FormStorage1->RestoreFormState();
  // 0a and 08 decode back to 'a' and 'c'; the broken pair decodes as a space, which then has the
  // key applied like any other byte.
  EXPECT_EQ(secret->Value(), std::string("a") + char(' ' ^ 'k') + "c");
  // OnRestore sees the decoded value, after the key was applied.
  EXPECT_EQ(seenOnRestore, secret->Value());
  // A value without a key is restored as written.
  EXPECT_EQ(plain->Value(), "\"C:\\a b.png\"");
  // The value handlers hold this test's locals, and a form saves again as it goes: it goes now,
  // while they live, not in the tear-down.
  Free(form);
}

TEST_F(FormStorageTest, StoredValueNamesAreUnique) {
  TPlacementTestForm* form = MakeForm();
  TStoredValues* values = form->FormStorage1->StoredValues();
  auto* a = static_cast<TStoredValue*>(values->Add());
  a->SetName("Alpha");
  auto* b = static_cast<TStoredValue*>(values->Add());
  b->SetName("Beta");
  try {
    // Names are compared without case, so "ALPHA" clashes with "Alpha".
    b->SetName("ALPHA");
    FAIL() << "a duplicate name was accepted";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  // The refused rename leaves the old name in place.
  EXPECT_EQ(b->Name(), "Beta");
  // A value may take its own name in another case without clashing with itself.
  a->SetName("alpha");  // its own name in another case
  EXPECT_EQ(a->Name(), "alpha");
  // IndexOf also ignores case and returns -1 for an unknown name.
  EXPECT_EQ(values->IndexOf("BETA"), 1);
  EXPECT_EQ(values->IndexOf("Gamma"), -1);
  EXPECT_EQ(b->DisplayName(), "Beta");
}

TEST_F(FormStorageTest, LinesOfAFreedComponentAreDropped) {
  TPlacementTestForm* form = MakeForm();
  TStrings* props = form->FormStorage1->StoredProps();
  // The test form stores three properties; the first line points at the base gadget.
  ASSERT_EQ(props->Count(), 3);
  EXPECT_EQ(props->Objects(0), form->GadgetBase);
  delete form->GadgetOverlay;
  // Deleting the overlay drops both of its lines, leaving only the base gadget's folder.
  ASSERT_EQ(props->Count(), 1);
  EXPECT_EQ(props->Strings(0), "GadgetBase.Folder");
}

TEST_F(FormStorageTest, SettingsCanLiveInTheRegistry) {
  const std::string key = "Software\\MergeonPlacementFormTest";
  TPlacementTestForm* first = MakeForm();
  first->FormStorage1->SetUseRegistry(true);
  // With the registry in use, the file name is read as a key under the current user's hive.
  first->FormStorage1->SetIniFileName(key);
  first->Show();
  first->SetBounds(70, 60, 800, 600);
  first->GadgetBase->SetFolder("\"quoted\"");
  first->Close();
  Free(first);
  {
    // The registry holds the value written, quotes included.
    TRegIniFile registry(key);
    EXPECT_EQ(registry.ReadString("User", "GadgetBase_Folder", ""), "\"quoted\"");
  }
  TPlacementTestForm* second = MakeForm();
  second->FormStorage1->SetUseRegistry(true);
  second->FormStorage1->SetIniFileName(key);
  second->Show();
  EXPECT_EQ(second->BoundsRect(), Bounds(70, 60, 800, 600));
  EXPECT_EQ(second->GadgetBase->Folder(), "\"quoted\"");
  // Removes the key afterwards so later runs start without it.
  TRegistry cleanup;
  cleanup.DeleteKey(key);
}

TEST_F(FormStorageTest, ABareFileNameIsPlacedByThePlatformInTheWindowsFolder) {
  // A name without a folder goes to the platform unchanged, which keeps such files in its
  // Windows folder: not beside the program, whose folder may not be writable.
  const std::string name = "MergeonBareNameTest.ini";
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string inWindows = std::string(windows) + "\\" + name;
  const std::string besideProgram = ExtractFilePath(ParamStr(0)) + name;
  // Both possible places are cleared first so the checks below see only this run's file.
  DeleteFile(inWindows);
  DeleteFile(besideProgram);
  TPlacementTestForm* form = MakeForm();
  form->FormStorage1->SetIniFileName(name);
  form->Show();
  form->GadgetBase->SetFolder("C:\\bare");
  form->Close();
  Free(form);
  // Passing null for every argument makes the platform flush its cached profile files to disk
  // before the file is checked.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(FileExists(besideProgram));
  ASSERT_TRUE(FileExists(inWindows));
  // The file sits in the Windows folder with the saved value.
  EXPECT_EQ(TIniFile(inWindows).ReadString("User", "GadgetBase_Folder", ""), "C:\\bare");
  // And read back from there.
  form = MakeForm();
  form->FormStorage1->SetIniFileName(name);
  form->Show();
  // A bare name reads from the same place it wrote to.
  EXPECT_EQ(form->GadgetBase->Folder(), "C:\\bare");
  Free(form);
  DeleteFile(inWindows);
}

TEST_F(FormStorageTest, SingleValuesOpenTheFileForTheCall) {
  TPlacementTestForm* form = MakeForm();
  TFormStorage* storage = form->FormStorage1;
  // A missing key returns the given default.
  EXPECT_EQ(storage->ReadValue("Missing", "fallback"), "fallback");
  storage->WriteIntValue("Count", 17);
  // No storage object is kept between single-value calls; each call opens and closes the file
  // itself.
  EXPECT_EQ(storage->Storage(), nullptr);
  EXPECT_EQ(storage->ReadIntValue("Count", 0), 17);
  storage->WriteValue("Text", "'single'");
  EXPECT_EQ(storage->ReadValue("Text", ""), "'single'");
  // A section other than the form's own has no "Text" key, so the default comes back.
  EXPECT_EQ(storage->ReadString("Other", "Text", "none"), "none");
}

TEST(FormPlacementDefaults, OptionsDependOnTheOwner) {
  TForm form(nullptr);
  TFormPlacement onForm(&form);
  // A placement owned by a form defaults to saving state and position, in a section named after
  // the form's class.
  EXPECT_EQ(onForm.Options(), (TPlacementOptions{fpState, fpPosition}));
  EXPECT_EQ(onForm.IniSection(), "TForm");
  TComponent plain(nullptr);
  TFormPlacement elsewhere(&plain);
  // Owned by a plain component it saves nothing by default.
  EXPECT_TRUE(elsewhere.Options().Empty());
  EXPECT_EQ(elsewhere.IniFileName(), DefaultIniFileName());
  elsewhere.SetUseRegistry(true);
  // Switching to the registry changes the default name to the registry key.
  EXPECT_EQ(elsewhere.IniFileName(), DefaultRegistryKey());
  // Without a form there is nothing to freeze.
  elsewhere.SetPreventResize(true);
  // Without a form owner the setting is refused and stays off.
  EXPECT_FALSE(elsewhere.PreventResize());
}

TEST(FormPlacementDefaults, MinMaxInfoTellsItsPlacement) {
  TForm form(nullptr);
  TFormPlacement placement(&form);
  TWinMinMaxInfo* info = placement.MinMaxInfo();
  // A new info holds the default, all-zero limits.
  EXPECT_TRUE(info->DefaultMinMaxInfo());
  // With default limits the hook is not attached to any window.
  EXPECT_EQ(placement.WindowHook()->WinControl(), nullptr);
  // A nonzero limit attaches the hook to the owning form.
  info->SetMinTrackWidth(300);
  EXPECT_FALSE(info->DefaultMinMaxInfo());
  EXPECT_EQ(placement.WindowHook()->WinControl(), &form);
  TWinMinMaxInfo copy(nullptr);
  // Assign copies the limits into an info that has no placement.
  copy.Assign(info);
  EXPECT_EQ(copy.MinTrackWidth(), 300);
  info->SetMinTrackWidth(0);
  // Setting the limit back to zero detaches the hook again.
  EXPECT_EQ(placement.WindowHook()->WinControl(), nullptr);
}

// A value's OnSave or OnRestore that removes values, clears and refills them, or frees the
// storage: the walk goes on over the values it started with that still exist, and nothing of a
// freed value or storage is read or written.
TEST_F(FormStorageTest, AValueHandlerThatEditsTheValuesOrFreesTheStorage) {
  // The edit the first handler call makes to the stored values or the storage.
  enum class Edit { RemoveItself, RemoveNext, Clear, ClearAndRefill, FreeStorage };
  const struct {
    const char* name;
    Edit edit;
    // Names whose file value became "new <name>", space separated.
    const char* saved;     // the names written, in order ("" when none)
    // nullptr skips the check, because the values are gone with the storage.
    const char* restored;  // the values left after a restore, "name=value" joined by spaces
  } rows[] = {
      {"the handler removes its own value", Edit::RemoveItself, "B C", "B=2 C=3"},
      {"the handler removes the next value", Edit::RemoveNext, "A C", "A=1 C=3"},
      {"the handler clears the values", Edit::Clear, "", ""},
      {"the handler clears and refills the values", Edit::ClearAndRefill, "", "D="},
      {"the handler frees the storage", Edit::FreeStorage, "", nullptr},
  };
  // Every edit runs once from OnSave and once from OnRestore.
  for (bool saving : {true, false}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(saving ? "OnSave: " : "OnRestore: ") + row.name);
      WriteFile("[User]\r\nA=1\r\nB=2\r\nC=3\r\n");
      TPlacementTestForm* form = MakeForm();
      TFormStorage* storage = form->FormStorage1;
      TStoredValues* values = storage->StoredValues();
      std::vector<TStoredValue*> made;
      for (const char* name : {"A", "B", "C"}) {
        auto* value = static_cast<TStoredValue*>(values->Add());
        value->SetName(name);
        made.push_back(value);
      }
      // A storage saves only what it restored first.
      if (saving) {
        // Restoring first also reads A=1, B=2 and C=3 from the file before the new values are set.
        storage->RestoreFormState();
        for (TStoredValue* value : made) value->SetValue("new " + value->Name());
      }
      int calls = 0;
      bool storageFreed = false;
      auto edit = [&] {
        // Only the first call edits; later calls only count, so the value a deleted item was tied
        // to is not edited twice.
        if (calls++ > 0) return;
        switch (row.edit) {
          // Deletes the value whose handler is running.
          case Edit::RemoveItself: delete made[0]; break;
          case Edit::RemoveNext: delete made[1]; break;
          case Edit::Clear: values->Clear(); break;
          case Edit::ClearAndRefill: {
            values->Clear();
            static_cast<TStoredValue*>(values->Add())->SetName("D");
            break;
          }
          case Edit::FreeStorage:
            storageFreed = true;
            // Deletes the storage from inside its own walk; the loop then reads nothing of it.
            delete storage;
            break;
        }
      };
      // One handler, placed on A for the save or the restore below.
      TStoredValueEvent handler = [&](TStoredValue*, std::string&) { edit(); };
      (saving ? made[0]->OnSave : made[0]->OnRestore) = handler;
      if (saving)
        storage->SaveFormState();
      else
        storage->RestoreFormState();
      // The handler on A ran once, however the walk went on.
      EXPECT_EQ(calls, 1);
      if (saving) {
        std::string written;
        for (const char* name : {"A", "B", "C", "D"})
          if (Read(name) == std::string("new ") + name) written += (written.empty() ? "" : " ") + std::string(name);
        // With the storage freed what was written is not checked.
        if (!storageFreed) {
          EXPECT_EQ(written, row.saved);
        }
      } else if (row.restored) {
        std::string left;
        // Lists the values left, each as name=value; for RemoveItself that is "B=2 C=3".
        for (int i = 0; i < values->Count(); ++i)
          left += (i ? " " : "") + values->Items(i)->Name() + "=" + values->Items(i)->Value();
        EXPECT_EQ(left, row.restored);
      }
      // Only the FreeStorage row frees the storage.
      EXPECT_EQ(storageFreed, row.edit == Edit::FreeStorage);
      if (!storageFreed) values->Clear();  // the handlers hold this loop's locals
      // The form no longer holds a storage when the storage was freed.
      Free(form);
    }
  }
}

// A placement freed by its own OnRestorePlacement as the form shows, or by its OnSavePlacement
// as the form closes: the show or the close goes on without it, and nothing of it is touched.
TEST_F(FormStorageTest, APlacementFreedByItsSaveOrRestoreEventEndsTheStep) {
  for (bool saving : {false, true}) {
    SCOPED_TRACE(saving ? "OnSavePlacement at the close" : "OnRestorePlacement at the show");
    // Section with 96 pixels per inch and a 400 x 300 rectangle at 120,130.
    WriteFile(Section(96, "120,130,520,430"));
    TPlacementTestForm* form = MakeForm();
    TFormStorage* storage = form->FormStorage1;
    int calls = 0;
    auto freeIt = [&](TObject*) {
      // The storage deletes itself from its own event the first time it fires.
      if (calls++ == 0) delete storage;
    };
    (saving ? storage->OnSavePlacement : storage->OnRestorePlacement) = freeIt;
    // For the restore case the storage is freed during this show.
    form->Show();
    Application->ProcessMessages();
    if (saving) {
      form->Close();
      Application->ProcessMessages();
      // The close finished and hid the form even though its storage was freed during the save.
      EXPECT_FALSE(form->Visible());
    } else {
      // The show finished without its storage.
      EXPECT_TRUE(form->Visible());
    }
    EXPECT_EQ(calls, 1);
    // The storage is no longer among the form's components.
    EXPECT_EQ(form->FindComponent("FormStorage1"), nullptr);
    Free(form);
  }
}

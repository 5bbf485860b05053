// Every published event of the I/O and processing objects (the grid's I/O object among them),
// taken from the type registry, bound by name to a published method of the test's form as form
// data binds it, and reached as a program reaches it: the object, owned by the form, attached to
// a view on it showing a 100 x 100 picture. Three handlers each, at the event's first call and at
// a later one: one frees the form, one frees the object, one replaces the view's picture. The
// program lives on, a handler whose object or form went is not called again, and a view that
// lives paints what it holds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/view/image_events_form.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/registry_events.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using registry_events::THandlerAction;

namespace {

// The events this program does not reach, each with why; the list is checked against the
// classes' published events, so a new event needs a recipe or a line here.
const std::map<std::string, std::string>& IOEventsWithoutARecipe() {
  static const std::map<std::string, std::string> events = {
      {"TImageIO.OnIOPreview", "fires as the previews dialog opens: reached by the dialogs program, which answers it"},
      {"TImageIO.OnAcquireBitmap", "needs an acquisition source: reached by the acquisition tests"},
      {"TImageProc.OnPreview", "published for form data only: nothing in the processing object fires it"},
      {"TImageMIO.OnProgress", "the grid's I/O object tells an acquisition's progress: reached by the acquisition tests"},
      {"TImageMIO.OnFinishWork", "the grid's I/O object tells an acquisition's end: reached by the acquisition tests"},
      {"TImageMIO.OnAcquireBitmap", "needs an acquisition source: reached by the acquisition tests"},
      {"TImageMIO.OnAfterAcquireBitmap", "needs an acquisition source: reached by the acquisition tests"},
      {"TImageMIO.OnDoPreviews", "published for form data only: nothing in the grid's I/O object fires it"},
  };
  return events;
}

class IORegistryEvents;

// One step of a program that fires the event, on the object `t.object` attached to the view.
using TIORecipe = std::function<void(IORegistryEvents&, int32_t step)>;

class IORegistryEvents : public view_fixture::ViewWindow {
 public:
  using view_fixture::ViewWindow::form;
  using view_fixture::ViewWindow::view;

  // The form of the test's class holding a view of a grey 100 x 100 picture and an object of the
  // class `className`, owned by the form and attached to the view.
  void MakeRegistryObject(const std::string& className) {
    view = dynamic_cast<TImageView*>(ShowForm(vcl::TRect{40, 40, 340, 290}, "TImageView", "View", 200, 150, "",
                                              std::make_unique<TImageEventsForm>(nullptr)));
    ASSERT_NE(view, nullptr);
    SetImage(100, 100, 0x808080);
    view_fixture::Pump();
    object = vcl::CreateComponent(vcl::FindClass(className), form.get());
    ASSERT_NE(object, nullptr);
    if (auto* io = dynamic_cast<TImageIO*>(object)) io->SetAttachedImageComponent(view);
    if (auto* proc = dynamic_cast<TImageProc*>(object)) proc->SetAttachedImageComponent(view);
    window = view->Handle();
  }

  TImageIO* IO() { return dynamic_cast<TImageIO*>(object); }
  TImageProc* Proc() { return dynamic_cast<TImageProc*>(object); }

  // A small picture file to read.
  std::u16string PictureFile() {
    if (file_.empty()) {
      file_ = test_files::MakeTempDir() + "/io-events.bmp";
      TIEBitmap picture(64, 48, ie24RGB);
      picture.Fill(0x3060C0);
      TImageIO::CreateFromBitmap(&picture)->SaveToFile(std::u16string(file_.begin(), file_.end()));
    }
    return std::u16string(file_.begin(), file_.end());
  }

  void FreeTheObjectOrItsForm(bool freeTheForm) {
    if (freeTheForm) {
      form.reset();
      view = nullptr;
    } else {
      delete object;
    }
    object = nullptr;
  }

  vcl::TComponent* object = nullptr;
  HWND window = nullptr;

 private:
  std::string file_;
};

// One recipe per "Class.Event".
const std::map<std::string, TIORecipe>& IORecipes() {
  using T = IORegistryEvents;
  auto load = [](T& t, int32_t) {
    if (TImageIO* io = t.IO()) io->LoadFromFile(t.PictureFile());
    view_fixture::Pump();
  };
  auto resample = [](T& t, int32_t step) {
    if (TImageProc* proc = t.Proc()) proc->Resample(120 + step, 90, rfTriangle);
    view_fixture::Pump();
  };
  static const std::map<std::string, TIORecipe> recipes = {
      {"TImageIO.OnProgress", load},
      {"TImageIO.OnFinishWork", load},
      {"TImageIO.OnDoPreviews",
       [](T& t, int32_t) {
         if (TImageIO* io = t.IO()) io->DoPreviews(0);
         view_fixture::Pump();
       }},
      {"TImageProc.OnProgress", resample},
      {"TImageProc.OnFinishWork", resample},
      {"TImageProc.OnSaveUndo",
       [](T& t, int32_t) {
         if (TImageProc* proc = t.Proc()) proc->SaveUndo(ieusImage);
         view_fixture::Pump();
       }},
  };
  return recipes;
}

}  // namespace

// The events listed as fired by nothing have no call in their class's sources.
TEST(IORegistryEventsFiredByNothing, HaveNoCallInTheirSources) {
  const std::map<std::string, std::string> sources = {{"TImageIO", "imaging/io/"},
                                                      {"TImageProc", "imaging/proc/"},
                                                      {"TImageMIO", "imaging/view/thumbnail_grid_io"}};
  for (const auto& [name, reason] : IOEventsWithoutARecipe()) {
    if (reason.find("nothing") == std::string::npos) continue;
    const size_t dot = name.find('.');
    registry_events::ExpectNoCallSite(__FILE__, sources.at(name.substr(0, dot)), name.substr(dot + 1));
  }
}

TEST_F(IORegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  for (const char* className : {"TImageIO", "TImageProc", "TImageMIO"}) {
    SCOPED_TRACE(className);
    const std::string prefix = std::string(className) + ".";
    std::vector<std::string> names, recipeNames, reached;
    for (const std::string& name : registry_events::EventNamesOfClass(className)) names.push_back(prefix + name);
    std::map<std::string, std::string> unreached;
    for (const auto& [name, recipe] : IORecipes())
      if (name.rfind(prefix, 0) == 0) recipeNames.push_back(name);
    for (const auto& [name, reason] : IOEventsWithoutARecipe())
      if (name.rfind(prefix, 0) == 0) unreached[name] = reason;
    registry_events::ExpectEveryEventHasARecipe(names, recipeNames, unreached);
    for (const std::string& name : names)
      if (IORecipes().count(name)) reached.push_back(name.substr(prefix.size()));

    registry_events::TFamilyCases cases;
    cases.make = [&](const std::string&) { MakeRegistryObject(className); };
    cases.sender = [this]() -> vcl::TObject* { return object; };
    cases.form = [this] { return form.get(); };
    cases.reach = [&](const std::string& event, int32_t step) { IORecipes().at(prefix + event)(*this, step); };
    cases.freeTheForm = [this] { FreeTheObjectOrItsForm(true); };
    cases.freeTheSender = [this] { FreeTheObjectOrItsForm(false); };
    cases.editTheSender = [this] {
      TIEBitmap other(31, 17, ie8g);
      other.Fill(77);
      view->GetIEBitmap()->Assign(&other);
      view->Update();
    };
    cases.after = [this](const std::string&, THandlerAction action) {
      if (action == THandlerAction::FreeTheForm) {
        EXPECT_EQ(form, nullptr);
        EXPECT_FALSE(::IsWindow(window));
      } else {
        // The view lives on, with the object or without it, and paints what it holds.
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(object == nullptr, action == THandlerAction::FreeTheSender);
        ::InvalidateRect(window, nullptr, FALSE);
        ::UpdateWindow(window);
      }
      view_fixture::Pump();
    };
    cases.methods = TImageEventsForm::MethodNames();
    cases.freeTheSenderName = "frees the object";
    cases.editTheSenderName = "replaces the view's picture";
    registry_events::CheckEveryEvent(cases, reached, "");
  }
}

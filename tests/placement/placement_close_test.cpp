// A form whose own OnCloseQuery or OnShow frees it, while a placement has taken those events
// over: the placement calls the form's former handler, and whatever it does after that call
// must not touch the placement the handler freed with the form.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "placement/form_placement.h"
#include "placement/form_storage.h"
#include "tests/placement/placement_test_helpers.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/streams.h"

using namespace placement;
using namespace vcl;

namespace {

// A form with handlers of its own that run what the case gives them.
class TClosingTestForm : public TForm {
  VCL_CLASS(TClosingTestForm, TForm)
  explicit TClosingTestForm(TComponent* owner) : TForm(owner) {}

  void FormShow(TObject*) {
    ++shows;
    if (whileShowing) whileShowing();
  }
  void FormCloseQuery(TObject*, bool& canClose) {
    ++closeQueries;
    if (whileQuerying) whileQuerying(canClose);
  }

  int shows = 0;
  int closeQueries = 0;
  std::function<void()> whileShowing;
  std::function<void(bool&)> whileQuerying;
};

// The placement's form-data hook, open to a placement made in code as the reader would call it.
template <class Placement>
class TLoadablePlacement : public Placement {
 public:
  using Placement::Placement;
  using Placement::Loaded;
};

enum class TMade { InCode, FromFormData };

// The form with a placement of the given class, its events taken over as form data would have.
TClosingTestForm* MakeForm(bool storage, TMade made, const std::string& iniFile) {
  auto* form = new TClosingTestForm(nullptr);
  if (made == TMade::InCode) {
    form->OnShow = [form](TObject* sender) { form->FormShow(sender); };
    form->OnCloseQuery = [form](TObject* sender, bool& canClose) { form->FormCloseQuery(sender, canClose); };
    TFormPlacement* placement = storage ? static_cast<TFormPlacement*>(new TLoadablePlacement<TFormStorage>(form))
                                        : new TLoadablePlacement<TFormPlacement>(form);
    placement->SetName("Placement1");
    placement->SetIniFileName(iniFile);
    if (storage)
      static_cast<TLoadablePlacement<TFormStorage>*>(placement)->Loaded();
    else
      static_cast<TLoadablePlacement<TFormPlacement>*>(placement)->Loaded();
  } else {
    const std::string text = std::string("object ClosingTestForm: TClosingTestForm\n") +
                             "  OnShow = FormShow\n  OnCloseQuery = FormCloseQuery\n" +
                             "  object Placement1: " + (storage ? "TFormStorage" : "TFormPlacement") + "\n" +
                             "    IniSection = 'User'\n  end\nend\n";
    TStringStream stream(text);
    TReader reader(&stream);
    reader.ReadRootComponent(form);
    static_cast<TFormPlacement*>(form->FindComponent("Placement1"))->SetIniFileName(iniFile);
  }
  return form;
}

}  // namespace

VCL_PUBLISHED(TClosingTestForm, p) {
  p.Method("FormShow", &TClosingTestForm::FormShow).Method("FormCloseQuery", &TClosingTestForm::FormCloseQuery);
}

// Each placement class, made in code or read from form data, under a form whose own handler
// frees it: outright from OnCloseQuery (letting the close go on, or refusing it), by Release
// from OnCloseQuery, or outright from OnShow. The close or show ends with the form; with
// Release the close finishes, saves, and the form goes when its messages are processed.
TEST(PlacementOfAFormFreedByItsOwnHandler, TheCloseOrShowEndsWithTheForm) {
  enum class TEdit { QueryFreesAndAllows, QueryFreesAndRefuses, QueryReleases, ShowFrees };
  const struct {
    TEdit edit;
    const char* name;
  } edits[] = {
      {TEdit::QueryFreesAndAllows, "OnCloseQuery frees the form, canClose true"},
      {TEdit::QueryFreesAndRefuses, "OnCloseQuery frees the form, canClose false"},
      {TEdit::QueryReleases, "OnCloseQuery releases the form"},
      {TEdit::ShowFrees, "OnShow frees the form"},
  };
  for (bool storage : {false, true}) {
    for (TMade made : {TMade::InCode, TMade::FromFormData}) {
      for (const auto& edit : edits) {
        SCOPED_TRACE(std::string(storage ? "TFormStorage, " : "TFormPlacement, ") +
                     (made == TMade::InCode ? "made in code, " : "read from form data, ") + edit.name);
        SettingsFolder folder;
        const std::string iniFile = folder.File("Closing.ini");
        TClosingTestForm* form = MakeForm(storage, made, iniFile);
        ASSERT_NE(form->FindComponent("Placement1"), nullptr);
        const std::shared_ptr<const bool> alive = form->AliveFlag();
        int showCount = 0, queryCount = 0;
        // The form's counts, read in its handler before it goes.
        auto count = [&] {
          showCount = form->shows;
          queryCount = form->closeQueries;
        };
        switch (edit.edit) {
          case TEdit::QueryFreesAndAllows:
          case TEdit::QueryFreesAndRefuses:
            form->whileQuerying = [&, form, allow = edit.edit == TEdit::QueryFreesAndAllows](bool& canClose) {
              canClose = allow;
              count();
              delete form;
            };
            break;
          case TEdit::QueryReleases:
            form->whileQuerying = [&, form](bool& canClose) {
              canClose = true;
              count();
              form->Release();
            };
            break;
          case TEdit::ShowFrees:
            form->whileShowing = [&, form] {
              count();
              delete form;
            };
            break;
        }
        form->Show();
        if (edit.edit == TEdit::ShowFrees) {
          EXPECT_FALSE(*alive);
          EXPECT_EQ(showCount, 1);
          continue;
        }
        ASSERT_TRUE(*alive);
        SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
        if (edit.edit == TEdit::QueryReleases) {
          // The close went on: the placement saved the form before the release came in.
          ASSERT_TRUE(*alive);
          EXPECT_FALSE(form->Visible());
          Application->ProcessMessages();
          EXPECT_NE(ReadRawFile(iniFile).find("NormPos="), std::string::npos);
        }
        EXPECT_FALSE(*alive);
        EXPECT_EQ(queryCount, 1);
      }
    }
  }
}

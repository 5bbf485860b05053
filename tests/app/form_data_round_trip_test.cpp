// Form data keeps what was set: for every component class form data can create, each ordinal
// property whose fresh value is not its registered default is set to that default, the
// component is written and read into a new one, and the property reads back as set. Form data
// leaves out a value equal to the registered default, so a class whose constructor starts a
// property elsewhere without registering that start loses exactly this value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library_startup.h"
#include "tests/app/parent_managed_properties.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace {

// A fresh component of the class in form data of its own, as a form or a frame holds it:
// owned by the form (by the frame, for a class only a frame may hold), and a control placed on
// it; named, so that the copy read back can be found.
class Probe {
 public:
  static constexpr const char* kName = "Probe";
  // Nil when the class can stand on neither.
  vcl::TComponent* Make(const vcl::TMetaClass* cls) {
    for (vcl::TWinControl* holder : {static_cast<vcl::TWinControl*>(&form_), static_cast<vcl::TWinControl*>(&frame_)}) {
      try {
        vcl::TComponent* made = vcl::CreateComponent(cls, holder);
        holder_ = holder;
        made->SetName(kName);
        if (auto* control = dynamic_cast<vcl::TControl*>(made)) control->SetParent(holder);
        return made;
      } catch (const vcl::Exception&) {
      }
    }
    return nullptr;
  }
  // The holder's form data read into a new holder; the copy of the component, nil when reading
  // failed.
  vcl::TComponent* ReadBack(std::string& text, std::string& error) {
    vcl::TStringStream written("");
    vcl::WriteComponent(&written, holder_);
    text = written.DataString();
    vcl::TStringStream stream(text);
    vcl::TComponent* copy = holder_ == &form_ ? static_cast<vcl::TComponent*>(&formCopy_) : &frameCopy_;
    try {
      vcl::ReadComponent(&stream, copy);
    } catch (const vcl::Exception& e) {
      error = e.Message();
      return nullptr;
    }
    return copy->FindComponent(kName);
  }

 private:
  vcl::TForm form_{nullptr}, formCopy_{nullptr};
  vcl::TFrame frame_{nullptr}, frameCopy_{nullptr};
  vcl::TWinControl* holder_ = nullptr;
};

TEST(FormDataRoundTrip, EveryStartOtherThanTheDefaultSurvivesBeingSetToTheDefault) {
  app::StartLibraries();
  const std::vector<const vcl::TMetaClass*> classes = vcl::CreatableClasses();
  ASSERT_FALSE(classes.empty());
  std::vector<std::string> lost, unmade;
  int tried = 0;
  for (const vcl::TMetaClass* cls : classes) {
    // A form is made from its own form data, never fresh.
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    Probe probe;
    vcl::TComponent* fresh = probe.Make(cls);
    if (!fresh) {
      unmade.push_back(cls->ClassName());
      continue;
    }
    for (const vcl::TPropInfo* prop : vcl::GetPropList(fresh)) {
      if (prop->Kind == vcl::tkClass || !prop->Default || !prop->GetOrd || !prop->SetOrd) continue;
      const int64_t value = *prop->Default;
      if (prop->GetOrd(fresh) == value || app_test::ManagedByParent(cls, prop->Name)) continue;
      const std::string where = std::string(cls->ClassName()) + "." + prop->Name;
      // Each case on a component of its own, so that one value set cannot hide another.
      Probe each;
      vcl::TComponent* source = each.Make(cls);
      ASSERT_NE(source, nullptr) << where;
      prop->SetOrd(source, value);
      // A setter may refuse the value (a parent manages it): nothing was set, nothing to keep.
      if (prop->GetOrd(source) != value) continue;
      ++tried;
      std::string text, error;
      vcl::TComponent* copy = each.ReadBack(text, error);
      if (!copy) {
        lost.push_back(where + ": not read back " + error + "\n" + text);
        continue;
      }
      const int64_t read = prop->GetOrd(copy);
      if (read != value)
        lost.push_back(where + ": set " + std::to_string(value) + ", read back " + std::to_string(read) + "\n" + text);
    }
  }
  app::StopLibraries();
  EXPECT_TRUE(unmade.empty()) << ::testing::PrintToString(unmade);
  EXPECT_GT(tried, 0);
  EXPECT_TRUE(lost.empty()) << lost.size() << " lost of " << tried << ":\n" << ::testing::PrintToString(lost);
}

}  // namespace

// Every component class form data can create, made fresh: each ordinal property that registers a
// default must read that default, or form data carries a value nobody set (and a value set to
// the registered default would be left out and read back as the fresh one). The persistent
// sub-objects a component owns (fonts, brushes, parameter blocks) are looked at the same way.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/library_startup.h"
#include "tests/app/parent_managed_properties.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/exceptions.h"

namespace {

// The properties of `object` that break their registered default, as "Class.Path: ...": a
// default the property's type cannot hold (no value ever equals it, so form data always
// carries the property), and a fresh value other than the default registered for the class,
// inherited properties included (form data leaves out a value equal to that default, so the
// class would read back its start instead of a value set to the default). A property that its
// stored rule keeps out of form data for the fresh component is not counted.
void CollectFreshMismatches(vcl::TObject* object, const std::string& path, std::set<vcl::TObject*>& seen,
                            std::vector<std::string>& mismatches, bool subObject = false) {
  if (!object || !seen.insert(object).second) return;
  for (const vcl::TPropInfo* prop : vcl::GetPropList(object)) {
    if (prop->Kind == vcl::tkClass) {
      if (prop->IsReference || !prop->GetObject) continue;
      vcl::TObject* child = prop->GetObject(object);
      if (child && !dynamic_cast<vcl::TComponent*>(child))
        CollectFreshMismatches(child, path + prop->Name + ".", seen, mismatches, true);
      continue;
    }
    if (!prop->Default || !prop->GetOrd) continue;
    const int64_t value = *prop->Default;
    if (prop->Kind == vcl::tkInteger && (value < prop->MinValue || value > prop->MaxValue)) {
      mismatches.push_back(path + prop->Name + ": default " + std::to_string(value) + " outside " +
                           std::to_string(prop->MinValue) + ".." + std::to_string(prop->MaxValue));
      continue;
    }
    // A sub-object's start is its owner's choice, written as any changed value is.
    if (subObject || app_test::ManagedByParent(object->ClassType(), prop->Name)) continue;
    if (prop->IsStored && !prop->IsStored(object)) continue;
    const int64_t fresh = prop->GetOrd(object);
    if (fresh != value)
      mismatches.push_back(path + prop->Name + ": fresh " + std::to_string(fresh) + ", default " + std::to_string(value));
  }
}

TEST(FreshDefaults, EveryCreatableClassReadsItsRegisteredDefaults) {
  // The libraries start as the program starts them: every class the program registers.
  app::StartLibraries();
  const std::vector<const vcl::TMetaClass*> classes = vcl::CreatableClasses();
  ASSERT_FALSE(classes.empty());
  std::vector<std::string> mismatches, unmade;
  for (const vcl::TMetaClass* cls : classes) {
    // A form is made from its own form data: nothing of it is fresh.
    if (cls->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
    // Made where form data places it: on an empty form, alone, or on a frame.
    vcl::TForm host(nullptr);
    vcl::TFrame frame(nullptr);
    std::unique_ptr<vcl::TComponent> fresh;
    for (vcl::TComponent* owner : std::initializer_list<vcl::TComponent*>{&host, nullptr, &frame}) {
      try {
        fresh.reset(vcl::CreateComponent(cls, owner));
        break;
      } catch (const vcl::Exception&) {
      }
    }
    if (!fresh) {
      unmade.push_back(cls->ClassName());
      continue;
    }
    std::set<vcl::TObject*> seen;
    CollectFreshMismatches(fresh.get(), std::string(cls->ClassName()) + ".", seen, mismatches);
    // The owner frees what it owns; the rest goes here.
    if (fresh->Owner()) fresh.release();
  }
  EXPECT_TRUE(unmade.empty()) << ::testing::PrintToString(unmade);
  app::StopLibraries();
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace

// The I/O, processing and companion objects attached to their views by name, as form data does
// it ("AttachedImage = ImageView1"): the view is attached, and a component that is no view is
// refused with an error (the registry's own for the companion, whose property names the view
// class; EInvalidCast from the others), leaving the attachment as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/io/image_io.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "imaging/view/thumbnail_grid.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/timer.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;

namespace {

struct TAttachCase {
  const char* property;
  vcl::TComponent* (*make)(vcl::TComponent* owner);
  // The view the component reports as attached, through its own accessor.
  vcl::TComponent* (*attached)(vcl::TComponent* component);
  bool grid;  // the companion attaches to a thumbnail grid, the others to a single-image view
};

const TAttachCase kAttachCases[] = {
    {"AttachedImage", [](vcl::TComponent* o) -> vcl::TComponent* { return new TImageIO(o); },
     [](vcl::TComponent* c) {
       TIEAttachedView* view = static_cast<TImageIO*>(c)->AttachedImage();
       return view ? view->ViewComponent() : nullptr;
     },
     false},
    {"AttachedImage", [](vcl::TComponent* o) -> vcl::TComponent* { return new TImageProc(o); },
     [](vcl::TComponent* c) {
       TIEProcView* view = static_cast<TImageProc*>(c)->AttachedImage();
       return view ? view->ViewComponent() : nullptr;
     },
     false},
    {"AttachedMView", [](vcl::TComponent* o) -> vcl::TComponent* { return new TImageMIO(o); },
     [](vcl::TComponent* c) -> vcl::TComponent* { return static_cast<TImageMIO*>(c)->AttachedMView(); }, true},
};

}  // namespace

TEST(PublishedAttachments, TheViewNamedIsAttachedAndAnythingElseIsRefused) {
  for (const TAttachCase& c : kAttachCases) {
    vcl::TForm form(nullptr);
    vcl::TComponent* view = c.grid ? static_cast<vcl::TComponent*>(new TImageMView(&form))
                                   : static_cast<vcl::TComponent*>(new TImageView(&form));
    vcl::TComponent* component = c.make(&form);
    const std::string what = std::string(component->ClassName()) + "." + c.property;
    const vcl::TPropInfo* prop = vcl::GetPropInfo(component, c.property);
    ASSERT_NE(prop, nullptr) << what;
    ASSERT_TRUE(prop->IsReference) << what;

    vcl::SetObjectProp(component, prop, view);
    EXPECT_EQ(c.attached(component), view) << what;
    EXPECT_EQ(vcl::GetObjectProp(component, prop), view) << what;

    auto* timer = new vcl::TTimer(&form);
    EXPECT_THROW(vcl::SetObjectProp(component, prop, timer), vcl::Exception) << what;
    EXPECT_EQ(c.attached(component), view) << what;

    vcl::SetObjectProp(component, prop, nullptr);
    EXPECT_EQ(c.attached(component), nullptr) << what;
  }
}

TEST(PublishedAttachments, SettingsTheDialogsReadAreSetByName) {
  TImageIO io(nullptr);
  vcl::SetPropValue(&io, "DialogsMeasureUnit", "ieduCm");
  vcl::SetPropValue(&io, "MsgLanguage", "msGerman");
  vcl::SetPropValue(&io, "PreviewsParams", "[ioppApplyButton]");
  EXPECT_EQ(io.DialogsMeasureUnit(), ieduCm);
  EXPECT_EQ(io.MsgLanguage(), msGerman);
  EXPECT_EQ(io.PreviewsParams(), ioppApplyButton);
  EXPECT_EQ(vcl::GetPropValue(&io, "MsgLanguage"), "msGerman");

  TImageProc proc(nullptr);
  EXPECT_EQ(vcl::GetPropValue(&proc, "PreviewsParams"), "[prppShowResetButton,prppHardReset]");
  vcl::SetPropValue(&proc, "MsgLanguage", "msUser");
  EXPECT_EQ(proc.MsgLanguage(), msUser);
}

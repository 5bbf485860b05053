/*
 * Tests the runtime type information: the class registry, property lists built by VCL_PUBLISHED,
 * text access by dotted path, typed getters and setters, events bound by method name, and stored
 * flags. The PropertyAccess fixture gives each test a form owning Panel1, Button1 and Store1. Two
 * parameterized suites set every kind from text and read back its canonical text, or check that a
 * bad set raises the exact exception class and message and leaves the value as it was. TWideWidget
 * and TRelayComponent cover a base property listed again with a new default and an event reached
 * through a getter and a setter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "tests/vcl/classes/test_components.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;
using namespace classes_test;

namespace {

// A derived class that lists a base property again (with another default) and adds one.
class TWideWidget : public TWidget {
  VCL_CLASS(TWideWidget, TWidget)
  using TWidget::TWidget;
  int Extra() const { return extra_; }
  void SetExtra(int v) { extra_ = v; }

 private:
  int extra_ = 0;
};

// Listing Left again keeps it at the base position, index 2 after Name and Tag, with default 5,
// while Extra is appended at the end.
VCL_PUBLISHED(TWideWidget, p) {
  p.Integer("Left", &TWideWidget::Left, &TWideWidget::SetLeft, 5)
   .Integer("Extra", &TWideWidget::Extra, &TWideWidget::SetExtra, 0);
}

// A component whose event lives elsewhere: its setter hands the handler on (and counts the
// handlers it was given), its getter reads it back from there.
class TRelayComponent : public TComponent {
  VCL_CLASS(TRelayComponent, TComponent)
  using TComponent::TComponent;
  std::function<void(TObject*)> GetOnRelay() const { return relayed_; }
  // sets counts every call, so a test can show that reading the event never goes through the
  // setter.
  void SetOnRelay(std::function<void(TObject*)> event) {
    relayed_ = std::move(event);
    ++sets;
  }
  int sets = 0;

 private:
  std::function<void(TObject*)> relayed_;
};

// The event is registered with accessor functions rather than a member pointer, so every read and
// write goes through GetOnRelay and SetOnRelay.
VCL_PUBLISHED(TRelayComponent, p) { p.Event("OnRelay", &TRelayComponent::GetOnRelay, &TRelayComponent::SetOnRelay); }

// Property names in list order, for comparing whole lists with one expected vector.
std::vector<std::string> TypeinfoNames(const TPropList& list) {
  std::vector<std::string> names;
  for (const TPropInfo* p : list) names.push_back(p->Name);
  return names;
}

// Names match without regard to case; GetClass returns nullptr for an unknown name, while
// FindClass throws EClassNotFound.
TEST(ClassRegistry, FindsClassesByNameWithoutCase) {
  EXPECT_EQ(FindClass("twidget"), TWidget::StaticClass());
  EXPECT_EQ(GetClass("TTestForm"), TTestForm::StaticClass());
  EXPECT_EQ(GetClass("TNothing"), nullptr);
  try {
    FindClass("TNothing");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNothing not found");
  }
}

TEST(ClassRegistry, CreatesComponentsButNotOtherClasses) {
  TTestForm form(nullptr);
  TComponent* made = CreateComponent(FindClass("TWideWidget"), &form);
  EXPECT_TRUE(made->Is<TWideWidget>());
  EXPECT_EQ(made->Owner(), &form);
  // TSubObject is registered but is not a component, so CreateComponent refuses it with
  // EClassNotFound.
  EXPECT_THROW(CreateComponent(TSubObject::StaticClass(), &form), EClassNotFound);
}

TEST(PropertyTables, ListBasePropertiesFirstInDeclarationOrder) {
  // Data is absent because it is defined through DefineProperties, not published.
  EXPECT_EQ(TypeinfoNames(GetPropList(TWidget::StaticClass())),
            (std::vector<std::string>{"Name", "Tag", "Left", "Color", "Accel", "Visible", "Shape", "Options", "Mask",
                                      "Caption", "Scale", "Ratio", "Sub", "Lines", "Items", "Buddy", "OnClick",
                                      "OnMeasure", "ChildCount"}));
}

TEST(PropertyTables, ADerivedClassReplacesABasePropertyInPlace) {
  const TPropList& wide = GetPropList(TWideWidget::StaticClass());
  std::vector<std::string> names = TypeinfoNames(wide);
  EXPECT_EQ(names[2], "Left");
  EXPECT_EQ(names.back(), "Extra");
  EXPECT_EQ(GetPropInfo(TWideWidget::StaticClass(), "left")->Default, 5);
  // TWidget registers Left without a default, so the derived class's default does not leak back to
  // the base.
  EXPECT_FALSE(GetPropInfo(TWidget::StaticClass(), "Left")->Default.has_value());
  EXPECT_EQ(GetPropInfo(TWidget::StaticClass(), "Extra"), nullptr);
}

TEST(PropertyTables, DescribeEachKind) {
  const TMetaClass* cls = TWidget::StaticClass();
  EXPECT_EQ(GetPropInfo(cls, "Left")->Kind, tkInteger);
  EXPECT_EQ(GetPropInfo(cls, "Accel")->Kind, tkChar);
  EXPECT_TRUE(GetPropInfo(cls, "Visible")->IsBoolean);
  EXPECT_EQ(GetPropInfo(cls, "Shape")->EnumNames.size(), 3u);
  EXPECT_EQ(GetPropInfo(cls, "Options")->Kind, tkSet);
  EXPECT_EQ(GetPropInfo(cls, "Scale")->FloatType, ftDouble);
  EXPECT_EQ(GetPropInfo(cls, "Ratio")->FloatType, ftSingle);
  EXPECT_EQ(GetPropInfo(cls, "Sub")->ClassType, TSubObject::StaticClass());
  EXPECT_TRUE(GetPropInfo(cls, "Buddy")->IsReference);
  EXPECT_EQ(GetPropInfo(cls, "OnMeasure")->Kind, tkMethod);
  // ChildCount was registered with a nullptr setter, which makes Writable false.
  EXPECT_FALSE(GetPropInfo(cls, "ChildCount")->Writable());
}

// A form with two widgets and a store, built in code.
class PropertyAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetName("Form");
    // The components are owned by the form and are found again by name in each test.
    for (const char* name : {"Panel1", "Button1"}) (new TWidget(&form))->SetName(name);
    (new TStore(&form))->SetName("Store1");
  }
  TTestForm form{nullptr};
};

struct PathCase {
  const char* path;
  const char* text;      // set
  // The canonical text the getter produces, which may differ from what was set.
  const char* expected;  // read back
};

class PropertyByPath : public PropertyAccess, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PropertyByPath, SetsAndGetsEveryKindAsText) {
  const PathCase& c = GetParam();
  SetPropValue(&form, c.path, c.text);
  EXPECT_EQ(GetPropValue(&form, c.path), c.expected);
}

// "shsquare" reads back as "shSquare" because element names match without case; set elements come
// back in declaration order without spaces, e.g. "[foWide, foBold]" becomes "[foBold,foWide]";
// Mask also accepts a list without brackets; an empty Buddy clears the reference; "button1click"
// binds to the published Button1Click.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyByPath,
    ::testing::Values(PathCase{"Caption", "form caption", "form caption"},
                      PathCase{"Tag", "-12", "-12"},
                      PathCase{"Button1.Left", "-7", "-7"},
                      PathCase{"Button1.Color", "255", "255"},
                      PathCase{"Button1.Accel", "x", "x"},
                      PathCase{"Button1.Visible", "false", "False"},
                      PathCase{"Button1.Shape", "shsquare", "shSquare"},
                      PathCase{"Button1.Options", "[foWide, foBold]", "[foBold,foWide]"},
                      PathCase{"Button1.Options", "[]", "[]"},
                      PathCase{"Button1.Mask", "mkB,mkC", "[mkB,mkC]"},
                      PathCase{"Button1.Caption", "hello", "hello"},
                      PathCase{"Button1.Scale", "2.5", "2.5"},
                      PathCase{"Button1.Ratio", "-0.5", "-0.5"},
                      PathCase{"Button1.Sub.Value", "9", "9"},
                      PathCase{"Button1.Sub.Text", "inner", "inner"},
                      PathCase{"Button1.Buddy", "Panel1", "Panel1"},
                      PathCase{"Button1.Buddy", "", ""},
                      PathCase{"Button1.OnClick", "button1click", "Button1Click"},
                      PathCase{"Store1.Path", "c:\\Skins", "c:\\Skins"}));

struct BadPathCase {
  const char* path;
  const char* text;
  const char* exceptionClass;
  const char* message;
};

class BadPropertyByPath : public PropertyAccess, public ::testing::WithParamInterface<BadPathCase> {};

TEST_P(BadPropertyByPath, RaisesAClearErrorAndChangesNothing) {
  const BadPathCase& c = GetParam();
  TPropLocation location = FindPropPath(&form, c.path);
  // The value before the set is read only when the path resolves to a property with a text form; a
  // non-reference object such as Sub has none, and an unresolved path has no location.
  bool hasText = location && (location.Prop->Kind != tkClass || location.Prop->IsReference);
  std::string before = hasText ? GetPropValue(&form, c.path) : "";
  try {
    SetPropValue(&form, c.path, c.text);
    FAIL() << c.path << " = " << c.text;
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), c.exceptionClass);
    EXPECT_EQ(e.Message(), c.message);
  }
  if (hasText) {
    EXPECT_EQ(GetPropValue(&form, c.path), before);
  }
}

// "3000000000" is a valid number but above the 32-bit range, so it raises ERangeError rather than
// EConvertError; "1,5" fails because only a point is accepted as the decimal separator;
// WidgetMeasure exists but has the wrong signature for OnClick; Store1 exists but is no TWidget.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPropertyByPath,
    ::testing::Values(
        BadPathCase{"Button1.Nope", "1", "EPropertyError", "Property Button1.Nope does not exist"},
        BadPathCase{"Nobody.Left", "1", "EPropertyError", "Property Nobody.Left does not exist"},
        BadPathCase{"Button1.Left", "abc", "EConvertError", "'abc' is not a valid integer value"},
        BadPathCase{"Button1.Left", "3000000000", "ERangeError", "Range check error"},
        BadPathCase{"Button1.Shape", "shOval", "EPropertyConvertError", "Invalid property element: shOval"},
        BadPathCase{"Button1.Options", "[foBold,foX]", "EPropertyConvertError", "Invalid property element: foX"},
        BadPathCase{"Button1.Scale", "1,5", "EConvertError", "'1,5' is not a valid floating point value"},
        BadPathCase{"Button1.Accel", "ab", "EPropertyConvertError", "Invalid property value: ab"},
        BadPathCase{"Button1.ChildCount", "1", "EPropertyError", "Property ChildCount is read-only"},
        BadPathCase{"Button1.OnClick", "Nope", "EMethodNotFound", "Method Nope not found"},
        BadPathCase{"Button1.OnClick", "WidgetMeasure", "EMethodNotFound", "Method WidgetMeasure not found"},
        BadPathCase{"Button1.Buddy", "Ghost", "EPropertyConvertError", "Component Ghost not found"},
        BadPathCase{"Button1.Buddy", "Store1", "EPropertyConvertError", "Invalid class TStore for property Buddy"},
        BadPathCase{"Button1.Sub", "x", "EPropertyConvertError", "Invalid property type: Sub"}));

TEST_F(PropertyAccess, TypedAccessChecksTheKind) {
  auto* button = form.FindComponent("Button1");
  const TPropInfo* left = GetPropInfo(button, "Left");
  const TPropInfo* caption = GetPropInfo(button, "Caption");
  SetOrdProp(button, left, 33);
  EXPECT_EQ(GetOrdProp(button, left), 33);
  // Typed getters check the property kind and throw EPropertyConvertError on a mismatch instead of
  // converting.
  EXPECT_THROW(GetStrProp(button, left), EPropertyConvertError);
  EXPECT_THROW(GetOrdProp(button, caption), EPropertyConvertError);
  EXPECT_THROW(GetFloatProp(button, caption), EPropertyConvertError);
  const TPropInfo* options = GetPropInfo(button, "Options");
  SetSetProp(button, options, "foItalic");
  EXPECT_EQ(GetSetProp(button, options), "foItalic");
  // foItalic is element 1, so its bit is 1 << 1 = 2, which GetOrdProp returns as the set's
  // ordinal.
  EXPECT_EQ(GetOrdProp(button, options), 2);
}

TEST_F(PropertyAccess, EventsBindToPublishedMethodsAndCompareByObjectAndName) {
  auto* button = dynamic_cast<TWidget*>(form.FindComponent("Button1"));
  const TPropInfo* onClick = GetPropInfo(button, "OnClick");
  SetMethodProp(button, onClick, TMethod{&form, "Button1Click"});
  button->OnClick(button);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(GetMethodProp(button, onClick), (TMethod{&form, "Button1Click"}));
  // Handlers compare by object and method name, so a handler bound separately to the same method
  // equals the stored one.
  EXPECT_EQ(MethodOf(button->OnClick), MethodOf(BindMethod<void(TObject*)>(&form, "Button1Click")));
  // A published method whose signature does not fit binds to an empty function.
  EXPECT_FALSE(BindMethod<void(TObject*)>(&form, "WidgetMeasure"));
  SetMethodProp(button, onClick, TMethod{});
  EXPECT_FALSE(button->OnClick);
}

// Code that adapts a component reads a handler by name, puts its own in, and later gives the
// old one back; a handler set in code (not a published method) must come back intact.
TEST_F(PropertyAccess, AHandlerSetInCodeSurvivesBeingReadAndWrittenBackByName) {
  auto* button = dynamic_cast<TWidget*>(form.FindComponent("Button1"));
  const TPropInfo* onClick = GetPropInfo(button, "OnClick");
  std::vector<std::string> calls;
  button->OnClick = [&](TObject*) { calls.push_back("original"); };

  // A handler set in code has no published name, so it reads back as assigned with null Data; each
  // read yields an equal TMethod, which SetMethodProp later turns back into that very lambda.
  TMethod saved = GetMethodProp(button, onClick);
  EXPECT_TRUE(saved.Assigned());
  EXPECT_EQ(saved.Data, nullptr);
  EXPECT_EQ(GetMethodProp(button, onClick), saved);  // each read names the same handler
  button->OnClick(button);                           // and reading left it working

  button->OnClick = [&](TObject*) { calls.push_back("replacement"); };
  // A different lambda reads back as a different TMethod.
  EXPECT_NE(GetMethodProp(button, onClick), saved);
  button->OnClick(button);
  SetMethodProp(button, onClick, saved);
  button->OnClick(button);
  EXPECT_EQ(GetMethodProp(button, onClick), saved);
  EXPECT_EQ(calls, (std::vector<std::string>{"original", "replacement", "original"}));

  // A published method keeps reading back by object and name alongside.
  SetMethodProp(button, onClick, TMethod{&form, "Button1Click"});
  EXPECT_EQ(GetMethodProp(button, onClick), (TMethod{&form, "Button1Click"}));
  // Restoring the saved handler after a published one brings the lambda back; Button1Click never
  // ran, so clicks stays 0.
  SetMethodProp(button, onClick, saved);
  button->OnClick(button);
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(form.clicks, 0);
}

TEST_F(PropertyAccess, AHandlerGoesOnlyIntoAnEventOfItsSignature) {
  auto* button = dynamic_cast<TWidget*>(form.FindComponent("Button1"));
  button->OnClick = [](TObject*) {};
  TMethod click = GetMethodProp(button, GetPropInfo(button, "OnClick"));
  // The click handler does not fit OnMeasure's signature, so the set throws and OnMeasure stays
  // empty.
  EXPECT_THROW(SetMethodProp(button, GetPropInfo(button, "OnMeasure"), click), EPropertyConvertError);
  EXPECT_FALSE(button->OnMeasure);
  // An empty event reads back as unassigned and clears the other way.
  TMethod none = GetMethodProp(button, GetPropInfo(button, "OnMeasure"));
  EXPECT_FALSE(none.Assigned());
  // An unassigned TMethod clears any event it is set into.
  SetMethodProp(button, GetPropInfo(button, "OnClick"), none);
  EXPECT_FALSE(button->OnClick);
}

TEST_F(PropertyAccess, AnEventBehindAGetterAndASetterIsReadAndSetByName) {
  auto* relay = new TRelayComponent(&form);
  const TPropInfo* onRelay = GetPropInfo(relay, "OnRelay");
  ASSERT_NE(onRelay, nullptr);
  EXPECT_EQ(onRelay->Kind, tkMethod);
  EXPECT_FALSE(GetMethodProp(relay, onRelay).Assigned());
  EXPECT_EQ(relay->sets, 0);

  // By name, through the setter.
  SetMethodProp(relay, onRelay, TMethod{&form, "Button1Click"});
  EXPECT_EQ(relay->sets, 1);
  relay->GetOnRelay()(relay);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(GetMethodProp(relay, onRelay), (TMethod{&form, "Button1Click"}));
  // Reading a published method does not call the setter again, so sets stays 1.
  EXPECT_EQ(relay->sets, 1);  // reading a published method leaves the event alone

  // A handler set in code reads back the same every time and comes back intact.
  int calls = 0;
  relay->SetOnRelay([&](TObject*) { ++calls; });
  const TMethod saved = GetMethodProp(relay, onRelay);
  EXPECT_TRUE(saved.Assigned());
  EXPECT_EQ(GetMethodProp(relay, onRelay), saved);
  // Clearing goes through the setter, and the saved handler set afterwards is the same lambda, so
  // calls reaches 1.
  SetMethodProp(relay, onRelay, TMethod{});
  EXPECT_FALSE(relay->GetOnRelay());
  SetMethodProp(relay, onRelay, saved);
  relay->GetOnRelay()(relay);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(SetMethodProp(relay, onRelay, TMethod{&form, "WidgetMeasure"}), EMethodNotFound);
}

TEST_F(PropertyAccess, StoredFlagsDecideWhatFormDataKeeps) {
  auto* button = dynamic_cast<TWidget*>(form.FindComponent("Button1"));
  // Name reports not stored, and Items only once HasItems is true, after an item has been added.
  EXPECT_FALSE(IsStoredProp(button, GetPropInfo(button, "Name")));
  EXPECT_FALSE(IsStoredProp(button, GetPropInfo(button, "Items")));
  button->Items()->Add();
  EXPECT_TRUE(IsStoredProp(button, GetPropInfo(button, "Items")));
  // Left has no registered default, so it is stored even at its initial value 0.
  EXPECT_TRUE(IsStoredProp(button, GetPropInfo(button, "Left")));
}

}  // namespace

/*
 * Defines the test components declared in the header and the helpers that move form text through
 * streams. Each VCL_PUBLISHED block registers a class's published properties, with defaults, ident
 * maps and stored tests, in the order the property lists report them. TWidget keeps a parent/child
 * list apart from ownership; TTestForm::GetChildren reports the top-level components and each
 * widget's GetChildren reports its own children. Loaded, SetCaption and Notification record what a
 * widget saw while a stream was read, for the tests to inspect. ReadText and WriteText wrap a
 * TStringStream around ReadComponent and WriteDescendent.
 */
#include "tests/vcl/classes/test_components.h"

#include "vcl/classes/filer.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace classes_test {

using namespace vcl;

// Counters the tests read to check that items and widgets are created and freed in balance;
// destroyed gathers widget names in the order their destructors ran.
int TItem::liveCount = 0;
int TWidget::liveCount = 0;
std::vector<std::string> TWidget::destroyed;

// Maps only these two values to identifiers; any other value returns false and leaves name
// unchanged.
bool ColorToName(int32_t color, std::string& name) {
  if (color == 0x0000FF) name = "clRed";
  else if (color == 0x00FF00) name = "clLime";
  else return false;
  return true;
}

// The inverse of ColorToName: an unknown name returns false and leaves color unchanged.
bool NameToColor(const std::string& name, int32_t& color) {
  if (name == "clRed") color = 0x0000FF;
  else if (name == "clLime") color = 0x00FF00;
  else return false;
  return true;
}

VCL_PUBLISHED(TSubObject, p) {
  p.Integer("Value", &TSubObject::Value, &TSubObject::SetValue, 0)
   .String("Text", &TSubObject::Text, &TSubObject::SetText);
}

// Width's default of 50 equals width_'s initial value in the header, so a fresh item holds the
// default.
VCL_PUBLISHED(TItem, p) {
  p.String("Caption", &TItem::Caption, &TItem::SetCaption)
   .Integer("Width", &TItem::Width, &TItem::SetWidth, 50);
}

// Copies from another TItem only; any other source is passed to the base Assign to handle.
void TItem::Assign(TPersistent* source) {
  auto* item = dynamic_cast<TItem*>(source);
  if (!item) return TCollectionItem::Assign(source);
  caption_ = item->caption_;
  width_ = item->width_;
}

// Registration order is the order the property list reports after the base Name and Tag. Items is
// stored only while HasItems is true, and ChildCount has no setter, which makes it read-only.
VCL_PUBLISHED(TWidget, p) {
  p.Integer("Left", &TWidget::Left, &TWidget::SetLeft)
   .Integer("Color", &TWidget::Color, &TWidget::SetColor, 0).Idents(ColorToName, NameToColor)
   .Char("Accel", &TWidget::Accel, &TWidget::SetAccel, '\0')
   .Bool("Visible", &TWidget::Visible, &TWidget::SetVisible, true)
   .Enum("Shape", &TWidget::Shape, &TWidget::SetShape, {"shCircle", "shSquare", "shTriangle"}, shCircle)
   .Set("Options", &TWidget::Options, &TWidget::SetOptions, {"foBold", "foItalic", "foWide"}, TOptions{})
   .Set("Mask", &TWidget::Mask, &TWidget::SetMask, {"mkA", "mkB", "mkC"}, 0)
   .String("Caption", &TWidget::Caption, &TWidget::SetCaption)
   .Float("Scale", &TWidget::Scale, &TWidget::SetScale)
   .Float("Ratio", &TWidget::Ratio, &TWidget::SetRatio)
   .Object("Sub", &TWidget::Sub)
   .Object("Lines", &TWidget::Lines)
   .Object("Items", &TWidget::Items).Stored(&TWidget::HasItems)
   .Component("Buddy", &TWidget::Buddy, &TWidget::SetBuddy)
   .Event("OnClick", &TWidget::OnClick)
   .Event("OnMeasure", &TWidget::OnMeasure)
   .Integer("ChildCount", &TWidget::ChildCount, nullptr);
}

// The collection is built here because it has to be told the item class, TItem.
TWidget::TWidget(TComponent* owner)
    : TComponent(owner), items_(std::make_unique<TCollection>(TCollectionItemClass::Of<TItem>())) {
  ++liveCount;
}

// Each child's destructor calls SetParent(nullptr), which erases it from children_, so the loop
// shrinks the list until it is empty; the name is recorded first, before any teardown.
TWidget::~TWidget() {
  destroyed.push_back(Name());
  // As windowed controls do, a widget takes its children with it.
  while (!children_.empty()) delete children_.back();
  SetParent(nullptr);
  --liveCount;
}

void TWidget::SetParent(TWidget* parent) {
  // Returning on the same parent keeps a widget from being appended twice to one children_ list.
  if (parent == parent_) return;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
}

void TWidget::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Iterates a copy, so a callback that reparents or frees a child does not disturb the loop; only
  // children owned by root are reported.
  std::vector<TWidget*> children = children_;
  for (TWidget* child : children)
    if (child->Owner() == root) proc(child);
}

void TWidget::SetCaption(const std::string& v) {
  caption_ = v;
  // True only when both csLoading and csReading are set, that is, when the caption came from a
  // stream being read.
  loadingWhenCaptionSet = ComponentState().Contains(csLoading) && ComponentState().Contains(csReading);
}

void TWidget::SetBuddy(TWidget* v) {
  buddy_ = v;
  // Asks the buddy to notify this widget when it is removed, so Notification can clear buddy_.
  if (v) v->FreeNotification(this);
}

void TWidget::DefineProperties(TFiler* filer) {
  TComponent::DefineProperties(filer);
  auto* ancestor = dynamic_cast<TWidget*>(filer->Ancestor());
  // With an ancestor, Data is written only when it differs from the ancestor's bytes; e.g. {1,2}
  // against an ancestor's {1,2} is not written. Without one, it is written when non-empty.
  bool hasData = ancestor ? data_ != ancestor->data_ : !data_.empty();
  filer->DefineBinaryProperty(
      "Data",
      [this](TStream* stream) {
        // The stream holds exactly the property's bytes, so its Size sizes the buffer; an empty
        // stream leaves data_ empty and skips the read.
        data_.resize(static_cast<size_t>(stream->Size()));
        if (!data_.empty()) stream->ReadBuffer(data_.data(), static_cast<int32_t>(data_.size()));
      },
      [this](TStream* stream) {
        if (!data_.empty()) stream->WriteBuffer(data_.data(), static_cast<int32_t>(data_.size()));
      },
      hasData);
}

void TWidget::Loaded() {
  TComponent::Loaded();
  ++loadedCalls;
  buddyResolvedAtLoaded = buddy_ != nullptr;
  // -1 marks a widget with no owner.
  rootComponentsAtLoaded = Owner() ? Owner()->ComponentCount() : -1;
}

void TWidget::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Drops the pointer to a buddy being removed so it never dangles.
  if (operation == opRemove && component == buddy_) buddy_ = nullptr;
}

VCL_PUBLISHED(TStore, p) {
  p.String("Path", &TStore::Path, &TStore::SetPath);
}

VCL_PUBLISHED(TFreeingOnLoad, p) {
  p.String("Frees", &TFreeingOnLoad::Frees, &TFreeingOnLoad::SetFrees);
}

void TFreeingOnLoad::Loaded() {
  TComponent::Loaded();
  // The owner is read before anything is deleted, since after delete this no member may be
  // touched; a name matching no sibling frees nothing.
  TComponent* root = Owner();
  if (frees_ == "self")
    delete this;
  else if (frees_ == "root")
    delete root;
  else if (TComponent* sibling = root ? root->FindComponent(frees_) : nullptr)
    delete sibling;
}

VCL_PUBLISHED(TTestForm, p) {
  p.String("Caption", &TTestForm::Caption, &TTestForm::SetCaption)
   .Field("Panel1", &TTestForm::Panel1)
   .Field("Button1", &TTestForm::Button1)
   .Field("Store1", &TTestForm::Store1)
   .Method("Button1Click", &TTestForm::Button1Click)
   .Method("WidgetMeasure", &TTestForm::WidgetMeasure);
}

void TTestForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* component = Components(i);
    auto* widget = dynamic_cast<TWidget*>(component);
    // Widgets with a parent are left out here because their parent's GetChildren reports them;
    // non-widgets are reported only when HasParent is false.
    if (widget ? widget->Parent() == nullptr : !component->HasParent()) proc(component);
  }
}

std::string ResourceText(const char* name) {
  TResourceStream stream(nullptr, name, MAKEINTRESOURCEA(10));
  // The resource is read whole, sized by the stream.
  std::string text(static_cast<size_t>(stream.Size()), '\0');
  stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

std::string WithoutCR(std::string text) {
  std::erase(text, '\r');
  return text;
}

TComponent* ReadText(const std::string& text, TComponent* instance) {
  TStringStream stream(text);
  return ReadComponent(&stream, instance);
}

std::string WriteText(TComponent* root, TComponent* ancestor) {
  TStringStream stream;
  WriteDescendent(&stream, root, ancestor);
  return stream.DataString();
}

}  // namespace classes_test

#include "vcl/classes/formresources.h"

#include <algorithm>
#include <vector>

#include "vcl/classes/filer.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

bool HasFormResource(const std::string& resName) {
  return FindResourceA(nullptr, resName.c_str(), MAKEINTRESOURCEA(10)) != nullptr;
}

// The classes whose form data is being read on this thread, outermost first. A frame's form data
// that holds a frame of its own class, directly or through other frame classes, would make and
// read frames until the stack is gone: each frame reads its class's data with a reader of its own.
thread_local std::vector<const TMetaClass*> formDataBeingRead;

// One class's form data on the list while it is read.
class TFormDataReading {
 public:
  explicit TFormDataReading(const TMetaClass* cls) {
    auto found = std::find(formDataBeingRead.begin(), formDataBeingRead.end(), cls);
    if (found != formDataBeingRead.end()) {
      std::string chain;
      for (auto it = found; it != formDataBeingRead.end(); ++it) chain += std::string((*it)->ClassName()) + " > ";
      throw EReadError(Format("Class %s is nested within its own form data (%s%s)", cls->ClassName(), chain,
                              cls->ClassName()));
    }
    formDataBeingRead.push_back(cls);
  }
  ~TFormDataReading() { formDataBeingRead.pop_back(); }
  TFormDataReading(const TFormDataReading&) = delete;
  TFormDataReading& operator=(const TFormDataReading&) = delete;
};

}  // namespace

TComponent* ReadComponentRes(const std::string& resName, TComponent* instance) {
  TResourceStream stream(nullptr, resName, MAKEINTRESOURCEA(10));  // RT_RCDATA
  return ReadComponent(&stream, instance);
}

bool InitInheritedComponent(TComponent* instance, const TMetaClass* rootAncestor) {
  std::vector<const TMetaClass*> classes;
  for (const TMetaClass* cls = instance->ClassType(); cls && cls != rootAncestor && cls != TComponent::StaticClass();
       cls = cls->ClassParent())
    classes.insert(classes.begin(), cls);
  bool found = false;
  for (const TMetaClass* cls : classes) {
    if (!HasFormResource(cls->ClassName())) continue;
    TFormDataReading reading(cls);
    ReadComponentRes(cls->ClassName(), instance);
    found = true;
  }
  return found;
}

}  // namespace vcl

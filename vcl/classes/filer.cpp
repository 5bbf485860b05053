/*
 * Turns a component tree into form text and back. TReader loads the whole stream into a TParser.
 * ReadRootComponent marks the root and calls its ReadState. ReadData reads a component's
 * properties up to a nested "object", "inherited" or "inline" header, then its nested components,
 * with owner_ and parent_ swapped around each level. References by name are only queued as fixups;
 * they are resolved after the whole tree is read, and then each component read gets Loaded.
 * TWriter builds the text in a TFormTextWriter, skipping values equal to the ancestor's or the
 * default, and sends it to the stream in a single write at the end.
 */
#include "vcl/classes/filer.h"

#include <algorithm>

#include "vcl/classes/collection.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {

// Each level of nested components or collections takes room on the stack while it is read.
constexpr int kMaxNesting = 200;

// The levels being read on this thread, over every reader: a frame in form data reads its own
// class's form data with a reader of its own, on the same stack.
thread_local int formDataNestingOnThread = 0;

// One level of nesting for a scope.
class NestingLevel {
 public:
  explicit NestingLevel(const TParser& parser) {
    // The increment comes after the check: if this constructor fails, its destructor never runs,
    // so the count must not have grown yet.
    if (formDataNestingOnThread >= kMaxNesting) parser.Error("Form data nested too deeply");
    ++formDataNestingOnThread;
  }
  ~NestingLevel() { --formDataNestingOnThread; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
};

// Reads from the stream's current position to its end in 64 KiB chunks. A Read that returns 0 or
// less ends the text, so the whole form text is in memory before parsing starts.
std::string ReadRest(TStream* stream) {
  std::string text;
  char buffer[65536];
  for (;;) {
    int32_t count = stream->Read(buffer, sizeof buffer);
    if (count <= 0) return text;
    text.append(buffer, size_t(count));
  }
}

// A second form of one class under the same owner gets "Name_1", "Name_2", ... rather than
// failing on the duplicate name.
std::string UniqueRootName(TComponent* root, const std::string& name) {
  // Example: the root is read as "Form1", and its owner already holds another "Form1". The loop
  // tries "Form1_1", then "Form1_2", and so on, and stops at the first name that is free or held
  // by the root itself. With no owner, or an empty name, the name is returned unchanged.
  TComponent* owner = root->Owner();
  std::string unique = name;
  for (int i = 1; owner && !name.empty(); ++i) {
    TComponent* holder = owner->FindComponent(unique);
    if (!holder || holder == root) break;
    unique = Format("%s_%d", name, i);
  }
  return unique;
}

// The identifier read, with the names that follow joined by '+': older form data wrote a
// shortcut as its menu text ("Shift+Ctrl+S", "Alt+F4"; a digit key, "Ctrl+1", is a number token).
std::string JoinKeyText(TParser& parser, std::string text) {
  // Entered with the parser already past the first identifier. "Shift+Ctrl+S" gives "Shift", then
  // "Shift+Ctrl", then "Shift+Ctrl+S". After each '+', an integer token is also accepted, so
  // "Ctrl+1" joins as well.
  while (parser.Token() == '+') {
    if (parser.NextToken() != toInteger) parser.CheckToken(toSymbol);
    text += '+';
    text += parser.TokenString();
    parser.NextToken();
  }
  return text;
}

// A value as an error message quotes it: long ones cut short.
constexpr size_t kMostQuotedValue = 64;

std::string QuotedValue(std::string value) {
  // A 100-character value becomes its first 64 characters plus "...", which is 67 characters.
  if (value.size() > kMostQuotedValue) value = value.substr(0, kMostQuotedValue) + "...";
  return value;
}

bool Contains(const std::vector<TComponent*>& list, TComponent* component) {
  return std::find(list.begin(), list.end(), component) != list.end();
}

}  // namespace

// ---- TReader: components ---------------------------------------------------------------------

TReader::TReader(TStream* stream) : parser_(std::make_unique<TParser>(ReadRest(stream))) {}

TReader::~TReader() = default;

std::string TReader::PropValueMessage(const std::string& value, const std::string& reason, int line) const {
  // With no line given, the message uses the line where the current property began, and otherwise
  // the parser's current line.
  if (line <= 0) line = propLine_ > 0 ? propLine_ : parser_->SourceLine();
  // The owner and the path are joined by '.' only when both are present: "Button1" and "Font.Size"
  // give "Button1.Font.Size". When both are empty, the shorter message below without "x =" is
  // used.
  std::string where = valueOwner_.empty() || propPath_.empty() ? valueOwner_ + propPath_ : valueOwner_ + "." + propPath_;
  if (where.empty()) return Format("Invalid property value on line %d: %s (%s)", line, QuotedValue(value), reason);
  return Format("Invalid property value on line %d: %s = %s (%s)", line, where, QuotedValue(value), reason);
}

void TReader::PropValueError(const std::string& value, const std::string& reason, int line) const {
  throw EReadError(PropValueMessage(value, reason, line));
}

std::string TReader::TokenText() const {
  // String tokens are quoted again and punctuation is shown as its single character, so that
  // messages show what the text held.
  switch (parser_->Token()) {
    case toEOF: return "the end of the text";
    case toString: return "'" + parser_->TokenString() + "'";
    case toSymbol:
    case toInteger:
    case toFloat: return parser_->TokenString();
    default: return std::string(1, parser_->Token());
  }
}

void TReader::TokenValueError(const std::string& reason) const {
  PropValueError(TokenText(), reason, parser_->SourceLine());
}

void TReader::PropertyError(const std::string& name) {
  throw EReadError(Format("Property %s does not exist", name));
}

bool TReader::AtComponentStart() const {
  return parser_->TokenSymbolIs("object") || parser_->TokenSymbolIs("inherited") || parser_->TokenSymbolIs("inline");
}

void TReader::ReadHeader(std::string& name, std::string& className) {
  // Handles "object Button1: TButton" (name Button1, class TButton) and "object TButton" (empty
  // name). The parser is left on the token after the header.
  parser_->NextToken();  // past object / inherited / inline
  parser_->CheckToken(toSymbol);
  std::string first = parser_->TokenString();
  if (parser_->NextToken() == ':') {
    parser_->NextToken();
    parser_->CheckToken(toSymbol);
    name = first;
    className = parser_->TokenString();
    parser_->NextToken();
  } else {
    name.clear();
    className = first;
  }
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  TComponent* result = root;
  // Loaded runs handlers (a form's, an image's stages) that may free any component read, the
  // root included: each is told, unmarked or freed only while it exists.
  std::vector<TComponent*> loaded;
  // Runs in step with `loaded`: entry i is the life flag of loaded[i], taken before any Loaded
  // runs.
  std::vector<std::shared_ptr<const bool>> loadedAlive;
  // True only for a component in the Loaded snapshot whose flag has fallen. Before the snapshot
  // `loaded` is empty, so a failure during reading treats every component as still existing.
  auto gone = [&](TComponent* component) {
    for (size_t i = 0; i < loaded.size(); ++i)
      if (loaded[i] == component && !*loadedAlive[i]) return true;
    return false;
  };
  try {
    if (!AtComponentStart()) parser_->CheckTokenSymbol("object");
    std::string name, className;
    ReadHeader(name, className);
    // With no root given, one is made from the header's class with no owner. It is recorded in
    // created_ so that a failure deletes it.
    if (!result) {
      result = CreateComponent(FindClass(className), nullptr);
      created_.push_back(result);
    }
    root_ = result;
    owner_ = result;
    parent_ = nullptr;
    result->state_.Include(csLoading).Include(csReading);
    // Joined first, so the root's Loaded runs before those of its components.
    result->SetName(UniqueRootName(result, name));
    loaded_.push_back(result);
    result->ReadState(this);
    result->state_.Exclude(csReading);
    // Runs only after the whole tree is read, so a property can name a component that appears
    // later in the text.
    FixupReferences();
    // The list is copied before any Loaded runs. A component freed by an earlier component's
    // Loaded is skipped, and csLoading is cleared only on components still alive.
    loaded = loaded_;
    for (TComponent* component : loaded) loadedAlive.push_back(component->AliveFlag());
    for (size_t i = 0; i < loaded.size(); ++i) {
      if (!*loadedAlive[i]) continue;
      loaded[i]->Loaded();
      if (*loadedAlive[i]) loaded[i]->state_.Exclude(csLoading);
    }
  } catch (...) {
    // Nothing half-read stays behind: what this read made goes, the rest loses its marks.
    fixups_.clear();
    // Components that existed before this read (a given root, inherited ones) lose their loading
    // marks. Those this read made are deleted in the reverse order of their making.
    for (TComponent* component : loaded_)
      if (!gone(component) && !Contains(created_, component)) component->state_.Exclude(csLoading).Exclude(csReading);
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      if (!gone(*it)) delete *it;
    created_.clear();
    loaded_.clear();
    throw;
  }
  // Cleared on success too, so the reader keeps no pointers into the tree.
  created_.clear();
  loaded_.clear();
  // A root freed by a handler of its own loading is no result.
  return gone(result) ? nullptr : result;
}

void TReader::ReadData(TComponent* instance) {
  // Error messages name the component by its name, or by its class when it has none.
  valueOwner_ = instance->Name().empty() ? instance->ClassName() : instance->Name();
  while (!AtComponentStart() && !parser_->TokenSymbolIs("end")) ReadProperty(instance);
  valueOwner_.clear();
  // The outer owner and parent are saved, so the components that follow this one at the outer
  // level are read into the right place. GetChildOwner returning nullptr means the root being
  // read.
  TComponent* savedOwner = owner_;
  TComponent* savedParent = parent_;
  parent_ = instance->GetChildParent();
  owner_ = instance->GetChildOwner();
  if (!owner_) owner_ = root_;
  while (AtComponentStart()) ReadComponent();
  owner_ = savedOwner;
  parent_ = savedParent;
  // Each component's text must close with "end", which is consumed here.
  parser_->CheckTokenSymbol("end");
  parser_->NextToken();
}

TComponent* TReader::ReadComponent() {
  // Counts one nesting level for as long as this component and its children are being read.
  NestingLevel level(*parser_);
  bool isInherited = parser_->TokenSymbolIs("inherited");
  bool isInline = parser_->TokenSymbolIs("inline");
  std::string name, className;
  ReadHeader(name, className);
  TComponent* component;
  if (isInherited) {
    // An inherited component already exists in the current owner under its name, so it is found
    // rather than made. A missing one is an error.
    component = owner_->FindComponent(name);
    if (!component) throw EReadError(Format("Ancestor for '%s' not found", name));
  } else {
    // A new component joins owner_ and is recorded in created_, so a failed read deletes it.
    component = CreateComponent(FindClass(className), owner_);
    created_.push_back(component);
  }
  component->state_.Include(csLoading).Include(csReading);
  if (isInline) component->state_.Include(csInline);
  // Only new components are named; an inherited one already has its name.
  if (!isInherited) component->SetName(name);
  // A component just made cannot be listed yet: only an inherited one is looked for, since a
  // look-up for every component made reading many siblings quadratic.
  if (!isInherited || !Contains(loaded_, component)) loaded_.push_back(component);
  // parent_ is nullptr only for the root itself. Every nested component gets the GetChildParent of
  // the component around it.
  if (parent_) component->SetParentComponent(parent_);
  component->ReadState(this);
  component->state_.Exclude(csReading);
  return component;
}

void TReader::FixupReferences() {
  // The queue is moved out and emptied, so each fixup is applied once.
  std::vector<TFixup> fixups = std::move(fixups_);
  fixups_.clear();
  for (const TFixup& fixup : fixups) {
    // Only this tree is known: a name it does not hold is an error in the form data.
    TComponent* target = FindNestedComponent(root_, fixup.name);
    if (!target) throw EReadError(Format("Component %s not found", fixup.name));
    if (!fixup.prop->SetObject(fixup.instance, target)) {
      // The message uses the owner, path and line recorded when the reference was read, because
      // the reader has since moved on to other components.
      valueOwner_ = fixup.owner;
      propPath_ = fixup.path;
      PropValueError(fixup.name, Format("a %s does not fit", target->ClassName()), fixup.line);
    }
  }
}

// ---- TReader: properties ---------------------------------------------------------------------

void TReader::ReadProperty(TPersistent* instance) {
  // "Font.Style = [fsBold]" gives the path {"Font","Style"}. Each step before the last must be a
  // class property whose value is a TPersistent, and the last name is set on that object.
  parser_->CheckToken(toSymbol);
  const int line = parser_->SourceLine();
  std::vector<std::string> path{parser_->TokenString()};
  while (parser_->NextToken() == '.') {
    parser_->NextToken();
    parser_->CheckToken(toSymbol);
    path.push_back(parser_->TokenString());
  }
  parser_->CheckToken('=');
  parser_->NextToken();

  TPersistent* object = instance;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const TPropInfo* prop = GetPropInfo(object, path[i]);
    if (!prop) PropertyError(path[i]);
    object = prop->Kind == tkClass ? dynamic_cast<TPersistent*>(prop->GetObject(object)) : nullptr;
    if (!object) PropertyError(path[i]);
  }
  const std::string& name = path.back();
  // The dotted path and its line are kept for error messages until the scope ends, even when
  // reading the value throws.
  propPath_ = path[0];
  for (size_t i = 1; i < path.size(); ++i) propPath_ += "." + path[i];
  propLine_ = line;
  TScopeExit pathDone([this] {
    propPath_.clear();
    propLine_ = 0;
  });
  if (const TPropInfo* prop = GetPropInfo(object, name)) return ReadPropValue(object, prop);
  // A name with no published property goes to DefineProperties. A DefineProperty that matches it
  // clears propName_, and a name still set afterwards is an unknown property.
  propName_ = name;
  object->DefineProperties(this);
  if (!propName_.empty()) {
    propName_.clear();
    PropertyError(name);
  }
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo* prop) {
  // Class properties skip the writable check, because a collection is read into the object the
  // property already returns.
  if (prop->Kind != tkClass && !prop->Writable()) throw EReadError(Format("Property %s is read-only", prop->Name));
  const int line = parser_->SourceLine();
  switch (prop->Kind) {
    case tkInteger: {
      int64_t value = 0;
      if (NextValue() == vaIdent) {
        // An identifier value is turned into a number by the property's IdentToInt. With no
        // IdentToInt, or an unknown name, the read fails.
        std::string ident = JoinKeyText(*parser_, ReadIdent());
        if (!prop->IdentToInt || !prop->IdentToInt(ident, value)) PropValueError(ident, "no such value", line);
      } else {
        value = ReadInt64();
      }
      // Identifiers and numbers are both checked against the property's MinValue..MaxValue.
      if (value < prop->MinValue || value > prop->MaxValue) PropValueError(IntToStr(value), "out of range", line);
      return prop->SetOrd(instance, value);
    }
    case tkChar:
      // The cast through unsigned char gives characters above 127 the values 128..255 rather than
      // negative values.
      return prop->SetOrd(instance, static_cast<unsigned char>(ReadChar()));
    case tkEnumeration: {
      std::string ident = ReadIdent();
      // A negative result means that the name is not one of the enumeration's values.
      int value = GetEnumValue(prop, ident);
      if (value < 0) PropValueError(ident, "no such value", line);
      return prop->SetOrd(instance, value);
    }
    case tkSet:
      return prop->SetOrd(instance, static_cast<int64_t>(ReadSetValue(prop)));
    case tkFloat:
      return prop->SetFloat(instance, ReadFloat());
    case tkLString:
      return prop->SetStr(instance, ReadString());
    case tkMethod:
      return ReadMethodValue(instance, prop);
    case tkClass:
      return ReadObjectValue(instance, prop);
    default:
      TokenValueError("a property form data does not hold");
  }
}

void TReader::ReadMethodValue(TPersistent* instance, const TPropInfo* prop) {
  const int line = parser_->SourceLine();
  TMethod method;
  // "nil" gives an empty TMethod. Any other name is a method of the root being read.
  if (NextValue() == vaNil) ReadIdent();
  else method = TMethod{root_, ReadIdent()};
  if (prop->SetMethod(instance, method)) return;
  // When SetMethod refuses, the message separates a published method of the root's class that does
  // not fit from a name that no published method has.
  const bool found = root_ != nullptr && FindPublishedMethod(root_->ClassType(), method.Name) != nullptr;
  PropValueError(method.Name, found ? "a method of another kind" : "no such method", line);
}

void TReader::ReadObjectValue(TPersistent* instance, const TPropInfo* prop) {
  const int line = parser_->SourceLine();
  switch (NextValue()) {
    case vaNil:
      ReadIdent();
      // nil is refused when the property has no SetObject or its SetObject rejects nullptr.
      if (!prop->SetObject || !prop->SetObject(instance, nullptr)) PropValueError("nil", "cannot be nil", line);
      return;
    case vaCollection:
      // A collection value is read into the collection the property already holds.
      if (auto* collection = dynamic_cast<TCollection*>(prop->GetObject(instance))) return ReadCollection(collection);
      TokenValueError("not a collection");
    case vaIdent: {
      // Components named later in the text exist only once the whole tree is read.
      std::string name = ReadIdent();
      // Only reference properties with a SetObject take a component name. The name is queued with
      // the owner, path and line for FixupReferences.
      if (!prop->IsReference || !prop->SetObject) PropValueError(name, "not a component reference", line);
      fixups_.push_back({instance, prop, name, valueOwner_, propPath_, line});
      return;
    }
    default:
      TokenValueError("not a value this property holds");
  }
}

uint64_t TReader::ReadSetValue(const TPropInfo* prop) {
  // "[fsBold, fsItalic]" sets the bit of each element's value; "[]" gives 0. The closing ']' is
  // consumed at the end.
  if (NextValue() != vaSet) TokenValueError("not a set");
  uint64_t bits = 0;
  if (parser_->NextToken() != ']') {
    for (;;) {
      parser_->CheckToken(toSymbol);
      int element = GetEnumValue(prop, parser_->TokenString());
      if (element < 0) TokenValueError("no such element");
      bits |= uint64_t(1) << element;
      if (parser_->NextToken() == ']') break;
      parser_->CheckToken(',');
      parser_->NextToken();
    }
  }
  parser_->NextToken();
  return bits;
}

void TReader::DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc&, bool) {
  // Only the definition whose name matches propName_, compared without case, reads the value.
  // Clearing propName_ tells ReadProperty that it was handled, and stops later definitions in the
  // same DefineProperties call from matching.
  if (propName_.empty() || !readData || !SameText(name, propName_)) return;
  propName_.clear();
  readData(this);
}

void TReader::DefineBinaryProperty(const std::string& name, const TStreamProc& readData, const TStreamProc&, bool) {
  if (propName_.empty() || !readData || !SameText(name, propName_)) return;
  propName_.clear();
  // The bytes are copied into a memory stream that is rewound before readData sees it; empty data
  // gives an empty stream.
  if (NextValue() != vaBinary) TokenValueError("not binary data");
  std::vector<uint8_t> data = parser_->ReadBinary();
  TMemoryStream stream;
  if (!data.empty()) stream.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  stream.SetPosition(0);
  readData(&stream);
}

// ---- TReader: values -------------------------------------------------------------------------

TValueType TReader::NextValue() {
  // Classifies the current token without consuming it. ')' and '>' report vaNull, which marks the
  // end of a list or collection.
  switch (parser_->Token()) {
    case toInteger: return vaInt;
    case toFloat: return vaExtended;
    case toString: return vaString;
    case toSymbol:
      if (parser_->TokenSymbolIs("True")) return vaTrue;
      if (parser_->TokenSymbolIs("False")) return vaFalse;
      if (parser_->TokenSymbolIs("nil")) return vaNil;
      if (parser_->TokenSymbolIs("Null")) return vaNull;
      return vaIdent;
    case '[': return vaSet;
    case '(': return vaList;
    case '{': return vaBinary;
    case '<': return vaCollection;
    case ')':
    case '>': return vaNull;  // the end of a list
    // Punctuation where a value belongs is broken text, not a value of the wrong kind.
    default: throw EParserError(PropValueMessage(TokenText(), "not a value", parser_->SourceLine()));
  }
}

bool TReader::EndOfList() { return parser_->Token() == ')' || parser_->Token() == '>'; }

void TReader::ReadListBegin() {
  if (parser_->Token() != '(') TokenValueError("not a list");
  parser_->NextToken();
}

void TReader::ReadListEnd() {
  if (parser_->Token() != ')') TokenValueError("the list does not end here");
  parser_->NextToken();
}

int32_t TReader::ReadInteger() {
  // Read as 64 bits and then checked: 3000000000 gives "out of range" instead of wrapping.
  const int line = parser_->SourceLine();
  int64_t value = ReadInt64();
  if (value < INT32_MIN || value > INT32_MAX) PropValueError(IntToStr(value), "out of range", line);
  return static_cast<int32_t>(value);
}

int64_t TReader::ReadInt64() {
  if (NextValue() != vaInt) TokenValueError("not an integer");
  int64_t value = parser_->TokenInt();
  parser_->NextToken();
  return value;
}

bool TReader::ReadBoolean() {
  TValueType type = NextValue();
  if (type != vaTrue && type != vaFalse) TokenValueError("not True or False");
  parser_->NextToken();
  return type == vaTrue;
}

char TReader::ReadChar() {
  const int line = parser_->SourceLine();
  std::string value = ReadString();
  if (value.size() != 1) PropValueError("'" + value + "'", "not one character", line);
  return value[0];
}

long double TReader::ReadFloat() {
  TValueType type = NextValue();
  // An integer token is also accepted as a float.
  if (type != vaExtended && type != vaInt) TokenValueError("not a number");
  long double value = parser_->TokenFloat();
  parser_->NextToken();
  return value;
}

std::string TReader::ReadString() {
  if (NextValue() != vaString) TokenValueError("not a string");
  std::string value = parser_->TokenString();
  // 'abc' + 'def' reads as "abcdef", so a long string may span several pieces.
  while (parser_->NextToken() == '+') {
    parser_->NextToken();
    parser_->CheckToken(toString);
    value += parser_->TokenString();
  }
  return value;
}

std::string TReader::ReadIdent() {
  if (parser_->Token() != toSymbol) TokenValueError("not a name");
  std::string ident = parser_->TokenString();
  // Dotted names come back whole: Frame1.Button1 is one identifier.
  while (parser_->NextToken() == '.') {
    parser_->NextToken();
    parser_->CheckToken(toSymbol);
    ident += '.';
    ident += parser_->TokenString();
  }
  return ident;
}

void TReader::ReadCollection(TCollection* collection) {
  if (NextValue() != vaCollection) TokenValueError("not a collection");
  NestingLevel level(*parser_);
  parser_->NextToken();
  // Updates to the collection are held in TCollectionUpdate for the whole read. Existing items are
  // cleared only when the text lists items, so "<>" leaves them as they are.
  TCollectionUpdate update(collection);
  if (!EndOfList()) collection->Clear();
  // An item's properties are named after the collection: "StatusBar1.Panels[2].Width".
  const std::string savedOwner = valueOwner_, savedPath = propPath_;
  const int savedLine = propLine_;
  TScopeExit restore([&] {
    valueOwner_ = savedOwner;
    propPath_ = savedPath;
    propLine_ = savedLine;
  });
  // The owner the items are named under: for example "StatusBar1" and "Panels" give
  // "StatusBar1.Panels".
  const std::string itemOwner = savedOwner.empty() || savedPath.empty() ? savedOwner + savedPath : savedOwner + "." + savedPath;
  for (int index = 0; !EndOfList(); ++index) {
    parser_->CheckTokenSymbol("item");
    parser_->NextToken();
    // Each "item ... end" block adds one item and reads its properties up to "end".
    TCollectionItem* item = collection->Add();
    valueOwner_ = itemOwner + "[" + IntToStr(index) + "]";
    while (!parser_->TokenSymbolIs("end")) ReadProperty(item);
    parser_->NextToken();
  }
  parser_->CheckToken('>');
  parser_->NextToken();
}

// ---- TWriter: components ---------------------------------------------------------------------

TWriter::TWriter(TStream* stream) : stream_(stream) {}

TWriter::~TWriter() = default;

void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
  // Every field of the writer is reset, so one writer can write several trees.
  root_ = root;
  rootAncestor_ = ancestor;
  ancestorChildren_.clear();
  level_ = 0;
  listDepth_ = 0;
  prefix_.clear();
  // The text is built in memory and reaches the stream in one write, only after the whole tree was
  // written, so a failure writes nothing. The buffer is then dropped.
  text_ = TFormTextWriter();
  WriteComponentAs(root, ancestor);
  text_.Write("\r\n");
  const std::string& text = text_.Text();
  stream_->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
  text_ = TFormTextWriter();
}

void TWriter::WriteComponent(TComponent* component) {
  // Finds the ancestor's child of the same name, compared without case. When several match, the
  // last one listed is used.
  TComponent* ancestor = nullptr;
  for (TComponent* candidate : ancestorChildren_)
    if (SameText(candidate->Name(), component->Name())) ancestor = candidate;
  WriteComponentAs(component, ancestor);
}

void TWriter::WriteComponentAs(TComponent* component, TComponent* ancestor) {
  text_.NewLine(level_);
  // The keyword is "inherited" when an ancestor was found, "inline" for a csInline component, and
  // "object" otherwise.
  text_.Write(ancestor ? "inherited " : component->ComponentState().Contains(csInline) ? "inline " : "object ");
  if (!component->Name().empty()) text_.Write(component->Name() + ": ");
  text_.Write(component->ClassName());

  TPersistent* savedAncestor = ancestor_;
  ancestor_ = ancestor;
  // csWriting and the outer ancestor are restored on failure as well as on success.
  component->state_.Include(csWriting);
  try {
    component->WriteState(this);
  } catch (...) {
    component->state_.Exclude(csWriting);
    ancestor_ = savedAncestor;
    throw;
  }
  component->state_.Exclude(csWriting);
  ancestor_ = savedAncestor;
}

void TWriter::WriteData(TComponent* instance) {
  ++level_;
  WriteProperties(instance);

  std::vector<TComponent*> ancestorChildren;
  // The ancestor's children are listed relative to the ancestor root. The swaps install them for
  // the WriteComponent lookups of this level, then give back the outer level's list.
  if (auto* ancestor = dynamic_cast<TComponent*>(ancestor_))
    ancestor->GetChildren([&](TComponent* child) { ancestorChildren.push_back(child); }, rootAncestor_);
  std::swap(ancestorChildren, ancestorChildren_);
  instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
  std::swap(ancestorChildren, ancestorChildren_);

  --level_;
  text_.NewLine(level_);
  text_.Write("end");
}

// ---- TWriter: properties ---------------------------------------------------------------------

void TWriter::WriteProperties(TPersistent* instance) {
  // Stored published properties are written first, then those the instance defines itself.
  for (const TPropInfo* prop : GetPropList(instance))
    if (IsStoredProp(instance, prop)) WriteProperty(instance, prop);
  instance->DefineProperties(this);
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo* prop) {
  if (prop->Kind != tkClass && !prop->Writable()) return;
  // The ancestor speaks for a property only when it is of the class that declares it.
  TObject* ancestor = ancestor_ && ancestor_->InheritsFrom(prop->DeclaringClass) ? ancestor_ : nullptr;
  switch (prop->Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet: {
      int64_t value = prop->GetOrd(instance);
      // An ordinal is left out when it equals the ancestor's value or, without an ancestor, the
      // property's Default.
      if (ancestor ? value == prop->GetOrd(ancestor) : prop->Default == value) return;
      WritePropName(prop->Name);
      std::string ident;
      if (prop->Kind == tkInteger) {
        // A value that IntToIdent names is written as that name, and otherwise as a number.
        if (prop->IntToIdent && prop->IntToIdent(value, ident)) WriteIdent(ident);
        else WriteInteger(value);
      } else if (prop->Kind == tkChar) {
        WriteChar(static_cast<char>(value));
      } else if (prop->Kind == tkEnumeration) {
        if (value < 0 || value >= static_cast<int64_t>(prop->EnumNames.size())) throw EWriteError("Invalid property value");
        if (prop->IsBoolean) WriteBoolean(value != 0);
        else WriteIdent(prop->EnumNames[size_t(value)]);
      } else {
        BeginValue();
        std::string text;
        // The names of the set bits, joined by ", ": bits 0 and 2 give "[name0, name2]". Only the
        // first 64 names are looked at.
        for (size_t i = 0; i < prop->EnumNames.size() && i < 64; ++i)
          if (static_cast<uint64_t>(value) & (uint64_t(1) << i)) text += (text.empty() ? "" : ", ") + prop->EnumNames[i];
        text_.Write("[" + text + "]");
      }
      return;
    }
    case tkFloat: {
      long double value = prop->GetFloat(instance);
      // Without an ancestor, a float is left out when it is 0.
      if (value == (ancestor ? prop->GetFloat(ancestor) : 0)) return;
      WritePropName(prop->Name);
      return WriteFloat(value);
    }
    case tkLString: {
      std::string value = prop->GetStr(instance);
      // Without an ancestor, a string is left out when it equals DefaultText, or the empty string
      // when no DefaultText is set.
      if (value == (ancestor ? prop->GetStr(ancestor) : prop->DefaultText.value_or(std::string()))) return;
      WritePropName(prop->Name);
      return WriteString(value);
    }
    case tkMethod: {
      TMethod method = prop->GetMethod(instance);
      TMethod inherited = ancestor ? prop->GetMethod(ancestor) : TMethod{};
      // Without an ancestor, the inherited name is empty, so an unassigned method is left out.
      // "nil" is written only when the ancestor had a handler that this instance lacks.
      if (SameText(method.Name, inherited.Name)) return;
      if (!method.Assigned()) {
        WritePropName(prop->Name);
        return WriteIdent("nil");
      }
      // Only the root's methods can be named in its form data.
      if (method.Data != root_) return;
      WritePropName(prop->Name);
      return WriteIdent(method.Name);
    }
    case tkClass:
      return WriteObjectProperty(instance, prop);
    default:
      return;
  }
}

void TWriter::WriteObjectProperty(TPersistent* instance, const TPropInfo* prop) {
  TObject* ancestor = ancestor_ && ancestor_->InheritsFrom(prop->DeclaringClass) ? ancestor_ : nullptr;
  TObject* value = prop->GetObject(instance);
  TObject* ancestorValue = ancestor ? prop->GetObject(ancestor) : nullptr;

  // A reference is left out when its name matches the ancestor's reference, or, without an
  // ancestor, when it is empty.
  if (prop->IsReference) {
    auto* component = dynamic_cast<TComponent*>(value);
    auto* inherited = dynamic_cast<TComponent*>(ancestorValue);
    std::string name = component ? ReferenceName(component) : std::string();
    if (ancestor ? name == (inherited ? inherited->Name() : std::string()) : !component) return;
    WritePropName(prop->Name);
    return WriteIdent(component ? name : "nil");
  }
  // Collections are compared by their rendered text, so an equal copy in the ancestor is left out.
  if (auto* collection = dynamic_cast<TCollection*>(value)) {
    auto* inherited = dynamic_cast<TCollection*>(ancestorValue);
    if (inherited && CollectionText(collection) == CollectionText(inherited)) return;
    WritePropName(prop->Name);
    return WriteCollection(collection);
  }
  // The properties of another object are written with its property name as a prefix ("Font.Size")
  // and compared with the ancestor's object.
  if (auto* object = dynamic_cast<TPersistent*>(value)) {
    std::string savedPrefix = prefix_;
    TPersistent* savedAncestor = ancestor_;
    prefix_ += prop->Name + ".";
    ancestor_ = dynamic_cast<TPersistent*>(ancestorValue);
    WriteProperties(object);
    prefix_ = savedPrefix;
    ancestor_ = savedAncestor;
  }
}

std::string TWriter::ReferenceName(TComponent* component) const {
  // The root and its own components are written by bare name. Others get their owner's name as
  // well, e.g. "Frame1.Button1", which FindNestedComponent resolves on reading.
  if (component == root_ || component->Owner() == root_) return component->Name();
  TComponent* owner = component->Owner();
  if (owner && !owner->Name().empty() && !component->Name().empty()) return owner->Name() + "." + component->Name();
  return component->Name();
}

std::string TWriter::CollectionText(TCollection* collection) {
  // Renders into a fresh buffer at level 0 and then puts the outer buffer back. Nothing leaks into
  // the output, and the text does not depend on the indentation.
  TFormTextWriter saved = std::move(text_);
  int savedLevel = level_, savedDepth = listDepth_;
  text_ = TFormTextWriter();
  level_ = 0;
  listDepth_ = 0;
  WriteCollection(collection);
  std::string text = text_.Text();
  text_ = std::move(saved);
  level_ = savedLevel;
  listDepth_ = savedDepth;
  return text;
}

void TWriter::WritePropName(const std::string& name) {
  text_.NewLine(level_);
  text_.Write(prefix_);
  text_.Write(name);
  text_.Write(" = ");
}

void TWriter::DefineProperty(const std::string& name, const TReaderProc&, const TWriterProc& writeData, bool hasData) {
  // The name is written only when the definition says there is data to write.
  if (!hasData || !writeData) return;
  WritePropName(name);
  writeData(this);
}

void TWriter::DefineBinaryProperty(const std::string& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
  // The data is produced before the name is written, so a writeData that throws leaves no name
  // without a value.
  if (!hasData || !writeData) return;
  TMemoryStream stream;
  writeData(&stream);
  WritePropName(name);
  text_.WriteBinary(static_cast<const uint8_t*>(stream.Memory()), static_cast<size_t>(stream.Size()), level_);
}

// ---- TWriter: values -------------------------------------------------------------------------

void TWriter::BeginValue() {
  // Inside a list each value goes on its own line, indented by the list depth. Outside a list a
  // value follows " = " on the same line.
  if (listDepth_ > 0) text_.NewLine(level_ + listDepth_);
}

void TWriter::WriteListBegin() {
  BeginValue();
  text_.Write("(");
  ++listDepth_;
}

void TWriter::WriteListEnd() {
  --listDepth_;
  text_.Write(")");
}

void TWriter::WriteInteger(int64_t value) {
  BeginValue();
  text_.Write(IntToStr(value));
}

void TWriter::WriteBoolean(bool value) {
  BeginValue();
  text_.Write(value ? "True" : "False");
}

void TWriter::WriteChar(char value) { WriteString(std::string(1, value)); }

void TWriter::WriteFloat(long double value) {
  BeginValue();
  text_.Write(TFormTextWriter::FloatToText(value));
}

void TWriter::WriteString(const std::string& value) {
  BeginValue();
  text_.WriteString(value, level_ + listDepth_);
}

void TWriter::WriteIdent(const std::string& ident) {
  BeginValue();
  text_.Write(ident);
}

void TWriter::WriteCollection(TCollection* collection) {
  BeginValue();
  text_.Write("<");
  std::string savedPrefix = prefix_;
  TPersistent* savedAncestor = ancestor_;
  int savedLevel = level_, savedDepth = listDepth_;
  // Items sit one level below the current line. Their properties are written in full, with no
  // prefix and no ancestor, and the outer state is put back afterwards.
  int itemLevel = level_ + listDepth_ + 1;
  prefix_.clear();
  ancestor_ = nullptr;
  for (int i = 0; i < collection->Count(); ++i) {
    text_.NewLine(itemLevel);
    text_.Write("item");
    level_ = itemLevel + 1;
    listDepth_ = 0;
    WriteProperties(collection->Items(i));
    text_.NewLine(itemLevel);
    text_.Write("end");
  }
  prefix_ = savedPrefix;
  ancestor_ = savedAncestor;
  level_ = savedLevel;
  listDepth_ = savedDepth;
  text_.Write(">");
}

// ---- Streams ---------------------------------------------------------------------------------

TComponent* ReadComponent(TStream* stream, TComponent* instance) {
  // With a null instance, the root is made from the class that the text names.
  TReader reader(stream);
  return reader.ReadRootComponent(instance);
}

void WriteComponent(TStream* stream, TComponent* instance) {
  TWriter writer(stream);
  writer.WriteRootComponent(instance);
}

void WriteDescendent(TStream* stream, TComponent* instance, TComponent* ancestor) {
  TWriter writer(stream);
  writer.WriteDescendent(instance, ancestor);
}

}  // namespace vcl

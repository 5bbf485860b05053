// How form data stores a string list: the pseudo-property "Strings" with the lines as a list,
//   Items.Strings = (
//     'Stretch To Fit'
//     'Tile Image')
#include <string>
#include <vector>

#include "vcl/classes/filer.h"
#include "vcl/classes/stringlist.h"

namespace vcl {

void TStrings::DefineProperties(TFiler* filer) {
  // Written when the lines differ from the ancestor's, or without one, when there are any.
  bool hasData;
  if (auto* ancestor = dynamic_cast<TStrings*>(filer->Ancestor())) hasData = AllStrings() != ancestor->AllStrings();
  else hasData = Count() > 0;

  // The lines are read whole before the list takes them, and written from one copy of them.
  auto readData = [this](TReader* reader) {
    reader->ReadListBegin();
    ReadStoredLines(reader);
    reader->ReadListEnd();
  };
  auto writeData = [this](TWriter* writer) {
    writer->WriteListBegin();
    for (const std::string& line : AllStrings()) writer->WriteString(line);
    writer->WriteListEnd();
  };
  filer->DefineProperty("Strings", readData, writeData, hasData);
}

void TStrings::ReadStoredLines(TReader* reader) {
  std::vector<std::string> lines;
  while (!reader->EndOfList()) lines.push_back(reader->ReadString());
  SetAllStrings(lines);
}

}  // namespace vcl

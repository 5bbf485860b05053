// Streams that once ended or stalled the program, kept as they were found. Each is read; what
// loads is painted in every way the view paints, and what is refused raises the reader's error
// and leaves the objects as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "imaging/vect/vect_stream_format.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace vect_test;

namespace {

// One saved stream and what the test expects of it.
struct SavedFault {
  const char* what;
  // The stream's bytes as pairs of hex digits, kept exactly as found.
  const char* hex;
  // True when the reader must accept the stream, false when it must throw EVectStreamError.
  bool loads;
};

const SavedFault kSavedFaults[] = {
    {"ten objects, one an ellipse and one an arc 2,000,000 pixels across: the first repaint ended the process",
     "49455652dc000000000000000000f03f00000000789cadd2bd0ac2301007f08b9fb5221514b1208a4e2e5d0441b06894a2a08b83938b"
     "8b0fe2ee33293e527787f83fd3888e721efc8e909023b9c4271b7e268611e4c885a7dde8445fe1119d4961608c211598f782e2c900"
     "6ab08031e42505f9344da8c30a263c292868efca15159f2b84066c610a0551691bed28d93ffaa1565cac0b2dd8c18c84dd2d22ddaf"
     "a9617a1910fbb5bbf459b08434840e1c20a1bf75b78c14410f8eb0965e1e2bafff39c8366d48f8b52a64bb59bdd96e5e40fefe6e5f"
     "3a574fdf5b4e74",
     true},
    {"a text whose font is 2147483647 pixels wide: its drawing never finished",
     "494556525f000000000000000000f03f00000000789c636480002e289e06c43640ccc600031c0e30560a030ae060606860600432fe"
     "ffffcfc0c8ff1f498a0588cb33535219bffe07837a98c404463005261d8b32137318f0034600120011c7",
     false},
};

// Turns each pair of hex digits into one byte, so "ab" gives 171; a trailing odd digit is dropped
// by the i + 1 bound, and std::stoi throws on a pair that is not hex.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

using SavedFaults = VectWindow;

TEST_F(SavedFaults, LoadAndPaintOrAreRefused) {
  // The view holds objects of every kind before any stream is read, so a refused stream is checked
  // against a view that is not empty.
  MakeView();
  AddObjectsOfEveryKind(view);
  for (const SavedFault& fault : kSavedFaults) {
    SCOPED_TRACE(fault.what);
    const std::vector<uint8_t> before = SavedObjects(view);
    const std::vector<uint8_t> bytes = FromHex(fault.hex);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // WriteBuffer leaves the position at the end, so without rewinding the reader would find no
    // bytes.
    stream.SetPosition(0);
    if (!fault.loads) {
      EXPECT_THROW(view->LoadObjectsFromStream(&stream), EVectStreamError);
      // The saved objects must match byte for byte the snapshot taken before the read.
      EXPECT_EQ(SavedObjects(view), before);
      continue;
    }
    ASSERT_TRUE(view->LoadObjectsFromStream(&stream));
    // Every loaded object is selected, so painting also covers the selected state.
    for (int32_t i = 0; i < view->ObjectsCount(); ++i) view->SelObject(view->GetObjFromIndex(i));
    PaintInEveryWay(view);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    // Errors are cleared so the next stream starts with an empty list.
    errors.clear();
  }
}

}  // namespace

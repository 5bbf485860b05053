// The screen's built-in cursor numbers: each stands for the system cursor of its kind, however
// many numbers share one, and a built-in number given back its default takes it again.
#include <gtest/gtest.h>

#include "vcl/controls/screen.h"

namespace vcl {
namespace {

struct SystemCursorCase {
  TCursor number;
  LPCSTR id;
};

// Every number the table gives a system cursor, the shared ones (the arrow, the wait, the
// no-entry and the two sizing cursors) among them.
const SystemCursorCase kSystemCursors[] = {
    {crDefault, IDC_ARROW},     {crArrow, IDC_ARROW},       {crCross, IDC_CROSS},   {crIBeam, IDC_IBEAM},
    {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS},     {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
    {crUpArrow, IDC_UPARROW},   {crHourGlass, IDC_WAIT},    {crNoDrop, IDC_NO},     {crHSplit, IDC_SIZEWE},
    {crVSplit, IDC_SIZENS},     {crSQLWait, IDC_WAIT},      {crNo, IDC_NO},         {crAppStart, IDC_APPSTARTING},
    {crHelp, IDC_HELP},         {crHandPoint, IDC_HAND},    {crSizeAll, IDC_SIZEALL},
};

TEST(CursorTable, EachBuiltInNumberIsItsSystemCursor) {
  for (const SystemCursorCase& c : kSystemCursors) {
    SCOPED_TRACE(c.number);
    const HCURSOR system = LoadCursorA(nullptr, c.id);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(Screen->Cursors(c.number), system);
  }
}

TEST(CursorTable, ABuiltInNumberGivenBackItsDefaultIsItsSystemCursorAgain) {
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  Screen->SetCursors(crNo, CopyCursor(wait));
  EXPECT_NE(Screen->Cursors(crNo), LoadCursorA(nullptr, IDC_NO));
  Screen->SetCursors(crNo, nullptr);
  EXPECT_EQ(Screen->Cursors(crNo), LoadCursorA(nullptr, IDC_NO));
  EXPECT_EQ(Screen->Cursors(crSQLWait), wait);
}

}  // namespace
}  // namespace vcl

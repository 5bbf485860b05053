// The random session's own end: a run that leaves its test early (a step's failure thrown out
// of it) ends with its form still up and handlers on.
#include <gtest/gtest.h>

#include "tests/session/session.h"
#include "tests/session/session_handlers.h"
#include "vcl/runtime/win.h"

namespace {

// The form's own events (its hide, its destroy) fire as the session frees it: the handlers they
// reach read the session, which is still whole then, and act no more.
TEST(SessionEnd, ASessionEndedWithItsFormUpFreesItWhileItsHandlersCanStillReadIt) {
  HWND formWnd = nullptr;
  {
    session::TSession s;
    s.MakeMissing();
    formWnd = s.form->Handle();
    const std::vector<session::THandlerRow>& rows = session::HandlerRows();
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row].slot == session::skForm) s.handlersOn[row] = 2;  // the edit: resizes the form
    session::InstallHandlers(s);
  }
  EXPECT_FALSE(::IsWindow(formWnd));
}

}  // namespace

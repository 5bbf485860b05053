// The application object: hooks on its window, calls queued by other threads running in the
// loop, OnMessage and the idle event.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/form_freeing.h"
#include "tests/vcl/controls/controls_test_util.h"
#include "vcl/runtime/threads.h"

using namespace vcl;
using namespace controls_test;

namespace {

class ApplicationTest : public ControlsTest {};

TEST_F(ApplicationTest, HooksSeeTheApplicationWindowsMessagesAndMayConsumeThem) {
  std::vector<std::string> log;
  int first = 0, second = 0;
  Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg != WM_USER + 30) return false;
    log.push_back("first");
    return m.WParam == 1;
  }, &first);
  Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg == WM_USER + 30) log.push_back("second");
    return false;
  }, &second);
  SendMessageA(Application->Handle(), WM_USER + 30, 0, 0);
  SendMessageA(Application->Handle(), WM_USER + 30, 1, 0);
  Application->UnhookMainWindow(&first);
  SendMessageA(Application->Handle(), WM_USER + 30, 1, 0);
  Application->UnhookMainWindow(&second);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "first", "second"}));
}

struct QueuedWork {
  std::atomic<bool> ran{false};
  DWORD ranOn = 0;
};

DWORD WINAPI QueueFromWorker(LPVOID param) {
  auto* work = static_cast<QueuedWork*>(param);
  try {
    TThread::Queue(nullptr, [work] {
      work->ranOn = GetCurrentThreadId();
      work->ran = true;
    });
  } catch (...) {
    // Nothing may leave a thread procedure.
  }
  return 0;
}

TEST_F(ApplicationTest, CallsQueuedByAnotherThreadRunInTheLoop) {
  Application->Initialize();
  QueuedWork work;
  HANDLE thread = CreateThread(nullptr, 0, QueueFromWorker, &work, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(HandleMessagesUntil([&] { return work.ran.load(); }));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(work.ranOn, GetCurrentThreadId());
}

TEST_F(ApplicationTest, OnMessageSeesMessagesFirstAndOnIdleRunsBetweenThem) {
  auto form = NewTestForm();
  form->HandleNeeded();
  bool formSaw = false;
  TWndMethod previous = form->WindowProc;
  form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 40) formSaw = true;
    previous(m);
  };
  bool swallowed = false;
  Application->OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message == WM_USER + 40) swallowed = handled = true;
  };
  int idles = 0;
  Application->OnIdle = [&](TObject*, bool& done) { ++idles; };
  PostMessageA(form->Handle(), WM_USER + 40, 0, 0);
  ASSERT_TRUE(HandleMessagesUntil([&] { return swallowed && idles > 0; }));
  EXPECT_FALSE(formSaw);
  Application->OnMessage = nullptr;
  Application->OnIdle = nullptr;
  form->WindowProc = previous;
}

// Minimising the main form minimises the application: the application window goes iconic
// (what placement and skinning code test with IsIconic), taking the forms it owns along, and the
// main form goes iconic with it, not withdrawn: a window manager that made it iconic itself
// shows it again later, and its restore then restores the application.
TEST_F(ApplicationTest, MinimisingTheMainFormMakesTheApplicationWindowIconic) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::unique_ptr<TForm> owned(main);
  main->SetBounds(100, 100, 300, 200);
  main->Show();
  std::vector<std::string> log;
  Application->OnMinimize = [&](TObject* sender) {
    EXPECT_EQ(sender, Application);
    log.push_back("minimize");
  };
  Application->OnRestore = [&](TObject*) { log.push_back("restore"); };
  HWND app = Application->Handle();
  ASSERT_FALSE(IsIconic(app));

  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(app));
  EXPECT_TRUE(IsIconic(main->Handle()));
  EXPECT_TRUE(IsWindowVisible(main->Handle()));  // iconic, not withdrawn
  EXPECT_TRUE(main->Visible());
  // The iconic main form is the program's one entry: the application window stays unseen.
  EXPECT_FALSE(IsWindowVisible(app));
  Application->Minimize();  // already minimised: nothing more
  EXPECT_EQ(log, (std::vector<std::string>{"minimize"}));

  SendMessageA(app, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(app));
  EXPECT_FALSE(IsWindowVisible(app));
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
  EXPECT_FALSE(IsIconic(main->Handle()));
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore"}));

  // The main form's own restore, as the platform sends it when the window manager shows the
  // iconic form again, restores the application.
  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(IsIconic(app));
  SendMessageA(main->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(app));
  EXPECT_FALSE(IsIconic(main->Handle()));
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore", "minimize", "restore"}));

  // A minimise command posted to the application window (how stored placements restore a
  // minimised program) arrives through the loop.
  PostMessageA(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(app) != FALSE; }));
  Application->Restore();
  EXPECT_FALSE(IsIconic(app));
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore", "minimize", "restore", "minimize", "restore"}));

  // With the main form hidden, the iconic application window is the program's entry, until
  // the restore.
  main->Hide();
  Application->Minimize();
  EXPECT_TRUE(IsIconic(app));
  EXPECT_TRUE(IsWindowVisible(app));
  Application->Restore();
  EXPECT_FALSE(IsIconic(app));
  EXPECT_FALSE(IsWindowVisible(app));
  EXPECT_FALSE(IsWindowVisible(main->Handle()));
  Application->OnMinimize = nullptr;
  Application->OnRestore = nullptr;
}

// Restoring gives back the forms the minimise hid, each in the state it had (a maximised main
// form stays maximised), and only those: a form the program hid before or during the minimise
// stays hidden, also through a later minimise and restore.
TEST_F(ApplicationTest, RestoreShowsAgainOnlyTheFormsTheMinimiseHidAsTheyWere) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::unique_ptr<TForm> ownedMain(main);
  main->Show();
  main->SetWindowState(wsMaximized);
  auto shown = NewTestForm();
  shown->Show();
  auto hiddenBefore = NewTestForm();
  hiddenBefore->Show();
  hiddenBefore->Hide();
  auto hiddenDuring = NewTestForm();
  hiddenDuring->Show();
  ASSERT_TRUE(IsZoomed(main->Handle()));
  ASSERT_EQ(GetWindow(shown->Handle(), GW_OWNER), Application->Handle());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first minimise" : "second minimise");
    Application->Minimize();
    EXPECT_TRUE(IsIconic(main->Handle()));
    EXPECT_FALSE(IsWindowVisible(shown->Handle()));
    if (round == 0) hiddenDuring->Hide();
    Application->Restore();
    EXPECT_TRUE(IsWindowVisible(main->Handle()));
    EXPECT_TRUE(IsZoomed(main->Handle()));
    EXPECT_EQ(main->WindowState(), wsMaximized);
    EXPECT_TRUE(IsWindowVisible(shown->Handle()));
    EXPECT_FALSE(IsZoomed(shown->Handle()));
    EXPECT_FALSE(IsWindowVisible(hiddenBefore->Handle()));
    EXPECT_FALSE(IsWindowVisible(hiddenDuring->Handle()));
    EXPECT_FALSE(hiddenDuring->Visible());
  }
}

// Another form minimises on its own; the application stays.
TEST_F(ApplicationTest, MinimisingAnotherFormLeavesTheApplicationAlone) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  std::unique_ptr<TForm> ownedMain(main);
  auto other = NewTestForm();
  other->Show();
  SendMessageA(other->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(other->Handle()));
  EXPECT_EQ(other->WindowState(), wsMinimized);
  EXPECT_FALSE(IsIconic(Application->Handle()));
}

TEST_F(ApplicationTest, HandleExceptionShowsTheMessageOrLeavesAnAbortSilent) {
  auto raise = [](auto exception) {
    try {
      throw exception;
    } catch (...) {
      Application->HandleException(Application);
    }
  };
  raise(EInvalidOperation("first"));
  raise(EAbort("quiet"));
  raise(std::out_of_range("second"));
  EXPECT_EQ(errors, (std::vector<std::string>{"first", "second"}));
}

// The application's own events, each with a handler that frees a form: the main form, from the
// minimise its own system command asked for or from the restore, outright or by Release (the
// messages then handled in the handler); another form from the activation events, a message
// the loop hands on, the idle event or an exception's report, also closed with caFree. The step
// ends with the form gone, touching nothing of it, and the loop goes on.
TEST_F(ApplicationTest, AnApplicationHandlerThatFreesAFormEndsTheStep) {
  enum class Event { Minimize, Restore, Activate, Deactivate, Message, Idle, Exception };
  using Free = form_freeing::TFormFreeing;
  const struct {
    const char* name;
    Event event;
    bool mainForm;
  } events[] = {
      {"OnMinimize", Event::Minimize, true},      {"OnRestore", Event::Restore, true},
      {"OnActivate", Event::Activate, false},     {"OnDeactivate", Event::Deactivate, false},
      {"OnMessage", Event::Message, false},       {"OnIdle", Event::Idle, false},
      {"OnException", Event::Exception, false},
  };
  const struct {
    const char* name;
    Free free;
  } frees[] = {{"outright", Free::Outright}, {"by Release", Free::Release}, {"closed with caFree", Free::CloseWithCaFree}};
  constexpr UINT kProbe = WM_USER + 41;
  const auto exceptionHandler = std::move(Application->OnException);
  for (const auto& e : events) {
    for (const auto& f : frees) {
      // A main form closed ends the program: it goes outright or by Release only.
      if (e.mainForm && f.free == Free::CloseWithCaFree) continue;
      SCOPED_TRACE(std::string(e.name) + ", the form freed " + f.name);
      TForm* form = nullptr;
      if (e.mainForm)
        Application->CreateForm(form);
      else
        form = NewTestForm().release();
      form->SetBounds(100, 100, 300, 200);
      form->Show();
      Application->ProcessMessages();
      const HWND window = form->Handle();
      if (e.event == Event::Restore) Application->Minimize();
      int calls = 0;
      auto freeIt = [&] {
        if (++calls > 1) return;
        TForm* going = form;
        form = nullptr;
        form_freeing::FreeForm(going, f.free);
      };
      bool probed = false;
      switch (e.event) {
        case Event::Minimize:
          Application->OnMinimize = [&](TObject*) { freeIt(); };
          SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
          break;
        case Event::Restore:
          Application->OnRestore = [&](TObject*) { freeIt(); };
          SendMessageA(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
          break;
        case Event::Activate:
          Application->OnActivate = [&](TObject*) { freeIt(); };
          SendMessageA(Application->Handle(), CM_ACTIVATE, 0, 0);
          break;
        case Event::Deactivate:
          Application->OnDeactivate = [&](TObject*) { freeIt(); };
          SendMessageA(Application->Handle(), CM_DEACTIVATE, 0, 0);
          break;
        case Event::Message:
          Application->OnMessage = [&](MSG& msg, bool&) {
            if (msg.message != kProbe) return;
            probed = true;
            freeIt();
          };
          PostMessageA(window, kProbe, 0, 0);
          EXPECT_TRUE(HandleMessagesUntil([&] { return probed; }));
          break;
        case Event::Idle:
          Application->OnIdle = [&](TObject*, bool&) { freeIt(); };
          EXPECT_TRUE(HandleMessagesUntil([&] { return calls > 0; }));
          break;
        case Event::Exception:
          Application->OnException = [&](TObject* sender, Exception*) {
            EXPECT_EQ(sender, form);
            freeIt();
          };
          try {
            throw EInvalidOperation("the form's handler failed");
          } catch (...) {
            Application->HandleException(form);
          }
          break;
      }
      Application->ProcessMessages();
      Application->OnMinimize = nullptr;
      Application->OnRestore = nullptr;
      Application->OnActivate = nullptr;
      Application->OnDeactivate = nullptr;
      Application->OnMessage = nullptr;
      Application->OnIdle = nullptr;
      Application->OnException = nullptr;
      // Freeing the active form may deactivate the application once more.
      EXPECT_GE(calls, 1);
      EXPECT_EQ(form, nullptr);
      EXPECT_FALSE(IsWindow(window));
      if (e.mainForm) {
        EXPECT_EQ(Application->MainForm(), nullptr);
      }
      // The application window is left as the other tests find it.
      if (IsIconic(Application->Handle())) Application->Restore();
      delete form;
    }
  }
  Application->OnException = exceptionHandler;
}

}  // namespace

/*
 * Exercises the runtime's thread class, its hand-off of calls to the main thread, and its critical
 * section, events and locked list. Most cases build a LambdaThread, whose Execute runs a function
 * given to its constructor, start it one of several ways, and then check through WaitFor,
 * Finished, FatalException and counters what ran, on which thread and how often. Calls a worker
 * passes to the main thread through Synchronize or Queue run only while the main thread waits in
 * WaitFor or pumps CheckSynchronize. Cases that need such calls left pending therefore wait on the
 * raw handle instead. Classes that record their destruction in globals have those globals reset at
 * the start of each case.
 */
#include "vcl/runtime/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/win.h"

#include "tests/support/test_helpers.h"

using namespace vcl;

namespace {

// A thread whose Execute is a function of the test.
class LambdaThread : public TThread {
  VCL_CLASS(LambdaThread, TThread)
  using Body = std::function<void(LambdaThread&)>;
  // With createSuspended true the thread waits for Start or Resume. With false, the cases here
  // still expect nothing to run until AfterConstruction is called.
  LambdaThread(bool createSuspended, Body body) : TThread(createSuspended), body_(std::move(body)) {}

  using TThread::SetReturnValue;

 protected:
  // Passes the thread itself, so a body can poll Terminated, set the return value or use the
  // member Synchronize and Queue.
  void Execute() override { body_(*this); }

 private:
  // Bodies capture locals by reference, so every case keeps those locals alive until the thread
  // has been waited for or deleted.
  Body body_;
};

// Pumps the main thread's queued calls until the condition holds (bounded, so a fault fails
// the test instead of hanging it).
template <class Condition>
bool PumpUntil(Condition condition) {
  // At most 2000 rounds. The condition is checked once more after the loop, so the result reflects
  // the state left by the last round.
  for (int i = 0; i < 2000 && !condition(); ++i) CheckSynchronize(10);
  return condition();
}

TEST(TThreadTest, MainThreadIsTheProcessMainThread) {
  // The tests run on the process's first thread, which the runtime must record as its main thread.
  EXPECT_EQ(MainThreadID, GetCurrentThreadId());
}

TEST(TThreadTest, EveryWayOfStartingRunsExecuteOnceAndWaitForGivesTheReturnValue) {
  enum Way { kNewThread, kStart, kResume };
  // Each way gives a distinct return value: kNewThread 40, kStart 41, kResume 42. A value from the
  // wrong case would therefore show up.
  for (Way way : {kNewThread, kStart, kResume}) {
    SCOPED_TRACE(way);
    std::atomic<int> runs{0};
    std::atomic<uint32_t> ranOn{0};
    auto body = [&](LambdaThread& self) {
      ++runs;
      ranOn = GetCurrentThreadId();
      self.SetReturnValue(40 + way);
    };
    std::unique_ptr<LambdaThread> thread;
    if (way == kNewThread) {
      thread.reset(NewThread<LambdaThread>(false, body));
    } else {
      thread = std::make_unique<LambdaThread>(true, body);
      // Only the threads created suspended are checked here; NewThread's thread may already be
      // running.
      EXPECT_TRUE(thread->Suspended());
      if (way == kStart) thread->Start(); else thread->Resume();
    }
    EXPECT_EQ(thread->WaitFor(), 40u + way);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(thread->Finished());
    EXPECT_FALSE(thread->Suspended());
    // The body ran on the worker thread, not on the thread that started it.
    EXPECT_EQ(ranOn, thread->ThreadID());
    EXPECT_NE(thread->ThreadID(), MainThreadID);
    EXPECT_NE(thread->Handle(), nullptr);
    // Execute returned normally, so no exception was kept.
    EXPECT_FALSE(thread->FatalException());
  }
}

TEST(TThreadTest, ANonSuspendedThreadWaitsForAfterConstruction) {
  std::atomic<bool> ran{false};
  auto thread = std::make_unique<LambdaThread>(false, [&](LambdaThread&) { ran = true; });
  // Constructed with false, yet the body has not run, because AfterConstruction has not been
  // called.
  EXPECT_FALSE(ran);
  thread->AfterConstruction();
  thread->WaitFor();
  EXPECT_TRUE(ran);
}

TEST(TThreadTest, MisuseRaisesEThread) {
  auto started = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [](LambdaThread&) {}));
  // The thread from NewThread is already past its start, so a second Start raises.
  EXPECT_EQ(MessageOf<EThread>([&] { started->Start(); }),
            "Cannot call Start on a running or suspended thread");
  // Waits so the unique_ptr deletes a thread that has ended.
  started->WaitFor();

  auto neverStarted = std::make_unique<LambdaThread>(true, [](LambdaThread&) {});
  // Waiting for a thread created suspended and never started would block forever, so WaitFor
  // raises instead.
  EXPECT_EQ(MessageOf<EThread>([&] { neverStarted->WaitFor(); }),
            "Cannot wait for a thread that was never started");
  // It would free itself while the caller waits.
  neverStarted->SetFreeOnTerminate(true);
  EXPECT_EQ(MessageOf<EThread>([&] { neverStarted->WaitFor(); }),
            "Cannot wait for a thread that frees itself");
  // Cleared again so the unique_ptr stays the only owner when it deletes the suspended thread.
  neverStarted->SetFreeOnTerminate(false);

  std::string selfWait;
  auto selfWaiter = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(
      false, [&](LambdaThread& self) { selfWait = MessageOf<EThread>([&] { self.WaitFor(); }); }));
  selfWaiter->WaitFor();
  EXPECT_EQ(selfWait, "A thread cannot wait for itself");
}

TEST(TThreadTest, ExecuteDoesNotRunWhenTerminatedBeforeStart) {
  std::atomic<bool> ran{false};
  // Deleting a thread that was never started must not run its Execute.
  delete new LambdaThread(true, [&](LambdaThread&) { ran = true; });
  EXPECT_FALSE(ran);

  auto thread = std::make_unique<LambdaThread>(true, [&](LambdaThread&) { ran = true; });
  thread->Terminate();
  // Start after Terminate still brings the thread to Finished, but the body is skipped.
  thread->Start();
  thread->WaitFor();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(thread->Finished());
}

TEST(TThreadTest, TerminateEndsAPollingExecute) {
  TSimpleEvent running;
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread& self) {
    // Signals once the loop is about to start, so the main thread checks Terminated while the body
    // is really polling.
    running.SetEvent();
    while (!self.Terminated()) Sleep(1);
    self.SetReturnValue(7);
  }));
  EXPECT_EQ(running.WaitFor(), wrSignaled);
  EXPECT_FALSE(thread->Terminated());
  // Terminate only sets the flag; the polling body sees it, leaves its loop and returns 7.
  thread->Terminate();
  EXPECT_TRUE(thread->Terminated());
  EXPECT_EQ(thread->WaitFor(), 7u);
}

// A thread whose Execute uses a member of the derived class until it is terminated.
std::atomic<bool> gExecuteEndedBeforeMembersDied{false};
class MemberUsingThread : public TThread {
  VCL_CLASS(MemberUsingThread, TThread)
  MemberUsingThread() : TThread(true) {}
  // The case expects Execute to have ended before this destructor body runs, that is, before
  // samples_ and executeEnded_ are destroyed.
  ~MemberUsingThread() override { gExecuteEndedBeforeMembersDied = executeEnded_.load(); }

  TSimpleEvent running;

 protected:
  // Keeps touching samples_ until terminated, so a thread still running after the derived members
  // are destroyed would use freed memory.
  void Execute() override {
    running.SetEvent();
    while (!Terminated()) {
      samples_.push_back(1);
      // Clearing at 1001 entries keeps the vector from growing without bound while the loop spins.
      if (samples_.size() > 1000) samples_.clear();
    }
    executeEnded_ = true;
  }

 private:
  std::vector<int> samples_;
  std::atomic<bool> executeEnded_{false};
};

TEST(TThreadTest, DeletingARunningThreadStopsItBeforeItsMembersAreDestroyed) {
  // The second round deletes a suspended thread, whose Execute must also be brought to its end.
  for (bool suspendFirst : {false, true}) {
    SCOPED_TRACE(suspendFirst);
    gExecuteEndedBeforeMembersDied = false;
    auto* thread = new MemberUsingThread;
    thread->Start();
    // Waits until the worker is inside Execute, so the delete meets a running loop.
    ASSERT_EQ(thread->running.WaitFor(), wrSignaled);
    if (suspendFirst) {
      thread->Suspend();
      EXPECT_TRUE(thread->Suspended());
    }
    delete thread;
    EXPECT_TRUE(gExecuteEndedBeforeMembersDied);
  }
}

TEST(TThreadTest, SuspendAndResumeARunningThread) {
  std::atomic<int> ticks{0};
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread& self) {
    while (!self.Terminated()) {
      ++ticks;
      Sleep(1);
    }
  }));
  // Suspend and Resume are only checked through Suspended. Terminate and WaitFor then end the
  // ticking loop.
  thread->Suspend();
  EXPECT_TRUE(thread->Suspended());
  thread->Resume();
  EXPECT_FALSE(thread->Suspended());
  thread->Terminate();
  thread->WaitFor();
}

TEST(TThreadTest, AnExceptionInExecuteIsKeptInFatalException) {
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [](LambdaThread& self) {
    self.SetReturnValue(3);
    throw EConvertError("'x' is not a valid integer value");
  }));
  // The value set before the throw is still returned: 3.
  EXPECT_EQ(thread->WaitFor(), 3u);
  ASSERT_TRUE(thread->FatalException());
  try {
    // Rethrows the kept exception_ptr to check both its type and its message.
    std::rethrow_exception(thread->FatalException());
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
  }
}

TEST(TThreadTest, OnTerminateRunsOnTheMainThreadWithTheThreadAsSender) {
  uint32_t ranOn = 0;
  TObject* sender = nullptr;
  auto thread = std::make_unique<LambdaThread>(true, [](LambdaThread&) {});
  thread->OnTerminate = [&](TObject* s) {
    ranOn = GetCurrentThreadId();
    sender = s;
  };
  thread->Start();
  // WaitFor on the main thread is where the handler is expected to run, with the thread as sender.
  thread->WaitFor();
  EXPECT_EQ(ranOn, MainThreadID);
  EXPECT_EQ(sender, thread.get());
}

// Records its own destruction, for threads that free themselves.
std::atomic<bool> gSelfFreeingThreadDestroyed{false};
class SelfFreeingThread : public TThread {
  VCL_CLASS(SelfFreeingThread, TThread)
  explicit SelfFreeingThread(bool setInExecute) : TThread(false), setInExecute_(setInExecute) {
    // One case sets FreeOnTerminate in the constructor and the other from the worker in Execute.
    // Both must end with the thread freed.
    if (!setInExecute) SetFreeOnTerminate(true);
  }
  ~SelfFreeingThread() override { gSelfFreeingThreadDestroyed = true; }

 protected:
  void Execute() override {
    if (setInExecute_) SetFreeOnTerminate(true);
  }

 private:
  bool setInExecute_;
};

TEST(TThreadTest, FreeOnTerminateFreesTheThreadAfterOnTerminate) {
  for (bool setInExecute : {false, true}) {
    SCOPED_TRACE(setInExecute);
    gSelfFreeingThreadDestroyed = false;
    bool terminated = false;
    // Nothing here deletes the object; the thread frees itself.
    auto* thread = new SelfFreeingThread(setInExecute);
    thread->OnTerminate = [&](TObject*) {
      // OnTerminate must run before the free, so the object is still alive here.
      EXPECT_FALSE(gSelfFreeingThreadDestroyed);
      terminated = true;
    };
    thread->AfterConstruction();
    // Pumps rather than calling WaitFor, which raises for a thread that frees itself. Pumping lets
    // the main-thread handler and the free run.
    EXPECT_TRUE(PumpUntil([&] { return gSelfFreeingThreadDestroyed.load(); }));
    EXPECT_TRUE(terminated);
  }
}

// Counts its destructions, for threads an OnTerminate handler frees.
std::atomic<int> gTerminateFreedThreadsDestroyed{0};
class TerminateFreedThread : public TThread {
  VCL_CLASS(TerminateFreedThread, TThread)
  explicit TerminateFreedThread(bool freeOnTerminate) : TThread(true) { SetFreeOnTerminate(freeOnTerminate); }
  ~TerminateFreedThread() override { ++gTerminateFreedThreadsDestroyed; }

 protected:
  void Execute() override { SetReturnValue(7); }
};

// OnTerminate may free the thread it is handed: freeing it does not wait for the worker (which
// waits for the handler), the worker leaves it alone afterwards (no second free of a thread
// that frees itself), and a main thread waiting for it ends its wait.
TEST(TThreadTest, AnOnTerminateHandlerMayFreeTheThread) {
  struct Case {
    const char* name;
    bool freeOnTerminate;
    bool waitFor;  // otherwise the main thread pumps CheckSynchronize
  };
  const Case cases[] = {
      {"waited for", false, true},
      {"pumped", false, false},
      {"freeing itself, pumped", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gTerminateFreedThreadsDestroyed = 0;
    int calls = 0;
    auto* thread = new TerminateFreedThread(c.freeOnTerminate);
    // The handler deletes its sender. In the self-freeing case, the runtime must then not free it
    // a second time, which the counts of 1 check.
    thread->OnTerminate = [&calls](TObject* sender) {
      ++calls;
      delete static_cast<TThread*>(sender);
    };
    // The worker's own end, awaited after the handler: what it does then counts too.
    HANDLE worker = nullptr;
    // Handle() goes away with the object the handler frees. A duplicate with SYNCHRONIZE access
    // stays valid for waiting on the worker's end.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->Handle(), GetCurrentProcess(), &worker, SYNCHRONIZE,
                                FALSE, 0));
    thread->Start();
    if (c.waitFor)
      EXPECT_EQ(thread->WaitFor(), 0u);  // the value went with the thread
    else
      EXPECT_TRUE(PumpUntil([] { return gTerminateFreedThreadsDestroyed.load() > 0; }));
    // Waits for the worker's own exit, so anything it does after the handler, such as a second
    // free, is counted below.
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gTerminateFreedThreadsDestroyed.load(), 1);
  }
}

TEST(TThreadTest, SynchronizeRunsOnTheMainThreadWhileItWaitsInWaitFor) {
  std::vector<uint32_t> ranOn;  // only touched on the main thread
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread& self) {
    // Each Synchronize blocks the worker until the main thread runs the call. The WaitFor below
    // must serve these calls, or the two threads would wait on each other.
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); });
  }));
  thread->WaitFor();
  EXPECT_EQ(ranOn, std::vector<uint32_t>(3, MainThreadID));
}

TEST(TThreadTest, SynchronizeRunsWhileTheMainThreadPumpsCheckSynchronize) {
  int calls = 0;
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
    // The static form, with no thread, used from a worker.
    TThread::Synchronize(nullptr, [&] { ++calls; });
    TThread::Synchronize(nullptr, [&] { ++calls; });
  }));
  // The handle is signalled once the worker has returned. Pumping is what lets both synchronized
  // calls run before that.
  EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(thread->Handle(), 0) == WAIT_OBJECT_0; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(CheckSynchronize());  // nothing left
  thread->WaitFor();
}

TEST(TThreadTest, AnExceptionInASynchronizedCallIsRaisedInTheWorker) {
  std::string caught;
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread& self) {
    try {
      // The exception thrown on the main thread comes back out of the worker's Synchronize and is
      // caught there, so FatalException stays empty.
      self.Synchronize([] { throw EListError("List index out of bounds (5)"); });
    } catch (const EListError& e) {
      caught = e.Message();
    }
  }));
  thread->WaitFor();
  EXPECT_EQ(caught, "List index out of bounds (5)");
  EXPECT_FALSE(thread->FatalException());
}

TEST(TThreadTest, OnTheMainThreadSynchronizeAndQueueRunAtOnce) {
  int calls = 0;
  // On the main thread both forms run at once, so calls is 2 without any pumping, and an exception
  // reaches the caller directly.
  TThread::Synchronize(nullptr, [&] { ++calls; });
  TThread::Queue(nullptr, [&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_THROW(TThread::Synchronize(nullptr, [] { throw EAbort(""); }), EAbort);
}

TEST(TThreadTest, QueuedCallsRunOnTheMainThreadInOrder) {
  std::vector<int> order;  // only touched on the main thread
  std::vector<int> seenBySynchronize;
  bool wrongThread = false;
  // Each closure keeps its own n by value and shares order by reference.
  auto record = [&](int n) {
    return [&, n] {
      if (GetCurrentThreadId() != MainThreadID) wrongThread = true;
      order.push_back(n);
    };
  };
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
    TThread::Queue(nullptr, record(1));
    TThread::Queue(nullptr, record(2));
    // Runs after the two queued before it.
    TThread::Synchronize(nullptr, [&] { seenBySynchronize = order; });
    TThread::Queue(nullptr, record(3));
    TThread::Queue(nullptr, record(4));
  }));
  thread->WaitFor();
  // Runs any calls still queued once the worker has ended, so all four are in order.
  CheckSynchronize();
  // Calls queued before a Synchronize ran first, in the order they were queued: 1 and then 2.
  EXPECT_EQ(seenBySynchronize, (std::vector<int>{1, 2}));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(wrongThread);
}

TEST(TThreadTest, AFailingQueuedCallLeavesTheLaterOnesQueued) {
  std::vector<int> order;
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
    TThread::Queue(nullptr, [&] { order.push_back(1); });
    TThread::Queue(nullptr, [] { throw EConvertError("bad"); });
    TThread::Queue(nullptr, [&] { order.push_back(3); });
  }));
  // Not WaitFor: it would run the queued calls.
  WaitForSingleObject(thread->Handle(), INFINITE);
  // Runs call 1, then raises from call 2, leaving call 3 queued.
  EXPECT_THROW(CheckSynchronize(), EConvertError);
  EXPECT_EQ(order, std::vector<int>{1});
  // True because call 3 was still pending and ran.
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  thread->WaitFor();
}

TEST(TThreadTest, QueuedCallsOfAThreadAreDroppedWhenItIsFreed) {
  std::vector<std::string> ran;
  auto* thread = NewThread<LambdaThread>(false, [&](LambdaThread& self) {
    // The member Queue ties the call to this thread, while the static call with nullptr belongs to
    // no thread. Freeing the thread drops only the tied call.
    self.Queue([&] { ran.push_back("member"); });
    TThread::Queue(nullptr, [&] { ran.push_back("static"); });
  });
  // Not WaitFor: it would run the queued calls.
  WaitForSingleObject(thread->Handle(), INFINITE);
  delete thread;
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(ran, std::vector<std::string>{"static"});
}

TEST(TThreadTest, QueuingSignalsSyncEventAndWakesTheMainThread) {
  std::atomic<int> wakes{0};
  // The wake hook is expected once for the single Queue. It is cleared before the checks so later
  // cases do not reach this case's counter.
  WakeMainThread = [&] { ++wakes; };
  auto thread = std::unique_ptr<LambdaThread>(
      NewThread<LambdaThread>(false, [](LambdaThread&) { TThread::Queue(nullptr, [] {}); }));
  EXPECT_EQ(WaitForSingleObject(thread->Handle(), INFINITE), WAIT_OBJECT_0);
  WakeMainThread = nullptr;
  EXPECT_EQ(wakes, 1);
  // The event stays signalled while a call is pending and is reset once CheckSynchronize has run
  // it.
  EXPECT_EQ(WaitForSingleObject(SyncEvent(), 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(WaitForSingleObject(SyncEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  thread->WaitFor();
}

TEST(TThreadTest, CheckSynchronizeOffTheMainThreadRaises) {
  std::atomic<bool> raised{false};
  auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
    try {
      // CheckSynchronize is for the main thread only; from a worker it raises EThread.
      CheckSynchronize();
    } catch (const EThread&) {
      raised = true;
    }
  }));
  thread->WaitFor();
  EXPECT_TRUE(raised);
  // Nothing is pending on the main thread, so it returns false.
  EXPECT_FALSE(CheckSynchronize(1));
}

TEST(TThreadTest, PriorityRoundTrips) {
  auto thread = std::make_unique<LambdaThread>(true, [](LambdaThread&) {});
  EXPECT_EQ(thread->Priority(), tpNormal);
  // Ends with tpNormal, so the last setting matches the thread's starting priority.
  for (TThreadPriority p : {tpLowest, tpLower, tpHigher, tpNormal}) {
    thread->SetPriority(p);
    EXPECT_EQ(thread->Priority(), p);
  }
  // A value outside the enumeration raises.
  EXPECT_THROW(thread->SetPriority(static_cast<TThreadPriority>(42)), EThread);
}

TEST(TCriticalSectionTest, TheOwnerMayEnterAgainAndOthersWaitUntilItLeavesAsOften) {
  TCriticalSection lock;
  lock.Enter();
  lock.Acquire();
  // Enter, Acquire and TryEnter by the owner give three entries. The owner must leave as often
  // before another thread can enter.
  EXPECT_TRUE(lock.TryEnter());
  auto tryFromOtherThread = [&] {
    std::atomic<bool> got{false};
    auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
      got = lock.TryEnter();
      if (got) lock.Leave();
    }));
    thread->WaitFor();
    return got.load();
  };
  EXPECT_FALSE(tryFromOtherThread());
  lock.Leave();
  // Two leaves leave one entry, so the other thread still fails.
  lock.Release();
  EXPECT_FALSE(tryFromOtherThread());
  lock.Leave();
  EXPECT_TRUE(tryFromOtherThread());
}

// The calling thread's entries, however many, all go; another thread's hold stays whole.
TEST(TCriticalSectionTest, LeavingWhatThisThreadHoldsLeavesOnlyItsOwnEntries) {
  TCriticalSection lock;
  const auto tryFromOtherThread = [&] {
    std::atomic<bool> got{false};
    auto thread = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
      got = lock.TryEnter();
      if (got) lock.Leave();
    }));
    thread->WaitFor();
    return got.load();
  };
  EXPECT_EQ(lock.LeaveHeldByThisThread(), 0);
  for (int entries : {1, 3}) {
    for (int i = 0; i < entries; ++i) lock.Enter();
    // Returns how many entries it left: first 1, then 3. Afterwards another thread can take the
    // lock.
    EXPECT_EQ(lock.LeaveHeldByThisThread(), entries);
    EXPECT_TRUE(tryFromOtherThread());
  }

  // Held by another thread: nothing is left from here, and the holder leaves it as usual.
  TEvent held(true, false), release(true, false);
  auto holder = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
    lock.Enter();
    lock.Enter();
    held.SetEvent();
    // The bounded wait keeps a failing case from hanging the run.
    release.WaitFor(10000);
    lock.Leave();
    lock.Leave();
  }));
  ASSERT_EQ(held.WaitFor(10000), wrSignaled);
  // The holder's two entries are untouched: 0 is left here, and the main thread still cannot
  // enter.
  EXPECT_EQ(lock.LeaveHeldByThisThread(), 0);
  EXPECT_FALSE(lock.TryEnter());
  release.SetEvent();
  holder->WaitFor();
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
}

TEST(TCriticalSectionTest, TwoWorkersIncrementingUnderTheLockLoseNothing) {
  TCriticalSection lock;
  long counter = 0;  // deliberately not atomic
  auto work = [&](LambdaThread&) {
    for (int i = 0; i < 200000; ++i) {
      lock.Enter();
      // The read and the write are separate steps, so without the lock overlapping workers would
      // lose increments. With the lock, the total is 2 × 200000 = 400000.
      long v = counter;
      counter = v + 1;
      lock.Leave();
    }
  };
  auto a = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, work));
  auto b = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, work));
  a->WaitFor();
  b->WaitFor();
  EXPECT_EQ(counter, 400000);
}

TEST(TEventTest, ResetModesAndInitialStates) {
  struct Case {
    bool manualReset, initialState;
    TWaitResult first, second;
  };
  // The first check is WaitFor(0), the second WaitFor(1). An initially signalled auto-reset event
  // is used up by the first wait.
  const Case cases[] = {
      {true, true, wrSignaled, wrSignaled},
      {false, true, wrSignaled, wrTimeout},  // an auto-reset event releases one wait
      {true, false, wrTimeout, wrTimeout},
      {false, false, wrTimeout, wrTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.manualReset << c.initialState);
    TEvent event(c.manualReset, c.initialState);
    EXPECT_EQ(event.WaitFor(0), c.first);
    EXPECT_EQ(event.WaitFor(1), c.second);
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), wrSignaled);
    // An auto-reset event was used up by the wait just before.
    EXPECT_EQ(event.WaitFor(0), c.manualReset ? wrSignaled : wrTimeout);
    event.ResetEvent();
    EXPECT_EQ(event.WaitFor(0), wrTimeout);
  }
}

TEST(TEventTest, ASimpleEventReleasesAWaitingThread) {
  TSimpleEvent event;
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  std::atomic<int> result{-1};
  auto thread = std::unique_ptr<LambdaThread>(
      NewThread<LambdaThread>(false, [&](LambdaThread&) { result = event.WaitFor(); }));
  event.SetEvent();
  thread->WaitFor();
  EXPECT_EQ(result, wrSignaled);
}

TEST(TEventTest, NamedEventsShareTheirStateAndAClashingNameRaises) {
  TEvent first(true, false, "MergeonTestEvent");
  // The same name opens the same event, so setting first releases a wait on second.
  TEvent second(true, false, "MergeonTestEvent");
  first.SetEvent();
  EXPECT_EQ(second.WaitFor(0), wrSignaled);

  HANDLE mutex = CreateMutexA(nullptr, FALSE, "MergeonTestMutex");
  ASSERT_NE(mutex, nullptr);
  // The name already belongs to a mutex, so creating an event with it raises EOSError.
  EXPECT_THROW(TEvent(true, false, "MergeonTestMutex"), EOSError);
  CloseHandle(mutex);
}

TEST(TThreadListTest, DuplicatesDecideAboutAnItemAlreadyListed) {
  // An opaque pointer that is never dereferenced; the duplicates message shows its value as $02A.
  void* item = reinterpret_cast<void*>(0x2A);
  struct Case {
    TDuplicates duplicates;
    int countAfterSecondAdd;
    bool raises;
  };
  // dupIgnore keeps one entry, dupAccept two, and dupError keeps one and raises.
  for (const Case& c : {Case{dupIgnore, 1, false}, Case{dupAccept, 2, false}, Case{dupError, 1, true}}) {
    SCOPED_TRACE(c.duplicates);
    TThreadList list;
    list.SetDuplicates(c.duplicates);
    list.Add(item);
    if (c.raises) {
      try {
        list.Add(item);
        ADD_FAILURE() << "no EListError";
      } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List does not allow duplicates ($02A)");
      }
    } else {
      list.Add(item);
    }
    // The lock is free again after an error: another thread can take the list.
    std::atomic<int> count{-1};
    // Reads from another thread. Had the failed Add left the list locked, LockList would block and
    // WaitFor would never return.
    auto reader = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, [&](LambdaThread&) {
      count = list.LockList()->Count();
      list.UnlockList();
    }));
    reader->WaitFor();
    EXPECT_EQ(count, c.countAfterSecondAdd);
    // Remove takes out one entry, leaving 0 or 1.
    list.Remove(item);
    EXPECT_EQ(list.LockList()->Count(), c.countAfterSecondAdd - 1);
    list.UnlockList();
    list.Clear();
    EXPECT_EQ(list.LockList()->Count(), 0);
    list.UnlockList();
  }
}

TEST(TThreadListTest, WorkersAddingAtOnceLoseNothing) {
  TThreadList list;
  list.SetDuplicates(dupAccept);
  auto work = [&](LambdaThread&) {
    // Starts at 1, so no null pointer is added. With dupAccept, two workers of 5000 each give
    // 10000.
    for (intptr_t i = 1; i <= 5000; ++i) list.Add(reinterpret_cast<void*>(i));
  };
  auto a = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, work));
  auto b = std::unique_ptr<LambdaThread>(NewThread<LambdaThread>(false, work));
  a->WaitFor();
  b->WaitFor();
  EXPECT_EQ(list.LockList()->Count(), 10000);
  list.UnlockList();
}

}  // namespace

// On the guarded heap (vcl_runtime_guarded_tests), thread objects land on guarded pages: the
// handler-edit rows of that run would otherwise pass on the poisoned heap alone.
TEST(GuardedObjects, ThreadsLiveOnGuardedPages) {
  // Outside the guarded heap there is nothing to check.
  if (!GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (vcl_runtime_guarded_tests)";
  // Created suspended and never started; the unique_ptr deletes it.
  std::unique_ptr<TerminateFreedThread> thread(new TerminateFreedThread(false));
  EXPECT_TRUE(IsGuardedAddress(thread.get()));
}

/*
 * Runs real threads through the engine's Thread wrapper and checks their life cycle, thread-local
 * slots and scheduling. Most tests pass an Observed as the start argument; the start function
 * fills it in from inside the new thread, and the test reads it once Join has returned or the
 * started flag is set. RequestStop sets a flag that the start function has to poll, and Join waits
 * for the function to end. Priority expectations are computed from the process's current nice
 * value, and the real-time tests accept either outcome, depending on the privileges the process
 * has.
 */
#include "engine/base/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/base/mutex.h"
#include "tests/support/wait_until.h"
#include "tests/support/recording_console.h"

namespace {

using test_support::WaitUntil;

// Linux keeps a nice value per thread, so passing a thread id to PRIO_PROCESS reads that thread
// alone.
int NiceOfCallingThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}
// The process id is also the main thread's id, so this reads the main thread's nice value, the
// baseline for the expectations below.
int NiceOfProcess() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
}
int PolicyOfCallingThread() {
    // Stays -1 if the query fails, which equals neither SCHED_OTHER nor SCHED_RR.
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    return policy;
}

// What a start function saw of itself and of its thread.
struct Observed {
    Thread* self = nullptr;
    void* argument = nullptr;
    // The defaults here and in the next fields are values the tests do not expect, so a start
    // function that did not run cannot pass as one that saw a clear slot on a secondary thread.
    void* markerSlot = reinterpret_cast<void*>(0xBAD);
    bool isMainThread = true;
    int nice = 0;
    int policy = -1;
    // Set after the plain fields are written, so a test that reads 1 here can also read those
    // fields without a race.
    std::atomic<int> started{0};
    std::atomic<int> sawStop{0};
};

uint32_t RecordAndReturn(Thread* thread) {
    auto* observed = static_cast<Observed*>(thread->argument);
    observed->self = thread;
    observed->argument = thread->argument;
    observed->markerSlot = Thread_GetTlsValue(kThreadTlsMainThreadMarker);
    observed->isMainThread = Thread_IsMainThread();
    observed->nice = NiceOfCallingThread();
    observed->policy = PolicyOfCallingThread();
    observed->started.store(1);
    return 0xC0DE0001u;
}

// Polls the stop request the way the engine's worker loops do.
uint32_t PollUntilStopped(Thread* thread) {
    // Records first, so started is already 1 while the loop polls; the exit code returned here is
    // dropped.
    RecordAndReturn(thread);
    auto* observed = static_cast<Observed*>(thread->argument);
    while (!thread->stopRequested.load(std::memory_order_acquire))
        Thread_Sleep(1);
    // Reached only through the stop request, so it tells a requested end from any other.
    observed->sawStop.store(1);
    return 0xFFFFFFF0u; // the whole 32-bit range survives as exit code
}

// Starts `function` at `priority` on a fresh Thread, waits for it and returns what it saw.
void RunToEnd(ThreadStartFunction function, int priority, Observed* observed) {
    Thread thread;
    // A failed assertion leaves only this helper; the caller carries on and compares the defaults
    // in observed.
    ASSERT_TRUE(thread.Start(function, observed, "priority probe", priority));
    thread.Join();
    ASSERT_EQ(observed->started.load(), 1);
}

TEST(ThreadTest, OwnerStopsPollingThreadAndJoinCollectsExitCode) {
    Observed observed;
    Thread thread;
    ASSERT_TRUE(thread.Start(PollUntilStopped, &observed, "poller", kThreadPriorityNormal));
    EXPECT_NE(thread.handle, nullptr);
    // Without this wait the checks below could run before the start function had been entered.
    ASSERT_TRUE(WaitUntil([&] { return observed.started.load() == 1; }));
    EXPECT_EQ(thread.running.load(), 1); // the function is still polling
    uint32_t exitCode = 0;
    // There is no exit code to collect while the function is still running.
    EXPECT_FALSE(thread.GetExitCode(&exitCode));

    thread.RequestStop();
    thread.Join();

    EXPECT_EQ(observed.sawStop.load(), 1);
    EXPECT_EQ(thread.running.load(), 0);
    EXPECT_EQ(observed.self, &thread);
    EXPECT_EQ(observed.argument, &observed);
    ASSERT_TRUE(thread.GetExitCode(&exitCode));
    EXPECT_EQ(exitCode, 0xFFFFFFF0u);
}

TEST(ThreadTest, FailedStartReportsSystemErrorAndLeavesThreadIdle) {
    Observed observed;
    Thread thread;
    // The forced error is cleared right after the attempt and before any check, so a failing check
    // cannot leave it in force for later tests.
    Thread_TestForceStartError(EAGAIN);
    const bool started = thread.Start(RecordAndReturn, &observed, "doomed", kThreadPriorityNormal);
    Thread_TestForceStartError(0);

    EXPECT_FALSE(started);
    EXPECT_EQ(thread.running.load(), 0);
    EXPECT_EQ(thread.handle, nullptr);
    EXPECT_EQ(thread.lastError, static_cast<uint32_t>(EAGAIN));
    thread.Join(); // nothing to wait for
    EXPECT_EQ(observed.started.load(), 0);

    // The object is still usable once threads can be created again.
    ASSERT_TRUE(thread.Start(RecordAndReturn, &observed, "second try", kThreadPriorityNormal));
    thread.Join();
    EXPECT_EQ(observed.started.load(), 1);
}

TEST(ThreadTest, JoinReturnsForEndedNeverStartedAndAlreadyJoinedThreads) {
    Thread idle;
    idle.Join();
    uint32_t exitCode = 0;
    EXPECT_FALSE(idle.GetExitCode(&exitCode));

    Observed observed;
    Thread thread;
    ASSERT_TRUE(thread.Start(RecordAndReturn, &observed, "quick", kThreadPriorityNormal));
    // Makes sure the first Join meets a thread that has already ended; the second meets one
    // already joined, and the exit code must survive both.
    ASSERT_TRUE(WaitUntil([&] { return thread.running.load() == 0; }));
    thread.Join();
    thread.Join();
    ASSERT_TRUE(thread.GetExitCode(&exitCode));
    EXPECT_EQ(exitCode, 0xC0DE0001u);
}

TEST(ThreadTest, StartAgainAfterEarlierRunEndedUsesNewArgument) {
    Observed first;
    Observed second;
    Thread thread;
    ASSERT_TRUE(thread.Start(RecordAndReturn, &first, "run 1", kThreadPriorityNormal));
    ASSERT_TRUE(WaitUntil([&] { return thread.running.load() == 0; })); // ended, never joined

    // Starting again without a Join must work once the earlier run is over, and must hand over the
    // new argument instead of the old one.
    ASSERT_TRUE(thread.Start(RecordAndReturn, &second, "run 2", kThreadPriorityNormal));
    thread.Join();
    EXPECT_EQ(second.started.load(), 1);
    EXPECT_EQ(second.argument, &second);
    EXPECT_EQ(thread.running.load(), 0);
}

TEST(ThreadTest, DestroyingRunningThreadStopsAndJoinsIt) {
    Observed observed;
    auto* thread = new Thread();
    ASSERT_TRUE(thread->Start(PollUntilStopped, &observed, "orphan", kThreadPriorityBelowNormal));
    ASSERT_TRUE(WaitUntil([&] { return observed.started.load() == 1; }));
    // The flag is read straight after the delete with no wait, so it can be 1 only if the
    // destructor asked for the stop and stayed until the function had ended.
    delete thread;
    EXPECT_EQ(observed.sawStop.load(), 1);
}

TEST(ThreadTest, NewThreadStartsWithMarkerSlotClearAndIsNotMain) {
    ASSERT_TRUE(Thread_IsMainThread()); // the test program's main thread runs the tests
    void* const savedMarker = Thread_GetTlsValue(kThreadTlsMainThreadMarker);
    // A non-null marker in the starting thread makes the null seen by the new thread meaningful:
    // slot values are not inherited.
    ASSERT_TRUE(Thread_SetTlsValue(kThreadTlsMainThreadMarker, reinterpret_cast<void*>(1)));

    Observed observed;
    RunToEnd(RecordAndReturn, kThreadPriorityNormal, &observed);
    EXPECT_EQ(observed.markerSlot, nullptr);
    EXPECT_FALSE(observed.isMainThread);
    // The starting thread's own slot is untouched.
    EXPECT_EQ(Thread_GetTlsValue(kThreadTlsMainThreadMarker), reinterpret_cast<void*>(1));

    bool otherIsMain = true;
    std::thread([&] { otherIsMain = Thread_IsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);

    // The main thread runs the other tests too, so its slot gets its old value back.
    Thread_SetTlsValue(kThreadTlsMainThreadMarker, savedMarker);
}

TEST(ThreadTest, TlsSlotsArePerThreadAndRangeChecked) {
    // The highest valid index; kThreadTlsSlotCount itself is the first one refused, with false on
    // set and null on get.
    const uint32_t last = kThreadTlsSlotCount - 1;
    void* const saved = Thread_GetTlsValue(last);
    ASSERT_TRUE(Thread_SetTlsValue(last, reinterpret_cast<void*>(0x1234)));
    void* seenByOther = reinterpret_cast<void*>(0xBAD);
    std::thread([&] {
        seenByOther = Thread_GetTlsValue(last);
        // Writes the same slot from the other thread, which must leave the 0x1234 stored by this
        // thread as it is.
        Thread_SetTlsValue(last, reinterpret_cast<void*>(0x5678));
    }).join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(Thread_GetTlsValue(last), reinterpret_cast<void*>(0x1234));

    EXPECT_FALSE(Thread_SetTlsValue(kThreadTlsSlotCount, reinterpret_cast<void*>(1)));
    EXPECT_EQ(Thread_GetTlsValue(kThreadTlsSlotCount), nullptr);
    Thread_SetTlsValue(last, saved);
}

// Priorities as the start function sees them. Expectations are relative to the process's nice
// value, so the test holds under `nice` too.
struct PriorityCase {
    const char* label;
    int priority;
    // Nice steps added to the process's value; a higher nice value means a lower priority.
    int niceAboveProcess;
};

class ThreadPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(ThreadPriorityTest, StartFunctionRunsAtRequestedPriority) {
    const PriorityCase& c = GetParam();
    Observed observed;
    RunToEnd(RecordAndReturn, c.priority, &observed);
    EXPECT_EQ(observed.policy, SCHED_OTHER);
    // Linux caps nice at 19, so a process already at 19 expects 19 whatever the steps.
    EXPECT_EQ(observed.nice, std::min(NiceOfProcess() + c.niceAboveProcess, 19));
}

// Priorities 3, 1000 and -1 expect no steps because the starter here is the main thread, whose
// nice value is the process's own.
INSTANTIATE_TEST_SUITE_P(
    Levels, ThreadPriorityTest,
    ::testing::Values(PriorityCase{"BelowNormal", kThreadPriorityBelowNormal, kThreadBelowNormalNiceSteps},
                      PriorityCase{"Normal", kThreadPriorityNormal, 0}, PriorityCase{"Three", 3, 0},
                      PriorityCase{"Large", 1000, 0}, PriorityCase{"Negative", -1, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// "Leave the default" means inherit from the starting thread, not reset to normal: a starter that
// lowered its own priority passes that on to a thread started at priority 3, while below normal is
// still measured from the process.
TEST(ThreadTest, UnknownPriorityInheritsStarterWhileBelowNormalIsRelativeToProcess) {
    Observed inherited;
    Observed belowNormal;
    int starterNice = 0;
    std::thread starter([&] {
        // Lowers this helper thread only, because an unprivileged thread may be unable to raise
        // its priority again. With the process at 0 the starter runs at 2; with the process at 18
        // the sum of 20 is capped to 19.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(NiceOfProcess() + 2, 19));
        starterNice = NiceOfCallingThread();
        RunToEnd(RecordAndReturn, 3, &inherited);
        RunToEnd(RecordAndReturn, kThreadPriorityBelowNormal, &belowNormal);
    });
    starter.join();
    EXPECT_EQ(starterNice, std::min(NiceOfProcess() + 2, 19));
    EXPECT_EQ(inherited.nice, starterNice);
    // Measured from the process: with the process at 0 and the starter at 2, the steps are added
    // to 0 and not to 2.
    EXPECT_EQ(belowNormal.nice, std::min(NiceOfProcess() + kThreadBelowNormalNiceSteps, 19));
}

// Real-time scheduling needs privileges. With them the thread runs round-robin real-time; without,
// it runs at normal priority and the first fallback of the process, only that one, is logged.
TEST(ThreadTest, TimeCriticalRunsRealtimeOrFallsBackToNormalLoggingOnce) {
    CapturingConsole console;
    // The warning is given once per process, so an earlier fallback would otherwise have used it
    // up and left no line to capture.
    Thread_TestResetTimeCriticalWarning();
    Observed first;
    Observed second;
    RunToEnd(RecordAndReturn, kThreadPriorityTimeCritical, &first);
    RunToEnd(RecordAndReturn, kThreadPriorityTimeCritical, &second);
    const std::vector<std::string> lines = console.Pieces();

    // Notes in the test report which of the two paths this machine took.
    RecordProperty("time_critical_path", first.policy == SCHED_RR ? "realtime" : "fallback");
    EXPECT_EQ(first.policy, second.policy);
    if (first.policy == SCHED_RR) {
        EXPECT_TRUE(lines.empty());
    } else {
        EXPECT_EQ(first.policy, SCHED_OTHER);
        EXPECT_EQ(first.nice, NiceOfProcess());
        EXPECT_EQ(second.nice, NiceOfProcess());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("normal priority"), std::string::npos) << lines[0];
    }
}

// A normal thread started by a time-critical one does not keep the real-time policy.
TEST(ThreadTest, NormalThreadStartedFromRealtimeThreadRunsNormalPolicy) {
    Observed starterSaw;
    Observed normal;
    Observed inherited;
    // A start function gets a single pointer, so the three result slots travel together in one
    // struct on the test's stack, which outlives the starter because of the Join below.
    struct Children {
        Observed* normal;
        Observed* inherited;
        Observed* starter;
    } children{&normal, &inherited, &starterSaw};
    Thread starter;
    ASSERT_TRUE(starter.Start(
        [](Thread* self) -> uint32_t {
            auto* c = static_cast<Children*>(self->argument);
            c->starter->policy = PolicyOfCallingThread();
            RunToEnd(RecordAndReturn, kThreadPriorityNormal, c->normal);
            RunToEnd(RecordAndReturn, 3, c->inherited);
            return 0;
        },
        &children, "rt starter", kThreadPriorityTimeCritical));
    starter.Join();
    EXPECT_EQ(normal.policy, SCHED_OTHER);
    EXPECT_EQ(normal.nice, NiceOfProcess());
    // Compared with what the starter saw rather than with SCHED_RR, so the check also holds where
    // the starter fell back to normal priority.
    EXPECT_EQ(inherited.policy, starterSaw.policy);
}

} // namespace

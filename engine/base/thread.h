// Thread: the engine's worker-thread object, plus the thread-local slots and the main-thread test.
//
// An owner creates a Thread, starts it with a start function, and later stops it in this order:
// RequestStop (lock termMutex, set stopRequested, unlock), Join, delete the Thread. The start
// function receives the Thread object, reads its argument from it and must poll stopRequested often
// enough for Join to return. `running` tells observers whether the start function is still executing.
//
// Priorities: 0 below normal, 1 normal, 2 time-critical; any other value leaves the thread at the
// priority it inherits from the thread that started it. On Linux, below normal runs a few nice steps
// above the process's nice value, normal at the process's nice value, and time-critical under the
// round-robin real-time policy. Real-time scheduling needs privileges: without them a time-critical
// thread runs at normal priority, and the first such fallback of the process is logged on the debug
// console.
#pragma once

#include <atomic>
#include <cstdint>

class Mutex;
class Thread;

// The start function; its result becomes the thread's exit code.
using ThreadStartFunction = uint32_t (*)(Thread* thread);

// Priority values for Thread::Start.
constexpr int kThreadPriorityBelowNormal = 0;
constexpr int kThreadPriorityNormal = 1;
constexpr int kThreadPriorityTimeCritical = 2;

// Nice steps that a below-normal thread runs above the process's nice value.
constexpr int kThreadBelowNormalNiceSteps = 4;
// Round-robin real-time priority asked for a time-critical thread (clamped to the system's range).
constexpr int kThreadTimeCriticalRealtimePriority = 70;

// The system thread behind a started Thread (defined in thread.cpp).
struct ThreadHandle;

class Thread {
  public:
    // Clears every field and creates termMutex ("TermMutex").
    Thread();
    // A thread that was started and not joined is asked to stop and joined first, so that it never
    // outlives the object it reads. Deletes termMutex too: an owner that destroys termMutex itself
    // must set the field to null.
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Stores the function and argument, sets running to 1 and starts a system thread (default stack
    // size) that runs Thread_EntryPoint. On failure lastError takes the system error, running returns
    // to 0, handle stays null and the result is false. The name labels the thread for debuggers
    // (the first 15 characters). Starting again after an earlier run has ended reuses the object.
    bool Start(ThreadStartFunction function, void* argument, const char* name, int priority);

    // Waits without time-out until the thread has ended. Returns at once when it was already joined,
    // was never started or failed to start.
    void Join();

    // Asks the start function to end: lock termMutex, set stopRequested, unlock.
    void RequestStop();

    // The start function's result, once Join has seen the thread end; false before that.
    bool GetExitCode(uint32_t* exitCode) const;

    ThreadHandle* handle;               // null until started, or when the start failed
    uint32_t lastError;                 // system error of a failed start
    std::atomic<uint8_t> stopRequested; // set by the owner (under termMutex); polled by the thread
    std::atomic<uint8_t> running;       // 1 from Start until the start function has returned
    void* argument;                     // the start argument
    ThreadStartFunction startFunction;  // called with this object
    Mutex* termMutex;                   // "TermMutex"

  private:
    friend uint32_t Thread_EntryPoint(Thread* thread);

    // Detaches the system thread of an earlier run that nobody joined, and frees its handle.
    void ReleaseHandle();

    int m_priority; // priority given to Start; the new thread applies it to itself
};

// Body of every started thread: clears the main-thread marker slot for this thread, applies the
// priority, calls the start function with the Thread object, then sets running to 0 and returns the
// function's result as the thread's exit code.
uint32_t Thread_EntryPoint(Thread* thread);

// Suspends the calling thread; 0 only gives up the rest of its time slice.
void Thread_Sleep(uint32_t milliseconds);

// Thread-local slots: a small fixed set of pointer-sized values per thread, all null on a new thread.
constexpr uint32_t kThreadTlsSlotCount = 8;
// Slot holding 1 on the main thread (stored at start-up) and null on every started Thread.
constexpr uint32_t kThreadTlsMainThreadMarker = 0;

// Stores a value in a slot of the calling thread; false (and nothing stored) for a slot out of range.
bool Thread_SetTlsValue(uint32_t slot, void* value);
// The calling thread's value in a slot; null for a slot out of range.
void* Thread_GetTlsValue(uint32_t slot);

// True on the process's main thread (the one that ran static initialisation and main).
bool Thread_IsMainThread();

// Test hooks, not for engine code.
// While `error` is non-zero, Thread::Start fails with that system error instead of creating a thread.
void Thread_TestForceStartError(uint32_t error);
// Re-arms the one-time log line of the time-critical fallback.
void Thread_TestResetTimeCriticalWarning();

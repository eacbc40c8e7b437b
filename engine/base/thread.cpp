#include "engine/base/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "engine/base/debug_console.h"
#include "engine/base/mutex.h"

struct ThreadHandle {
    pthread_t id{};
    bool joined = false;
    uint32_t exitCode = 0;
};

namespace {

constexpr int kMinNice = -20;
constexpr int kMaxNice = 19;
constexpr size_t kMaxThreadNameLength = 15;

thread_local void* t_tlsSlots[kThreadTlsSlotCount];

std::atomic<uint32_t> g_forcedStartError{0};
std::atomic<bool> g_timeCriticalWarned{false};

// The nice value of the process, that is, of its main thread.
int ProcessNice() {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (nice == -1 && errno != 0) return 0;
    return nice;
}

// Failures are ignored: lowering a nice value needs privileges, and a thread that cannot change its
// priority still runs.
void SetOwnNice(int nice) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::clamp(nice, kMinNice, kMaxNice));
}

void SetOwnNormalPolicy() {
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

void ApplyNormalPriority() {
    SetOwnNormalPolicy();
    SetOwnNice(ProcessNice());
}

void ApplyTimeCriticalPriority() {
    sched_param param{};
    param.sched_priority = std::clamp(kThreadTimeCriticalRealtimePriority, sched_get_priority_min(SCHED_RR),
                                      sched_get_priority_max(SCHED_RR));
    int error = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    if (error == 0) return;
    ApplyNormalPriority();
    if (!g_timeCriticalWarned.exchange(true) && DebugConsole)
        DebugConsole->Output("Time-critical thread priority is not available (error %d); such threads run at "
                             "normal priority\n",
                             error);
}

// Runs on the new thread before its start function, so the function starts at its priority.
void ApplyPriority(int priority) {
    switch (priority) {
    case kThreadPriorityBelowNormal:
        SetOwnNormalPolicy();
        SetOwnNice(ProcessNice() + kThreadBelowNormalNiceSteps);
        break;
    case kThreadPriorityNormal:
        ApplyNormalPriority();
        break;
    case kThreadPriorityTimeCritical:
        ApplyTimeCriticalPriority();
        break;
    default:
        break; // keeps what the thread inherited
    }
}

void* ThreadMain(void* parameter) {
    uint32_t exitCode = Thread_EntryPoint(static_cast<Thread*>(parameter));
    return reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode));
}

void SetSystemThreadName(pthread_t id, const char* name) {
    if (!name || !*name) return;
    char shortName[kMaxThreadNameLength + 1];
    std::strncpy(shortName, name, kMaxThreadNameLength);
    shortName[kMaxThreadNameLength] = '\0';
    pthread_setname_np(id, shortName); // a label only; failure does not matter
}

} // namespace

Thread::Thread()
    : handle(nullptr), lastError(0), stopRequested(0), running(0), argument(nullptr), startFunction(nullptr),
      termMutex(nullptr), m_priority(0) {
    termMutex = new Mutex("TermMutex");
}

Thread::~Thread() {
    if (handle && !handle->joined) {
        RequestStop();
        Join();
    }
    ReleaseHandle();
    delete termMutex;
}

void Thread::ReleaseHandle() {
    if (!handle) return;
    if (!handle->joined) pthread_detach(handle->id);
    delete handle;
    handle = nullptr;
}

bool Thread::Start(ThreadStartFunction function, void* startArgument, const char* name, int priority) {
    startFunction = function;
    argument = startArgument;
    m_priority = priority;
    ReleaseHandle();
    running.store(1, std::memory_order_release);

    ThreadHandle* created = new (std::nothrow) ThreadHandle();
    int error = created ? static_cast<int>(g_forcedStartError.load(std::memory_order_relaxed)) : ENOMEM;
    if (error == 0) error = pthread_create(&created->id, nullptr, ThreadMain, this);
    if (error != 0) {
        delete created;
        lastError = static_cast<uint32_t>(error);
        running.store(0, std::memory_order_release);
        return false;
    }
    handle = created;
    SetSystemThreadName(created->id, name);
    return true;
}

void Thread::Join() {
    if (!handle || handle->joined) return;
    void* result = nullptr;
    if (pthread_join(handle->id, &result) != 0) return; // only a thread joining itself gets here
    handle->joined = true;
    handle->exitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
}

void Thread::RequestStop() {
    if (termMutex) termMutex->Lock();
    stopRequested.store(1, std::memory_order_release);
    if (termMutex) termMutex->Unlock();
}

bool Thread::GetExitCode(uint32_t* exitCode) const {
    if (!handle || !handle->joined) return false;
    *exitCode = handle->exitCode;
    return true;
}

uint32_t Thread_EntryPoint(Thread* thread) {
    Thread_SetTlsValue(kThreadTlsMainThreadMarker, nullptr);
    ApplyPriority(thread->m_priority);
    uint32_t exitCode = thread->startFunction(thread);
    // The owner may free the Thread as soon as it sees running at 0: nothing below touches it.
    thread->running.store(0, std::memory_order_release);
    return exitCode;
}

void Thread_Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool Thread_SetTlsValue(uint32_t slot, void* value) {
    if (slot >= kThreadTlsSlotCount) return false;
    t_tlsSlots[slot] = value;
    return true;
}

void* Thread_GetTlsValue(uint32_t slot) {
    if (slot >= kThreadTlsSlotCount) return nullptr;
    return t_tlsSlots[slot];
}

// On Linux the main thread's id is the process id. Asking the kernel (once per thread) rather than
// recording an id during static initialisation keeps the answer right for callers that run before
// this file's own initialisers.
bool Thread_IsMainThread() {
    thread_local int8_t isMain = -1;
    if (isMain < 0) isMain = gettid() == getpid() ? 1 : 0;
    return isMain == 1;
}

void Thread_TestForceStartError(uint32_t error) {
    g_forcedStartError.store(error, std::memory_order_relaxed);
}

void Thread_TestResetTimeCriticalWarning() {
    g_timeCriticalWarned.store(false);
}

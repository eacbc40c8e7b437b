/*
 * Runs debug server passes on a second thread between a start and a stop call. The loop reads its
 * stop flag under the thread's mutex after each pass, so stopping waits out the pass and sleep
 * under way.
 */
#include "engine/net/debugger_service_thread.h"

#include "engine/base/mutex.h"
#include "engine/base/thread.h"
#include "engine/core/code/vm_debug.h"
#include "engine/core/profiler.h"
#include "engine/net/debugger_link.h"

namespace {

constexpr uint32_t kServiceIntervalMs = 16;

Thread* g_thread = nullptr;

uint32_t ServiceLoop(Thread* thread) {
    for (;;) {
        Debugger_ProcessServer();
        bool stop;
        {
            MutexLock lock(*thread->termMutex);
            stop = thread->stopRequested != 0;
        }
        if (stop) return 0;
        Thread_Sleep(kServiceIntervalMs);
    }
}

} // namespace

void Debugger_StartServiceThread() {
    Profiler_SetSuspended(true);
    if (g_thread) return;
    // Done before the thread starts, so that a pause requested by a command on the new thread is
    // not cleared.
    VMDebug_RequestPause(false);
    auto* thread = new Thread();
    if (!thread->Start(ServiceLoop, nullptr, "Debugger Thread", kThreadPriorityNormal)) {
        delete thread;
        return;
    }
    g_thread = thread;
}

void Debugger_StopServiceThread() {
    Profiler_SetSuspended(false);
    if (!g_thread) return;
    g_thread->RequestStop();
    g_thread->Join();
    delete g_thread;
    g_thread = nullptr;
}

bool Debugger_ServiceThreadRunning() { return g_thread != nullptr; }

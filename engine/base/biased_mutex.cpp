#include "engine/base/biased_mutex.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/spin_wait.h"
#include "engine/base/thread.h"

namespace {

// Rounds of spinning on the main thread's mark before sleeping on it.
constexpr int kSpinCount = 1024;
// A sleeping waiter looks again at least this often (see WaitForBiasThread).
constexpr long kWaitSliceNanoseconds = 1'000'000;

long Membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

// Whether this process can run the expedited private barrier; registers for it on the first call.
// Without it no thread takes the lock by the main thread's fast path.
bool BarrierReady() {
    static const bool ready = [] {
        const int savedErrno = errno;
        const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
        const bool ok = commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
                        Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
        errno = savedErrno;
        return ok;
    }();
    return ready;
}

// Waits until the main thread's mark is clear. The main thread wakes the word when it clears the mark
// with this thread counted in. Its unlock reads the count without a barrier of its own, but this
// thread's barrier ran after counting itself in: whenever the mark could still be seen set after the
// barrier, the main thread's later read sees the count, so the wake is not lost. The sleep is timed
// all the same, so that a waiter never rests on that alone.
void WaitForBiasThread(std::atomic<uint32_t>& biasHeld) {
    for (int i = 0; i < kSpinCount; ++i) {
        if (biasHeld.load(std::memory_order_acquire) == 0) return;
        CpuRelax();
    }
    const int savedErrno = errno; // locking leaves errno as it was
    const timespec slice{0, kWaitSliceNanoseconds};
    while (biasHeld.load(std::memory_order_acquire) != 0)
        syscall(SYS_futex, FutexWord(biasHeld), FUTEX_WAIT_PRIVATE, 1u, &slice, nullptr, 0);
    errno = savedErrno;
}

} // namespace

bool BiasedMutex::AssignRole() {
    const bool bias = Thread_IsMainThread() && BarrierReady();
    t_role = bias ? kRoleBias : kRoleOther;
    return bias;
}

void BiasedMutex::BiasBackOff() {
    // Another thread holds the lock or is about to: clear the mark (waking that thread should it
    // already sleep on it) and queue on the inner Mutex.
    m_biasHeld.store(0, std::memory_order_release);
    WakeRevoker();
    m_inner.Lock();
    ++m_innerDepth;
}

void BiasedMutex::LockOther() {
    m_inner.Lock();
    if (m_innerDepth++ != 0) return;
    // First lock of this hold: make the main thread's fast path back off, then wait for it to leave.
    m_revokers.fetch_add(1, std::memory_order_seq_cst);
    if (!BarrierReady()) return; // the main thread then never takes the fast path
    const int savedErrno = errno;
    Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
    errno = savedErrno;
    WaitForBiasThread(m_biasHeld);
}

void BiasedMutex::UnlockInner() {
    // Only the inner Mutex's holder gets here (the main thread's fast holds were unwound in Unlock).
    if (--m_innerDepth == 0 && !IsBiasThread()) m_revokers.fetch_sub(1, std::memory_order_release);
    m_inner.Unlock();
}

void BiasedMutex::WakeRevoker() {
    const int savedErrno = errno; // unlocking leaves errno as it was
    syscall(SYS_futex, FutexWord(m_biasHeld), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    errno = savedErrno;
}

#include "engine/base/mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/spin_wait.h"

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the lock word doubles as a futex word");

// Rounds of spinning on a held lock before sleeping on it.
constexpr int kSpinCount = 1024;

// Tags handed out so far; a thread takes the next on its first lock.
std::atomic<uint32_t> g_lastThreadTag{0};

} // namespace

uint32_t Mutex::AssignThreadTag() {
    // Tags fill the 31 bits below the sleepers bit; after 2^31 - 1 threads they start again at 1.
    uint32_t tag;
    do {
        tag = (g_lastThreadTag.fetch_add(1, std::memory_order_relaxed) + 1) & kTagMask;
    } while (tag == 0);
    t_threadTag = tag;
    return tag;
}

void Mutex::LockContended(uint32_t self) {
    // Spin while the owner is likely to let go soon, taking the lock only when it is free.
    for (int i = 0; i < kSpinCount; ++i) {
        uint32_t word = m_word.load(std::memory_order_relaxed);
        if (word == 0 &&
            m_word.compare_exchange_weak(word, self, std::memory_order_acquire, std::memory_order_relaxed)) {
            m_depth = 1;
            return;
        }
        CpuRelax();
    }
    // Then sleep. A thread that has slept takes the lock with the sleepers bit set, since it cannot
    // tell whether others still sleep: the bit makes its last unlock wake the next one.
    int savedErrno = errno; // locking leaves errno as it was
    uint32_t word = m_word.load(std::memory_order_relaxed);
    for (;;) {
        if (word == 0) {
            if (m_word.compare_exchange_weak(word, self | kSleepers, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
                m_depth = 1;
                errno = savedErrno;
                return;
            }
            continue;
        }
        if ((word & kSleepers) == 0) {
            if (!m_word.compare_exchange_weak(word, word | kSleepers, std::memory_order_relaxed,
                                              std::memory_order_relaxed)) {
                continue;
            }
            word |= kSleepers;
        }
        // Returns at once when the word no longer holds that value; wakes on the owner's last unlock
        // (or spuriously: the loop looks again either way).
        syscall(SYS_futex, FutexWord(m_word), FUTEX_WAIT_PRIVATE, word, nullptr, nullptr, 0);
        word = m_word.load(std::memory_order_relaxed);
    }
}

void Mutex::WakeOne() {
    int savedErrno = errno; // unlocking leaves errno as it was
    syscall(SYS_futex, FutexWord(m_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    errno = savedErrno;
}

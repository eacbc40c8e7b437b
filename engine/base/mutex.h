// Mutex: the one lock type of the engine. A named, recursive critical section: the owning thread
// may lock it again, and must unlock it as many times. The name labels the lock where it is created
// and is not stored.
//
// The lock is one 32-bit word and a depth. The word is 0 while the lock is free; while held it is the
// owner's thread tag (a small number unique to each thread of the process), with the top bit set once
// a thread may be sleeping on the word. The depth counts the owner's nested locks and is touched only
// by the owner. Taking a free lock, locking again and unlocking without sleepers are inline; a thread
// that finds the lock held by another spins for a while and then sleeps on the word (a futex) until
// the owner's last unlock wakes it.
#pragma once

#include <atomic>
#include <cstdint>

class Mutex {
public:
    // Nothing is allocated: a mutex is ready for use once constructed (also at compile time, so that a
    // global lock needs no start-up step and no destructor at exit).
    constexpr Mutex() = default;
    constexpr explicit Mutex(const char* /*name*/) {}
    ~Mutex() = default;

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Kept for locks created lazily through a pointer held in a global: the mutex is usable without it,
    // and a call never disturbs the lock's state (a held lock stays held).
    void Init(const char* /*name*/) {}

    void Lock() {
        const uint32_t self = ThreadTag();
        uint32_t word = 0;
        if (m_word.compare_exchange_strong(word, self, std::memory_order_acquire, std::memory_order_relaxed))
            [[likely]] {
            m_depth = 1;
            return;
        }
        // The word carries this thread's tag only while this thread holds the lock.
        if ((word & kTagMask) == self) {
            ++m_depth;
            return;
        }
        LockContended(self);
    }

    void Unlock() {
        if (--m_depth != 0) return;
        if (m_word.exchange(0, std::memory_order_release) & kSleepers) [[unlikely]] WakeOne();
    }

private:
    static constexpr uint32_t kSleepers = 0x80000000u;
    static constexpr uint32_t kTagMask = ~kSleepers;

    static uint32_t ThreadTag() {
        uint32_t tag = t_threadTag;
        return tag != 0 ? tag : AssignThreadTag();
    }
    static uint32_t AssignThreadTag();

    void LockContended(uint32_t self);
    void WakeOne();

    static inline constinit thread_local uint32_t t_threadTag = 0;

    std::atomic<uint32_t> m_word{0};
    uint32_t m_depth = 0;
};

// Scoped lock over a Mutex.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// BiasedMutex: a recursive lock with the contract of Mutex (engine/base/mutex.h) whose uncontended
// lock and unlock on the process's main thread execute no locked instruction. For a lock that the main
// thread takes far more often than any other thread (the data-structure lock around every map
// built-in), where an atomic read-modify-write on each lock and unlock is most of the lock's cost.
//
// The main thread (the bias thread) takes the lock with plain stores: it marks itself as holding
// (`m_biasHeld` = 1) and then reads `m_revokers`; seeing 0, it holds the lock. Every other thread first
// takes an inner Mutex (which also orders the other threads among themselves), counts itself in
// `m_revokers`, and then runs a process-wide memory barrier (membarrier, private expedited) before it
// reads `m_biasHeld`. The barrier makes the main thread's earlier stores visible, so either the other
// thread sees the main thread's mark and waits for it to go, or the main thread's next look at
// `m_revokers` sees the other thread and it backs off to the inner Mutex like everyone else. The main
// thread's last unlock clears its mark and, when another thread has counted itself in, wakes it.
//
// So a lock taken by another thread costs a system call that interrupts every processor running one of
// this process's threads: fine for the occasional asynchronous or network access, wrong for a lock that
// other threads take often. Where the kernel offers no such barrier, the main thread takes the inner
// Mutex as every thread does.
//
// The depth counts nested locks as in Mutex: the bias depth belongs to the main thread alone; the inner
// depth belongs to whichever thread holds the inner Mutex. The main thread may hold the lock both ways
// at once (a fast lock nested inside an inner one); unlocks then unwind in the reverse order.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/mutex.h"

class BiasedMutex {
public:
    // Nothing is allocated: usable once constructed, also at compile time (constinit globals).
    constexpr BiasedMutex() = default;
    constexpr explicit BiasedMutex(const char* name) : m_inner(name) {}
    ~BiasedMutex() = default;

    BiasedMutex(const BiasedMutex&) = delete;
    BiasedMutex& operator=(const BiasedMutex&) = delete;

    void Lock() {
        if (IsBiasThread()) [[likely]] {
            if (m_biasDepth != 0) {
                ++m_biasDepth;
                return;
            }
            m_biasHeld.store(1, std::memory_order_relaxed);
            // The compiler keeps the store before the load; the processor may not, which is what the
            // other threads' barrier covers.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_revokers.load(std::memory_order_acquire) == 0) [[likely]] {
                m_biasDepth = 1;
                return;
            }
            BiasBackOff();
            return;
        }
        LockOther();
    }

    void Unlock() {
        if (IsBiasThread() && m_biasDepth != 0) [[likely]] {
            if (--m_biasDepth != 0) return;
            m_biasHeld.store(0, std::memory_order_release);
            if (m_revokers.load(std::memory_order_relaxed) != 0) [[unlikely]] WakeRevoker();
            return;
        }
        UnlockInner();
    }

private:
    enum : int8_t { kRoleUnknown = 0, kRoleBias = 1, kRoleOther = 2 };

    static bool IsBiasThread() {
        const int8_t role = t_role;
        return role == kRoleBias || (role == kRoleUnknown && AssignRole());
    }
    // Sets t_role for the calling thread; true when it is the bias thread.
    static bool AssignRole();

    // The main thread found another thread counted in: clears its mark and takes the inner Mutex.
    void BiasBackOff();
    // Any thread through the inner Mutex; other threads then wait for the main thread to leave.
    void LockOther();
    void UnlockInner();
    void WakeRevoker();

    static inline constinit thread_local int8_t t_role = kRoleUnknown;

    std::atomic<uint32_t> m_biasHeld{0}; // 1 while the main thread holds the lock without the inner Mutex
    std::atomic<uint32_t> m_revokers{0}; // other threads holding, or about to hold, the lock
    uint32_t m_biasDepth = 0;            // main thread only
    uint32_t m_innerDepth = 0;           // the inner Mutex's holder only
    Mutex m_inner;
};

// Mutex: the one lock type of the engine. A named, recursive critical section: the owning thread
// may lock it again, and must unlock it as many times. The name labels the lock where it is created
// and is not stored.
#pragma once

#include <mutex>

class Mutex {
public:
    // A mutex made with the default constructor has no critical section until Init is called; this
    // serves locks that are created lazily through a pointer held in a global.
    Mutex() = default;
    explicit Mutex(const char* name);
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Allocates and initialises the critical section (once; later calls keep the first one).
    void Init(const char* name);

    void Lock();
    void Unlock();

private:
    std::recursive_mutex* m_section = nullptr;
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

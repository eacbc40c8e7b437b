#include "engine/core/mutex.h"

#include <cstdlib>
#include <new>

// The critical section lives in a block of its own from the C heap (never from the memory manager,
// which itself locks with a Mutex).
Mutex::Mutex(const char* name) { Init(name); }

Mutex::~Mutex() {
    if (m_section) {
        m_section->~recursive_mutex();
        std::free(m_section);
        m_section = nullptr;
    }
}

void Mutex::Init(const char* /*name*/) {
    if (m_section) return;
    void* block = std::malloc(sizeof(std::recursive_mutex));
    if (!block) std::abort();
    m_section = new (block) std::recursive_mutex();
}

void Mutex::Lock() { m_section->lock(); }

void Mutex::Unlock() { m_section->unlock(); }

// Pieces shared by the engine's locks: a processor hint for spin-wait loops and the futex word of an
// atomic 32-bit value.
#pragma once

#include <atomic>
#include <cstdint>

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

inline uint32_t* FutexWord(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

#include "engine/platform/timing.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <sys/prctl.h>

namespace {

constexpr int64_t kNoOrigin = INT64_MIN;
// The end of a busy wait that is spun. A thread that waits busily has its timer slack set to a
// microsecond (the kernel's default, 50 us, lets a sleep end that much later), so that its sleeps end
// within a few tens of microseconds of their time; every spun microsecond is a microsecond of a core.
constexpr int64_t kTimingSpunMicroseconds = 50;

// Sleeps of the calling thread end as close to their time as the kernel can make them.
void PreciseSleeps() {
    static thread_local bool set = false;
    if (set) return;
    set = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// Clock origin in nanoseconds of CLOCK_MONOTONIC; kNoOrigin until first set.
std::atomic<int64_t> s_originNs{kNoOrigin};
std::atomic<int32_t> s_sleepMargin{10};
std::atomic<TimingMessagePump> s_messagePump{nullptr};

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sleeps the whole interval, resuming after signal interruptions.
void SleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) return;
    timespec request{};
    request.tv_sec = static_cast<time_t>(microseconds / 1000000);
    request.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

} // namespace

void Timing_Init() {
    s_originNs.store(MonotonicNs(), std::memory_order_relaxed);
}

int64_t Timing_Time() {
    int64_t now = MonotonicNs();
    int64_t origin = s_originNs.load(std::memory_order_relaxed);
    if (origin == kNoOrigin) {
        // First use before Timing_Init: this call sets the origin (unless another thread won).
        if (s_originNs.compare_exchange_strong(origin, now, std::memory_order_relaxed)) origin = now;
    }
    return (now - origin) / 1000;
}

int64_t Timing_RawStart() {
    const int64_t origin = s_originNs.load(std::memory_order_relaxed);
    return origin == kNoOrigin ? 0 : origin;
}

int64_t Timing_ClampSleep(int64_t microseconds) {
    if (microseconds <= 0) return 0;
    return microseconds >= kTimingMaxSleep ? kTimingMaxSleep : microseconds;
}

int64_t Timing_BusyCoarseMicroseconds(int64_t microseconds, int32_t sleepMarginMs) {
    const int64_t coarse = microseconds - 1000 * static_cast<int64_t>(sleepMarginMs);
    if (coarse <= 0) return 0;
    return coarse > microseconds ? microseconds : coarse;
}

void Timing_Sleep(int64_t microseconds, bool busy) {
    int64_t t = Timing_ClampSleep(microseconds);
    if (t == 0) return;
    if (!busy) {
        SleepMicroseconds(t);
        return;
    }
    PreciseSleeps();
    int64_t start = Timing_Time();
    int64_t end = start + t;
    SleepMicroseconds(Timing_BusyCoarseMicroseconds(t, Timing_SleepMargin()));
    for (;;) {
        if (TimingMessagePump pump = s_messagePump.load(std::memory_order_relaxed)) pump();
        int64_t now = Timing_Time();
        if (now < start || now >= end) break;
        // This system's sleeps end within a few tens of microseconds of their time, so the margin is
        // slept in short pieces and only its last stretch is spun.
        if (end - now > kTimingSpunMicroseconds) SleepMicroseconds(end - now - kTimingSpunMicroseconds);
    }
}

void Timing_Wait(int64_t microseconds, bool busy) {
    Timing_Sleep(microseconds, busy);
}

int32_t Timing_SleepMargin() {
    return s_sleepMargin.load(std::memory_order_relaxed);
}

void Timing_SetSleepMargin(int32_t milliseconds) {
    s_sleepMargin.store(milliseconds, std::memory_order_relaxed);
}

void Timing_SetMessagePump(TimingMessagePump pump) {
    s_messagePump.store(pump, std::memory_order_relaxed);
}

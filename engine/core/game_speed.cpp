#include "engine/core/game_speed.h"

#include <atomic>

namespace {

// speed and lastDelta are read by the collector thread (GameSpeed_GetFPS) while the main thread
// ticks and sets the clock; they are atomics so that those reads never race. Relaxed order: the
// reader only paces itself by them.
struct GameSpeedClock {
    int64_t accumulated = 0;
    int64_t lastTick = 0;
    bool paused = false;
    std::atomic<double> speed{60};
    std::atomic<int64_t> lastDelta{0};
};

GameSpeedClock g_clock;

} // namespace

void GameSpeed_Tick(int64_t now) {
    const double speed = g_clock.speed.load(std::memory_order_relaxed);
    if (speed > 0) {
        // A speed so small that one frame outlasts a day is held at a day.
        const double step = 1000000.0 / speed;
        now = g_clock.lastTick + static_cast<int64_t>(step < 86400e6 ? step : 86400e6);
    }
    const int64_t delta = now - g_clock.lastTick;
    g_clock.lastDelta.store(delta, std::memory_order_relaxed);
    if (!g_clock.paused) g_clock.accumulated += delta;
    g_clock.lastTick = now;
}

double GameSpeed_GetFPS() {
    const double speed = g_clock.speed.load(std::memory_order_relaxed);
    if (speed > 0) return speed;
    const int64_t delta = g_clock.lastDelta.load(std::memory_order_relaxed);
    if (delta > 0) return 1000000.0 / static_cast<double>(delta);
    return 30;
}

double GameSpeed_GetSpeed() { return g_clock.speed.load(std::memory_order_relaxed); }

void GameSpeed_Set(double speed, int64_t now) {
    g_clock.speed.store(speed, std::memory_order_relaxed);
    g_clock.accumulated = 0;
    g_clock.lastDelta.store(0, std::memory_order_relaxed);
    g_clock.paused = false;
    g_clock.lastTick = speed > 0 ? now : 0;
}

#include "engine/core/game_speed.h"

namespace {

struct GameSpeedClock {
    int64_t accumulated = 0;
    int64_t lastTick = 0;
    bool paused = false;
    double speed = 60;
    int64_t lastDelta = 0;
};

GameSpeedClock g_clock;

} // namespace

void GameSpeed_Tick(int64_t now) {
    if (g_clock.speed > 0) {
        // A speed so small that one frame outlasts a day is held at a day.
        const double step = 1000000.0 / g_clock.speed;
        now = g_clock.lastTick + static_cast<int64_t>(step < 86400e6 ? step : 86400e6);
    }
    g_clock.lastDelta = now - g_clock.lastTick;
    if (!g_clock.paused) g_clock.accumulated += g_clock.lastDelta;
    g_clock.lastTick = now;
}

double GameSpeed_GetFPS() {
    if (g_clock.speed > 0) return g_clock.speed;
    if (g_clock.lastDelta > 0) return 1000000.0 / static_cast<double>(g_clock.lastDelta);
    return 30;
}

double GameSpeed_GetSpeed() { return g_clock.speed; }

void GameSpeed_Set(double speed, int64_t now) {
    g_clock.speed = speed;
    g_clock.accumulated = 0;
    g_clock.lastDelta = 0;
    g_clock.paused = false;
    g_clock.lastTick = speed > 0 ? now : 0;
}

/*
 * Holds the debug overlay's timing bars, frame-rate statistics and tap progress in file-level
 * variables, while its flags live in g_Settings. A frame runs from Overlay_BeginFrame, which opens
 * bar 0, through nested TimingBar_Begin and TimingBar_End calls to Overlay_EndFrame, which derives
 * the rates from bar 0. Overlay_HandlePress turns presses into flag changes.
 */
#include "engine/platform/debug_overlay_state.h"

#include <algorithm>
#include <array>

#include "engine/base/settings.h"
#include "engine/platform/timing.h"

// The banner opens with the four corners and back through the middle; the toggles with a cross.
const TapCell kBannerTaps[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {5, 5, 1}, {9, 9, 1}};
const TapCell kToggleTaps[8] = {{0, 0, 1}, {5, 5, 1}, {9, 9, 1}, {5, 5, 1}, {9, 0, 1}, {5, 5, 1}, {0, 9, 1}, {5, 5, 1}};

namespace {

int64_t (*g_clock)() = nullptr;
std::array<TimingBar, kMaxTimingBars> g_bars;
int32_t g_barCount = 0;
// A stack of indices into g_bars, innermost open bar last.
std::array<int32_t, kMaxTimingBars> g_open;
int32_t g_openCount = 0;
bool g_frameBegun = false;
int64_t g_frameStart = 0;
OverlayStats g_stats;
float g_nextFps = 0;
int32_t g_tapPosition = 0;

int64_t Now() { return g_clock ? g_clock() : Timing_Time(); }

constexpr int32_t kStatsAfterFrames = 100;

// Feeds a press to a sequence: true when it completes it.
template <size_t N>
bool Feed(const TapCell (&sequence)[N], float x, float y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    // The window is split into 10 by 10 cells: x 640 of width 1280 falls in cell 5. A press at x
    // equal to w gives 10 and is ignored without losing the progress made.
    const int32_t cx = static_cast<int32_t>(x / static_cast<float>(w) * 10);
    const int32_t cy = static_cast<int32_t>(y / static_cast<float>(h) * 10);
    if (cx < 0 || cx > 9 || cy < 0 || cy > 9) return false;
    const TapCell& want = sequence[static_cast<size_t>(g_tapPosition) % N];
    if (std::abs(cx - want.x) <= want.tolerance && std::abs(cy - want.y) <= want.tolerance) {
        if (++g_tapPosition >= static_cast<int32_t>(N)) {
            g_tapPosition = 0;
            return true;
        }
        return false;
    }
    // A wrong cell starts the sequence over; this press is not tried as its first tap.
    g_tapPosition = 0;
    return false;
}

} // namespace

uint32_t Overlay_Flags() { return g_Settings.overlayFlags; }
void Overlay_SetFlags(uint32_t flags) { g_Settings.overlayFlags = flags; }
void Overlay_SetClock(int64_t (*clock)()) { g_clock = clock; }
bool Overlay_FrameBegun() { return g_frameBegun; }
int64_t Overlay_FrameStart() { return g_frameStart; }

void Overlay_BeginFrame() {
    // Set before TimingBar_Begin is called below, which would otherwise call back into this
    // function endlessly.
    g_frameBegun = true;
    g_openCount = 0;
    g_frameStart = Now();
    g_barCount = 0;
    TimingBar_Begin(kTotalBarColour, "Total");
}

void TimingBar_Begin(uint32_t colour, const char* label) {
    if (!g_frameBegun) Overlay_BeginFrame();
    if (g_barCount >= kMaxTimingBars) return;
    g_bars[static_cast<size_t>(g_barCount)] = TimingBar{Now(), 0, colour, label};
    g_open[static_cast<size_t>(g_openCount++)] = g_barCount++;
}

void TimingBar_End() {
    if (g_openCount == 0) return;
    g_bars[static_cast<size_t>(g_open[static_cast<size_t>(--g_openCount)])].end = Now();
}

const TimingBar* TimingBars(int32_t* count) {
    *count = g_barCount;
    return g_bars.data();
}

void Overlay_EndFrame(int64_t present) {
    if (!g_frameBegun) Overlay_BeginFrame();
    if (g_openCount > 0) TimingBar_End();
    g_openCount = 0;
    const int64_t d = g_bars[0].end - g_bars[0].start;
    const int64_t t = d + present;
    if (g_stats.frames > kStatsAfterFrames && t > 0) {
        // Times are in microseconds: 16000 for bar 0 plus 4000 for presenting gives 50 frames per
        // second.
        const int32_t f = static_cast<int32_t>(1000000 / t);
        g_stats.smallest = std::min(g_stats.smallest, f);
        g_stats.largest = std::max(g_stats.largest, f);
        // The newest frame weighs as much as all earlier ones together: an average of 40 followed
        // by 60 becomes 50.
        g_stats.average = (f + g_stats.average) / 2;
    }
    ++g_stats.frames;
    // Shows the rate stored by the previous call, then stores this frame's, which leaves out the
    // present time.
    g_stats.shownFps = g_nextFps;
    g_nextFps = d > 0 ? 1000000.0f / static_cast<float>(d) : 0.0f;
    g_frameBegun = false;
}

const OverlayStats& Overlay_Stats() { return g_stats; }

namespace {
uint32_t g_spriteMarker = 0;
} // namespace

void Overlay_NoteSpriteMarker(uint32_t bits) { g_spriteMarker |= bits; }
uint32_t Overlay_SpriteMarker() { return g_spriteMarker; }
void Overlay_ClearSpriteMarker() { g_spriteMarker = 0; }

void Overlay_ResetStats() {
    g_stats = OverlayStats{};
    g_nextFps = 0;
    g_tapPosition = 0;
}

void Overlay_HandlePress(float x, float y, int32_t w, int32_t h) {
    if (!(g_Settings.overlayFlags & kOverlayBanner)) {
        if (Feed(kBannerTaps, x, y, w, h)) g_Settings.overlayFlags |= kOverlayBanner;
        return;
    }
    // The close area is tied to the right edge: at width 1280 it lies between x 1200 and 1264. It
    // is tested first, so a press there never counts as a tap of the toggle sequence.
    if (x > static_cast<float>(w - 80) && x < static_cast<float>(w - 16) && y >= 81 && y <= 95) {
        g_Settings.overlayFlags &= ~(kOverlayBanner | kOverlayToggles);
        return;
    }
    if (!(g_Settings.overlayFlags & kOverlayToggles)) {
        if (Feed(kToggleTaps, x, y, w, h)) g_Settings.overlayFlags |= kOverlayToggles;
    } else if (x >= 11 && x <= 73 && y >= 11 && y <= 25) {
        g_Settings.overlayFlags ^= kOverlayBars;
    } else if (x > 10 && x < 74 && y > 30 && y < 46) {
        g_Settings.overlayFlags ^= kOverlayAudio;
    }
}

// The debug overlay's state: its flags, the frame's timing bars, the frame-rate statistics and the
// hidden tap sequences that open its banner and toggles. The graphics layer draws the overlay from
// this state (engine/gpu/debug_overlay.h).
//
// Timing bars: any code opens a named bar with TimingBar_Begin and closes the innermost open one
// with TimingBar_End; a frame holds at most 1024 bars (further begins are ignored, so their ends close
// earlier bars). A bar never ended keeps its end 0.
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t kMaxTimingBars = 1024;
inline constexpr uint32_t kTotalBarColour = 0xFF000080u;

// Overlay flags.
inline constexpr uint32_t kOverlayBanner = 0x1u;
inline constexpr uint32_t kOverlayBars = 0x2u;
inline constexpr uint32_t kOverlayToggles = 0x8u;
inline constexpr uint32_t kOverlayAudio = 0x10u;
inline constexpr uint32_t kOverlayAudioSync = 0x20u; // the debug sync group's Ogg figures

struct TimingBar {
    int64_t start;
    int64_t end;
    uint32_t colour;
    const char* label;
};

// The overlay flags are the start-up settings' word (-debug, -audiodebug, show_debug_overlay).
uint32_t Overlay_Flags();
void Overlay_SetFlags(uint32_t flags);

// The sprite marker word: the object loader ORs into it bit 31 of each object's sprite field (taken
// off the index when bits 28 to 30 are clear); the banner shows '*' while it is not 0. It lasts for
// the process; Clear is for tests.
void Overlay_NoteSpriteMarker(uint32_t bits);
uint32_t Overlay_SpriteMarker();
void Overlay_ClearSpriteMarker();

// The clock of the bars (microseconds); null: Timing_Time.
void Overlay_SetClock(int64_t (*clock)());

// Starts a frame: no bars, then the bar "Total".
void Overlay_BeginFrame();
bool Overlay_FrameBegun();
int64_t Overlay_FrameStart();
void TimingBar_Begin(uint32_t colour, const char* label);
void TimingBar_End();
// The frame's bars, in the order they were begun.
const TimingBar* TimingBars(int32_t* count);

// The frame-rate statistics.
struct OverlayStats {
    float shownFps = 0;   // the rate shown this frame (computed from the frame before)
    int32_t smallest = 0x7FFFFFFF;
    int32_t largest = 0;
    int32_t average = 0;
    int32_t frames = 0;
};
// Ends the frame's bars and counts the frame: `present` is the previous frame's present time (µs).
// The smallest, largest and average rates start after the first 100 frames.
void Overlay_EndFrame(int64_t present);
const OverlayStats& Overlay_Stats();
void Overlay_ResetStats();

// A press at (x, y) in a window of w x h: the tap sequences, "CLOSE" and the two toggles.
void Overlay_HandlePress(float x, float y, int32_t w, int32_t h);
// A sequence's cells and tolerances: 7 entries for the banner, 8 for the toggles.
struct TapCell {
    int8_t x;
    int8_t y;
    int8_t tolerance;
};
extern const TapCell kBannerTaps[7];
extern const TapCell kToggleTaps[8];

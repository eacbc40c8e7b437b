// Clearing what is being drawn to: the colour targets and depth target of the current render-target
// level, or the back buffer and its depth buffer when no target is bound. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kClearColour = 1;
inline constexpr int kClearDepth = 2; // with the stencil too when the whole target is cleared

// colour: red in the low byte, alpha in the top one. When the viewport covers the whole target (or
// none was set) the targets are cleared whole: colour, depth to 1.0 and stencil to 0. When it covers
// only part, only the viewport is cleared: colour, and depth to the given depth; the stencil is left.
// stencil is not read. Without a device or with flags 0 it does nothing.
void Graphics_Clear(uint32_t colour, float depth, int stencil, int flags = kClearColour | kClearDepth);
// Flushes what was drawn so far, then clears colour, depth (1.0) and stencil (0) as above.
void Graphics_ClearAll(uint32_t colour);
// Clears done since start-up.
int Graphics_ClearCount();

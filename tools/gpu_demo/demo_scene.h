// The demo's picture: one texture page of generated sprites, cut into texture-page entries (some
// holding only the visible middle of their image, placed by crop offsets), and the quads drawn at
// each step: a scrolling tiled background, gems circling the middle while turning, tinted and
// translucent, a pulsing turning square, and a fixed red marker in the top-left corner drawn last.
//
// Everything moves by the step number, not the clock, so a given step always gives the same picture.
#pragma once

#include <cstdint>

inline constexpr int kDemoWidth = 320;
inline constexpr int kDemoHeight = 240;

// The marker entry's image is drawn at (kDemoMarkerX, kDemoMarkerY); its visible part, opaque red
// (kDemoMarkerColour, red in the low byte), is the kDemoMarkerSide square that starts kDemoMarkerCrop
// pixels further right and down. Nothing is drawn over it.
inline constexpr int kDemoMarkerX = 8;
inline constexpr int kDemoMarkerY = 8;
inline constexpr int kDemoMarkerCrop = 8;
inline constexpr int kDemoMarkerSide = 16;
inline constexpr uint32_t kDemoMarkerColour = 0xFF0000FF;
// The background's two checker colours; the bottom-left corner shows nothing else.
inline constexpr uint32_t kDemoTileColours[2] = {0xFF5A3C28, 0xFF6E4A32};

// Makes the sprite page and its entries; false when no texture could be made.
bool DemoScene_Create();
// Writes the quads of the given step into the open frame (the vertex batch draws them).
void DemoScene_Draw(int64_t step);
// Frees the sprite page.
void DemoScene_Free();

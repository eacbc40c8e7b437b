// The draw depth given to what is drawn next, its clamp, the forced layer depth and the depth-test
// switch.
//
// Main thread only.
#pragma once

#include <cstdint>

inline constexpr float kLayerDepthLimit = 16000.0f;

// In version-2 mode, or while the depth test is on, the draw depth becomes the depth clamped to
// -16000 .. 16000; otherwise 0.
void Draw_SetDepth(float depth);
float Draw_GetDepthValue();
// When the flag differs from the depth-test switch: flushes the vertex batch, stores the flag and
// hands it to the GPU's z-write and z-test states. True in every case.
bool Draw_SetZTestEnable(bool flag);
bool Draw_GetZTestEnable();
// Stores the depth-test switch only: no flush, and the GPU's z states are left as they are.
void Draw_SetZTestFlag(bool flag);

// layer_force_draw_depth: every layer is drawn at the forced depth (clamped to -16000 .. 16000)
// instead of its own while the flag is set.
void Layer_ForceDrawDepth(bool force, int32_t depth);
bool Layer_IsDrawDepthForced();
float Layer_GetForcedDepth();
// The depth a layer of that depth is drawn at: the forced depth while forced, else its own.
float Layer_DrawDepthFor(int32_t layerDepth);

// Start values again (tests and restarts).
void Draw_ResetDepthState();

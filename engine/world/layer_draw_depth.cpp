/*
 * Holds the depth-test switch and the forced layer depth, and turns a requested depth into the
 * draw depth value. The GPU code reads the switch through a callback installed during static
 * initialisation.
 */
#include "engine/world/layer_draw_depth.h"

#include <algorithm>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/world/frame_loop.h"

namespace {

bool g_depthTest = false;
bool g_forced = false;
float g_forcedDepth = 0;

float Clamp(float depth) { return std::min(std::max(depth, -kLayerDepthLimit), kLayerDepthLimit); }

// The GPU reads the depth-test switch from here.
[[maybe_unused]] const bool s_switchReaderInstalled = (GPU_SetDepthTestSwitchReader([] { return g_depthTest; }), true);

} // namespace

void Draw_SetDepth(float depth) {
    Draw_SetDepthValue(Run_IsVersionTwoMode() || g_depthTest ? Clamp(depth) : 0.0f);
}

float Draw_GetDepthValue() { return Draw_GetDepth(); }

bool Draw_SetZTestEnable(bool flag) {
    if (flag != g_depthTest) {
        // Vertices batched so far must go out under the old z states, so the flush comes before
        // the change.
        VertexBatch_Flush();
        g_depthTest = flag;
        GPU_SetZWriteEnable(flag);
        GPU_SetZTestEnable(flag);
    }
    return true;
}

bool Draw_GetZTestEnable() { return g_depthTest; }

// A following Draw_SetZTestEnable with the same value finds no difference and leaves the GPU
// states alone.
void Draw_SetZTestFlag(bool flag) { g_depthTest = flag; }

void Layer_ForceDrawDepth(bool force, int32_t depth) {
    g_forced = force;
    g_forcedDepth = Clamp(static_cast<float>(depth));
}

bool Layer_IsDrawDepthForced() { return g_forced; }
float Layer_GetForcedDepth() { return g_forcedDepth; }
// A layer's own depth passes through unclamped; Draw_SetDepth does the clamping.
float Layer_DrawDepthFor(int32_t layerDepth) { return g_forced ? g_forcedDepth : static_cast<float>(layerDepth); }

void Draw_ResetDepthState() {
    g_depthTest = false;
    g_forced = false;
    g_forcedDepth = 0;
    Draw_SetDepthValue(0);
}

/*
 * Stores the transforms and, on a change, runs the before-change hook, copies the new matrices in,
 * rebuilds the products and hands the three source matrices to the state manager. That order
 * matters: the hook must run while the old values are still in place.
 */
#include "engine/gpu/matrix_slots.h"

#include <cstring>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/render_state.h"

namespace {

float g_Slots[kMatrixSlotCount][16] = {};
void (*g_BeforeChange)() = nullptr;

void UpdateWorldView() {
    Matrix_Multiply(g_Slots[kMatrixWorldView], g_Slots[kMatrixWorld], g_Slots[kMatrixView]);
}

// Reads the stored world-view product, so UpdateWorldView must already have run if world or view
// changed.
void UpdateWorldViewProjection() {
    Matrix_Multiply(g_Slots[kMatrixWorldViewProjection], g_Slots[kMatrixWorldView],
                    g_Slots[kMatrixProjection]);
}

void Publish() {
    StateManager_SetTransforms(g_Slots[kMatrixWorld], g_Slots[kMatrixView], g_Slots[kMatrixProjection]);
}

} // namespace

bool Matrix_Get(int slot, float out[16]) {
    if (slot < 0 || slot >= kMatrixSlotCount) return false;
    std::memcpy(out, g_Slots[slot], sizeof g_Slots[slot]);
    return true;
}

void Matrix_Set(int slot, const float m[16]) {
    // Slots 3 and 4 are refused because the next update would overwrite them.
    if (slot < kMatrixView || slot > kMatrixWorld || !GR_HasDevice()) return;
    if (g_BeforeChange) g_BeforeChange();
    std::memcpy(g_Slots[slot], m, sizeof g_Slots[slot]);
    UpdateWorldView();
    UpdateWorldViewProjection();
    Publish();
}

void Matrix_SetAll(const float* world, const float* view, const float* projection) {
    if (!GR_HasDevice()) return;
    if (g_BeforeChange) g_BeforeChange();
    if (world) std::memcpy(g_Slots[kMatrixWorld], world, sizeof g_Slots[kMatrixWorld]);
    if (view) std::memcpy(g_Slots[kMatrixView], view, sizeof g_Slots[kMatrixView]);
    if (projection) std::memcpy(g_Slots[kMatrixProjection], projection, sizeof g_Slots[kMatrixProjection]);
    // A projection-only change leaves world x view valid, so that multiplication is skipped.
    if (world || view) UpdateWorldView();
    UpdateWorldViewProjection();
    Publish();
}

void Matrix_SetBeforeChange(void (*beforeChange)()) {
    g_BeforeChange = beforeChange;
}

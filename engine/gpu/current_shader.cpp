/*
 * Keeps the selection in one record, which Set replaces whole and Reset returns to its defaults.
 */
#include "engine/gpu/current_shader.h"

namespace {
CurrentShader g_current;
}

void CurrentShader_Set(int grShader, int kind, int baseSamplerSlot) {
    g_current = {true, grShader, kind, baseSamplerSlot};
}

void CurrentShader_Reset() { g_current = CurrentShader(); }

const CurrentShader& CurrentShader_Get() { return g_current; }

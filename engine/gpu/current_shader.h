// The game shader drawing uses: whether one is selected, its index in the GRShader table (-1 when it did
// not build: drawing then falls back to the built-in colour shader), its kind, and the texture stage
// the vertex batch binds its texture to. The shader built-ins select and reset it; the vertex batch and
// the uniform setters read it. Main thread only.
#pragma once

struct CurrentShader {
    bool set = false;
    int grShader = -1;
    int kind = 0;
    int baseStage = 0; // 0 without a shader; the shader's base-texture sampler slot (-1: none) with one
};

// Selects a shader (its GRShader index, kind and base-texture sampler slot).
void CurrentShader_Set(int grShader, int kind, int baseSamplerSlot);
// No shader: built-in shaders draw, textures go to stage 0.
void CurrentShader_Reset();
const CurrentShader& CurrentShader_Get();

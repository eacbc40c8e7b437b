// Drawing particle systems: each particle as its type's sprite image or as its shape's picture
// (engine/particles/particle_shapes.h),
// coloured, faded, scaled and turned, with additive blending for additive types. Built-in shapes go
// straight into the vertex batch as two triangles per particle, at the draw depth.
//
// The draw pass draws systems through the depth queries (rooms without layers) or through their layer
// elements (kind 6). Main thread only.
#pragma once

#include <cstdint>

// Draws the system in its draw order whatever its automatic-draw switch (nothing for a missing one).
void ParticleSystem_Draw(int32_t system);
// The drawing loop: particles from `from` while i != to, stepping by `step`.
void ParticleSystem_DrawRange(int32_t system, int32_t from, int32_t to, int32_t step);

// Depth queries over the systems that exist and draw automatically: the greatest depth (-1e9 when
// none); the greatest below a depth (-1e9 when none); drawing every such system within 0.01 of a
// depth, in index order; drawing one system when it draws automatically.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
void ParticleSystem_DrawIfAutomatic(int32_t system);

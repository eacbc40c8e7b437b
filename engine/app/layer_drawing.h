// The room's drawing within one view, between the draw-begin and draw-end events: either the room's
// layers from the highest depth down, each with its elements in list order, or, for a room without
// layers, the legacy scheme: the background slots behind, a merge by depth of instances, legacy tiles
// and particle systems, then the foreground slots.
//
// Legacy merge: each step draws the deepest remaining thing. At equal depth an instance goes before a
// particle system and before a tile, and a particle system goes before a tile. Depths given to the
// vertices are clamped to at most 11000; particle depths of -100000000 and below count as none.
//
// Particle systems are drawn through hooks that the particle system's start-up step installs
// (Particle_Init, engine/app/particle_steps.h); until then there are none (the highest depth is
// -1000000000). A layer that names a shader draws through the game shader table; tests may install
// hooks of their own in its place.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Every visible layer of the current room (nothing without one), then the batch is flushed.
void Render_DrawLayers(const int32_t view[4]);
// The legacy scheme for the current room.
void Render_DrawLegacyByDepth(const int32_t view[4]);

enum class LegacyDrawKind { Instance, Tile, Particles };

struct LegacyDrawStep {
    LegacyDrawKind kind;
    int32_t index;   // position in the instance or tile list; -1 for particles
    float depth;     // as drawn: min(depth, 11000)
    float itemDepth; // the item's own depth (the particle depth the systems are drawn at)
};

// The merge order of instances and tiles (each list ordered by depth, highest first) and the particle
// depths of the installed hooks; `draw` is called for each step in order.
void Render_MergeLegacy(const std::vector<float>& instanceDepths, const std::vector<float>& tileDepths,
                        const std::function<void(const LegacyDrawStep&)>& draw);

struct ParticleDrawHooks {
    float (*maxDepth)() = nullptr;                 // highest depth of any system; -1000000000 for none
    float (*nextDepthBelow)(float depth) = nullptr; // the next lower depth; -1000000000 for none
    void (*drawAtDepth)(float depth) = nullptr;     // the systems at that depth
    void (*drawIfAutomatic)(int32_t system) = nullptr;
};
void Render_SetParticleDrawHooks(const ParticleDrawHooks& hooks);

// Set and reset a shader by its resource id around a layer that has one.
void Render_SetLayerShaderHooks(void (*set)(int32_t shader), void (*reset)());

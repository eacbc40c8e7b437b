// What the particle systems need of the rooms above them: the current room's layers (where systems
// are placed as layer elements in version-2 mode), the room's size and speed and the measured frame
// rate (for the effects), and sprite drawing. The world installs the room hooks, the program's start-up
// the sprite hooks; until then there is no room (nothing is placed, sizes are unknown) and no sprite
// exists.
//
// Main thread only.
#pragma once

#include <cstdint>

// A layer as the particle systems see it.
struct ParticleLayerFacts {
    int32_t id = -1;
    int32_t depth = 0;
    bool dynamic = false;       // made by the engine for a depth
    const char* name = nullptr; // null for none; valid until the layer changes
};

// Where an element asked for on a layer by id went.
enum class ParticleLayerPlacement {
    None,      // no target room, or no layer with that id in it
    OtherRoom, // the layer is in the target room, which is not the current room: nothing placed
    Placed,    // added to the layer in the current room (the element id may be -1: adding failed)
};

struct ParticleRoomHooks {
    // A new element of the system on the dynamic layer of the current room at that depth (made when
    // missing); its id, -1 without a current room.
    int32_t (*addAtDepth)(int32_t system, int32_t depth);
    // A new element of the system on the layer with that id in the layer functions' target room.
    ParticleLayerPlacement (*addToLayer)(int32_t system, int32_t layerId, int32_t* elementId, int32_t* layerDepth);
    // A new element of the system on the current room's layer of that name (ignoring case), made at
    // the depth when there is none; its id, -1 when it could not be added.
    int32_t (*addToNamedLayer)(int32_t system, const char* name, int32_t depth);
    // Removes the element from the current room; a dynamic layer it leaves empty goes with it.
    void (*remove)(int32_t elementId);
    // The layer holding the element in the current room; false when there is no such element.
    bool (*elementLayer)(int32_t elementId, ParticleLayerFacts* facts);
    // The current room's size; false without a current room.
    bool (*roomSize)(int32_t* width, int32_t* height);
    // The current room's speed (steps per second; 0 without a room) and the frame rate measured over
    // the last second.
    int32_t (*roomSpeed)();
    int32_t (*measuredFps)();
};

struct ParticleSpriteHooks {
    // The sprite's image count; -1 when no sprite has that index.
    int32_t (*imageCount)(int32_t sprite);
    // Draws an image of the sprite (the index wraps by the image count); angle in degrees.
    void (*draw)(int32_t sprite, int32_t image, float x, float y, float xScale, float yScale, float angle,
                 uint32_t colour, float alpha);
};

// Installing null hooks (or a null member) puts back the form without rooms or sprites.
void Particle_SetRoomHooks(const ParticleRoomHooks* hooks);
void Particle_SetSpriteHooks(const ParticleSpriteHooks* hooks);
const ParticleRoomHooks& Particle_RoomHooks();
const ParticleSpriteHooks& Particle_SpriteHooks();

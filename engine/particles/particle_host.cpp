/*
 * Keeps the two hook tables the particle code calls for rooms and sprites, both filled at first
 * with functions that report no room and no sprite. The setters fill them member by member and put
 * a default wherever a null is given, so code that gets a table from the accessors can call its
 * members without a null test.
 */
#include "engine/particles/particle_host.h"

namespace {

int32_t NoAddAtDepth(int32_t, int32_t) { return -1; }
// The layer depth is left unwritten, so it holds nothing new after None.
ParticleLayerPlacement NoAddToLayer(int32_t, int32_t, int32_t* elementId, int32_t*) {
    *elementId = -1;
    return ParticleLayerPlacement::None;
}
int32_t NoAddToNamedLayer(int32_t, const char*, int32_t) { return -1; }
void NoRemove(int32_t) {}
bool NoElementLayer(int32_t, ParticleLayerFacts*) { return false; }
bool NoRoomSize(int32_t*, int32_t*) { return false; }
int32_t NoSpeed() { return 0; }
int32_t NoImages(int32_t) { return -1; }
void NoDraw(int32_t, int32_t, float, float, float, float, float, uint32_t, float) {}

const ParticleRoomHooks kNoRoom{NoAddAtDepth, NoAddToLayer, NoAddToNamedLayer, NoRemove, NoElementLayer, NoRoomSize,
                                NoSpeed,      NoSpeed};
const ParticleSpriteHooks kNoSprites{NoImages, NoDraw};

ParticleRoomHooks g_room = kNoRoom;
ParticleSpriteHooks g_sprites = kNoSprites;

template <typename T>
void Pick(T& into, T given, T fallback) {
    into = given ? given : fallback;
}

} // namespace

void Particle_SetRoomHooks(const ParticleRoomHooks* hooks) {
    // Nothing is kept from an earlier install: a table with only roomSize set puts the other seven
    // members back to their defaults. The pointers are copied, so the caller's struct may go away
    // afterwards.
    const ParticleRoomHooks h = hooks ? *hooks : kNoRoom;
    Pick(g_room.addAtDepth, h.addAtDepth, kNoRoom.addAtDepth);
    Pick(g_room.addToLayer, h.addToLayer, kNoRoom.addToLayer);
    Pick(g_room.addToNamedLayer, h.addToNamedLayer, kNoRoom.addToNamedLayer);
    Pick(g_room.remove, h.remove, kNoRoom.remove);
    Pick(g_room.elementLayer, h.elementLayer, kNoRoom.elementLayer);
    Pick(g_room.roomSize, h.roomSize, kNoRoom.roomSize);
    Pick(g_room.roomSpeed, h.roomSpeed, kNoRoom.roomSpeed);
    Pick(g_room.measuredFps, h.measuredFps, kNoRoom.measuredFps);
}

void Particle_SetSpriteHooks(const ParticleSpriteHooks* hooks) {
    const ParticleSpriteHooks h = hooks ? *hooks : kNoSprites;
    Pick(g_sprites.imageCount, h.imageCount, kNoSprites.imageCount);
    Pick(g_sprites.draw, h.draw, kNoSprites.draw);
}

const ParticleRoomHooks& Particle_RoomHooks() { return g_room; }
const ParticleSpriteHooks& Particle_SpriteHooks() { return g_sprites; }

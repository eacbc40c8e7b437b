// Particle systems: containers of live particles with their emitters, draw order, depth, offset and
// update and draw switches, held in one table and named by index (a free slot is reused by the next
// creation). In version-2 mode (the game header's) each system is an element of kind 6 on a layer of
// the current room; systems are carried across room changes (engine/world/particle_rooms.h calls the
// room steps here).
//
// Invalid system or emitter indices are never errors: setters do nothing, queries answer 0, false or
// -1. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct Particle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;
    float xPrevious = 0, yPrevious = 0;
    float speed = 0;
    float direction = 0;   // degrees, counter-clockwise, 0 = right
    float orientation = 0; // degrees
    uint32_t colour = 0;   // 0x00BBGGRR
    float alpha = 0;
    float size = 0;
    int32_t startImage = 0;
    int32_t seed = 0; // 0..99999, drives the wiggles
    // The cosine and sine of the direction it last moved in (the direction seldom changes, so the
    // motion does not compute them again every step).
    float movedDirection = 0, movedCos = 1, movedSin = 0;
};

enum ParticleDistribution : int32_t { kParticleDistrLinear = 0, kParticleDistrGaussian = 1, kParticleDistrInvGaussian = 2 };
enum ParticleRegionShape : int32_t {
    kParticleRegionRectangle = 0,
    kParticleRegionEllipse = 1,
    kParticleRegionDiamond = 2,
    kParticleRegionLine = 3,
};

struct ParticleEmitter {
    bool inUse = false;
    int32_t streamNumber = 0; // per step; -k: one particle with a chance of 1 in k
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = kParticleDistrLinear;
    int32_t shape = kParticleRegionRectangle;
    int32_t streamType = 0;
};

struct ParticleSystem {
    std::vector<Particle> particles; // the live particles, oldest first
    std::vector<ParticleEmitter> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

// ---- The table -------------------------------------------------------------------------------------------

// A new system: in version-2 mode on the layer with that id in the layer functions' target room (its
// depth becomes the layer's), or with -1 on the dynamic layer at depth 0 of the current room; a layer
// in another room than the current one also gives depth 0's dynamic layer. -1 when the layer cannot
// be found or the element cannot be added. Not persistent: destroyed at room end (version-2 mode).
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t system);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t system);
ParticleSystem* ParticleSystem_Get(int32_t system);
int32_t ParticleSystem_SlotCount();
int32_t ParticleSystem_Count();
// Frees the particles and emitters and sets the defaults (old to new, depth 0, position 0, 0, both
// automatic switches on). With relayer, a system whose element is missing or on a layer of depth
// other than 0 moves to the dynamic layer at depth 0 of the current room.
void ParticleSystem_Clear(int32_t system, bool relayer);

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t system, bool on);
// Stores the depth; the element moves to the dynamic layer at that depth (truncated) at the next
// pending-change step, once however often the depth changed.
void ParticleSystem_SetDepth(int32_t system, float depth);
// The pending-change step: moves every system whose depth changed, in the order of the changes.
void ParticleSystem_ApplyDepthMoves();
void ParticleSystem_MoveToDepthLayer(int32_t system);
// Version-2 mode: the id of the layer holding the system's element, -1 when there is none; moving
// the system to the layer with that id in the target room (its depth becomes the layer's). When the
// layer is not in the current room the system is left on no layer (element id -1).
int32_t ParticleSystem_GetLayer(int32_t system);
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);

int32_t ParticleSystem_ParticleCount(int32_t system);
void ParticleSystem_ClearParticles(int32_t system);
// The live particles of all systems together (kParticleMaxLive at most, particle_limits.h). Whatever
// adds particles to a system or removes them tells the count.
int32_t Particle_LiveTotal();
void Particle_CountLive(int32_t change);
// The limit on live particles; a test hook lowers it (below kParticleMaxLive; 0 or less puts it back).
int32_t Particle_LiveLimit();
void Particle_LowerLiveLimit(int32_t limit);

// Room end (version-2 mode): every system leaves the room; the non-persistent ones are destroyed and
// the others remember the name of the room layer they were on (not a dynamic one).
void ParticleSystem_RoomEnd();
// Room start (version-2 mode): every detached system goes onto the layer of its remembered name
// (made at its depth when missing), else onto the dynamic layer at its depth.
void ParticleSystem_RoomStart();

// ---- Emitters ------------------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system); // -1 when the system does not exist
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
// Prints a message on the debug console for a missing system or an emitter index outside the slots.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Emitters made and not destroyed since start-up.
int32_t ParticleEmitter_LiveCount();

// The calls rooms and instances make of the physics worlds, without linking them: the physics side
// installs what answers them (engine/world/physics_room.h).
#include "engine/world/physics_room.h"

#include "engine/world/room.h"

namespace {

// Constant initialisation puts the null pointers in place before any dynamic initialiser runs, so
// the physics side may install its calls during start-up and no later initialisation of this
// variable wipes them out.
constinit PhysicsRoomCalls g_calls{};

} // namespace

void Physics_InstallRoomCalls(const PhysicsRoomCalls& calls) { g_calls = calls; }

PhysicsWorld* Physics_RoomWorld(const CRoom* room) { return room ? room->physicsWorld : nullptr; }
bool Physics_RoomHasWorld(CRoom* room) { return Physics_RoomWorld(room) != nullptr; }

void Physics_CopyRoomWorld(CRoom* room, const CRoom& from, int32_t updateSpeed) {
    if (g_calls.copyRoomWorld) g_calls.copyRoomWorld(room, from, updateSpeed);
}

void Physics_DestroyRoomWorld(CRoom* room) {
    if (g_calls.destroyRoomWorld) g_calls.destroyRoomWorld(room);
}

void Physics_FreeInstanceObject(CInstance* instance) {
    if (g_calls.freeInstanceObject) g_calls.freeInstanceObject(instance);
}

void Physics_CreateBodyForInstance(CRoom* room, CInstance* instance, const PhysicsBodyShape& shape) {
    if (g_calls.createBodyForInstance) g_calls.createBodyForInstance(room, instance, shape);
}

// The room is ignored, because the body is reached through the instance's own link.
void Physics_DestroyBody(CRoom*, CInstance* instance) { Physics_FreeInstanceObject(instance); }

// Gives false when nothing is installed, the same answer as for a current room without a world.
bool Physics_StepWorld(int32_t frameRate, bool movePaths) {
    return g_calls.stepWorld && g_calls.stepWorld(frameRate, movePaths);
}

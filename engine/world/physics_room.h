// Rooms and their physics worlds: the world a room owns, the bodies of the room's instances, and one
// frame of the world in the motion phase (path followers moved, bodies stepped, instances set to
// their bodies, collision events raised from the contacts of the steps).
//
// Rooms and instances reach the worlds through the calls marked "installed" below
// (physics_room_calls.cpp), which the physics side (physics_room.cpp) installs when a program links
// it, as every program that registers the physics built-ins does. A program that does not link it
// (the headless program runner) carries no physics library and has no worlds: a room made from a
// resource room with physics on gets none, a frame steps none, and no instance has a body to free.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CInstance;
class CRoom;
class PhysicsWorld;

// The room's world (null without one) and the current room's.
PhysicsWorld* Physics_RoomWorld(const CRoom* room);
PhysicsWorld* Physics_CurrentWorld();
// Whether the current room has a physics world (a saved game cannot hold one).
bool Physics_CurrentRoomHasWorld();
// Gives a room a new world; when it has one already only the scale and update speed change.
void Physics_CreateRoomWorld(CRoom* room, float scale, int32_t updateSpeed);
// Installed. A running room made from `from`: a world with the settings of from's world, or, for a resource
// room with physics on, a new world of its scale, the frame rate and its gravity.
void Physics_CopyRoomWorld(CRoom* room, const CRoom& from, int32_t updateSpeed);
// Installed. Frees the physics objects of the current room's instances whose bodies are in the room's world,
// then the world (its joints' wrappers go with it).
void Physics_DestroyRoomWorld(CRoom* room);
// Installed. Frees the physics object of an instance (its joints, body and fixtures) and clears the link.
void Physics_FreeInstanceObject(CInstance* instance);

// The shape of the fixture an instance's body is made with: a circle of a radius, or a polygon of
// points (both in metres), and the body's offset from the instance in pixels.
struct PhysicsBodyShape {
    bool circle = false;
    float radius = 0;
    std::vector<std::pair<float, float>> points;
    float offsetX = 0, offsetY = 0;
};
bool Physics_RoomHasWorld(CRoom* room);
// Installed. The world makes the instance's body with the object's fixture settings and the shape given (points
// and radius in metres at the room's pixel-to-metre scale).
void Physics_CreateBodyForInstance(CRoom* room, CInstance* instance, const PhysicsBodyShape& shape);
void Physics_DestroyBody(CRoom* room, CInstance* instance);

// Installed. The motion phase: when the current room has a physics world, one frame of it at the frame rate
// (moving path followers when movePaths) and true; false without a world.
bool Physics_StepWorld(int32_t frameRate, bool movePaths);

// The installed calls, in the order of their declarations above.
struct PhysicsRoomCalls {
    void (*copyRoomWorld)(CRoom* room, const CRoom& from, int32_t updateSpeed);
    void (*destroyRoomWorld)(CRoom* room);
    void (*freeInstanceObject)(CInstance* instance);
    void (*createBodyForInstance)(CRoom* room, CInstance* instance, const PhysicsBodyShape& shape);
    bool (*stepWorld)(int32_t frameRate, bool movePaths);
};
void Physics_InstallRoomCalls(const PhysicsRoomCalls& calls);

// Instances as script objects: CInstance, the live instance of a game object, is a collectable script
// object (object type 1) whose variables live in its property map by id, like a struct's. Its
// prototype is one shared plain struct of class "[[Instance]]" with a native "toString", made with the
// first instance and kept alive by the global object container.
//
// An instance lives while it is in the game (the rooms code keeps it in the global object container)
// and afterwards while script values still refer to it; the collector then detaches it (PreFree) and
// deletes it.
//
// The record holds the built-in instance variables. The operations that keep them consistent with
// each other and with the rest of the game (setters with their recomputations, object changes, copies,
// paths, physics bodies, the saved record) are the rooms and instances code's (engine/world/
// instance_state.h); the room lists and the instance lists of objects are the lookup tables'
// (engine/core/instance_selection.h).
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"

class CCode;
class CInstance;
class CObjectResource;

// The path and timeline state of an instance, made on first use (13 words). The path origin is the
// room position at which the path's first point is placed; the timeline words are read and advanced
// by the timeline pump.
struct InstancePathState {
    int32_t pathIndex = -1;
    float pathPosition = 0;         // 0 .. 1
    float pathPositionPrevious = 0; // 0 .. 1
    float pathSpeed = 0;
    float pathScale = 0;
    float pathOrientation = 0;
    int32_t pathEndAction = 0;
    float pathOriginX = 0;
    float pathOriginY = 0;
    int32_t timelineIndex = -1;
    float timelinePrevious = 0;
    float timelinePosition = 0;
    float timelineSpeed = 1;
};

// An instance's bounding box in whole pixels, inclusive on all sides.
struct InstanceBounds {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A place in one of the collision lists of the rooms code (the instances whose tree entry must be
// refreshed, the instances that search for collision partners): the neighbours, the list holding it
// (null: none) and the instance it belongs to.
struct InstanceListLink {
    InstanceListLink* next = nullptr;
    InstanceListLink* prev = nullptr;
    const void* owner = nullptr;
    CInstance* instance = nullptr;
};

class CInstance : public PLObjectBase {
public:
    // The game's instance-variable count as slot count (no slot array), unset as default kind, object
    // type 1, the "[[Instance]]" prototype; registered with the collector; with the object-runtime flag
    // the built-in variables that the engine object does not expose as accessor properties of their
    // routines (attribute bits 1, JS_AddBuiltinVariableAccessors). Then the installed
    // object setter gives the instance its object (entering its object's lists when asked).
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool enterLists);
    // Detaches the instance as PreFree does (nothing left to do when PreFree ran), clears its
    // sequence-instance link and the weak references to it.
    ~CInstance() override;

    // Marks the instance and queues its sequence instance.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Release the contents, then delete the instance.
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;
    // Detaches the dead instance from the game, then clears the weak references to it.
    void PreFree() override;

    // Gives up the physics object and the other per-instance extra data.
    void FreeExtraData();
    // The path and timeline state, made when missing.
    InstancePathState* PathState();

    float x = 0;
    float y = 0;
    int32_t id = 0;
    int32_t objectIndex = -1;
    CObjectResource* objectResource = nullptr;   // the object resource it is an instance of; null while none
    CObjectResource* previousObject = nullptr;   // during an object change in a pass: the object whose
                                                 // instance lists still hold the instance
    void* physicsObject = nullptr;               // its physics body
    void* skeletonState = nullptr;               // its skeleton-animation state
    PLObjectBase* sequenceInstance = nullptr;    // the value of sequence_instance, marked with it
    InstancePathState* pathState = nullptr;      // owned; null until first use

    // Room and event state (engine/world): the instance flags (kInstanceFlag* of
    // engine/core/instance_selection.h and engine/world/instance_state.h), its depth, the pass counter's
    // value when it was made, its creation and pre-create code from the room data (none: null), its
    // layer (-1 none) and the collision pass in which it last searched for partners.
    uint32_t flags = 0;
    float depth = 0;
    int64_t creationStamp = 0;
    CCode* creationCode = nullptr;
    CCode* preCreateCode = nullptr;
    int32_t layerId = -1;
    int32_t collisionPassStamp = 0;
    InstanceListLink collisionEventLink;
    InstanceListLink collisionRefreshLink;
    // Sprite and mask (-1 none; a mask of -1 means the sprite is the mask).
    int32_t spriteIndex = -1;
    int32_t maskIndex = -1;
    // Animation: the frame position and its advance per step; the frame count when image_index was
    // last read (-1 after a sprite change); for sprites whose frames a sequence drives, the position in
    // that sequence matching image_index, its value before the last move, and the direction (+1 or -1).
    float imageIndex = 0;
    float imageSpeed = 1;
    float lastFrameCount = -1;
    float sequenceFramePosition = 0;
    float previousSequenceFramePosition = 0;
    float sequenceDirection = 1;
    // Drawing: scale, angle in degrees, blend colour (0xBBGGRR) and alpha.
    float imageXScale = 1;
    float imageYScale = 1;
    float imageAngle = 0;
    uint32_t imageBlend = 0xFFFFFF;
    float imageAlpha = 1;
    // Motion: start and previous position, direction in degrees, speeds in pixels per step.
    float xstart = 0, ystart = 0;
    float xprevious = 0, yprevious = 0;
    float direction = 0, speed = 0;
    float friction = 0;
    float gravityDirection = 270, gravity = 0;
    float hspeed = 0, vspeed = 0;
    InstanceBounds bbox;
    // Alarm counters 0-11 (-1 off).
    int32_t alarm[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The mouse enter/leave test (engine/world/input_events.h): bits 0-1 the last result (1 inside,
    // 2 outside), bits 2-3 which of them changed at that test. A new instance is outside, unchanged.
    uint16_t mouseOverState = 2;

private:
    void DetachFromGame();
};

// What gives a new instance its object: the rooms and instances code installs it
// (Instance_SetObjectIndex, engine/world/instance_state.h). Without one, a new instance only records
// the object index. Null puts that back.
using InstanceObjectSetter = void (*)(CInstance* instance, int32_t objectIndex, bool addToLists);
void Instance_SetObjectSetter(InstanceObjectSetter setter);

// What takes an instance out of the rooms code's structures that outlive a room's lists (the collision
// tree and its lists) when the instance leaves the game: the rooms code installs it. Null: nothing.
using InstanceDetachHook = void (*)(CInstance* instance);
void Instance_SetDetachHook(InstanceDetachHook hook);
// What frees an instance's physics object (its body, joints and fixtures) when the instance gives
// up its extra data: the physics world code installs it. Null: the link is only cleared.
using InstancePhysicsFreeHook = void (*)(CInstance* instance);
void Instance_SetPhysicsFreeHook(InstancePhysicsFreeHook hook);
// What frees an instance's skeleton-animation state when the instance gives up its extra data: the
// skeleton code installs it. Null: the link is only cleared.
using InstanceSkeletonFreeHook = void (*)(CInstance* instance);
void Instance_SetSkeletonFreeHook(InstanceSkeletonFreeHook hook);

// The shared "[[Instance]]" prototype, made on first use (the first instance makes it).
PLObjectBase* Instance_GetPrototype();

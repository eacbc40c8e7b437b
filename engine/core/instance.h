// Instances as script objects: CInstance, the live instance of a game object, is a collectable script
// object (object type 1) whose variables live in its property map by id, like a struct's. Its
// prototype is one shared plain struct of class "[[Instance]]" with a native "toString", made with the
// first instance and kept alive by the global object container.
//
// An instance lives while it is in the game (the rooms code keeps it in the global object container)
// and afterwards while script values still refer to it; the collector then detaches it (PreFree) and
// deletes it.
//
// First form: the least record that the object model and the collector read. The rooms and instances
// code completes it (position and motion, sprite, alarms, the room lists, the instance lists of its
// object, the collision tree, physics and skeleton animation, the built-in accessors); the game fields
// below are placeholders that only hold their values.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"

class CCode;

class CInstance : public PLObjectBase {
public:
    // The game's instance-variable count as slot count (no slot array), unset as default kind, object
    // type 1, the "[[Instance]]" prototype; registered with the collector.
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

    // Game fields (placeholders until the instance code completes them).
    float x = 0;
    float y = 0;
    int32_t id = 0;
    int32_t objectIndex = -1;
    void* objectResource = nullptr;          // the object resource it is an instance of
    void* physicsObject = nullptr;           // its physics object
    void* skeletonState = nullptr;           // its skeleton-animation state
    PLObjectBase* sequenceInstance = nullptr; // the value of sequence_instance, marked with it

    // Room and event state (engine/world): the instance flags (kInstanceFlag* of
    // engine/core/instance_selection.h), its depth, its twelve alarms (-1 off), the pass counter's value
    // when it was made, its creation and pre-create code from the room data (none: null).
    uint32_t flags = 0;
    float depth = 0;
    // Animation: the frame position and its advance per step.
    float imageIndex = 0;
    float imageSpeed = 1;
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
    // The timeline this instance runs (-1 none), its position, previous position and speed per step.
    int32_t timelineIndex = -1;
    float timelinePosition = 0, timelinePrevious = 0, timelineSpeed = 1;
    int32_t alarm[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int64_t creationStamp = 0;
    CCode* creationCode = nullptr;
    CCode* preCreateCode = nullptr;

private:
    void DetachFromGame();
};

// The shared "[[Instance]]" prototype, made on first use (the first instance makes it).
PLObjectBase* Instance_GetPrototype();

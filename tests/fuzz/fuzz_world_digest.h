// A digest of a running game's world for the built-in fuzz target, which makes its small world again
// only after an input that changed it (remaking it is most of an input's time, and most inputs leave
// it as it was).
//
// Covered: the instance lists in order and each object's instance list; the object table (names,
// sprites, masks, depths, parents, physics settings, flags and event handlers); the room table and
// order, the room states and the current room (sizes, speed, colours, views, backgrounds, physics
// settings, instance and tile records, kept instances, the creation list, every layer with its
// elements and what they own, the room's maps); the room's physics world (its settings, gravity,
// bodies, collision categories and particles); the cameras; the tables of sequences, sequence
// instances and animation curves; the id counters of instances, tiles and layer elements. The
// collectable objects of the world (instances, sequences and their parts, ...) are covered by the
// object digests (tests/fuzz/fuzz_object_digest.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/physics/physics_world.h"
#include "engine/sequence/anim_curve.h"
#include "engine/sequence/sequence.h"
#include "engine/sequence/sequence_instance.h"
#include "engine/world/camera.h"
#include "engine/world/layer.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "tests/fuzz/fuzz_object_digest.h"

namespace fuzzworld {

using fuzzdigest::Hash;

// Takes the value's object representation, sizeof value bytes, so padding and pointer members go
// in as they lie in memory. A pointer counts by its address only: whatever it leads to has to be
// hashed separately, as the callers below do for lists and buffers. Floats are compared by bits,
// so 0.0f and -0.0f differ.
template <typename T>
FUZZ_DIGEST_UNCOUNTED void Raw(Hash& h, const T& value) {
    h.Bytes(&value, sizeof value);
}

// Hashes the characters up to the terminator rather than the pointer, so a name rewritten in place
// shows. A null pointer mixes a single 0 and is never read.
FUZZ_DIGEST_UNCOUNTED inline void Text(Hash& h, const char* text) {
    if (!text) {
        h.Mix(0);
        return;
    }
    h.Bytes(text, std::char_traits<char>::length(text));
}

// A map's entries in any order, and its count.
FUZZ_DIGEST_UNCOUNTED inline void Map(Hash& h, const CHashMap& map) {
    // Each entry is hashed alone and the results are added, so the slot an entry sits in has no
    // effect: entries hashing to 5 and 9 give 14 either way round. The unsigned sum may wrap
    // harmlessly.
    uint64_t sum = 0;
    // HasSlots is asked first, so a map without slots skips the loop and contributes a sum of 0
    // and its count.
    for (int32_t i = 0; map.HasSlots() && i < map.Capacity(); ++i) {
        const CHashMap::Slot& slot = map.SlotAt(i);
        if (slot.hash == 0) continue;
        Hash one;
        // Going through uint32_t stops sign extension: a key of -1 enters as 0xFFFFFFFF, with the
        // upper 32 bits zero.
        one.Mix(static_cast<uint64_t>(static_cast<uint32_t>(slot.key)));
        one.Mix(reinterpret_cast<uintptr_t>(slot.value));
        sum += one.Value();
    }
    h.Mix(sum);
    h.Mix(static_cast<uint64_t>(map.Count()));
}

// The kind alone picks the static_cast, which is unchecked, so it must match the element's real
// type. The cast matters because Raw uses the static type's size: hashing *e directly would take
// only the CLayerElement part. The next link lies within those bytes, so relinking shows as well.
FUZZ_DIGEST_UNCOUNTED inline void Element(Hash& h, const CLayerElement* e) {
    h.Mix(e->kind);
    switch (e->kind) {
    case kLayerElementBackground: {
        const auto* b = static_cast<const CLayerBackgroundElement*>(e);
        Raw(h, *b);
        // The element's bytes hold only the data pointer, so the pointed-to block is hashed too,
        // and a change made in place is seen.
        if (b->data) Raw(h, *b->data);
        break;
    }
    case kLayerElementInstance: Raw(h, *static_cast<const CLayerInstanceElement*>(e)); break;
    case kLayerElementOldTiles: {
        const auto* t = static_cast<const CLayerOldTileElement*>(e);
        Raw(h, *t);
        for (const LegacyTileBlock* block = t->blocks.first; block; block = block->next) Raw(h, *block);
        break;
    }
    case kLayerElementSprite: Raw(h, *static_cast<const CLayerSpriteElement*>(e)); break;
    case kLayerElementTilemap: {
        const auto* t = static_cast<const CLayerTilemapElement*>(e);
        Raw(h, *t);
        // The cells live outside the element. Both dimensions are checked before the casts,
        // because a negative one would become a huge size_t; the product is then formed in size_t.
        // A 4 by 3 map hashes 12 cells, 48 bytes.
        if (t->cells && t->width > 0 && t->height > 0)
            h.Bytes(t->cells, sizeof(uint32_t) * static_cast<size_t>(t->width) * static_cast<size_t>(t->height));
        break;
    }
    case kLayerElementParticleSystem: Raw(h, *static_cast<const CLayerParticleElement*>(e)); break;
    case kLayerElementTile: Raw(h, *static_cast<const CLayerTileElement*>(e)); break;
    case kLayerElementSequence: Raw(h, *static_cast<const CLayerSequenceElement*>(e)); break;
    // A kind without a case of its own is hashed by its base part only. A new element type needs a
    // case here for its own fields to count.
    default: Raw(h, *e); break;
    }
}

// Fields are taken one by one instead of with Raw over the whole layer, so that the name counts by
// its text and the two scripts by ValueHash. A field added to CLayer is therefore not covered
// until it is added here.
FUZZ_DIGEST_UNCOUNTED inline void Layer(Hash& h, const CLayer* layer) {
    h.Mix(reinterpret_cast<uintptr_t>(layer));
    h.Mix(static_cast<uint64_t>(layer->id));
    h.Mix(static_cast<uint64_t>(layer->depth));
    Raw(h, layer->x);
    Raw(h, layer->y);
    Raw(h, layer->hspeed);
    Raw(h, layer->vspeed);
    h.Mix(layer->visible);
    h.Mix(layer->beingDestroyed);
    h.Mix(layer->automatic);
    Text(h, layer->name);
    h.Mix(fuzzdigest::ValueHash(layer->beginScript));
    h.Mix(fuzzdigest::ValueHash(layer->endScript));
    h.Mix(static_cast<uint64_t>(layer->shader));
    h.Mix(reinterpret_cast<uintptr_t>(layer->gcProxy));
    h.Mix(static_cast<uint64_t>(layer->elements.count));
    for (const CLayerElement* e = layer->elements.first; e; e = e->next) Element(h, e);
}

// The address is mixed before the null test, so having no world still leaves its mark, and a world
// appearing or going away changes the digest.
FUZZ_DIGEST_UNCOUNTED inline void Physics(Hash& h, PhysicsWorld* world) {
    h.Mix(reinterpret_cast<uintptr_t>(world));
    if (!world) return;
    Raw(h, world->scale);
    h.Mix(static_cast<uint64_t>(world->updateSpeed));
    h.Mix(static_cast<uint64_t>(world->iterations));
    h.Mix(world->paused);
    float gx = 0, gy = 0;
    world->GetGravity(&gx, &gy);
    Raw(h, gx);
    Raw(h, gy);
    h.Mix(reinterpret_cast<uintptr_t>(world->currentContact));
    // Instance and object are paired by address, in the order the world visits them. The object's
    // contents are not read here.
    world->ForEachInstanceBody([&](CInstance* instance, PhysicsObject* object) {
        h.Mix(reinterpret_cast<uintptr_t>(instance));
        h.Mix(reinterpret_cast<uintptr_t>(object));
    });
    for (int i = 0; i < kPhysicsCategoryCount; ++i) Raw(h, world->Category(i));
    PhysicsParticles& particles = world->Particles();
    h.Mix(static_cast<uint64_t>(particles.maxCount));
    Raw(h, particles.radius);
    Raw(h, particles.density);
    Raw(h, particles.damping);
    Raw(h, particles.gravityScale);
    for (int32_t i = 0; i < particles.Count(); ++i) Raw(h, particles.At(i));
    h.Mix(static_cast<uint64_t>(particles.Count()));
    for (int32_t i = 0; i < particles.GroupSlotCount(); ++i) {
        const PhysicsParticleGroup* group = particles.Group(i);
        // An empty slot mixes 0 and a used one 1, so the same group in a different slot gives a
        // different digest.
        h.Mix(group != nullptr);
        if (group) Raw(h, *group);
    }
    const PhysicsParticleGroupDef& def = particles.groupDef;
    h.Mix(def.flags);
    h.Mix(def.groupFlags);
    // Hashes the whole run of members from x up to, but not including, points, so it depends on
    // their declaration order. With x at offset 8 and points at 64 it would take 56 bytes. A
    // member declared before x or after points needs a line of its own, as the two flag words
    // have.
    h.Bytes(&def.x, reinterpret_cast<const char*>(&def.points) - reinterpret_cast<const char*>(&def.x));
    // The points are hashed by value, since the container's own bytes need not show a change to
    // its elements.
    for (const auto& [x, y] : def.points) {
        Raw(h, x);
        Raw(h, y);
    }
}

// Serves both the room table and the room states, either of which may hand it null. Lists are
// walked in order with their sizes mixed after them, so a reordering counts as a change.
FUZZ_DIGEST_UNCOUNTED inline void Room(Hash& h, const CRoom* room) {
    h.Mix(reinterpret_cast<uintptr_t>(room));
    if (!room) return;
    Text(h, room->name.c_str());
    Text(h, room->caption.c_str());
    h.Mix(static_cast<uint64_t>(room->speed));
    h.Mix(static_cast<uint64_t>(room->width));
    h.Mix(static_cast<uint64_t>(room->height));
    h.Mix(room->persistent);
    h.Mix(static_cast<uint64_t>(room->colour));
    h.Mix(room->showColour);
    h.Mix(room->enableViews);
    h.Mix(room->viewClear);
    h.Mix(room->clearDisplay);
    h.Mix(reinterpret_cast<uintptr_t>(room->creationCode));
    Raw(h, room->backgrounds);
    Raw(h, room->views);
    h.Mix(room->physics);
    h.Mix(static_cast<uint64_t>(room->gravityX));
    h.Mix(static_cast<uint64_t>(room->gravityY));
    Raw(h, room->pixelsToMetres);
    Physics(h, room->physicsWorld);
    for (const RoomInstanceRecord& r : room->instances) Raw(h, r);
    h.Mix(room->instances.size());
    for (const RoomTile& t : room->tiles) Raw(h, t);
    h.Mix(room->tiles.size());
    h.Mix(room->ownsCodes);
    // Kept instances go in by address; their contents are not followed.
    for (const CInstance* i : room->kept) h.Mix(reinterpret_cast<uintptr_t>(i));
    h.Mix(room->kept.size());
    for (int32_t id : room->creationList) h.Mix(static_cast<uint64_t>(id));
    h.Mix(room->creationList.size());
    for (const CLayer* layer = room->firstLayer; layer; layer = layer->next) Layer(h, layer);
    h.Mix(reinterpret_cast<uintptr_t>(room->lastLayer));
    h.Mix(static_cast<uint64_t>(room->layerCount));
    h.Mix(static_cast<uint64_t>(room->layerOwnership));
    // The maps go through Map, so a rehash that moves entries without changing them leaves the
    // digest alone.
    Map(h, room->layerMap);
    Map(h, room->elementMap);
    Map(h, room->instanceElementMap);
    for (int32_t id : room->sequenceElements) h.Mix(static_cast<uint64_t>(id));
    h.Mix(room->sequenceElements.size());
}

FUZZ_DIGEST_UNCOUNTED inline void Object(Hash& h, const CObjectResource* o) {
    h.Mix(reinterpret_cast<uintptr_t>(o));
    if (!o) return;
    Text(h, o->name.c_str());
    // A braced list in a range-for needs one common type, so a field of another type will not
    // compile here and belongs in a loop of its own, like the bool and float ones below.
    for (int32_t v : {o->index, o->spriteIndex, o->maskIndex, o->depth, o->parentIndex, o->shape, o->collisionGroup})
        h.Mix(static_cast<uint64_t>(v));
    for (bool v : {o->usesPhysics, o->sensor, o->awake, o->kinematic}) h.Mix(v);
    for (float v : {o->density, o->restitution, o->linearDamping, o->angularDamping, o->friction}) Raw(h, v);
    for (const auto& [x, y] : o->physicsVertices) {
        Raw(h, x);
        Raw(h, y);
    }
    h.Mix(o->physicsVertices.size());
    h.Mix(o->flags);
    // Handlers count by address, so replacing one shows but editing one in place does not. Pairs
    // are mixed in the container's iteration order, unlike the entries in Map.
    for (const auto& [key, handler] : o->events) {
        h.Mix(static_cast<uint64_t>(key));
        h.Mix(reinterpret_cast<uintptr_t>(handler));
    }
    h.Mix(o->events.size());
    for (const CEvent* handler : o->ownEvents) h.Mix(reinterpret_cast<uintptr_t>(handler));
    h.Mix(o->ownEvents.size());
    // Instances are looked up by the object's own index, not by its position in the table being
    // walked.
    for (int32_t k = 0, n = Object_InstanceCount(o->index); k < n; ++k)
        h.Mix(reinterpret_cast<uintptr_t>(Object_InstanceAt(o->index, k)));
}

FUZZ_DIGEST_UNCOUNTED inline void Cameras(Hash& h) {
    CCameraManager& manager = CameraManager();
    h.Mix(static_cast<uint64_t>(manager.GetCapacity()));
    // Every id below the capacity is visited, and one without a camera mixes 0, so the id a camera
    // sits at is part of the result.
    for (int32_t id = 0; id < manager.GetCapacity(); ++id) {
        const CCamera* camera = manager.Find(id);
        h.Mix(reinterpret_cast<uintptr_t>(camera));
        if (camera) Raw(h, *camera);
    }
    for (int32_t entry = 0; entry < 9; ++entry) h.Mix(reinterpret_cast<uintptr_t>(manager.GetViewCamera(entry)));
    h.Mix(reinterpret_cast<uintptr_t>(manager.GetActive()));
    h.Mix(reinterpret_cast<uintptr_t>(manager.GetScriptInstance()));
}

// The world's tables (see the top of the file).
FUZZ_DIGEST_UNCOUNTED inline uint64_t Tables() {
    // One Hash runs through all the helpers, so the order of the calls is part of the result.
    // Since addresses go in, digests can only be compared within one process.
    Hash h;
    for (InstanceListKind kind : {InstanceListKind::RoomActive, InstanceListKind::PendingChange,
                                  InstanceListKind::PendingActivation, InstanceListKind::RoomDeactivated}) {
        const int32_t n = InstanceList_Count(kind);
        // The count goes before the entries to keep neighbouring lists apart: {A} then {} mixes 1,
        // A, 0, while {} then {A} mixes 0, 1, A.
        h.Mix(static_cast<uint64_t>(n));
        for (int32_t k = 0; k < n; ++k) h.Mix(reinterpret_cast<uintptr_t>(InstanceList_At(kind, k)));
    }
    for (const CObjectResource* o : Object_IndexTable()) Object(h, o);
    h.Mix(static_cast<uint64_t>(Room_Count()));
    for (int32_t r = 0; r < Room_Count(); ++r) Room(h, Room_Data(r));
    for (int32_t r : Room_GetOrder()) h.Mix(static_cast<uint64_t>(r));
    h.Mix(static_cast<uint64_t>(Room_StateCount()));
    for (int32_t r = 0; r < Room_StateCount(); ++r) Room(h, Room_State(r));
    h.Mix(reinterpret_cast<uintptr_t>(Room_GetCurrent()));
    // The counters can reveal an input that made something and destroyed it again, leaving the
    // lists as they were.
    h.Mix(static_cast<uint64_t>(Room_GetLastInstanceId()));
    h.Mix(static_cast<uint64_t>(Room_GetLastTileId()));
    h.Mix(static_cast<uint64_t>(Layer_PeekElementId()));
    Cameras(h);
    h.Mix(static_cast<uint64_t>(Sequence_TableLength()));
    // Entries here and in the two tables below are mixed by address, so this notices one added,
    // removed or replaced, not one edited in place.
    for (int32_t i = 0; i < Sequence_TableLength(); ++i) h.Mix(reinterpret_cast<uintptr_t>(Sequence_Data(i)));
    h.Mix(static_cast<uint64_t>(SequenceInstance_TableLength()));
    for (int32_t i = 0; i < SequenceInstance_TableLength(); ++i) h.Mix(reinterpret_cast<uintptr_t>(SequenceInstance_Get(i)));
    h.Mix(static_cast<uint64_t>(AnimCurve_TableLength()));
    for (int32_t i = 0; i < AnimCurve_TableLength(); ++i) h.Mix(reinterpret_cast<uintptr_t>(AnimCurve_Data(i)));
    return h.Value();
}

} // namespace fuzzworld

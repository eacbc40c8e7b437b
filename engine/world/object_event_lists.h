// Object event lists: for each (event type, subtype) the objects that have a handler, own or
// inherited, in object-index order. The pumps walk these lists and each listed object's own
// instances. Rebuilt at game start (and when handlers or parents change), with the collision pairs.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

void ObjectLists_Rebuild();

// The object pairs with collision handlers, for the physics world: the object with the handler first.
// A pair whose objects handle each other is listed once, lower index first. Listed only when the game
// uses collision built-ins (the header's function classifications) or some object uses physics;
// otherwise the list stays empty and only the objects' collision flags are set.
struct CollisionPair {
    int32_t first, second;
    bool active = true;
};
void ObjectLists_BuildCollisionPairs();
const std::vector<CollisionPair>& ObjectLists_GetCollisionPairs();
// Whether the game uses the collision built-ins (true until the header says otherwise).
void ObjectLists_SetCollisionFunctionsUsed(bool used);
// The list for (type, subtype); empty for types without lists (collision, trigger, clean up) and for
// subtypes beyond a type's last listed one.
const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype);
void ObjectLists_FreeAll();

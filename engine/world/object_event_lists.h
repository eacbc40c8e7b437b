// Object event lists: for each (event type, subtype) the objects that have a handler, own or
// inherited, in object-index order. The pumps walk these lists and each listed object's own
// instances. Rebuilt at game start (and when handlers or parents change).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

void ObjectLists_Rebuild();
// The list for (type, subtype); empty for types without lists (collision, trigger, clean up) and for
// subtypes beyond a type's last listed one.
const std::vector<int32_t>& ObjectLists_Get(int32_t type, int32_t subtype);
void ObjectLists_FreeAll();

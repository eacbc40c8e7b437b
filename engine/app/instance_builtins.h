// The instance built-ins (instance_create_*, instance_copy, instance_change, instance_destroy,
// instance_exists, instance_find, instance_number, instance_nearest, instance_furthest, instance_id_get,
// instance_activate_* and instance_deactivate_*): their bodies by name, registered in the game family's
// order by Game_RegisterFunctions (engine/app/game_builtins.cpp).
//
// Instance results: in the prototype object model (the header's info flag 0x8000) instance_create_depth,
// instance_create_layer and instance_find give the instance itself as an object value (a missing one an
// object value holding none); otherwise its id as a real, or their failure values.
//
// Main thread only.
#pragma once

#include <span>

#include "engine/core/code/builtin_table.h"

std::span<const BuiltinBody> InstanceBuiltins_Bodies();

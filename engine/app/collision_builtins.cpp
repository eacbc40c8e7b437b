#include "engine/app/collision_builtins.h"

// First form: none yet; the collision tree and its queries complete this list.
std::span<const BuiltinBody> CollisionBuiltins_Bodies() { return {}; }

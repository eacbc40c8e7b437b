#include "engine/app/motion_builtins.h"

// First form: none yet; the collision tree and its queries complete this list.
std::span<const BuiltinBody> MotionBuiltins_Bodies() { return {}; }

#include "engine/world/instance_search.h"

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"

// First form: the collision queries complete both searches (and this file goes with their arrival).
PLObjectBase* Command_InstanceNearest(float, float, int32_t) {
    Error_Runtime("%s is not available yet", Builtin_GetCurrentName());
    return nullptr;
}

PLObjectBase* Command_InstanceFurthest(float, float, int32_t) {
    Error_Runtime("%s is not available yet", Builtin_GetCurrentName());
    return nullptr;
}

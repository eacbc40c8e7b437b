/*
 * Both queries answer as if no run is active.
 */
#include "engine/core/code/vm_run_info.h"

// `info` stays unwritten.
bool VM_GetActiveRunErrorInfo(VMRunErrorInfo* /*info*/) {
    return false;
}

PLObjectBase* VM_GetRunningStaticObject() {
    return nullptr;
}

/*
 * Answers null on each call, so callers must cope with having no global object.
 */
#include "engine/code/global_object.h"

PLObjectBase* Variable_GetGlobalObject() {
    return nullptr;
}

/*
 * Fails the call with a runtime error and leaves the result and arguments untouched.
 */
#include "engine/core/code/builtin_stand_in.h"

#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"

void Builtin_NotAvailableYet(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    Error_Runtime("%s is not available yet", Builtin_GetCurrentName());
}

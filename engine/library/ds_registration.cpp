/*
 * Sets up the script interface of the data structures: it registers the two built-ins that serve
 * all kinds, then runs each kind's own registrar. The two bodies only convert their arguments and
 * pass them on to DS_SetPrecision and DS_Exists.
 */
#include "engine/library/ds_registration.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_grid_builtins.h"
#include "engine/library/ds_list_builtins.h"
#include "engine/library/ds_map_builtins.h"
#include "engine/library/ds_priority_builtins.h"
#include "engine/library/ds_queue_builtins.h"
#include "engine/library/ds_stack_builtins.h"
#include "engine/library/ds_tables.h"

void F_DsSetPrecision(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                      RValue* args) {
    DS_SetPrecision(Arg_GetReal(args, 0));
}

void F_DsExists(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    const int32_t kind = Arg_GetInt32(args, 1);
    // The answer is stored as a real, 1 or 0, not as a boolean value.
    RValue_SetReal(&result, DS_Exists(index, kind) ? 1.0 : 0.0);
}

void DS_RegisterFunctions() {
    Code_Function_Add("ds_set_precision", F_DsSetPrecision, 1);
    Code_Function_Add("ds_exists", F_DsExists, 2);
    // A built-in added to one family moves the ids of the families registered below it.
    DsStack_RegisterFunctions();
    DsQueue_RegisterFunctions();
    DsList_RegisterFunctions();
    DsMap_RegisterFunctions();
    DsPriority_RegisterFunctions();
    DsGrid_RegisterFunctions();
}

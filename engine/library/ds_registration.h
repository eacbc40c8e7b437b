// Registration of the data-structure built-ins, and the two built-ins that belong to no single kind:
// ds_set_precision and ds_exists.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Registers all 136 data-structure built-ins, in this order: ds_set_precision 1, ds_exists 2, then the
// stack, queue, list, map (the secure save and load built-ins last), priority-queue and grid built-ins,
// each kind in its own registrar's order. Called once at start-up in the engine's family order; the
// function ids follow from it.
void DS_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
// (x): the containers' comparison tolerance becomes |x|. No result.
void F_DsSetPrecision(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// (index, kind) -> 1 when index is live in the table of that kind (1 to 6), else 0.
void F_DsExists(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The stack built-ins (ds_stack_*): script access to last-in, first-out stacks addressed by an index
// into the stack table (engine/library/ds_tables.h).
//
// Every built-in but ds_stack_create checks its stack index first and raises "Data structure with
// index does not exist." for a dead one (ds_stack_copy checks the destination, then the source). Values
// handed back (pop, top) are copies; an empty stack gives undefined.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// A new empty stack at a new stack index (the table's allocation rule); returns the index.
int32_t DsStack_Create();

// Registers, in this order: ds_stack_create 0, ds_stack_destroy 1, ds_stack_clear 1, ds_stack_copy 2,
// ds_stack_size 1, ds_stack_empty 1, ds_stack_push -1, ds_stack_pop 1, ds_stack_top 1,
// ds_stack_write 1, ds_stack_read 2.
void DsStack_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
#define DOREVU_DS_STACK_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// () -> a new empty stack's index.
DOREVU_DS_STACK_BUILTIN(F_DsStackCreate);
// (stack): destroys it and frees its index; a dead index raises the error.
DOREVU_DS_STACK_BUILTIN(F_DsStackDestroy);
// (stack): removes every value.
DOREVU_DS_STACK_BUILTIN(F_DsStackClear);
// (stack, source): makes stack a copy of source.
DOREVU_DS_STACK_BUILTIN(F_DsStackCopy);
// (stack) -> the number of values.
DOREVU_DS_STACK_BUILTIN(F_DsStackSize);
// (stack) -> 1 when empty, else 0.
DOREVU_DS_STACK_BUILTIN(F_DsStackEmpty);
// (stack, value, ...): pushes each value in argument order (the last ends on top). Fewer than two
// arguments raise "Data structure with index does not exist." before the index is looked at.
DOREVU_DS_STACK_BUILTIN(F_DsStackPush);
// (stack) -> the removed top value / the top value (undefined when empty).
DOREVU_DS_STACK_BUILTIN(F_DsStackPop);
DOREVU_DS_STACK_BUILTIN(F_DsStackTop);
// (stack) -> the text form. (stack, text[, legacy]): rebuilds the stack from a text form; legacy
// applies only with exactly three arguments, when the third read as an int32 is above 0.
DOREVU_DS_STACK_BUILTIN(F_DsStackWrite);
DOREVU_DS_STACK_BUILTIN(F_DsStackRead);
#undef DOREVU_DS_STACK_BUILTIN

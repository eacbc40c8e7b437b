// The ids under which the debugger link shows script objects and arrays.
//
// A value that holds an object or an array travels to the debugger as a 64-bit id, never as an
// address: the link hands the id out when it first writes the object and keeps the object beside it
// in its own table. A request that names an object (reading its variables or slots) gives the id back;
// the id is looked up in that table and refused when the link never handed it out or when its object
// has gone (the table holds each object through a weak reference, which the object's death clears),
// so nothing the debugger sends is used as a pointer. An id stays with its object for as long as the
// object lives; ids are never handed out twice.
//
// Main thread only.
#pragma once

#include <cstdint>

class PLObjectBase;

// The object's id (0 for null); the first call for an object makes its weak reference.
uint64_t DebugLink_ObjectId(PLObjectBase* object);
// The live object behind an id the link handed out, else null.
PLObjectBase* DebugLink_ResolveObjectId(uint64_t id);
// Forgets every id (a new debugger session); ids handed out before are refused from then on.
void DebugLink_ForgetObjectIds();

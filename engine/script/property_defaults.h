// The default property operations of script objects, installed as native property callbacks.
//
// First form: the object runtime completes it (define and delete, the array and arguments variants).
#pragma once

struct RValue;
class PLObjectBase;

// The result becomes unset; when the object's own property map holds the name's id, the result takes
// that property's value bit for bit (kind, payload and flags word; no reference is taken).
void JS_DefaultGetOwnProperty(PLObjectBase* object, RValue* result, const char* name);

// The standard values and functions of the global object in the object runtime: undefined, NaN,
// Infinity, isNaN, isFinite, parseInt, parseFloat, the URI functions (which raise the ReferenceError
// "unimplemented function"), "tw" (the engine object, made on first use: engine_object.h) and
// "global".
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Gives the global object (nothing when there is none) class name "Object", the extensible flag, the
// default property operations and the values and functions above.
void JS_InitGlobalObject();

// parseInt (text, radix): leading tab, line feed, form feed, carriage return and space skipped, an
// optional sign, radix 0 (10, or 16 after "0x"), 2 to 36 (16 skips "0x"); digits accumulate in 32-bit
// arithmetic that wraps; NaN when no digit of the radix comes first or the radix is out of range.
void JS_ParseInt(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// parseFloat (text): the longest prefix the C library's string-to-double conversion reads after the
// same white space; NaN when nothing is read or the number overflows.
void JS_ParseFloat(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// Bound to the standard names this runtime does not implement: raises the ReferenceError
// "unimplemented function".
void JS_Unimplemented(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

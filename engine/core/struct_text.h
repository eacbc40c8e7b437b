// The text forms of structs: the native "toString" bodies given to struct prototypes.
//
// Both build "{ ", the properties as "name : value" separated by ", ", then " }", and return it as a
// new string value. Property names are the variable names of the property ids; values are written in
// their text form (engine/core/value_text.h), "undefined" for undefined, and a struct whose text is
// already being made (the struct itself, or one that holds it) as
// "\"Warning: recursive struct found\"". Properties of kind unset (deleted ones) are skipped, and
// properties come in the order of the property map's entries. A struct without properties gives
// "{  }".
//
// Both have the built-in signature and use only `self`; a null `self` gives "{  }".
#pragma once

struct RValue;
class PLObjectBase;

// The text of self's own properties.
void Struct_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The text of self's properties followed by those of each object along its prototype chain: moving on
// to a prototype appends ", " and gives the prototype self's print stamp. Used as the "toString" of the
// shared prototypes of native classes.
void Struct_ToStringWithPrototypes(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// Accessor objects (object type 2): a property whose reads and writes call a getter and a setter.
//
// First form: the object runtime completes these (calling the accessor's getter and setter methods);
// until then nothing is called and the result is left as it is.
#pragma once

struct RValue;
class PLObjectBase;

// Calls the getter of an accessor value with self; the getter's result goes into result.
void Accessor_CallGetter(PLObjectBase* self, RValue* result, const RValue* accessor);
// Calls the setter of an accessor value with self and value.
void Accessor_CallSetter(PLObjectBase* self, const RValue* value, const RValue* accessor);

// Plain structs made by native code: InitStructObject gives an object the class "Object" and the shared
// "[[Object]]" prototype, whose "toString" gives the struct text of the object's own properties.
// Objects of native classes get a shared prototype of their class instead
// (PLObjectBase_SetupNativeClass, engine/core/script/native_property.h).
#pragma once

class PLObjectBase;

// Makes the object an extensible plain struct of class "Object" (class name not locked) with the shared
// "[[Object]]" prototype.
void InitStructObject(PLObjectBase* object);

// The shared "[[Object]]" prototype, made on first use and kept alive by the global object container.
PLObjectBase* StructObject_GetPrototype();

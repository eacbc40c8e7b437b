#include "engine/core/script/standard_prototypes.h"

PLObjectBase* JS_GetObjectPrototype() { return nullptr; }

PLObjectBase* JS_GetFunctionPrototype() { return nullptr; }

PLObjectBase* JS_GetErrorPrototype(const char* /*typeName*/) { return nullptr; }

#include "engine/script/accessors.h"

void Accessor_CallGetter(PLObjectBase* /*self*/, RValue* /*result*/, const RValue* /*accessor*/) {}

void Accessor_CallSetter(PLObjectBase* /*self*/, const RValue* /*value*/, const RValue* /*accessor*/) {}

#include "engine/core/object_container.h"

void ObjectContainer_Add(PLObjectBase* /*object*/) {}

void ObjectRegistry_Remove(PLObjectBase* /*object*/) {}

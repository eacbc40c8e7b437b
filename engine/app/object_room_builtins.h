// The object and room built-ins of the resource family (object_* and room_* by index), registered by
// Resource_RegisterFunctions (engine/app/resource_registration.cpp). Object getters answer -1 (indices)
// or false (flags) for a missing object; setters do nothing for a missing object and store values
// unchecked. Room setters change the stored room record (taking effect when the room next starts) and
// do nothing for a missing room or a view index outside 0..7.
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_BUILTIN(name) void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// object_name / object_get_name, object_exists, object_get_*, object_is_ancestor.
DOREVU_BUILTIN(F_ObjectGetName);
DOREVU_BUILTIN(F_ObjectExists);
DOREVU_BUILTIN(F_ObjectGetSprite);
DOREVU_BUILTIN(F_ObjectGetMask);
DOREVU_BUILTIN(F_ObjectGetParent);
DOREVU_BUILTIN(F_ObjectGetSolid);
DOREVU_BUILTIN(F_ObjectGetVisible);
DOREVU_BUILTIN(F_ObjectGetPersistent);
DOREVU_BUILTIN(F_ObjectGetPhysics);
DOREVU_BUILTIN(F_ObjectIsAncestor);
// object_set_*; object_set_parent (engine/world/object_parents.h).
DOREVU_BUILTIN(F_ObjectSetSprite);
DOREVU_BUILTIN(F_ObjectSetMask);
DOREVU_BUILTIN(F_ObjectSetSolid);
DOREVU_BUILTIN(F_ObjectSetVisible);
DOREVU_BUILTIN(F_ObjectSetPersistent);
DOREVU_BUILTIN(F_ObjectSetParent);
// object_add: the new index. object_delete: true; a missing object raises "Trying to delete
// non-existing object.".
DOREVU_BUILTIN(F_ObjectAdd);
DOREVU_BUILTIN(F_ObjectDelete);
// object_event_clear (object, type, subtype): an own handler's actions are cleared (the handler stays
// in the map) and the event lists rebuilt. object_event_add only says it is deprecated.
DOREVU_BUILTIN(F_ObjectEventClear);
DOREVU_BUILTIN(F_ObjectEventAdd);

// room_exists, room_get_name and the room setters.
DOREVU_BUILTIN(F_RoomExists);
DOREVU_BUILTIN(F_RoomGetName);
DOREVU_BUILTIN(F_RoomSetWidth);
DOREVU_BUILTIN(F_RoomSetHeight);
DOREVU_BUILTIN(F_RoomSetCaption);
DOREVU_BUILTIN(F_RoomSetPersistent);
DOREVU_BUILTIN(F_RoomSetBackgroundColour);
DOREVU_BUILTIN(F_RoomSetViewEnabled);
// Version-2 mode: a view's port and camera. room_get_viewport gives [enabled, x, y, width, height]
// (five zeros for a missing room or view); room_get_camera the camera id (-1 when missing).
DOREVU_BUILTIN(F_RoomSetViewport);
DOREVU_BUILTIN(F_RoomGetViewport);
DOREVU_BUILTIN(F_RoomGetCamera);
DOREVU_BUILTIN(F_RoomSetCamera);
// room_add and room_duplicate give the new index (-1 for a missing room); room_assign raises "Error
// assigning a room." when either room is missing; room_instance_add gives the new record's instance id
// (-1 for a missing room); room_instance_clear changes nothing.
DOREVU_BUILTIN(F_RoomAdd);
DOREVU_BUILTIN(F_RoomDuplicate);
DOREVU_BUILTIN(F_RoomAssign);
DOREVU_BUILTIN(F_RoomInstanceAdd);
DOREVU_BUILTIN(F_RoomInstanceClear);

#undef DOREVU_BUILTIN

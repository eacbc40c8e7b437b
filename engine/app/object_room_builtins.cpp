/*
 * Lets scripts read and edit the stored object and room resources by index. ObjectArg, RoomArg and
 * ViewArg turn the leading arguments into a pointer that is null when the resource is missing;
 * getters then answer a fallback and setters skip the write. Setters that write fields here read
 * all their arguments before testing that pointer, so arguments are converted the same way whether
 * or not the resource exists. Adding, deleting, duplicating, assigning and parenting are left to
 * the Object_ and Room_ functions.
 */
#include "engine/app/object_room_builtins.h"

#include "engine/base/debug_console.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_names.h"
#include "engine/world/object_parents.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"

namespace {

// The lookup result is null for a missing object, so callers must test it before use.
CObjectResource* ObjectArg(RValue* args) { return Object_Find(Arg_GetInt32(args, 0)); }

void SetObjectFlag(RValue* args, uint32_t flag) {
    CObjectResource* object = ObjectArg(args);
    const bool on = Arg_GetBool(args, 1);
    if (!object) return;
    // Only the given bit changes and the rest of the word is kept: with flags 5, switching off bit
    // 4 leaves 1, and switching it on again restores 5.
    object->flags = on ? object->flags | flag : object->flags & ~flag;
}

void GetObjectFlag(RValue& result, RValue* args, uint32_t flag) {
    const CObjectResource* object = ObjectArg(args);
    // A missing object and a cleared flag both answer 0, so a script needs object_exists to tell
    // them apart.
    RValue_SetReal(&result, object && (object->flags & flag) ? 1 : 0);
}

CRoom* RoomArg(RValue* args) { return Room_Data(Arg_GetInt32(args, 0)); }

// The view of a room named by the room and view arguments; null for a missing room or a view outside
// 0..7.
RoomView* ViewArg(RValue* args) {
    CRoom* room = RoomArg(args);
    const int32_t view = Arg_GetInt32(args, 1);
    // The tests run left to right, so the view array is indexed only for an existing room and an
    // index in range. The pointer refers into the room's own record: writing through it changes
    // the room, and it must not outlive it.
    return room && view >= 0 && view < kRoomSlots ? &room->views[view] : nullptr;
}

} // namespace

// ---- Objects -------------------------------------------------------------------------------------------

void F_ObjectGetName(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // No existence test is made here; what a missing index is called is up to Object_GetName.
    RValue_SetString(&result, Object_GetName(Arg_GetInt32(args, 0)));
}

void F_ObjectExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, ObjectArg(args) ? 1 : 0);
}

void F_ObjectGetSprite(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CObjectResource* object = ObjectArg(args);
    // The setter stores values unchecked, so a stored -1 looks the same to the script as a missing
    // object.
    RValue_SetReal(&result, object ? object->spriteIndex : -1);
}

void F_ObjectGetMask(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CObjectResource* object = ObjectArg(args);
    RValue_SetReal(&result, object ? object->maskIndex : -1);
}

void F_ObjectGetParent(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CObjectResource* object = ObjectArg(args);
    RValue_SetReal(&result, object ? object->parentIndex : -1);
}

void F_ObjectGetSolid(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    GetObjectFlag(result, args, kObjectFlagSolid);
}

void F_ObjectGetVisible(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    GetObjectFlag(result, args, kObjectFlagVisible);
}

void F_ObjectGetPersistent(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    GetObjectFlag(result, args, kObjectFlagPersistent);
}

void F_ObjectGetPhysics(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CObjectResource* object = ObjectArg(args);
    // This comes from a field of its own, not from the flags word, so GetObjectFlag cannot serve
    // it.
    RValue_SetReal(&result, object && object->usesPhysics ? 1 : 0);
}

// Whether `ancestor` is met walking up from the object's parent (the object itself is not compared).
void F_ObjectIsAncestor(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CObjectResource* object = ObjectArg(args);
    const int32_t ancestor = Arg_GetInt32(args, 1);
    // The ancestor index is not checked for existence; a missing object simply answers 0.
    RValue_SetReal(&result, object && object->IsChildOf(ancestor) ? 1 : 0);
}

void F_ObjectSetSprite(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CObjectResource* object = ObjectArg(args);
    const int32_t sprite = Arg_GetInt32(args, 1);
    // Only the resource record is written; no existing instance is visited here.
    if (object) object->spriteIndex = sprite;
}

void F_ObjectSetMask(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CObjectResource* object = ObjectArg(args);
    const int32_t mask = Arg_GetInt32(args, 1);
    if (object) object->maskIndex = mask;
}

void F_ObjectSetSolid(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { SetObjectFlag(args, kObjectFlagSolid); }

void F_ObjectSetVisible(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetObjectFlag(args, kObjectFlagVisible);
}

void F_ObjectSetPersistent(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    SetObjectFlag(args, kObjectFlagPersistent);
}

void F_ObjectSetParent(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Goes through Object_SetParent instead of writing parentIndex directly, unlike the sprite and
    // mask setters, which store their field themselves.
    Object_SetParent(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_ObjectAdd(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, Object_Add()); }

void F_ObjectDelete(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t index = Arg_GetInt32(args, 0);
    // Tested first so that a missing object raises an error instead of answering 0; the result is
    // then left unwritten.
    if (!Object_Find(index)) {
        Error_Runtime("Trying to delete non-existing object.");
        return;
    }
    RValue_SetReal(&result, Object_Delete(index) ? 1 : 0);
}

// The rebuild runs only when the object exists and has a handler of its own for this type and
// subtype; otherwise the lists stay as they are.
void F_ObjectEventClear(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const CObjectResource* object = ObjectArg(args);
    const int32_t type = Arg_GetInt32(args, 1), subtype = Arg_GetInt32(args, 2);
    // Clearing a handler's actions leaves its code in place: only the event lists are rebuilt.
    if (object && object->GetOwnEvent(type, subtype)) ObjectLists_Rebuild();
}

// Prints a notice instead of raising an error, and ignores its arguments, so a script that calls
// it carries on.
void F_ObjectEventAdd(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    DebugConsole->Output("object_event_add :: deprecated function\n");
}

// ---- Rooms ---------------------------------------------------------------------------------------------

void F_RoomExists(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, Room_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_RoomGetName(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetString(&result, Room_Name(Arg_GetInt32(args, 0)));
}

void F_RoomSetWidth(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    const int32_t width = Arg_GetInt32(args, 1);
    // The value is stored as given, zero and negative included; the height setter does the same.
    if (room) room->width = width;
}

void F_RoomSetHeight(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    const int32_t height = Arg_GetInt32(args, 1);
    if (room) room->height = height;
}

void F_RoomSetCaption(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    const char* caption = Arg_GetString(args, 1);
    if (room) room->caption = caption;
}

void F_RoomSetPersistent(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    const bool persistent = Arg_GetBool(args, 1);
    if (room) room->persistent = persistent;
}

void F_RoomSetBackgroundColour(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    // Read as unsigned and then cast, so a colour with the top bit set keeps its bits: 0xFF000000
    // is stored as -16777216.
    const auto colour = static_cast<int32_t>(Arg_GetUint32(args, 1));
    const bool show = Arg_GetBool(args, 2);
    if (!room) return;
    room->colour = colour;
    room->showColour = show;
}

void F_RoomSetViewEnabled(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    const bool enabled = Arg_GetBool(args, 1);
    if (room) room->enableViews = enabled;
}

// Arguments 2 to 6 are in the same order as elements 0 to 4 of the array from room_get_viewport,
// so a port read there can be passed back here unchanged.
void F_RoomSetViewport(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RoomView* view = ViewArg(args);
    const bool visible = Arg_GetBool(args, 2);
    const int32_t x = Arg_GetInt32(args, 3), y = Arg_GetInt32(args, 4);
    const int32_t width = Arg_GetInt32(args, 5), height = Arg_GetInt32(args, 6);
    if (!view) return;
    view->enabled = visible;
    view->portX = x;
    view->portY = y;
    view->portWidth = width;
    view->portHeight = height;
}

void F_RoomGetViewport(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    double port[5] = {0, 0, 0, 0, 0};
    // The commas join the five assignments into one statement, so all of them depend on this test.
    // A visible 640 by 480 port at the origin gives [1, 0, 0, 640, 480]; without a view the zeros
    // from the initialiser remain and the array still has five elements.
    if (const RoomView* view = ViewArg(args))
        port[0] = view->enabled ? 1 : 0, port[1] = view->portX, port[2] = view->portY, port[3] = view->portWidth,
        port[4] = view->portHeight;
    Array_SetRealsResult(result, port, 5);
}

void F_RoomGetCamera(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const RoomView* view = ViewArg(args);
    // As with object indices, a stored camera of -1 cannot be told from a missing view.
    RValue_SetReal(&result, view ? view->cameraId : -1);
}

void F_RoomSetCamera(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RoomView* view = ViewArg(args);
    const int32_t camera = Arg_GetInt32(args, 2);
    if (view) view->cameraId = camera;
}

void F_RoomAdd(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, Room_Add()); }

void F_RoomDuplicate(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // No room test is made here; the call's own return value already covers a missing room.
    RValue_SetReal(&result, Room_Duplicate(Arg_GetInt32(args, 0)));
}

void F_RoomAssign(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Both indices are passed in the script's order, and a false return is turned into a script
    // error.
    if (!Room_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1))) Error_Runtime("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // The second and third arguments are read as floats, so their fractions are kept.
    RValue_SetReal(&result, Room_AddInstanceRecord(Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                                   Arg_GetInt32(args, 3)));
}

void F_RoomInstanceClear(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { RoomArg(args); }

#include "engine/app/game_builtins.h"

#include "engine/app/run_state.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_commands.h"
#include "engine/world/room.h"

namespace {

void F_InstanceNumber(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, Instance_Count(Arg_GetInt32(args, 0)));
}

void F_InstanceCreateDepth(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1);
    CInstance* made = Command_InstanceCreateDepth(Arg_GetInt32(args, 3), static_cast<float>(Arg_GetReal(args, 0)),
                                                  static_cast<float>(Arg_GetReal(args, 1)),
                                                  static_cast<float>(Arg_GetReal(args, 2)));
    if (made) RValue_SetReal(&result, made->id);
}

// instance_destroy([id]): self without an argument, else every instance the number names.
void F_InstanceDestroy(RValue&, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    if (argc == 0) {
        Command_InstanceDestroy(self);
        return;
    }
    const int32_t target = Arg_GetInt32(args, 0);
    for (PLObjectBase* i = Instance_FindFirst(self, other, target); i; i = Instance_FindFirst(self, other, target)) {
        auto* instance = dynamic_cast<CInstance*>(i);
        if (!instance || (instance->flags & kInstanceFlagDestroying)) break;
        Command_InstanceDestroy(instance);
    }
}

// instance_change(object, perform events) on the calling instance.
void F_InstanceChange(RValue&, PLObjectBase* self, PLObjectBase*, int, RValue* args) {
    Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

void F_PositionDestroy(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Command_PositionDestroy(static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)));
}

void F_PositionChange(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Command_PositionChange(static_cast<float>(Arg_GetReal(args, 0)), static_cast<float>(Arg_GetReal(args, 1)),
                           Arg_GetInt32(args, 2), Arg_GetBool(args, 3));
}

// room_next / room_previous: -1 for a room that does not exist and past either end of the order.
void F_RoomPrevious(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t room = Arg_GetInt32(args, 0);
    RValue_SetReal(&result, Room_Exists(room) && room != Room_GetFirst() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t room = Arg_GetInt32(args, 0);
    RValue_SetReal(&result, Room_Exists(room) && room != Room_GetLast() ? Room_Next(room) : -1);
}

void F_RoomGoto(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { Command_RoomGoto(Arg_GetInt32(args, 0)); }
void F_RoomGotoPrevious(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_RoomGotoPrevious(); }
void F_RoomGotoNext(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_RoomGotoNext(); }
void F_RoomRestart(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_RoomRestart(); }

void F_GameEnd(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    if (argc > 0) g_ExitCode = Arg_GetInt32(args, 0);
    Command_GameEnd();
}

void F_GameRestart(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_GameRestart(); }

} // namespace

void Game_RegisterFunctions() {
    Code_Function_Add("instance_number", F_InstanceNumber, 1);
    Code_Function_Add("instance_create_depth", F_InstanceCreateDepth, 4);
    Code_Function_Add("instance_change", F_InstanceChange, 2);
    Code_Function_Add("instance_destroy", F_InstanceDestroy, -1);
    Code_Function_Add("position_destroy", F_PositionDestroy, 2);
    Code_Function_Add("position_change", F_PositionChange, 4);
    Code_Function_Add("room_goto", F_RoomGoto, 1);
    Code_Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
    Code_Function_Add("room_goto_next", F_RoomGotoNext, 0);
    Code_Function_Add("room_previous", F_RoomPrevious, 1);
    Code_Function_Add("room_next", F_RoomNext, 1);
    Code_Function_Add("room_restart", F_RoomRestart, 0);
    Code_Function_Add("game_end", F_GameEnd, -1);
    Code_Function_Add("game_restart", F_GameRestart, 0);
}

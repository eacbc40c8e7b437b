#include "engine/app/game_builtins.h"

#include "engine/app/run_state.h"
#include "engine/code/builtin_table.h"
#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_selection.h"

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
        Command_InstanceDestroy(dynamic_cast<CInstance*>(self));
        return;
    }
    const int32_t target = Arg_GetInt32(args, 0);
    for (PLObjectBase* i = Instance_FindFirst(self, other, target); i; i = Instance_FindFirst(self, other, target)) {
        auto* instance = dynamic_cast<CInstance*>(i);
        if (!instance || (instance->flags & kInstanceFlagDestroying)) break;
        Command_InstanceDestroy(instance);
    }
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
    Code_Function_Add("instance_destroy", F_InstanceDestroy, -1);
    Code_Function_Add("room_goto", F_RoomGoto, 1);
    Code_Function_Add("room_goto_previous", F_RoomGotoPrevious, 0);
    Code_Function_Add("room_goto_next", F_RoomGotoNext, 0);
    Code_Function_Add("room_restart", F_RoomRestart, 0);
    Code_Function_Add("game_end", F_GameEnd, -1);
    Code_Function_Add("game_restart", F_GameRestart, 0);
}

/*
 * Script-callable functions for moving between rooms, ending or restarting the game, sleeping and
 * the scheduler resolution. Each body is a thin adapter: it reads its arguments, calls the
 * command, room, timing or scheduler function and writes a result where there is one. The bodies
 * are private to the file and leave it only through the name table at the end.
 */
#include "engine/app/room_game_builtins.h"

#include "engine/app/run_state.h"
#include "engine/app/scheduler_resolution.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/platform/timing.h"
#include "engine/world/instance_commands.h"
#include "engine/world/room.h"

namespace {

void F_RoomGoto(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) { Command_RoomGoto(Arg_GetInt32(args, 0)); }
void F_RoomGotoPrevious(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_RoomGotoPrevious(); }
void F_RoomGotoNext(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_RoomGotoNext(); }
void F_RoomRestart(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_RoomRestart(); }

// room_next / room_previous: -1 for a room that does not exist and past either end of the order.
void F_RoomPrevious(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t room = Arg_GetInt32(args, 0);
    // The end is tested before asking for a neighbour. With the room order 4, 7, 2,
    // room_previous(7) gives 4 and room_previous(4) gives -1.
    RValue_SetReal(&result, Room_Exists(room) && room != Room_GetFirst() ? Room_Previous(room) : -1);
}

void F_RoomNext(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const int32_t room = Arg_GetInt32(args, 0);
    RValue_SetReal(&result, Room_Exists(room) && room != Room_GetLast() ? Room_Next(room) : -1);
}

// game_end([exit code]).
void F_GameEnd(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // The exit code is stored before the end command is issued. Without an argument it keeps its
    // earlier value.
    if (argc > 0) g_ExitCode = Arg_GetInt32(args, 0);
    Command_GameEnd();
}

void F_GameRestart(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) { Command_GameRestart(); }

// Room transitions do not exist: defining one does nothing, and none exists.
void F_TransitionInert(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) { RValue_SetReal(&result, -1); }

void F_Sleep(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // Widened before multiplying: 3000000 times 1000 is 3000000000, which does not fit in 32 bits.
    Timing_Sleep(static_cast<int64_t>(Arg_GetInt32(args, 0)) * 1000, false);
}

void F_SchedulerResolutionSet(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    Scheduler_SetResolution(Arg_GetInt32(args, 0));
}

void F_SchedulerResolutionGet(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue*) {
    RValue_SetReal(&result, Scheduler_GetResolution());
}

// Pairs names with bodies only; argument counts are not part of this table.
constexpr BuiltinBody kBodies[] = {
    {"room_goto", F_RoomGoto},
    {"room_goto_previous", F_RoomGotoPrevious},
    {"room_goto_next", F_RoomGotoNext},
    {"room_previous", F_RoomPrevious},
    {"room_next", F_RoomNext},
    {"room_restart", F_RoomRestart},
    {"game_end", F_GameEnd},
    {"game_restart", F_GameRestart},
    {"transition_define", F_TransitionInert},
    {"transition_exists", F_TransitionInert},
    {"sleep", F_Sleep},
    {"scheduler_resolution_set", F_SchedulerResolutionSet},
    {"scheduler_resolution_get", F_SchedulerResolutionGet},
};

} // namespace

// The span points at a constant array with static lifetime, so callers may keep it.
std::span<const BuiltinBody> RoomGameBuiltins_Bodies() { return kBodies; }

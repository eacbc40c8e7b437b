/*
 * Bridges script calls to the saved-game functions: a body converts its first argument, calls one
 * Game_ function and stores the outcome in result as a boolean. The table at the end pairs script
 * names with these bodies for registration.
 */
#include "engine/app/saved_game_builtins.h"

#include "engine/app/saved_game.h"
#include "engine/core/argument_readers.h"
#include "engine/core/rvalue.h"
#include "engine/storage/buffer_table.h"

namespace {

// A file name: the argument's text; null for undefined.
const char* FileName(const RValue* args) {
    return args[0].Kind() == VALUE_UNDEFINED ? nullptr : Arg_GetString(args, 0);
}

void F_GameSave(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    const char* name = FileName(args);
    // A null name gives false without reaching Game_Save, whereas game_load passes the null on.
    RValue_SetBool(&result, name && Game_Save(name));
}

void F_GameLoad(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetBool(&result, Game_Load(FileName(args)));
}

void F_GameSaveBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    // The index is resolved to a buffer here; loading hands over the index itself.
    RValue_SetBool(&result, Game_SaveBuffer(Buffer_Get(Arg_GetInt32(args, 0))));
}

void F_GameLoadBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetBool(&result, Game_LoadBuffer(Arg_GetInt32(args, 0)));
}

constexpr BuiltinBody kBodies[] = {
    {"game_load", F_GameLoad},
    {"game_save", F_GameSave},
    {"game_save_buffer", F_GameSaveBuffer},
    {"game_load_buffer", F_GameLoadBuffer},
};

} // namespace

std::span<const BuiltinBody> SavedGameBuiltins_Bodies() { return kBodies; }

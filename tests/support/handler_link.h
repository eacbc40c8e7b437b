// The code link of test game data whose events all run one script, "handler" (code index 0): the
// data's events name it, and the body given here runs for each of them. Install it with
// GameCodeLink_SetFillFunction(testsupport::HandlerLink<Body>::Fill) before the data is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/world/room.h"

namespace testsupport {

template <RValue& (*Body)(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args)>
struct HandlerLink {
    static GameCodeLink* Fill(GameCodeLink* link) {
        static NameIdRef ref{"handler", 0};
        static ScriptTableEntry scripts[] = {{"handler", Body, &ref}};
        static NameIdRef* variables[] = {nullptr};
        static NameIdRef* functions[] = {nullptr};
        static ScriptStackFrame* stack = nullptr;
        *link = GameCodeLink{nullptr, 0, 1, 1, 1, variables, functions, scripts, &stack};
        return link;
    }
};

// The game data loaded with the handler link installed, the game family alone in the built-in table and
// the run started; false with the loader's message in *error.
template <RValue& (*Body)(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args)>
bool StartHandlerGame(const std::vector<uint8_t>& bytes, std::string* error) {
    GameCodeLink_SetFillFunction(HandlerLink<Body>::Fill);
    if (!GameData_Load(bytes.data(), bytes.size(), error)) return false;
    Code_Function_FreeAll();
    Game_RegisterFunctions();
    Run_Start();
    return true;
}

// Ends what StartHandlerGame started: the game, the data, the link and the built-in table.
inline void EndHandlerGame() {
    Game_EndAll();
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
    Code_Function_FreeAll();
}

} // namespace testsupport

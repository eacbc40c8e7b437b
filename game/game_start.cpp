#include "game/game_start.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/library/audio_builtins.h"
#include "engine/library/buffer_builtins.h"
#include "engine/library/interaction_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "game/game_code.h"

bool Game_Start(const uint8_t* data, size_t size, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    Code_Function_FreeAll();
    JS_RegisterOperatorFunctions();
    Math_RegisterFunctions();
    Interaction_RegisterFunctions();
    Variable_RegisterFunctions();
    Buffer_RegisterBuiltins();
    Audio_RegisterFunctions();
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    if (!GameData_Load(data, size, error)) return false;
    if (!Script_Prepare()) {
        *error = "the game's scripts did not start";
        return false;
    }
    return true;
}

bool Game_StartFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || bytes.empty()) {
        if (error) *error = "cannot read the game data file \"" + path + "\"";
        return false;
    }
    return Game_Start(bytes.data(), bytes.size(), error);
}

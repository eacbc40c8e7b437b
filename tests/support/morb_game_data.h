// Game data for the compiled game (game/game_code.h): the file that lists the game's variables at
// their slots, its code entries, its script records and its script-file initialisers, so that loading
// it with the game's link installed and running Script_Prepare starts the game's scripts as the game
// starts them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/code/builtin_table.h"
#include "engine/code/game_code_link.h"
#include "engine/code/scripts.h"
#include "engine/code/variable_names.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "engine/script/operator_builtins.h"
#include "game/game_code.h"
#include "tests/support/game_data_writer.h"

inline std::vector<uint8_t> MorbGameData() {
    const GameDataOutline& outline = Game_DataOutline();
    std::vector<GameDataWriter::Variable> variables;
    for (size_t k = 0; k < outline.variables.size(); ++k)
        variables.push_back({outline.variables[k], VARIABLE_SCOPE_SELF, static_cast<int32_t>(k)});
    std::vector<std::pair<std::string, uint32_t>> scripts;
    for (const GameScriptRecord& r : outline.scripts) scripts.emplace_back(r.name, r.codeIndex);
    const uint32_t slots = static_cast<uint32_t>(variables.size());
    GameDataWriter w;
    w.Header(17, 2)
        .Variables(slots, slots, variables)
        .CodeNames(std::vector<std::string>(outline.codeNames.begin(), outline.codeNames.end()))
        .Scripts(scripts)
        .GlobalScripts(outline.globalScripts);
    return w.Build();
}

// Starts the game's scripts headless: an empty built-in table gets the families the game's scripts
// call, the game's link is installed and its data loaded, then its scripts are prepared. False with
// the reason in `error`.
inline bool MorbGame_Start(std::string* error) {
    Code_Function_FreeAll();
    JS_RegisterOperatorFunctions();
    Math_RegisterFunctions();
    Variable_RegisterFunctions();
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    const std::vector<uint8_t> bytes = MorbGameData();
    std::string ignored;
    if (!error) error = &ignored;
    if (!GameData_Load(bytes.data(), bytes.size(), error)) return false;
    if (!Script_Prepare()) {
        *error = "the game's scripts did not start";
        return false;
    }
    return true;
}

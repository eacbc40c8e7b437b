/*
 * Brings the game from a data file, or from bytes in memory, to prepared scripts. The file
 * variants read an image through StartFile and join the in-memory one in Start, which does the
 * work in a fixed order: built-ins, link, data, scripts. The variants differ in which built-ins
 * they register and in how much of the data they load.
 */
#include "game/game_start.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/app/game_data_file.h"
#include "engine/app/world_chunks.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/library/audio_builtins.h"
#include "engine/library/buffer_builtins.h"
#include "engine/library/interaction_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/variable_builtins.h"
#include "engine/platform/regular_file.h"
#include "game/game_code.h"

namespace {

void RegisterScriptFamilies() {
    JS_RegisterOperatorFunctions();
    Math_RegisterFunctions();
    Interaction_RegisterFunctions();
    Variable_RegisterFunctions();
    Buffer_RegisterBuiltins();
    Audio_RegisterFunctions();
}

// Loads the image (kept as the loader's copy of the file) and prepares the scripts.
bool Start(GameDataImage image, std::string* error, void (*registerBuiltins)()) {
    // Stands in for a missing `error`, so that the steps below can write their reason without a
    // test.
    std::string ignored;
    if (!error) error = &ignored;
    // Empties the built-in table first, so a second start does not keep functions that only the
    // earlier one registered.
    Code_Function_FreeAll();
    registerBuiltins();
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    // The pre-scan takes over the image, and LoadGameData runs only if it succeeded. The fill
    // function is set before both, because loading checks the data against the link.
    if (!Code_LoadPreScan(std::move(image), error) || !LoadGameData(error)) return false;
    if (!Script_Prepare()) {
        *error = "the game's scripts did not start";
        return false;
    }
    return true;
}

bool StartFile(const std::string& path, std::string* error, void (*registerBuiltins)(), bool leaveSoundData = false) {
    auto file = std::make_unique<RegularFile>();
    GameDataImage image;
    if (file->Open(path.c_str(), nullptr) == RegularFileOpen::Opened && file->Size() > 0 &&
        file->Size() <= SIZE_MAX)
        image.Read(std::move(file), leaveSoundData);
    // An image that was never read has size 0, so a file that does not open, is empty or exceeds
    // SIZE_MAX ends in this one message.
    if (image.Size() == 0) {
        if (error) *error = "cannot read the game data file \"" + path + "\"";
        return false;
    }
    return Start(std::move(image), error, registerBuiltins);
}

} // namespace

bool Game_Start(const uint8_t* data, size_t size, std::string* error) {
    // Null data gives an empty image whatever `size` says.
    return Start(GameDataImage(std::vector<uint8_t>(data, data + (data ? size : 0))), error, RegisterScriptFamilies);
}

bool Game_StartFile(const std::string& path, std::string* error) {
    return StartFile(path, error, RegisterScriptFamilies);
}

bool Game_StartFileForPrograms(const std::string& path, std::string* error) {
    // Loads after this one read the layers again, also when a start-up script raises.
    struct LayersLeft {
        LayersLeft() { Room_SetLoadsLayers(false); }
        ~LayersLeft() { Room_SetLoadsLayers(true); }
    } left;
    // `left` is destroyed only after StartFile has returned, so the setting covers the start-up
    // scripts as well as the load.
    return StartFile(path, error, RegisterScriptFamilies, true);
}

bool Game_StartFileRegistering(const std::string& path, std::string* error, void (*registerBuiltins)()) {
    return StartFile(path, error, registerBuiltins);
}

// Fuzz target for the game-data builder's manifest reader: manifest text read, and when it is accepted,
// the data file written from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/game_data_builder/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    gamedata::GameDataContents contents;
    std::string error;
    // Image files are looked up in a folder that does not exist, so only generated pages load.
    if (gamedata::ReadManifest(text, "/nonexistent-dorevu-fuzz", &contents, &error)) {
        if (gamedata::CheckGameData(contents).empty()) (void)gamedata::WriteGameData(contents);
    }
    return 0;
}

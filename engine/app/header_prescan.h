// What start-up needs from the game data file's header before the loader runs: version-2 mode (which
// decides the built-in families registered), the game name (the save area's folder), the default
// window size and the info flags. Every read is checked; a file without a readable header gives
// found = false and the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct HeaderPrescan {
    bool found = false;
    int32_t formatVersion = 0;
    int32_t majorVersion = 0;
    std::string gameName;
    int32_t windowWidth = 1024; // used when the header has no size (format version below 8)
    int32_t windowHeight = 768;
    uint32_t infoFlags = 0;
};

// Info flag: the splash uses the built-in image.
inline constexpr uint32_t kGameInfoBuiltinSplash = 0x10000u;

HeaderPrescan GameFile_PrescanHeader(const uint8_t* data, size_t size);

// M-ORB's asset files for tests: the directory of the game's manifest (MORB_MANIFEST, set by the test
// area's build) and the sprites' art read from their text files there.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/game_data_builder/sprite_art.h"

// The directory that holds M-ORB's manifest, without a trailing slash.
inline std::string MorbAssets_Dir() {
    const std::string manifest = MORB_MANIFEST;
    return manifest.substr(0, manifest.find_last_of('/'));
}

// Reads the art of a sprite from its file in the sprites directory; false, with why, when the file is
// missing or its art cannot be read.
inline bool MorbAssets_ReadSpriteArt(const std::string& file, gamedata::SpriteArt* art, std::string* why) {
    std::ifstream in(MorbAssets_Dir() + "/sprites/" + file, std::ios::binary);
    if (!in) {
        *why = "cannot open sprites/" + file;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return gamedata::ReadSpriteArt(text, art, why);
}

// The game font's art (sprites/font.txt); failing to read it fails the test.
inline gamedata::SpriteArt MorbAssets_FontArt() {
    gamedata::SpriteArt art;
    std::string why;
    EXPECT_TRUE(MorbAssets_ReadSpriteArt("font.txt", &art, &why)) << why;
    return art;
}

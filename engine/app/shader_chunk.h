// The shader chunk ("SHDR") of the game data file: hands the chunk to the game shader table
// (engine/render/game_shaders.h) with the file image its offsets count from.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

bool Shader_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);

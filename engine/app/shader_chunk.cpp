/*
 * Hands the shader chunk to the render side, with the whole file's bytes and size, and returns its
 * result.
 */
#include "engine/app/shader_chunk.h"

#include "engine/app/game_data_bytes.h"
#include "engine/render/game_shaders.h"

bool Shader_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    return Shader_LoadChunk(body, length, file.data, file.size, error);
}

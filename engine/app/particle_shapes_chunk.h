// The game's own particle shape pictures, looked up right after the embedded images of the game data
// file (its EMBI chunk) are read.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

// Each shape takes the first embedded image whose name contains the shape's constant name
// ("pt_shape_pixel" .. "pt_shape_snow"), or none.
void Particle_InitShapeTextures();
// The EMBI chunk: the embedded images, then the shape pictures among them.
bool EmbeddedImages_LoadWithParticleShapes(const uint8_t* body, uint32_t length, const GameDataView& file,
                                           std::string* error);

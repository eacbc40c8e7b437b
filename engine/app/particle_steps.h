// The particle system's steps in the program's start-up and shutdown, and its place in the drawing:
// Particle_Init (early initialisation: no types or systems; the draw pass and sprite hooks
// installed), Particle_CreateTextures (once the graphics device exists), Particle_FreeAll (shutdown),
// and the game's own shape pictures looked up right after the embedded images are read.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

void Particle_Init();
void Particle_CreateTextures();
void Particle_FreeAll();
// Each shape takes the first embedded image whose name contains the shape's constant name
// ("pt_shape_pixel" .. "pt_shape_snow"), or none.
void Particle_InitShapeTextures();
// The EMBI chunk: the embedded images, then the shape pictures among them.
bool EmbeddedImages_LoadWithParticleShapes(const uint8_t* body, uint32_t length, const GameDataView& file,
                                           std::string* error);
// The draw pass's particle hooks and the sprite drawing of particles (Particle_Init installs both).
void Particle_InstallDrawHooks();

// The particle system's steps in the program's start-up and shutdown, and its place in the drawing:
// Particle_Init (early initialisation: no types or systems; the draw pass and sprite hooks
// installed), Particle_CreateTextures (once the graphics device exists) and Particle_FreeAll (shutdown).
// The game's own shape pictures are looked up with the embedded images (particle_shapes_chunk.h).
//
// Main thread only.
#pragma once

void Particle_Init();
void Particle_CreateTextures();
void Particle_FreeAll();
// The draw pass's particle hooks and the sprite drawing of particles (Particle_Init installs both).
void Particle_InstallDrawHooks();

// The pictures particles of a shape are drawn with: the textures of the fourteen built-in shapes
// (built-in images 1 to 14: white 64 x 64 pictures with the shape in alpha), made once the graphics
// device exists, and the game's own picture of a shape (an embedded image of the game data file whose
// name holds the shape's constant name), which is drawn instead when there is one.
//
// Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;
struct TexturePageEntry;

void ParticleShapes_CreateTextures();
void ParticleShapes_FreeTextures();
// Null for a shape outside 0..13 (or before the textures are made).
GRTexture* ParticleShapes_Texture(int32_t shape);
// The game's own picture of a shape; null: the built-in texture is drawn.
void ParticleShapes_SetEmbedded(int32_t shape, TexturePageEntry* entry);
TexturePageEntry* ParticleShapes_Embedded(int32_t shape);

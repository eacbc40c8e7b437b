// Reading rectangles of textures back into memory and writing memory into them.
//
// Pixels in memory are 32-bit, bytes red, green, blue, alpha in memory order, rows top to bottom
// without padding. Rectangles may reach outside the texture: only the part inside is read or written,
// and read-backs keep the requested size with 0 where the texture is not. Main thread only.
#pragma once

#include <cstdint>

struct GRTexture;

// The requested width x height pixels of the rectangle at (x, y), allocated through the memory
// manager (MemoryManager_Free them); null when no part of it lies inside the texture or it cannot be
// read.
uint32_t* Texture_ReadPixels(GRTexture* texture, int x, int y, int width, int height);
uint32_t* Texture_ReadPixelsForward(GRTexture* texture, int x, int y, int width, int height);
// The same rectangle of the frame texture, what the game has drawn so far.
uint32_t* Screen_ReadPixels(int x, int y, int width, int height);
// Writes width x height pixels into the rectangle at (x, y); nothing when no part lies inside. A
// texture with a CPU copy has it updated too, so the pixels survive the texture being remade.
void Texture_WritePixels(const uint32_t* pixels, GRTexture* texture, int x, int y, int width, int height);

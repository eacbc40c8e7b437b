// The texture-page table: every texture the engine draws with is named by a texture id, a slot of
// this table holding the GRTexture, the size of the image it shows and the size of one texel in
// texture coordinates (for textures rounded up to powers of two, the image covers 0 to
// width x texel width). Freed slots are reused lowest first.
//
// TexturePageEntry: which rectangle of which page shows an image, and where it sits in the full,
// uncropped image (eleven 16-bit fields, 22 bytes, as the game data file's TPAG items store them).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CBitmap32;
struct GRTexture;

struct TexturePage {
    GRTexture* texture = nullptr;
    int16_t width = 0, height = 0;
    float texelWidth = 0.0f, texelHeight = 0.0f;
    bool inUse = false;
};

#pragma pack(push, 1)
struct TexturePageEntry {
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t boundingWidth, boundingHeight;
    int16_t texture;
};
#pragma pack(pop)
static_assert(sizeof(TexturePageEntry) == 22);

int TexturePage_Alloc();
int TexturePage_Register(GRTexture* texture, int width, int height);
// A "RAW " or PNG block of the game data file; -1 when no texture can be made from it.
int TexturePage_CreateFromFileData(const uint8_t* block, size_t size, bool mayScale);
// RGBA pixels when size is width x height x 4, else an encoded block.
int Texture_CreateFromPixels(int width, int height, const void* data, size_t size);
// Texture_CreateFromPixels with a bitmap's pixels; -1 for none or an invalid bitmap.
int Texture_CreateFromBitmap(const CBitmap32* bitmap);
int Texture_CreateEmpty(int width, int height, bool renderTarget, int formatSelector);
bool Texture_Exists(int id);
TexturePage* Texture_GetPage(int id);
// The texture coordinates a script is given for an entry: left, top, right, bottom on its page, the
// trimmed offset x, y, and the kept fraction of width and height; {0, 0, 1, 1, 0, 0, 1, 1} when there is
// no entry or its page is gone.
void TextureEntry_ScriptUvs(const TexturePageEntry* e, double out[8]);
GRTexture* Texture_GetGRTexture(int id);
float Texture_GetTexelWidth(int id);
float Texture_GetTexelHeight(int id);
void Texture_Free(int id);
// Textures are made resident on first use; preloading only checks the id.
void Texture_Preload(int id);
// Forgets every slot without touching textures (graphics start-up).
void TexturePageTable_Clear();
// Frees every texture in use and the table, and forgets every texture handle (shutdown).
void TexturePages_FreeAll();
int TexturePageTable_Count();
// Whether surfaces make depth buffers with their render targets.
void Texture_SetSurfaceDepth(bool on);

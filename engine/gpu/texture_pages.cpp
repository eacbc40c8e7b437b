/*
 * Keeps the table that turns a texture id into a page, and fills it from file blocks, raw pixels,
 * bitmaps or blank sizes. The creating functions make a GRTexture first and then call Page, which
 * takes the lowest free slot and marks it used. Lookups go through Texture_GetPage, so an id out
 * of range or a freed slot reads as no page. TextureEntry_ScriptUvs uses the same lookup to turn
 * an entry's pixel rectangle into texture coordinates.
 */
#include "engine/gpu/texture_pages.h"

#include <algorithm>

#include <vector>

#include "engine/gpu/bitmap32.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/textures.h"

namespace {

// Allocated once and never deleted, so the table outlives every static object's destructor. It
// holds pointers, so a TexturePage* stays valid when the vector grows.
std::vector<TexturePage*>& Table() {
    static auto* table = new std::vector<TexturePage*>();
    return *table;
}

bool g_SurfaceDepth = true;

// TexturePage_Alloc only finds a slot; setting inUse here is what claims it. The texture is told
// its id as well, so the link runs both ways.
int Page(GRTexture* texture, int width, int height, float texelWidth, float texelHeight) {
    const int id = TexturePage_Alloc();
    TexturePage* p = Table()[static_cast<size_t>(id)];
    p->texture = texture;
    p->width = static_cast<int16_t>(width);
    p->height = static_cast<int16_t>(height);
    p->texelWidth = texelWidth;
    p->texelHeight = texelHeight;
    p->inUse = true;
    if (texture) texture->textureId = id;
    return id;
}

// A size of 0 or less gives 0 instead of a division by zero; 256 gives 0.00390625.
float Inverse(int n) { return n > 0 ? 1.0f / static_cast<float>(n) : 0.0f; }

} // namespace

// Does not mark the slot as used: a second call before the caller sets inUse returns the same id.
int TexturePage_Alloc() {
    auto& table = Table();
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]->inUse) return static_cast<int>(i);
    table.push_back(new TexturePage());
    return static_cast<int>(table.size() - 1);
}

int TexturePage_Register(GRTexture* texture, int width, int height) {
    return Page(texture, width, height, Inverse(width), Inverse(height));
}

int TexturePage_CreateFromFileData(const uint8_t* block, size_t size, bool mayScale) {
    ImageInfo info;
    GRTexture* t = GRTexture_CreateFromImage(block, size, &info, mayScale);
    if (!t) return -1;
    return Page(t, info.width, info.height, Inverse(info.width), Inverse(info.height));
}

int Texture_CreateFromPixels(int width, int height, const void* data, size_t size) {
    GRTexture* t = nullptr;
    // The byte count alone decides: 4 x 4 with 64 bytes is raw pixels, any other count is handed
    // on as an encoded image.
    if (width > 0 && height > 0 && size == static_cast<size_t>(width) * height * 4) {
        t = GRTexture_CreateFromPixels(static_cast<const uint32_t*>(data), width, height, nullptr);
    } else {
        t = GRTexture_CreateFromImage(static_cast<const uint8_t*>(data), size, nullptr, false);
    }
    if (!t) return -1;
    // The page keeps the caller's size, but the texel size comes from the texture made: 100 pixels
    // in a texture 128 wide cover 0 to 0.78125.
    return Page(t, width, height, Inverse(t->width), Inverse(t->height));
}

int Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->IsValid()) return -1;
    const uint32_t* pixels = bitmap->GetPixelBlock().second;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (!pixels || w <= 0 || h <= 0) return -1;
    return Texture_CreateFromPixels(w, h, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
}

int Texture_CreateEmpty(int width, int height, bool renderTarget, int formatSelector) {
    uint32_t flags = 0;
    if (renderTarget) flags = kTextureRenderTarget | (g_SurfaceDepth ? kTextureWithDepth : 0);
    const int format = formatSelector == 1 ? 12 : formatSelector == 2 ? 13 : 6;
    GRTexture* t = GRTexture_Create(width, height, 1, flags, format);
    return Page(t, width, height, Inverse(t->width), Inverse(t->height));
}

bool Texture_Exists(int id) {
    return id >= 0 && static_cast<size_t>(id) < Table().size() && Table()[static_cast<size_t>(id)]->inUse;
}

TexturePage* Texture_GetPage(int id) { return Texture_Exists(id) ? Table()[static_cast<size_t>(id)] : nullptr; }

GRTexture* Texture_GetGRTexture(int id) {
    TexturePage* p = Texture_GetPage(id);
    return p ? p->texture : nullptr;
}

// Gives the share of the texture the image covers across, not the size of one texel: 100 x 1/128 =
// 0.78125. An unknown id counts as fully covered.
float Texture_GetTexelWidth(int id) {
    TexturePage* p = Texture_GetPage(id);
    return p ? p->width * p->texelWidth : 1.0f;
}

float Texture_GetTexelHeight(int id) {
    TexturePage* p = Texture_GetPage(id);
    return p ? p->height * p->texelHeight : 1.0f;
}

void Texture_Free(int id) {
    TexturePage* p = Texture_GetPage(id);
    if (!p) return;
    // When GRTexture_Free returns false the slot stays in use with its texture, so the id is not
    // handed out again.
    if (p->texture && !GRTexture_Free(p->texture)) return;
    p->texture = nullptr;
    p->inUse = false;
}

void Texture_Preload(int id) { (void)Texture_Exists(id); }

// Deletes the pages themselves, so any TexturePage* obtained earlier dangles, and ids start again
// from 0.
void TexturePageTable_Clear() {
    for (TexturePage* p : Table()) delete p;
    Table().clear();
}

void TexturePages_FreeAll() {
    TextureHandle_ForgetAll();
    for (TexturePage* p : Table()) {
        if (p->inUse && p->texture) GRTexture_Free(p->texture);
        delete p;
    }
    Table().clear();
}

int TexturePageTable_Count() { return static_cast<int>(Table().size()); }

void Texture_SetSurfaceDepth(bool on) { g_SurfaceDepth = on; }

void TextureEntry_ScriptUvs(const TexturePageEntry* e, double out[8]) {
    const TexturePage* page = e ? Texture_GetPage(e->texture) : nullptr;
    if (!page) {
        const double plain[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        std::copy(plain, plain + 8, out);
        return;
    }
    // A texel's size in texture coordinates is 1 / the texture's size, in single precision.
    const float tw = page->texelWidth, th = page->texelHeight;
    out[0] = static_cast<float>(e->sourceX) * tw;
    out[1] = static_cast<float>(e->sourceY) * th;
    out[2] = static_cast<float>(e->sourceX + e->targetWidth) * tw;
    out[3] = static_cast<float>(e->sourceY + e->targetHeight) * th;
    out[4] = static_cast<double>(e->targetX);
    out[5] = static_cast<double>(e->targetY);
    // The kept fraction: 24 source pixels of a bounding width of 32 give 0.75. A bounding size of
    // 0 gives 0 instead of dividing.
    out[6] = e->boundingWidth != 0 ? static_cast<double>(e->sourceWidth) / e->boundingWidth : 0.0;
    out[7] = e->boundingHeight != 0 ? static_cast<double>(e->sourceHeight) / e->boundingHeight : 0.0;
}

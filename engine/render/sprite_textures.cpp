// A sprite's textures, its texture-page entries and its nine-slice attachment.
#include <memory>

#include "engine/core/gc.h"
#include "engine/core/object_container.h"
#include "engine/gpu/bitmap32.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/nine_slice.h"
#include "engine/render/sprite.h"

namespace {

// Clamps instead of letting the cast wrap: 40000 becomes 32767, where a plain cast would give
// -25536.
int16_t Short(int32_t n) { return static_cast<int16_t>(n < -32768 ? -32768 : n > 32767 ? 32767 : n); }

} // namespace

void CSprite::FreeTextures() {
    for (int32_t& id : textureIds) {
        if (id >= 0) Texture_Free(id);
        // Marks the id as released, so a second call does not free the texture again.
        id = -1;
    }
}

void CSprite::CreateTextures() {
    FreeTextures();
    if (HasForeignEntries()) return;
    // Frames without a bitmap keep -1: with frameCount 3 and two bitmaps, the third id stays -1.
    textureIds.assign(static_cast<size_t>(frameCount > 0 ? frameCount : 0), -1);
    for (size_t i = 0; i < textureIds.size() && i < frameBitmaps.size(); ++i) {
        textureIds[i] = Texture_CreateFromBitmap(frameBitmaps[i].get());
        if (preload) Texture_Preload(textureIds[i]);
    }
}

void CSprite::FreeOwnedEntries() {
    if (!ownsEntries) return;
    // Handles are forgotten while the entry addresses are still valid. entries points into
    // ownedEntries, so both are then cleared together.
    for (const auto& entry : ownedEntries) TextureHandle_Forget(entry.get());
    ownedEntries.clear();
    entries.clear();
    ownsEntries = false;
}

void CSprite::BuildTPEntries() {
    if (HasForeignEntries()) return;
    FreeOwnedEntries();
    entries.clear();
    for (size_t i = 0; i < frameBitmaps.size(); ++i) {
        const CBitmap32* b = frameBitmaps[i].get();
        const int16_t w = Short(b ? b->GetWidth() : 0), h = Short(b ? b->GetHeight() : 0);
        // The id is copied now, so CreateTextures has to run before this method.
        const int32_t texture = i < textureIds.size() ? textureIds[i] : -1;
        // The entry spans the whole bitmap, so a 64 by 32 bitmap gives 64 by 32 for each size
        // pair; a null bitmap gives 0 by 0.
        auto entry = std::make_unique<TexturePageEntry>(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, Short(texture)});
        entries.push_back(reinterpret_cast<const uint8_t*>(entry.get()));
        ownedEntries.push_back(std::move(entry));
    }
    ownsEntries = true;
}

TexturePageEntry* CSprite::Entry(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= entries.size()) return nullptr;
    // Entries of the game data image are rewritten in place (texture ids, a zero target size) as the
    // textured quads need; the file image is loaded writable.
    return reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(entries[static_cast<size_t>(i)]));
}

int32_t CSprite::WrapFrame(int64_t frame) const {
    if (frameCount <= 0) return 0;
    // The remainder takes the sign of the dividend: with 4 frames, -1 stays -1 and is lifted to 3,
    // while 9 gives 1.
    int64_t i = frame % frameCount;
    if (i < 0) i += frameCount;
    return static_cast<int32_t>(i);
}

int32_t CSprite::GetTexture(int32_t frame) const {
    if (kind == kSpriteVector || frameCount <= 0) return -1;
    const int32_t i = WrapFrame(frame);
    // Page entries take precedence; the sprite's own texture ids serve only when there are no
    // entries.
    if (!entries.empty()) return TextureHandle_Of(Entry(i));
    return static_cast<size_t>(i) < textureIds.size() ? textureIds[static_cast<size_t>(i)] : -1;
}

void CSprite::SetNineSlice(CNineSliceData* data) {
    // The collector owns nine-slice objects: the sprite only keeps the one it has reachable.
    nineSliceData = data;
    if (data) {
        // The proxy is made once and reused for later nine-slices. A null clears its link to the
        // sprite before it leaves the registry.
        if (!gcProxy) gcProxy = new Sprite_GCProxy(this);
        GC_WriteBarrier(gcProxy, data);
    } else if (gcProxy) {
        gcProxy->sprite = nullptr;
        ObjectRegistry_Remove(gcProxy);
        gcProxy = nullptr;
    }
}

bool CSprite::NineSliceEnabled() const { return nineSliceData && nineSliceData->enabled; }

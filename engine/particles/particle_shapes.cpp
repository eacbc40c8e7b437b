/*
 * Keeps two pictures per shape: a built-in texture, made and freed here, and an embedded entry,
 * which is only a borrowed pointer that freeing the textures leaves alone. Both lookups answer
 * null for an invalid shape.
 */
#include "engine/particles/particle_shapes.h"

#include <array>

#include "engine/gpu/builtin_images.h"
#include "engine/gpu/textures.h"
#include "engine/particles/particle_types.h"

namespace {

struct Shapes {
    std::array<GRTexture*, kParticleShapeKinds> textures{};
    std::array<TexturePageEntry*, kParticleShapeKinds> embedded{};
};

Shapes& Sh() {
    static Shapes shapes;
    return shapes;
}

bool Valid(int32_t shape) { return shape >= 0 && shape < kParticleShapeKinds; }

} // namespace

void ParticleShapes_CreateTextures() {
    // Only empty slots are filled, so a repeated call replaces no texture.
    for (int32_t k = 0; k < kParticleShapeKinds; ++k)
        if (!Sh().textures[static_cast<size_t>(k)]) Sh().textures[static_cast<size_t>(k)] = BuiltinImages_CreateTexture(k + 1);
}

void ParticleShapes_FreeTextures() {
    for (GRTexture*& t : Sh().textures) {
        if (t) GRTexture_Free(t);
        // Cleared so that lookups give null, not a freed texture, and a later create fills the
        // slot again.
        t = nullptr;
    }
}

GRTexture* ParticleShapes_Texture(int32_t shape) { return Valid(shape) ? Sh().textures[static_cast<size_t>(shape)] : nullptr; }

void ParticleShapes_SetEmbedded(int32_t shape, TexturePageEntry* entry) {
    if (Valid(shape)) Sh().embedded[static_cast<size_t>(shape)] = entry;
}

TexturePageEntry* ParticleShapes_Embedded(int32_t shape) {
    return Valid(shape) ? Sh().embedded[static_cast<size_t>(shape)] : nullptr;
}

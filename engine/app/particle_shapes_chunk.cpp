/*
 * Gives the particle shapes their pictures from the game's embedded images. The images are loaded
 * first; then each shape name is looked up, and its entry, or null, goes to the shape code.
 */
#include "engine/app/particle_shapes_chunk.h"

#include "engine/app/texture_groups.h"
#include "engine/particles/particle_shapes.h"
#include "engine/particles/particle_types.h"

namespace {

const char* const kShapeNames[kParticleShapeKinds] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

} // namespace

void Particle_InitShapeTextures() {
    for (int32_t k = 0; k < kParticleShapeKinds; ++k) {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[k], true);
        ParticleShapes_SetEmbedded(k, image ? image->entry : nullptr);
    }
}

bool EmbeddedImages_LoadWithParticleShapes(const uint8_t* body, uint32_t length, const GameDataView& file,
                                           std::string* error) {
    const bool ok = EmbeddedImages_Load(body, length, file, error);
    // Runs even when the load failed, so the shapes are set again from whatever the lookup finds.
    Particle_InitShapeTextures();
    return ok;
}

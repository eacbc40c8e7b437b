#include "engine/app/particle_steps.h"

#include "engine/app/layer_drawing.h"
#include "engine/app/texture_groups.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_host.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"

namespace {

const char* const kShapeNames[kParticleShapeKinds] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

int32_t SpriteImages(int32_t sprite) {
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    return s ? s->frameCount : -1;
}

void DrawSprite(int32_t sprite, int32_t image, float x, float y, float xScale, float yScale, float angle,
                uint32_t colour, float alpha) {
    if (CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr)
        s->Draw(static_cast<float>(image), x, y, xScale, yScale, angle, colour, alpha);
}

} // namespace

void Particle_InstallDrawHooks() {
    Render_SetParticleDrawHooks({ParticleSystem_MaxDepth, ParticleSystem_NextDepthBelow, ParticleSystem_DrawAtDepth,
                                 ParticleSystem_DrawIfAutomatic});
    static const ParticleSpriteHooks sprites{SpriteImages, DrawSprite};
    Particle_SetSpriteHooks(&sprites);
}

void Particle_Init() {
    Particle_InstallDrawHooks();
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particle_CreateTextures() { ParticleShapes_CreateTextures(); }

void Particle_FreeAll() {
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    ParticleShapes_FreeTextures();
}

void Particle_InitShapeTextures() {
    for (int32_t k = 0; k < kParticleShapeKinds; ++k) {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[k], true);
        ParticleShapes_SetEmbedded(k, image ? image->entry : nullptr);
    }
}

bool EmbeddedImages_LoadWithParticleShapes(const uint8_t* body, uint32_t length, const GameDataView& file,
                                           std::string* error) {
    const bool ok = EmbeddedImages_Load(body, length, file, error);
    Particle_InitShapeTextures();
    return ok;
}

/*
 * Ties the particle code to the program's start-up, drawing and shutdown. Start-up installs two
 * sets of callbacks, one for the draw pass and one for drawing sprites, and then clears types and
 * systems. Textures are made in a separate step, and shutdown frees them last.
 */
#include "engine/app/particle_steps.h"

#include "engine/app/layer_drawing.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_shapes.h"
#include "engine/particles/particle_host.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"

namespace {

int32_t SpriteImages(int32_t sprite) {
    // Existence is tested before the data is fetched, so a missing sprite reports -1 frames.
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
    // Static because its address is handed over and must stay valid after this function returns.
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

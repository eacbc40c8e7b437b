// Effects: ready-made particle bursts started with one call (explosion, ring, ellipse, firework,
// smoke, rising smoke, star, spark, flare, cloud, rain, snow), each in three sizes and a colour. They
// use two persistent particle systems made on first use, one drawn below the instances and one above,
// and a set of particle types shared by all effects whose properties each effect sets anew. Speeds,
// lives and gravity are scaled by the speed factor, so an effect looks the same at any frame rate
// above 30.
//
// Main thread only.
#pragma once

#include <cstdint>

enum EffectKind : int32_t {
    kEffectExplosion = 0,
    kEffectRing = 1,
    kEffectEllipse = 2,
    kEffectFirework = 3,
    kEffectSmoke = 4,
    kEffectSmokeUp = 5,
    kEffectStar = 6,
    kEffectSpark = 7,
    kEffectFlare = 8,
    kEffectCloud = 9,
    kEffectRain = 10,
    kEffectSnow = 11,
};

// The particle types the effects make on first use.
inline constexpr int32_t kEffectTypeCount = 38;

// Makes the effect systems and types when missing, then the effect (a kind outside 0..11 makes
// nothing). Size 0 is small, 2 large, anything else medium. Particle positions are worked out from x
// and y in double precision and stored as float.
void Effect_Create(bool below, int32_t kind, double x, double y, int32_t size, uint32_t colour);
// Removes every particle of the two effect systems (also at the start of every room).
void Effect_ClearAll();
void Effect_EnsureTypes();
// The factor the effects scale by: with s the game speed (version-2 mode) or the room's speed and f
// the measured frame rate, 30 / s when both are above 30 and s / f < 1.2, 30 / f when both are above
// 30 otherwise, else 1.
float Effect_SpeedFactor();
// The effect systems (-1 until made) and the first effect type (-1 until made).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
int32_t Effect_FirstType();
// All particle types were destroyed: the effect types are made again on the next effect.
void Effect_ForgetTypes();

/*
 * Produces ready-made effects by configuring particle types and then creating particles of them in
 * one of two shared systems, one below and one above. Effect_Create makes sure the systems and
 * types exist, packs the request into an Effect and passes it to the function for its kind. That
 * function writes the type's settings anew on each request and emits afterwards, so new particles
 * start from the current settings. System and type ids live in one EffectState, and the speed
 * factor scales movement down and lifetimes up when the game runs faster than 30 steps a second.
 */
#include "engine/particles/particle_effects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/random.h"
#include "engine/core/code/game_header.h"
#include "engine/core/game_speed.h"
#include "engine/particles/particle_host.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"

namespace {

// Where each group of effect types starts among the effect types.
enum Group : int32_t {
    // An explosion takes two slots per size, so size 1 uses 2 and 3, and the next group starts at
    // 6. The groups from kRing to kCloud are three slots apart.
    kExplosion = 0, // burst, flash for sizes 0, 0, 1, 1, 2, 2
    kRing = 6,
    kEllipse = 9,
    kFirework = 12, // only the group's second is used
    kSmoke = 15,
    kSmokeUp = 18,
    kStar = 21,
    kSpark = 24,
    kFlare = 27,
    kCloud = 30,
    // Rain and snow have one type each, whatever the size. The last index is 34, so
    // kEffectTypeCount must be at least 35.
    kRain = 33,
    kSnow = 34,
};

// The ids are -1 until first made. The type ids count only while typesMade is set; clearing that
// flag leaves the two systems in place.
struct EffectState {
    int32_t below = -1, above = -1;
    bool typesMade = false;
    std::array<int32_t, kEffectTypeCount> types{};
};

// To the nearest integer (ties to even), kept within the int32 range (NaN gives 0).
int32_t NearestInt(double v) {
    if (!(v == v)) return 0;
    // The clamp has to come before the cast, since converting a double outside the int32 range is
    // undefined. Ties go to even in the default rounding mode: 12.5 gives 12.
    return static_cast<int32_t>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
}

EffectState& E() {
    static EffectState state;
    return state;
}

// Everything an effect's settings need.
struct Effect {
    int32_t system;
    double x, y; // positions are worked out in double precision and stored as float
    // Indexes the three-entry tables below without a check, so Effect_Create must bring it into
    // range first.
    int32_t size; // 0, 1 or 2
    uint32_t colour;
    float d; // the speed factor

    // Fits only groups with one slot per size: kStar at size 2 is 21 + 2 = 23. Explosion, firework
    // and weather look up their types directly.
    int32_t Type(int32_t group) const { return E().types[static_cast<size_t>(group + size)]; }
    // [n]: n steps at the factor, to the nearest integer (ties to even).
    int32_t Steps(float n) const { return NearestInt(static_cast<double>(n / d)); }
    void Emit(int32_t type, int32_t number) const { EmitAt(x, y, type, colour, number); }
    void EmitAt(double atX, double atY, int32_t type, uint32_t withColour, int32_t number) const {
        ParticleSystem_CreateParticlesColour(system, static_cast<float>(atX), static_cast<float>(atY), type, withColour,
                                             number);
    }
};

void TypeOrientation(int32_t type, float min, float max) { ParticleType_SetOrientation(type, min, max, 0, 0, false); }

// Two layers: 20 particles in the caller's colour thrown out in all directions, and a single flash
// in colour 0 that grows twice as fast as they do. The flash gets no speed here.
void Explosion(const Effect& e) {
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f};
    static constexpr float kBurstGrowth[3] = {0.05f, 0.1f, 0.2f};
    static constexpr float kFlashGrowth[3] = {0.1f, 0.2f, 0.4f};
    static constexpr float kSpeed[3] = {2, 4, 7};
    static constexpr float kSlowing[3] = {-0.1f, -0.18f, -0.2f};
    static constexpr float kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    static constexpr float kFlashLife[3] = {15, 17, 20};
    const size_t k = static_cast<size_t>(e.size);
    const int32_t burst = E().types[static_cast<size_t>(kExplosion + 2 * e.size)];
    const int32_t flash = E().types[static_cast<size_t>(kExplosion + 2 * e.size + 1)];
    ParticleType_SetShape(burst, 10);
    ParticleType_SetSize(burst, kSize[k], kSize[k], kBurstGrowth[k] * e.d, 0);
    TypeOrientation(burst, 0, 360);
    ParticleType_SetDirection(burst, 0, 360, 0, 0);
    ParticleType_SetSpeed(burst, kSpeed[k] * e.d, kSpeed[k] * e.d, kSlowing[k] * e.d, 0);
    ParticleType_SetAlpha2(burst, 0.6f, 0);
    ParticleType_SetLife(burst, e.Steps(kLife[k][0]), e.Steps(kLife[k][1]));
    e.Emit(burst, 20);
    ParticleType_SetShape(flash, 10);
    ParticleType_SetSize(flash, kSize[k], kSize[k], kFlashGrowth[k] * e.d, 0);
    TypeOrientation(flash, 0, 360);
    ParticleType_SetAlpha2(flash, 0.8f, 0);
    ParticleType_SetLife(flash, e.Steps(kFlashLife[k]), e.Steps(kFlashLife[k]));
    e.EmitAt(e.x, e.y, flash, 0, 1);
}

// Used by both ring and ellipse, so at equal size they last equally long and differ only in growth
// and height.
constexpr float kRingLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};

void RingOrEllipse(const Effect& e, bool ellipse) {
    static constexpr float kRingGrowth[3] = {0.15f, 0.25f, 0.4f};
    static constexpr float kEllipseGrowth[3] = {0.2f, 0.35f, 0.6f};
    const size_t k = static_cast<size_t>(e.size);
    const int32_t type = e.Type(ellipse ? kEllipse : kRing);
    ParticleType_SetShape(type, 6);
    ParticleType_SetAlpha2(type, 1, 0);
    // Starts at nothing and grows for its whole life: a size 2 ring at factor 1 gains 0.4 a step
    // for up to 20 steps, reaching scale 8, or 512 pixels for a 64-pixel picture.
    ParticleType_SetSize(type, 0, 0, (ellipse ? kEllipseGrowth : kRingGrowth)[k] * e.d, 0);
    if (ellipse) ParticleType_SetScale(type, 1, 0.5f);
    ParticleType_SetLife(type, e.Steps(kRingLife[k][0]), e.Steps(kRingLife[k][1]));
    e.Emit(type, 1);
}

void Firework(const Effect& e) {
    static constexpr float kSpeed[3] = {3, 6, 8};
    static constexpr float kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static constexpr float kGravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr int32_t kCount[3] = {75, 150, 250};
    const size_t k = static_cast<size_t>(e.size);
    // All three sizes share this type, so a firework of another size rewrites settings of a type
    // that particles already in flight still refer to.
    const int32_t type = E().types[kFirework + 1];
    ParticleType_SetShape(type, 8);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0);
    // The low minimum speed spreads the particles over the whole disc; equal speeds would leave a
    // hollow ring.
    ParticleType_SetSpeed(type, 0.5f * e.d, kSpeed[k] * e.d, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetAlpha2(type, 1, 0.4f);
    ParticleType_SetLife(type, e.Steps(kLife[k][0]), e.Steps(kLife[k][1]));
    ParticleType_SetGravity(type, kGravity[k] * e.d, 270);
    e.Emit(type, kCount[k]);
}

void Smoke(const Effect& e, bool rising) {
    static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1}};
    static constexpr float kLife[3] = {25, 30, 50};
    static constexpr float kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static constexpr int32_t kCount[3] = {6, 11, 16};
    static constexpr int32_t kSpread[3] = {5, 15, 30};
    const size_t k = static_cast<size_t>(e.size);
    const int32_t type = e.Type(rising ? kSmokeUp : kSmoke);
    ParticleType_SetShape(type, 10);
    ParticleType_SetSize(type, kSize[k][0], kSize[k][1], -0.01f * e.d, 0);
    ParticleType_SetAlpha2(type, 0.4f, 0);
    ParticleType_SetLife(type, e.Steps(kLife[k]), e.Steps(kLife[k]));
    // The rising types are a group of their own, so the speed set here doesn't reach plain smoke.
    if (rising) {
        ParticleType_SetSpeed(type, kSpeed[k][0] * e.d, kSpeed[k][1] * e.d, 0, 0);
        ParticleType_SetDirection(type, 90, 90, 0, 0);
    }
    const int32_t h = kSpread[k];
    // Particles are made one at a time because each has its own place in a square reaching h to
    // either side of the centre: size 1 covers x - 15 to x + 15. Drawing dy before dx fixes the
    // random sequence, so swapping them changes the picture for a given seed.
    for (int32_t i = 0; i < kCount[k]; ++i) {
        const double dy = static_cast<double>(Random_Int(2 * h));
        const double dx = static_cast<double>(Random_Int(2 * h));
        e.EmitAt(e.x - h + dx, e.y - h + dy, type, e.colour, 1);
    }
}

// Star, spark and flare differ only in type group and shape. Size, shrink and life are tuned
// together so that the particle reaches zero size just as it dies: 0.4 - 0.02 * 20, 0.75 - 0.03 *
// 25 and 1.2 - 0.04 * 30 are all 0. Change one and the others must follow.
void Glint(const Effect& e, int32_t group, int32_t shape) {
    static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f};
    static constexpr float kShrink[3] = {-0.02f, -0.03f, -0.04f};
    static constexpr float kLife[3] = {20, 25, 30};
    const size_t k = static_cast<size_t>(e.size);
    const int32_t type = e.Type(group);
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, kSize[k], kSize[k], kShrink[k] * e.d, 0);
    TypeOrientation(type, 0, 360);
    ParticleType_SetLife(type, e.Steps(kLife[k]), e.Steps(kLife[k]));
    e.Emit(type, 1);
}

void Cloud(const Effect& e) {
    static constexpr float kSize[3] = {2, 4, 8};
    const size_t k = static_cast<size_t>(e.size);
    const int32_t type = e.Type(kCloud);
    ParticleType_SetShape(type, 11);
    ParticleType_SetSize(type, kSize[k], kSize[k], 0, 0);
    ParticleType_SetScale(type, 1, 0.5f);
    // Fades in from nothing to 0.3 and out again, which hides the start and end of a cloud that
    // neither grows nor shrinks.
    ParticleType_SetAlpha3(type, 0, 0.3f, 0);
    ParticleType_SetLife(type, e.Steps(100), e.Steps(100));
    e.Emit(type, 1);
}

// Rain and snow fall from 10 to 30 pixels above the room's top edge, spread over 1.2 times its width.
void Weather(const Effect& e, bool snow) {
    static constexpr int32_t kRainCount[3] = {2, 5, 9};
    static constexpr int32_t kSnowCount[3] = {1, 3, 7};
    int32_t width = 0, height = 0;
    // Without a room size nothing is emitted and the type keeps its earlier settings. The caller's
    // position is not used for weather.
    if (!Particle_RoomHooks().roomSize(&width, &height)) return;
    const int32_t type = E().types[snow ? kSnow : kRain];
    // Long enough to cross the room: at factor 1 and height 600, rain lives 120 steps at speed 7
    // and travels 840 pixels, while the slowest snow lives 300 steps at 2.5 and travels 750.
    const int32_t life = NearestInt((snow ? 0.5 : 0.2) * height / e.d);
    if (snow) {
        ParticleType_SetShape(type, 13);
        ParticleType_SetSize(type, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(type, 0.6f);
        TypeOrientation(type, 0, 360);
        ParticleType_SetSpeed(type, 2.5f * e.d, 3 * e.d, 0, 0);
        // Centred on 270, straight down, so flakes drift to both sides.
        ParticleType_SetDirection(type, 240, 300, 0, 20);
    } else {
        ParticleType_SetShape(type, 3);
        ParticleType_SetSize(type, 0.2f, 0.3f, 0, 0);
        // The final flag makes the drawing code add the direction of movement to the angle, so
        // drops point the way they fall.
        ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(type, 7 * e.d, 7 * e.d, 0, 0);
        ParticleType_SetDirection(type, 260, 260, 0, 0);
        ParticleType_SetAlpha1(type, 0.4f);
    }
    ParticleType_SetLife(type, life, life);
    const int32_t count = (snow ? kSnowCount : kRainCount)[static_cast<size_t>(e.size)];
    for (int32_t i = 0; i < count; ++i) {
        const double y = Random_Real(20) - 30;
        // Rain leans left at 260 degrees, so the extra width lies past the right edge: 0 to 1200
        // for a room 1000 wide. Snow drifts both ways and is moved 60 to the left, giving -60 to
        // 1140.
        const double x = Random_Real(1) * 1.2 * width - (snow ? 60 : 0);
        e.EmitAt(x, y, type, e.colour, 1);
    }
}

// Keeps a system that still exists, with whatever depth it has now. The depth is set only on a
// newly made one, for instance after the old one was destroyed elsewhere.
int32_t EnsureSystem(int32_t system, float depthTwo, float depthOne) {
    if (ParticleSystem_Exists(system)) return system;
    system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(system, GameHeader_IsVersionTwoMode() ? depthTwo : depthOne);
    return system;
}

} // namespace

void Effect_EnsureTypes() {
    EffectState& s = E();
    s.below = EnsureSystem(s.below, 50, 100000);
    s.above = EnsureSystem(s.above, -15000, -100000);
    // The systems above are checked on each call, but the types are made once and then again only
    // after Effect_ForgetTypes.
    if (s.typesMade) return;
    s.typesMade = true;
    for (int32_t& type : s.types) type = ParticleType_Create();
}

void Effect_Create(bool below, int32_t kind, double x, double y, int32_t size, uint32_t colour) {
    Effect_EnsureTypes();
    // Must follow Effect_EnsureTypes, which may replace the system ids read here. A size other
    // than 0 or 2, such as -1 or 7, becomes 1.
    const Effect e{below ? E().below : E().above, x, y, size == 0 || size == 2 ? size : 1, colour, Effect_SpeedFactor()};
    switch (kind) {
    case kEffectExplosion: Explosion(e); break;
    case kEffectRing: RingOrEllipse(e, false); break;
    case kEffectEllipse: RingOrEllipse(e, true); break;
    case kEffectFirework: Firework(e); break;
    case kEffectSmoke: Smoke(e, false); break;
    case kEffectSmokeUp: Smoke(e, true); break;
    case kEffectStar: Glint(e, kStar, 4); break;
    case kEffectSpark: Glint(e, kSpark, 9); break;
    case kEffectFlare: Glint(e, kFlare, 8); break;
    case kEffectCloud: Cloud(e); break;
    case kEffectRain: Weather(e, false); break;
    case kEffectSnow: Weather(e, true); break;
    // An unknown kind emits nothing, though the systems and types have been made by now.
    default: break;
    }
}

// Makes nothing itself: before the first effect both ids are still -1 and are passed on as such.
void Effect_ClearAll() {
    ParticleSystem_ClearParticles(E().below);
    ParticleSystem_ClearParticles(E().above);
}

float Effect_SpeedFactor() {
    const int32_t s = GameHeader_IsVersionTwoMode() ? NearestInt(std::trunc(GameSpeed_GetFPS()))
                                                    : Particle_RoomHooks().roomSpeed();
    const int32_t f = Particle_RoomHooks().measuredFps();
    // Past this line both rates are above 30, so the divisions can't meet zero and the factor
    // stays below 1.
    if (s <= 30 || f <= 30) return 1.0f;
    // While the measured rate is close to the target, the target decides and small swings don't
    // alter effects: 60 and 58 give 30 / 60 = 0.5. When the game lags, the measured rate decides:
    // 60 and 40 give 30 / 40 = 0.75, larger steps that make up for the missing ones.
    return static_cast<float>(s) / static_cast<float>(f) < 1.2f ? 30.0f / static_cast<float>(s)
                                                                : 30.0f / static_cast<float>(f);
}

int32_t Effect_BelowSystem() { return E().below; }
int32_t Effect_AboveSystem() { return E().above; }
int32_t Effect_FirstType() { return E().typesMade ? E().types[0] : -1; }
// Destroys nothing: the old ids are overwritten with new types at the next Effect_EnsureTypes, and
// until then Effect_FirstType gives -1.
void Effect_ForgetTypes() { E().typesMade = false; }

#include "engine/particles/particle_simulation.h"

#include <algorithm>
#include <cmath>

#include "engine/base/debug_console.h"
#include "engine/base/random.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/colour.h"
#include "engine/particles/particle_limits.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr float kSixth = 0.16666667f;

// min + Random_Real(1) x (max - min) when max > min, else min.
double RandomBetween(double min, double max) { return max > min ? min + Random_Real(1.0) * (max - min) : min; }

// How many particles a count makes: n > 0 makes n, -k one with a chance of 1 in k.
int32_t SpawnCount(int32_t number) {
    if (number > 0) return number;
    if (number == 0) return 0;
    const double k = -static_cast<double>(number);
    return static_cast<int64_t>(Random_Real(1.0) * k) == 0 ? 1 : 0;
}

// How many of `number` particles fit under the limit; they are counted as live.
int32_t Room(int32_t number) {
    number = std::min<int32_t>(number, Particle_LiveLimit() - Particle_LiveTotal());
    if (number > 0) Particle_CountLive(number);
    return number;
}

// Room for `number` more particles, growing geometrically.
void Reserve(ParticleSystem& s, int32_t number) {
    const size_t wanted = s.particles.size() + static_cast<size_t>(number);
    if (wanted > s.particles.capacity()) s.particles.reserve(std::max(wanted, s.particles.capacity() * 2));
}

void Append(ParticleSystem& s, float x, float y, int32_t typeIndex, const ParticleType& type, int32_t number,
            const uint32_t* colour) {
    number = Room(number);
    if (number <= 0) return;
    Reserve(s, number);
    for (int32_t i = 0; i < number; ++i) {
        Particle& p = s.particles.emplace_back();
        Particle_Setup(p, x, y, typeIndex, type);
        if (colour) p.colour = *colour;
    }
}

void Create(int32_t system, float x, float y, int32_t typeIndex, int32_t number, const uint32_t* colour) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    const ParticleType* type = ParticleType_Get(typeIndex);
    if (!type) {
        DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    Append(*s, x, y, typeIndex, *type, number, colour);
}

bool InsideRegion(int32_t shape, float rx, float ry) {
    switch (shape) {
    case kParticleRegionEllipse: return (rx - 0.5f) * (rx - 0.5f) + (ry - 0.5f) * (ry - 0.5f) <= 0.25f;
    case kParticleRegionDiamond: return std::fabs(rx - 0.5f) + std::fabs(ry - 0.5f) <= 0.5f;
    default: return true;
    }
}

// Removes the dead particles, keeping the order of the living.
void Compact(ParticleSystem& s) {
    const auto end = std::remove_if(s.particles.begin(), s.particles.end(), [](const Particle& p) { return !p.alive; });
    Particle_CountLive(-static_cast<int32_t>(s.particles.end() - end));
    s.particles.erase(end, s.particles.end());
}

// Particles made while a system ages its particles are aged in the same pass. A type whose particles
// all die there (a life of at most 1) and each make at least one death particle (a number above 0, or
// -1) of a type that does the same, round a loop, would make particles without end in one update.
// The death particles of such a type are not made; the update says so once on the debug console. The
// answer for the last type asked is kept for the update.
class DeathChains {
public:
    explicit DeathChains(int32_t system) : m_system(system) {}

    // False (with the console line) when death particles of the type would start an endless chain.
    bool MayMake(int32_t typeIndex) {
        if (typeIndex != m_type) {
            m_type = typeIndex;
            m_endless = Endless(typeIndex);
        }
        if (m_endless && !m_reported) {
            m_reported = true;
            DebugConsole->Output("particle system %d: death particles of type %d make more of their kind without end "
                                 "within one step; none made\n",
                                 m_system, typeIndex);
        }
        return !m_endless;
    }

private:
    static bool Endless(int32_t typeIndex) {
        // Each type leads to one other, so a walk longer than there are types goes round a loop.
        const int32_t slots = ParticleType_SlotCount();
        int32_t t = typeIndex;
        for (int32_t walked = 0; walked <= slots; ++walked) {
            const ParticleType* type = ParticleType_Get(t);
            if (!type) return false;
            const int32_t longest = type->lifeMax > type->lifeMin ? type->lifeMax : type->lifeMin;
            if (longest > 1 || (type->deathNumber <= 0 && type->deathNumber != -1)) return false;
            t = type->deathType;
        }
        return true;
    }

    int32_t m_system;
    int32_t m_type = -1;
    bool m_endless = false;
    bool m_reported = false;
};

// Stage 1 for particle i (of the given type, or none): it ages, and dies or lives on, making its death
// or step particles. False when the update must stop (a particle would make its own type every step).
bool AgeOne(int32_t system, ParticleSystem& s, size_t i, const ParticleType* type, DeathChains& chains) {
    Particle& p = s.particles[i];
    ++p.age;
    const bool dies = p.age >= p.life;
    if (dies) p.alive = false;
    if (!type) return true;
    const int32_t count = SpawnCount(dies ? type->deathNumber : type->stepNumber);
    if (count == 0) return true;
    const int32_t spawnType = dies ? type->deathType : type->stepType;
    if (!dies && spawnType == p.type) {
        Error_Runtime("Error: a particle cannot spawn another of the same type");
        return false;
    }
    if (dies && !chains.MayMake(spawnType)) return true;
    const float x = p.x, y = p.y; // the particle array may move as it grows
    ParticleSystem_CreateParticles(system, x, y, spawnType, count);
    return true;
}

// Stage 1 for every particle, those made on the way included.
bool Age(int32_t system, ParticleSystem& s) {
    int32_t lastType = -1;
    const ParticleType* type = nullptr;
    DeathChains chains(system);
    for (size_t i = 0; i < s.particles.size(); ++i) {
        if (!s.particles[i].alive) continue;
        if (s.particles[i].type != lastType) type = ParticleType_Get(lastType = s.particles[i].type);
        if (!AgeOne(system, s, i, type, chains)) return false;
    }
    return true;
}

// Whether some type makes particles of its own type every step (which ends an update with an error).
bool AnyTypeMakesItself() {
    for (int32_t t = 0; t < ParticleType_SlotCount(); ++t) {
        const ParticleType* type = ParticleType_Get(t);
        if (type && type->stepType == t && type->stepNumber != 0) return true;
    }
    return false;
}

// A type's facts that every particle of it reads in stages 2 and 3, found once for a run of particles
// of one type.
struct TypeStep {
    int32_t index = -1;
    const ParticleType* type = nullptr;
    float gravityX = 0, gravityY = 0; // the gravity's pull per step (y grows downward)
    bool mergesColour = false;

    void Look(int32_t typeIndex) {
        if (typeIndex == index) return;
        index = typeIndex;
        type = ParticleType_Get(typeIndex);
        if (!type) return;
        const float g = type->gravityDirection * kDegreesToRadians;
        gravityX = std::cos(g) * type->gravityAmount;
        gravityY = -std::sin(g) * type->gravityAmount;
        mergesColour = type->colourMode == kParticleColourTwo || type->colourMode == kParticleColourThree;
    }
};

// Stage 2, motion.
void Move(Particle& p, const TypeStep& step) {
    const ParticleType& type = *step.type;
    p.xPrevious = p.x, p.yPrevious = p.y;
    p.speed = std::max(0.0f, p.speed + type.speedIncrement);
    p.direction += type.directionIncrement;
    p.orientation += type.orientationIncrement;
    if (type.gravityAmount != 0) {
        float c = p.movedCos, s = p.movedSin;
        if (p.direction != p.movedDirection) {
            const float d = p.direction * kDegreesToRadians;
            c = std::cos(d), s = std::sin(d);
        }
        const float vx = c * p.speed + step.gravityX;
        const float vy = -s * p.speed + step.gravityY;
        Particle_VectorToMotion(vx, vy, p.direction, p.speed);
    }
    float direction = p.direction, speed = p.speed;
    if (type.directionWiggle != 0)
        direction += type.directionWiggle * Particle_Triangle(static_cast<float>((int64_t{p.age} + 3 * p.seed) % 24) / 6.0f);
    if (type.speedWiggle != 0)
        speed += type.speedWiggle * Particle_Triangle(static_cast<float>((int64_t{p.age} + 4 * p.seed) % 20) / 5.0f);
    if (direction != p.movedDirection) {
        const float r = direction * kDegreesToRadians;
        p.movedDirection = direction;
        p.movedCos = std::cos(r);
        p.movedSin = std::sin(r);
    }
    p.x += p.movedCos * speed;
    p.y -= p.movedSin * speed;
}

// Stage 3, growth, colour and alpha.
void Change(Particle& p, const TypeStep& step) {
    const ParticleType& type = *step.type;
    p.size = std::max(0.0f, p.size + type.sizeIncrement);
    if (step.mergesColour) Particle_ComputeColour(p, type);
    const float g = p.life >= 1 ? 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life) : 1.0f;
    p.alpha = g < 1 ? (1 - g) * type.alphaStart + g * type.alphaMiddle : (2 - g) * type.alphaMiddle + (g - 1) * type.alphaEnd;
}

// The dead particles leave (the living keep their order) while the living move and change: stages 2
// and 3 in one pass, each particle's motion before its change as when the stages run one after the
// other (neither reads what the other writes, and neither draws random numbers). With `age`, stage 1
// runs in the same pass, each particle aged before it moves: as stage 1 for all and then the others,
// since stage 1 reads nothing they write but the position of a particle not yet moved, and draws its
// random numbers in the same order. (Only when no type makes its own type every step: an update that
// stops on that error has moved nothing.)
void MoveAndChange(int32_t system, ParticleSystem& s, bool age) {
    TypeStep step;
    DeathChains chains(system);
    size_t out = 0;
    for (size_t i = 0; i < s.particles.size(); ++i) {
        if (!s.particles[i].alive) continue;
        step.Look(s.particles[i].type);
        if (age) {
            AgeOne(system, s, i, step.type, chains);
            if (!s.particles[i].alive) continue;
        }
        Particle& p = s.particles[i];
        if (step.type) {
            Move(p, step);
            Change(p, step);
        }
        if (out != i) s.particles[out] = p;
        ++out;
    }
    Particle_CountLive(-static_cast<int32_t>(s.particles.size() - out));
    s.particles.resize(out);
}

// Stage 4.
void Stream(int32_t system, ParticleSystem& s) {
    for (size_t e = 0; e < s.emitters.size(); ++e) {
        const ParticleEmitter emitter = s.emitters[e];
        if (emitter.inUse && emitter.streamNumber != 0)
            ParticleEmitter_Burst(system, static_cast<int32_t>(e), emitter.streamType, emitter.streamNumber);
    }
}

} // namespace

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number) {
    Create(system, x, y, type, number, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number) {
    Create(system, x, y, type, number, &colour);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitterIndex, int32_t typeIndex, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s || emitterIndex < 0 || static_cast<size_t>(emitterIndex) >= s->emitters.size()) return;
    const ParticleEmitter e = s->emitters[static_cast<size_t>(emitterIndex)];
    if (!e.inUse) return;
    if (number < 0) {
        if (Random_Int(number) != 0) return;
        number = 1;
    }
    const ParticleType* type = ParticleType_Get(typeIndex);
    if (number > 0 && !type) {
        DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    number = Room(number);
    if (number <= 0) return;
    Reserve(*s, number);
    for (int32_t i = 0; i < number; ++i) {
        float rx, ry;
        do {
            rx = Particle_RandomInRange(0, 1, e.distribution);
            ry = Particle_RandomInRange(0, 1, e.distribution);
            if (e.distribution == kParticleDistrInvGaussian && e.shape != kParticleRegionLine) {
                if (Random_Real(1.0) < 0.5)
                    rx = static_cast<float>(Random_Real(1.0));
                else
                    ry = static_cast<float>(Random_Real(1.0));
            }
            if (e.shape == kParticleRegionLine) ry = rx;
        } while (!InsideRegion(e.shape, rx, ry));
        Particle& p = s->particles.emplace_back();
        Particle_Setup(p, (e.xMax - e.xMin) * rx + e.xMin, (e.yMax - e.yMin) * ry + e.yMin, typeIndex, *type);
    }
}

void ParticleSystem_Update(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    if (!AnyTypeMakesItself()) {
        MoveAndChange(system, *s, true);
        Stream(system, *s);
        return;
    }
    bool aged = false;
    try {
        aged = Age(system, *s);
    } catch (...) {
        Compact(*s); // the particles that died before the error are gone
        throw;
    }
    if (!aged) {
        Compact(*s);
        return;
    }
    MoveAndChange(system, *s, false);
    Stream(system, *s);
}

void ParticleSystem_UpdateAll() {
    const ProfileScope profile(kProfileStage, kProfileParticlesStage);
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s && s->automaticUpdate) ParticleSystem_Update(i);
    }
}

float Particle_RandomInRange(float a, float b, int32_t distribution) {
    const float d = b - a;
    if (!(d > 0)) return a;
    if (distribution != kParticleDistrGaussian && distribution != kParticleDistrInvGaussian)
        return static_cast<float>(a + Random_Real(1.0) * d);
    float x;
    for (;;) {
        x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
        const float e = std::exp(-0.5f * x * x);
        if (e > Random_Real(1.0)) break;
    }
    if (distribution == kParticleDistrGaussian) return a + (x + 3) * kSixth * d;
    if (x < 0) x += 6;
    return a + x * kSixth * d;
}

void Particle_VectorToMotion(float vx, float vy, float& direction, float& speed) {
    if (vx == 0) {
        if (vy > 0) direction = 270;
        if (vy < 0) direction = 90;
    } else {
        const float degrees = std::atan2(vy, vx) * 180.0f / 3.14159265358979f;
        float d = degrees <= 0 ? -degrees : 360 - degrees;
        d -= std::floor(d / 360) * 360;
        direction = d;
    }
    speed = std::sqrt(vx * vx + vy * vy);
}

void Particle_Setup(Particle& p, float x, float y, int32_t typeIndex, const ParticleType& t) {
    p.alive = true;
    p.type = typeIndex;
    p.x = p.xPrevious = x;
    p.y = p.yPrevious = y;
    p.speed = static_cast<float>(RandomBetween(t.speedMin, t.speedMax));
    p.direction = static_cast<float>(RandomBetween(t.directionMin, t.directionMax));
    p.orientation = static_cast<float>(RandomBetween(t.orientationMin, t.orientationMax));
    p.age = 0;
    const double life = std::trunc(RandomBetween(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax)));
    p.life = static_cast<int32_t>(std::clamp(life, -2147483648.0, 2147483647.0));
    Particle_ComputeColour(p, t);
    p.alpha = t.alphaStart;
    p.size = static_cast<float>(RandomBetween(t.sizeMin, t.sizeMax));
    p.startImage = t.randomStart ? static_cast<int32_t>(Random_Int(10000)) : 0;
    p.seed = static_cast<int32_t>(Random_Int(100000));
}

void Particle_ComputeColour(Particle& p, const ParticleType& t) {
    const uint32_t* c = t.colour;
    if (p.age > 0 && p.life > 0) {
        const double a = p.age, life = p.life;
        if (t.colourMode == kParticleColourTwo) {
            p.colour = Colour_Merge(c[0], c[1], std::min(1.0, a / life));
        } else if (t.colourMode == kParticleColourThree) {
            const double f = std::min(2.0, 2.0 * a / life);
            p.colour = f < 1 ? Colour_Merge(c[0], c[1], f) : Colour_Merge(c[1], c[2], f - 1);
        }
        return;
    }
    switch (t.colourMode) {
    case kParticleColourOne:
    case kParticleColourTwo:
    case kParticleColourThree: p.colour = c[0]; break;
    case kParticleColourRGB: {
        const auto r = static_cast<uint32_t>(RandomBetween(c[0], c[1]));
        const auto g = static_cast<uint32_t>(RandomBetween(c[2], c[3]));
        const auto b = static_cast<uint32_t>(RandomBetween(c[4], c[5]));
        p.colour = r + 256 * g + 65536 * b;
        break;
    }
    case kParticleColourHSV: {
        const auto h = static_cast<uint32_t>(RandomBetween(c[0], c[1]));
        const auto s = static_cast<uint32_t>(RandomBetween(c[2], c[3]));
        const auto v = static_cast<uint32_t>(RandomBetween(c[4], c[5]));
        p.colour = Colour_FromHSV(HSV_Set(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v)));
        break;
    }
    case kParticleColourMix: p.colour = Colour_Merge(c[0], c[1], Random_Real(1.0)); break;
    default: break;
    }
}

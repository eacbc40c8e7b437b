/*
 * Stores the particle types and edits them in place. Each setter passes a small edit to Change,
 * which finds the record and runs the edit only if the slot holds a type, so the rule for invalid
 * indices sits in one place. The colour setters go through SetColours as well, and the one- and
 * two-value alpha setters through ParticleType_SetAlpha3. Values are stored as given, without
 * checking ranges or that a minimum lies below its maximum.
 */
#include "engine/particles/particle_types.h"

#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/particles/particle_effects.h"

namespace {

// The table holds pointers, so a record keeps its address when the table grows; a pointer from
// ParticleType_Get lasts until that type is destroyed. The table is built on first use and never
// deleted.
std::vector<std::unique_ptr<ParticleType>>& Types() {
    static auto& table = *new std::vector<std::unique_ptr<ParticleType>>();
    return table;
}

// The edit runs before this returns, so the setters' lambdas can capture their arguments by
// reference.
template <typename Edit>
void Change(int32_t type, Edit change) {
    if (ParticleType* t = ParticleType_Get(type)) change(*t);
}

} // namespace

int32_t ParticleType_Create() {
    auto& table = Types();
    size_t slot = 0;
    while (slot < table.size() && table[slot]) ++slot;
    // The search stopped at the end, so no slot was free and the table grows by one.
    if (slot == table.size()) table.emplace_back();
    table[slot] = std::make_unique<ParticleType>();
    // A new type starts with the additive flag and the last three colour parameters at zero, which a
    // clear keeps.
    return static_cast<int32_t>(slot);
}

void ParticleType_Destroy(int32_t type) {
    if (!ParticleType_Exists(type)) return;
    // Only the slot is emptied; the table does not shrink, so the other types keep their indices.
    Types()[static_cast<size_t>(type)].reset();
}

bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }

ParticleType* ParticleType_Get(int32_t type) {
    const auto& table = Types();
    if (type < 0 || static_cast<size_t>(type) >= table.size()) return nullptr;
    return table[static_cast<size_t>(type)].get();
}

void ParticleType_Clear(int32_t type) {
    Change(type, [](ParticleType& t) {
        // Assigning a fresh record would wipe these, so they are saved and put back. After
        // ParticleType_SetColourRGB with gmax 200, bmin 10 and bmax 20, a clear returns to
        // one-colour mode with white in the first three entries, but 200, 10 and 20 remain in the
        // last three.
        const bool additive = t.additive;
        const uint32_t c3 = t.colour[3], c4 = t.colour[4], c5 = t.colour[5];
        t = ParticleType{};
        t.additive = additive;
        t.colour[3] = c3, t.colour[4] = c4, t.colour[5] = c5;
    });
}

// The upper bound for walking the indices; slots below it may be empty, unlike in
// ParticleType_Count.
int32_t ParticleType_SlotCount() { return static_cast<int32_t>(Types().size()); }

int32_t ParticleType_Count() {
    int32_t n = 0;
    for (const auto& t : Types()) n += t ? 1 : 0;
    return n;
}

void ParticleType_DestroyAll() {
    Types().clear();
    Types().shrink_to_fit();
    // Indices are handed out from 0 again after this, so a type index remembered for effects could
    // otherwise name an unrelated new type.
    Effect_ForgetTypes();
}

void ParticleType_SetShape(int32_t type, int32_t shape) {
    Change(type, [&](ParticleType& t) {
        t.shape = shape;
        // A sprite takes precedence over the shape, so it has to be dropped for the new shape to
        // show.
        t.sprite = -1;
    });
}

void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomStart) {
    // The shape stays stored underneath and is drawn again once the sprite is -1.
    Change(type, [&](ParticleType& t) {
        t.sprite = sprite;
        t.animate = animate;
        t.stretch = stretch;
        t.randomStart = randomStart;
    });
}

void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle) {
    Change(type, [&](ParticleType& t) {
        t.sizeMin = min, t.sizeMax = max, t.sizeIncrement = increment, t.sizeWiggle = wiggle;
    });
}

void ParticleType_SetScale(int32_t type, float xScale, float yScale) {
    Change(type, [&](ParticleType& t) { t.xScale = xScale, t.yScale = yScale; });
}

void ParticleType_SetLife(int32_t type, int32_t min, int32_t max) {
    Change(type, [&](ParticleType& t) { t.lifeMin = min, t.lifeMax = max; });
}

void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType) {
    Change(type, [&](ParticleType& t) { t.stepNumber = number, t.stepType = stepType; });
}

void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType) {
    Change(type, [&](ParticleType& t) { t.deathNumber = number, t.deathType = deathType; });
}

void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle) {
    Change(type, [&](ParticleType& t) {
        t.speedMin = min, t.speedMax = max, t.speedIncrement = increment, t.speedWiggle = wiggle;
    });
}

void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle) {
    Change(type, [&](ParticleType& t) {
        t.directionMin = min, t.directionMax = max, t.directionIncrement = increment, t.directionWiggle = wiggle;
    });
}

void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative) {
    Change(type, [&](ParticleType& t) {
        t.orientationMin = min, t.orientationMax = max, t.orientationIncrement = increment;
        t.orientationWiggle = wiggle, t.orientationRelative = relative;
    });
}

void ParticleType_SetGravity(int32_t type, float amount, float direction) {
    Change(type, [&](ParticleType& t) { t.gravityAmount = amount, t.gravityDirection = direction; });
}

namespace {

// Writes the list from entry 0 upwards and leaves the rest alone: setting one colour after an RGB
// range changes entry 0 and the mode, while entries 1 to 5 keep the old range. There is no bounds
// check, so a list must not hold more than the six entries of the colour array.
void SetColours(int32_t type, int32_t mode, std::initializer_list<uint32_t> colours) {
    Change(type, [&](ParticleType& t) {
        t.colourMode = mode;
        size_t i = 0;
        for (uint32_t c : colours) t.colour[i++] = c;
    });
}

} // namespace

void ParticleType_SetColour1(int32_t type, uint32_t c) { SetColours(type, kParticleColourOne, {c}); }
void ParticleType_SetColour2(int32_t type, uint32_t c1, uint32_t c2) { SetColours(type, kParticleColourTwo, {c1, c2}); }
void ParticleType_SetColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3) {
    SetColours(type, kParticleColourThree, {c1, c2, c3});
}
// Fills the same two entries as ParticleType_SetColour2; only the mode tells a random mix from a
// fade.
void ParticleType_SetColourMix(int32_t type, uint32_t c1, uint32_t c2) { SetColours(type, kParticleColourMix, {c1, c2}); }
void ParticleType_SetColourRGB(int32_t type, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                               uint32_t bmax) {
    SetColours(type, kParticleColourRGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColourHSV(int32_t type, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                               uint32_t vmax) {
    SetColours(type, kParticleColourHSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_SetAlpha1(int32_t type, float a) { ParticleType_SetAlpha3(type, a, a, a); }
void ParticleType_SetAlpha2(int32_t type, float start, float end) {
    // The middle is the average, which makes the fade a straight line: 1.0 to 0.2 gives 0.6 half
    // way.
    ParticleType_SetAlpha3(type, start, (start + end) * 0.5f, end);
}
void ParticleType_SetAlpha3(int32_t type, float start, float middle, float end) {
    Change(type, [&](ParticleType& t) { t.alphaStart = start, t.alphaMiddle = middle, t.alphaEnd = end; });
}

// The flag outlasts ParticleType_Clear, so turning additive blending off takes a call with false.
void ParticleType_SetBlend(int32_t type, bool additive) {
    Change(type, [&](ParticleType& t) { t.additive = additive; });
}

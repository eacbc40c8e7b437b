// Particle types: how a particle looks, moves and changes over its life. Types live in one table and
// are named by their index; an index is valid while its slot holds a type. A free slot is reused by
// the next creation (the first free slot from 0; the table grows by one slot when none is free).
//
// Every operation on an invalid index (out of range or an empty slot) does nothing and answers 0,
// null or false. Main thread only.
#pragma once

#include <cstdint>

// Particle shapes 0..13 (pt_shape_pixel .. pt_shape_snow).
inline constexpr int32_t kParticleShapeKinds = 14;

// Colour modes.
enum ParticleColourMode : int32_t {
    kParticleColourOne = 0,
    kParticleColourTwo = 1,
    kParticleColourThree = 2,
    kParticleColourRGB = 3,
    kParticleColourHSV = 4,
    kParticleColourMix = 5,
};

struct ParticleType {
    int32_t sprite = -1; // -1: the shape is drawn
    bool animate = true;
    bool stretch = false;
    bool randomStart = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float orientationMin = 0, orientationMax = 0, orientationIncrement = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    int32_t colourMode = kParticleColourOne;
    // Colours are 0x00BBGGRR. Mode 0: [0]; 1: start, end; 2: start, middle, end; 3: red, green, blue
    // min and max; 4: hue, saturation, value min and max; 5: two colours mixed at random.
    uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alphaStart = 1, alphaMiddle = 1, alphaEnd = 1;
    bool additive = false;
};

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
// Back to the defaults; the additive flag and colour parameters 4 to 6 stay as they are.
void ParticleType_Clear(int32_t type);
// The type's record, null for an invalid index.
ParticleType* ParticleType_Get(int32_t type);
// The slot count of the table (existing types and free slots).
int32_t ParticleType_SlotCount();
// Occupied slots.
int32_t ParticleType_Count();
// Frees every type and the table; the effect types are made again on the next effect.
void ParticleType_DestroyAll();

// Setters. SetShape also sets the sprite to -1; SetSprite keeps the shape.
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomStart);
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t type, float xScale, float yScale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
// Each sets its colour mode and the first parameters in argument order; the others keep their values.
void ParticleType_SetColour1(int32_t type, uint32_t c);
void ParticleType_SetColour2(int32_t type, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourMix(int32_t type, uint32_t c1, uint32_t c2);
void ParticleType_SetColourRGB(int32_t type, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax, uint32_t bmin,
                               uint32_t bmax);
void ParticleType_SetColourHSV(int32_t type, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax, uint32_t vmin,
                               uint32_t vmax);
// One alpha for the whole life; start and end (the middle half way); start, middle and end.
void ParticleType_SetAlpha1(int32_t type, float a);
void ParticleType_SetAlpha2(int32_t type, float start, float end);
void ParticleType_SetAlpha3(int32_t type, float start, float middle, float end);
void ParticleType_SetBlend(int32_t type, bool additive);

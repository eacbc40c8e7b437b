// Making particles and advancing them: creation at a point or over an emitter's region, the set-up
// of a new particle from its type, and the per-step update of a system (ageing and removal with the
// particles made on death and every step, motion, growth, colour and alpha over life, then the
// emitters' streams).
//
// Every random value comes from the engine's random generator (engine/base/random.h), in a fixed
// order, so a seeded game makes the same particles. Main thread only.
#pragma once

#include <cstdint>

struct Particle;
struct ParticleSystem;
struct ParticleType;

// Appends `number` particles of the type at (x, y) (nothing for number <= 0). A missing system or
// type prints "part_particles_create :: particle system does not exist!" or "... particle type does
// not exist!" on the debug console and makes nothing. The colour form then gives each new particle
// that colour.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                          int32_t number);
// `number` particles at random points of the emitter's region; -k makes one particle with a chance
// of 1 in k. A missing system, an emitter outside the system's slots or not in use does nothing.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// One update of one system (nothing for a missing system). A particle whose step particles would be of
// its own type raises "Error: a particle cannot spawn another of the same type" and ends the update;
// the particles that died before it are gone all the same. Death particles may be of the particle's
// own type; those that would make one another without end within the update are not made (a line on
// the debug console says so).
void ParticleSystem_Update(int32_t system);
// The frame's particle step: every system with automatic update.
void ParticleSystem_UpdateAll();

// A random value from a to b by the distribution (0 linear, 1 gaussian, 2 inverse gaussian);
// a when b <= a.
float Particle_RandomInRange(float a, float b, int32_t distribution);
// The direction (degrees, 0..360) and speed of a motion vector (y grows downward). A zero vector
// keeps the direction.
void Particle_VectorToMotion(float vx, float vy, float& direction, float& speed);
// A new particle of the type at (x, y).
void Particle_Setup(Particle& p, float x, float y, int32_t typeIndex, const ParticleType& type);
// Its colour by the type's colour mode: a new particle's (age 0) or its colour over life.
void Particle_ComputeColour(Particle& p, const ParticleType& type);
// The wiggle wave: -1 to 1 and back as t goes from 0 to 4.
inline float Particle_Triangle(float t) { return (t > 2 ? 4 - t : t) - 1; }

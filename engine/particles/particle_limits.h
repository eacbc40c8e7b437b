// The most live particles one system holds: 1,048,576. Creation past it (script calls, bursts,
// streams, and the particles that particles make when they die or every step) makes nothing more, so
// no single call can make a system grow without bound, and types that make each other every step
// cannot loop for ever inside one update.
#pragma once

#include <cstdint>

inline constexpr int32_t kParticleSystemMaxParticles = int32_t{1} << 20;

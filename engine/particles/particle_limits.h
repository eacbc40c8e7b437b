// The most live particles all systems hold together: 1,048,576. Creation past it (script calls,
// bursts, streams, effects, and the particles that particles make when they die or every step) makes
// nothing more, so no call can make the particles grow without bound, and types that make each other
// every step cannot loop for ever inside one update.
#pragma once

#include <cstdint>

inline constexpr int32_t kParticleMaxLive = int32_t{1} << 20;

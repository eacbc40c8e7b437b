// The engine's one random generator: WELL512 (a 512-bit well-equidistributed generator) over 16 state
// words, behind every random built-in, the particle effects and the movement helpers.
//
// The generator is seeded from 0 at process start, before any code runs, so an unseeded game always
// draws the same sequence. One shared state: main thread only.
#pragma once

#include <cstdint>

// Reseeds the generator and remembers `seed` as the random seed. The 16 state words come from the
// linear congruential step x = (x * 214013 + 2531011) >> 16 (32-bit arithmetic), starting at the seed,
// so each word is below 65536. Returns the seed.
uint32_t Random_Seed(uint32_t seed);

// The random seed: the value last given to Random_Seed (0 until the first call).
uint32_t Random_GetSeed();

// The next 32-bit output.
uint32_t Random_Next();

// The next output modulo the magnitude of n, in [0, |n|): n and -n give the same value, and the
// magnitude of INT32_MIN is 2^31. Every call draws one output; for n = 0 that draw is discarded and
// the result is 0 (callers are expected to test for an empty range first).
uint32_t Random_Int(int32_t n);

// Two draws: the first is the low word, the second with its top bit cleared the high word, giving a
// non-negative 63-bit r. Returns (r mod |n|) with the sign of n: in [0, n) for positive n, in (n, 0]
// for negative n. The magnitude of INT64_MIN is 2^63; n = 0 draws both words and gives 0.
int64_t Random_Int64(int64_t n);

// The next output, taken as unsigned, times 2^-32 times x: a real in [0, x) for positive x.
double Random_Real(double x);

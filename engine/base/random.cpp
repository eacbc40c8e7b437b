/*
 * Draws pseudo-random numbers from one shared state of 16 words and an index. Random_Seed replaces
 * that state whole, Random_Next advances it, and the integer and real forms scale what Random_Next
 * returns. Each draw moves the sequence on, so adding or dropping a call changes the results that
 * follow.
 */
#include "engine/base/random.h"

#include <array>

namespace {

constexpr uint32_t kTemperingMask = 0xDA442D24u;
constexpr double kTwoToMinus32 = 2.3283064365386963e-10;

struct RandomState {
    std::array<uint32_t, 16> words{};
    uint32_t index = 0;
    uint32_t seed = 0;
};

constexpr RandomState SeededState(uint32_t seed) {
    RandomState state;
    state.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : state.words) {
        // Seed 0 gives 38 as the first word, since 2531011 >> 16 is 38, and 162 as the second.
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    state.index = 0;
    return state;
}

// Constant-initialised, so the seeded-from-0 state is in place before any static constructor of the
// program could draw from it.
constinit RandomState g_random = SeededState(0);

} // namespace

uint32_t Random_Seed(uint32_t seed) {
    g_random = SeededState(seed);
    return seed;
}

uint32_t Random_GetSeed() {
    return g_random.seed;
}

uint32_t Random_Next() {
    std::array<uint32_t, 16>& s = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    const uint32_t d = a ^ ((a << 5) & kTemperingMask);
    // Adding 15 steps the index back by one, and from 0 to 15, without going negative.
    i = (i + 15) & 15;
    g_random.index = i;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[i];
}

uint32_t Random_Int(int32_t n) {
    // Magnitude in unsigned arithmetic: 0 - n wraps, so INT32_MIN becomes 2^31 without overflow.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t value = Random_Next();
    return magnitude == 0 ? 0u : value % magnitude;
}

int64_t Random_Int64(int64_t n) {
    // Separate statements fix the order of the draws, and so which one becomes the low word.
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    const uint64_t r = (high << 32) | low;
    const uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (magnitude == 0) return 0;
    const int64_t value = static_cast<int64_t>(r % magnitude); // below 2^63
    // With n = -10 and r = 23 the remainder is 3 and the result -3.
    return n < 0 ? -value : value;
}

double Random_Real(double x) {
    return static_cast<double>(Random_Next()) * kTwoToMinus32 * x;
}

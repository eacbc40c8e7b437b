#include "engine/base/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Captured during static initialisation, before any test can seed or draw: the generator must already
// be in its seeded-from-0 state.
const uint32_t g_seedAtStart = Random_GetSeed();
const uint32_t g_firstDrawAtStart = Random_Next();

// Reference outputs, worked out separately from the generator's definition. For seed 0 the state
// words begin 38, 162, 567, 1890 (38 = (0 * 214013 + 2531011) >> 16, each next word from the previous).
struct SeedSequence {
    uint32_t seed;
    uint32_t first[20];
    uint32_t draw100; // the 100th output
    uint32_t draw1000;
};

const SeedSequence kSequences[] = {
    {0,
     {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205, 0x8ca676e8, 0x53ea9f82, 0x77e5a50e,
      0xa138bb3d, 0x61c429b5, 0xc848e662, 0x309085cb, 0xac9b93c6, 0xf116dc81, 0x654bbdcf,
      0x29966548, 0x39cceca9, 0xf732ad3a, 0xb53ae9f4, 0x5b49b85f, 0x7eee74d8},
     0x3fcf831a,
     0x5eaf4a25},
    {12345,
     {0x9f2e1bc8, 0xea6d9b00, 0x3610b680, 0x57740f7f, 0x855f164b, 0x7c933449, 0xb6eed111,
      0xec909511, 0x90c830ac, 0x1dc4eb84, 0x32aa4918, 0x8e0ec0e4, 0x4034df40, 0x28d1b568,
      0x85df6db0, 0x53bbf5d7, 0xf34e2e2d, 0x43e78af1, 0xfac4b81d, 0xca995d5c},
     0xa85f4fb1,
     0xec6a2afe},
    {0xFFFFFFFF,
     {0x012963b2, 0xd56008e0, 0xa3ed13c4, 0xc68d1b96, 0x0df8cfa6, 0x81a730e8, 0x1a0d6bee,
      0x4dc5de40, 0x0a3465aa, 0xb475d11b, 0x735d765f, 0x5eb4e7c0, 0x1d6fc1ce, 0x0dac1817,
      0x7ad785c4, 0x35582e26, 0xfa8012c3, 0x58a02668, 0x252d2369, 0xed74ae55},
     0xb4332c22,
     0xcf33a145},
};

std::vector<uint32_t> Draws(uint32_t seed, int count) {
    Random_Seed(seed);
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Random_Next());
    return out;
}

TEST(Random, ProcessStartsSeededFromZero) {
    EXPECT_EQ(g_seedAtStart, 0u);
    EXPECT_EQ(g_firstDrawAtStart, kSequences[0].first[0]);
}

TEST(Random, SequencesMatchReference) {
    for (const SeedSequence& ref : kSequences) {
        SCOPED_TRACE(ref.seed);
        const std::vector<uint32_t> out = Draws(ref.seed, 1000);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(out[i], ref.first[i]) << "draw " << i + 1;
        EXPECT_EQ(out[99], ref.draw100);
        EXPECT_EQ(out[999], ref.draw1000);
    }
}

TEST(Random, ReseedingRepeatsSequenceAndRemembersSeed) {
    const uint32_t seed = 0x80000001u;
    EXPECT_EQ(Random_Seed(seed), seed);
    EXPECT_EQ(Random_GetSeed(), seed);
    std::vector<uint32_t> first;
    for (int i = 0; i < 40; ++i)
        first.push_back(Random_Next());
    EXPECT_EQ(Random_GetSeed(), seed); // drawing leaves the seed alone
    EXPECT_EQ(Draws(seed, 40), first);
    EXPECT_NE(Draws(seed + 1, 40), first);
}

TEST(Random, IntIsNextModuloMagnitude) {
    struct Case {
        int32_t n;
        uint32_t magnitude;
    };
    const Case cases[] = {
        {1, 1},
        {7, 7},
        {-7, 7},
        {1000, 1000},
        {-1000, 1000},
        {INT32_MAX, INT32_MAX},
        {INT32_MIN, 0x80000000u}, // magnitude 2^31: keeps the low 31 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        for (int draw = 0; draw < 20; ++draw) {
            Random_Seed(4242u + static_cast<uint32_t>(draw));
            const uint32_t next = Random_Next();
            Random_Seed(4242u + static_cast<uint32_t>(draw));
            EXPECT_EQ(Random_Int(c.n), next % c.magnitude);
        }
    }
}

TEST(Random, IntOfNAndMinusNAgree) {
    for (int32_t n : {2, 3, 10, 255, 65536, 123456789}) {
        Random_Seed(99u);
        std::vector<uint32_t> positive;
        for (int i = 0; i < 30; ++i)
            positive.push_back(Random_Int(n));
        Random_Seed(99u);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(Random_Int(-n), positive[i]) << "n " << n << " draw " << i;
    }
}

TEST(Random, IntOfZeroGivesZeroAndDrawsOnce) {
    // Each zero range uses up exactly one draw, so later draws stay where any other range leaves them.
    const std::vector<uint32_t> ref = Draws(77u, 4);
    Random_Seed(77u);
    EXPECT_EQ(Random_Int(0), 0u);
    EXPECT_EQ(Random_Next(), ref[1]);
    EXPECT_EQ(Random_Int(0), 0u);
    EXPECT_EQ(Random_Next(), ref[3]);
}

TEST(Random, RealIsUnsignedDrawScaled) {
    // The first output for seed 0 has its top bit set; read as signed it would give a negative real.
    ASSERT_GE(kSequences[0].first[0], 0x80000000u);
    for (const SeedSequence& ref : kSequences) {
        SCOPED_TRACE(ref.seed);
        Random_Seed(ref.seed);
        EXPECT_EQ(Random_Real(1.0), static_cast<double>(ref.first[0]) / 4294967296.0);
        EXPECT_EQ(Random_Real(32767.0), static_cast<double>(ref.first[1]) / 4294967296.0 * 32767.0);
        EXPECT_EQ(Random_Real(-2.0), -2.0 * static_cast<double>(ref.first[2]) / 4294967296.0);
    }
}

TEST(Random, RealOfOneStaysInUnitInterval) {
    Random_Seed(2024u);
    for (int i = 0; i < 100000; ++i) {
        const double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

} // namespace

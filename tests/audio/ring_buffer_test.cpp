#include "engine/audio/ring_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// One step on a ring of 8 bytes (7 usable): write or read n bytes, then the counts it must show.
struct RingStep {
    bool write;
    uint32_t bytes;
    uint32_t answered;
    uint32_t available;
    uint32_t freeSpace;
};

TEST(RingBufferTest, CountsFollowTheIndicesThroughWraps) {
    const RingStep steps[] = {
        {false, 4, 0, 0, 7},  // reading an empty ring gives nothing
        {true, 5, 5, 5, 2},
        {true, 5, 2, 7, 0},   // full: one byte always stays unused, the rest is dropped
        {true, 1, 0, 7, 0},
        {false, 3, 3, 4, 3},
        {true, 3, 3, 7, 0},   // wraps past the end
        {false, 10, 7, 0, 7}, // reading more than available returns fewer
        {true, 7, 7, 7, 0},
        {false, 7, 7, 0, 7},
    };
    RingBuffer ring(8);
    uint8_t next = 1;     // the next byte value written
    uint8_t expected = 1; // the next byte value a read must give
    for (size_t i = 0; i < std::size(steps); ++i) {
        const RingStep& step = steps[i];
        SCOPED_TRACE(i);
        std::vector<uint8_t> bytes(step.bytes);
        if (step.write) {
            std::iota(bytes.begin(), bytes.end(), next);
            EXPECT_EQ(ring.Write(bytes.data(), step.bytes), step.answered);
            next = static_cast<uint8_t>(next + step.answered);
        } else {
            EXPECT_EQ(ring.Read(bytes.data(), step.bytes), step.answered);
            for (uint32_t k = 0; k < step.answered; ++k) EXPECT_EQ(bytes[k], expected++) << "byte " << k;
        }
        EXPECT_EQ(ring.Available(), step.available);
        EXPECT_EQ(ring.FreeSpace(), step.freeSpace);
    }
}

TEST(RingBufferTest, EmptyRingHoldsNothing) {
    RingBuffer ring(0);
    uint8_t byte = 7;
    EXPECT_EQ(ring.Write(&byte, 1), 0u);
    EXPECT_EQ(ring.Read(&byte, 1), 0u);
    EXPECT_EQ(ring.Available(), 0u);
}

}  // namespace

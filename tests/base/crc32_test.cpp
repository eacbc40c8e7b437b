#include "engine/base/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The usual CRC-32 (reflected 0xEDB88320, register started at all ones, inverted at the end), bit by
// bit without a table, to check the table-driven code against.
uint32_t StandardCrc32(const std::string& bytes) {
    uint32_t r = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        r ^= b;
        for (int bit = 0; bit < 8; ++bit)
            r = (r >> 1) ^ ((r & 1u) ? 0xEDB88320u : 0u);
    }
    return ~r;
}

std::string AllByteValues() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

uint32_t ComputeOver(const std::string& s) {
    return Crc32_Compute(s.data(), static_cast<int>(s.size()));
}

TEST(Crc32, CheckValueIsComplementOfStandardCheck) {
    // Computed before any explicit Crc32_InitTable in this process: the table is built on first use.
    EXPECT_EQ(Crc32_Compute("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(Crc32_ComputeText("123456789"), 0x340BC6D9u);
    EXPECT_EQ(~0x340BC6D9u, 0xCBF43926u);
}

TEST(Crc32, IsComplementOfStandardCrc) {
    const std::string cases[] = {
        std::string("a"),
        std::string("The quick brown fox jumps over the lazy dog"),
        std::string("\x00\x00\x00\x00", 4),
        std::string("\xFF\xFE\x80\x7F\x01", 5), // high bytes must index the table unsigned
        AllByteValues(),
        std::string(1000, '\xA5'),
    };
    for (const std::string& s : cases) {
        SCOPED_TRACE(s.size());
        EXPECT_EQ(ComputeOver(s), ~StandardCrc32(s));
    }
}

TEST(Crc32, EveryLengthAndStartMatchesBitwiseCrc) {
    // Lengths 0..64 cover the eight-byte blocks and every tail; starts 0..7 put the blocks at every
    // alignment. The bytes vary and include high values (never 0, so the text form sees them all).
    std::string buffer;
    uint32_t seed = 12345;
    for (int i = 0; i < 64 + 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        buffer.push_back(static_cast<char>(1 + (seed >> 16) % 255));
    }
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; length <= 64; ++length) {
            SCOPED_TRACE("start " + std::to_string(start) + " length " + std::to_string(length));
            const std::string bytes = buffer.substr(start, length);
            const uint32_t expected = ~StandardCrc32(bytes);
            EXPECT_EQ(Crc32_Compute(buffer.data() + start, static_cast<int>(length)), expected);
            EXPECT_EQ(Crc32_ComputeText(bytes.c_str()), expected);
        }
    }
}

TEST(Crc32, TextMatchesBytesUpToTerminator) {
    const char text[] = "caf\xC3\xA9 \xFF";
    EXPECT_EQ(Crc32_ComputeText(text), Crc32_Compute(text, static_cast<int>(std::strlen(text))));
    // The terminator is not part of the text.
    EXPECT_NE(Crc32_ComputeText(text), Crc32_Compute(text, static_cast<int>(sizeof text)));
}

TEST(Crc32, NothingFedInGivesInitialRegister) {
    EXPECT_EQ(Crc32_ComputeText(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_ComputeText(""), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Compute("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Compute("abc", -1), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Compute("abc", INT32_MIN), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Compute(nullptr, 5), 0xFFFFFFFFu);
}

TEST(Crc32, InitTableAgainKeepsResults) {
    const std::string bytes = AllByteValues();
    const uint32_t before = ComputeOver(bytes);
    Crc32_InitTable();
    Crc32_InitTable();
    EXPECT_EQ(ComputeOver(bytes), before);
    EXPECT_EQ(ComputeOver(bytes), ~StandardCrc32(bytes));
}

TEST(Crc32, ConcurrentFirstUseGivesCorrectResults) {
    // Each test runs in a process of its own under ctest, so these threads race to build the table.
    const std::string bytes = AllByteValues() + "123456789";
    const uint32_t expected = ~StandardCrc32(bytes);
    constexpr int kThreads = 4;
    std::vector<uint32_t> results(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&results, &bytes, t] {
            uint32_t r = 0;
            for (int i = 0; i < 50; ++i)
                r = ComputeOver(bytes);
            results[t] = r;
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (uint32_t r : results)
        EXPECT_EQ(r, expected);
}

} // namespace

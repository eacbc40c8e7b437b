// The debug-symbol file beside the game file: its chunks and the code entries of its DBGI table, read
// only inside the file whatever its counts and offsets say.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/debug_symbols.h"

namespace {

// A container: "FORM", the length of the rest, then the chunks.
class SymbolFile {
public:
    SymbolFile& Chunk(const char* tag, const std::vector<uint32_t>& words) {
        m_chunks.insert(m_chunks.end(), tag, tag + 4);
        Put(static_cast<uint32_t>(words.size() * 4));
        for (uint32_t w : words) Put(w);
        return *this;
    }
    std::vector<uint8_t> Bytes(int32_t lengthError = 0) const {
        std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
        const uint32_t length = static_cast<uint32_t>(m_chunks.size()) + static_cast<uint32_t>(lengthError);
        std::memcpy(b.data() + 4, &length, 4);
        b.insert(b.end(), m_chunks.begin(), m_chunks.end());
        return b;
    }

private:
    void Put(uint32_t w) {
        const auto* p = reinterpret_cast<const uint8_t*>(&w);
        m_chunks.insert(m_chunks.end(), p, p + 4);
    }
    std::vector<uint8_t> m_chunks;
};

class DebugSymbolsTest : public ::testing::Test {
protected:
    void TearDown() override { DebugSymbols_Free(); }
    void Load(const std::vector<uint8_t>& bytes) { DebugSymbols_Load(bytes.data(), bytes.size()); }
    // The entry's offset in the file, -1 for none.
    static int64_t EntryAt(int32_t code) {
        const uint8_t* entry = DebugInfo_GetCodeEntry(code);
        return entry ? entry - DebugSymbols_Data() : -1;
    }
};

// DBGI: 3 codes with entries 1, 0, 2 of 3 offsets {0 (none), 40, 4000 (past the file)}.
SymbolFile Sample() {
    SymbolFile f;
    f.Chunk("SKIP", {7, 7});
    f.Chunk("DBGI", {3, 1, 0, 2, 3, 0, 40, 4000});
    f.Chunk("SCPT", {9, 1, 2});
    f.Chunk("INST", {2, 5, 6});
    return f;
}

TEST_F(DebugSymbolsTest, CodeEntriesAndChunks) {
    const std::vector<uint8_t> bytes = Sample().Bytes();
    Load(bytes);
    ASSERT_EQ(DebugSymbols_Size(), bytes.size());
    EXPECT_EQ(std::memcmp(DebugSymbols_Data(), bytes.data(), bytes.size()), 0) << "kept whole for the debugger";
    const struct {
        int32_t code;
        int64_t at;
    } rows[] = {
        {0, 40},  // entry 1: offset 40
        {1, -1},  // entry 0: offset 0 means none
        {2, -1},  // entry 2: offset past the file
        {3, -1},  // no such code
        {-1, -1},
    };
    for (const auto& row : rows) EXPECT_EQ(EntryAt(row.code), row.at) << row.code;
    ASSERT_NE(DebugSymbols_ScriptData(), nullptr);
    uint32_t word;
    std::memcpy(&word, DebugSymbols_ScriptData(), 4);
    EXPECT_EQ(word, 1u) << "the data after SCPT's first word";
    EXPECT_EQ(DebugSymbols_InstanceCount(), 2u);
    DebugSymbols_Free();
    EXPECT_EQ(DebugSymbols_Data(), nullptr);
    EXPECT_EQ(EntryAt(0), -1);
}

// Damaged files keep their bytes for the debugger but give no entries read from outside them.
TEST_F(DebugSymbolsTest, DamagedFilesGiveNoEntriesOutsideThem) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"a form length that is not the size", Sample().Bytes(4)},
        {"an index count past the chunk", SymbolFile().Chunk("DBGI", {1000000, 0, 1, 40}).Bytes()},
        {"an offset count past the chunk", SymbolFile().Chunk("DBGI", {1, 0, 1000000, 40}).Bytes()},
        {"an index count that overflows", SymbolFile().Chunk("DBGI", {0xFFFFFFFFu, 0, 1, 40}).Bytes()},
        {"a chunk shorter than its counts", SymbolFile().Chunk("DBGI", {1}).Bytes()},
        {"too short for a header", {'F', 'O', 'R'}},
    };
    for (const auto& row : rows) {
        Load(row.bytes);
        EXPECT_EQ(DebugSymbols_Size(), row.bytes.size()) << row.name;
        EXPECT_EQ(EntryAt(0), -1) << row.name;
    }
    // A chunk whose length runs past the file ends the reading; the chunks before it stay.
    std::vector<uint8_t> cut = SymbolFile().Chunk("DBGI", {1, 0, 1, 12}).Chunk("INST", {2, 5}).Bytes();
    cut[cut.size() - 12] = 200; // INST's length
    Load(cut);
    EXPECT_EQ(EntryAt(0), 12);
    EXPECT_EQ(DebugSymbols_InstanceCount(), 0u);
}

} // namespace

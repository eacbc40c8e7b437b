// The high-score table: insertion order, the bytes of hiscore.dat, and what reading accepts.
#include "engine/library/hiscore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/rvalue.h"
#include "tests/storage/save_area_fixture.h"

namespace {

// The table and its changed mark are global, so both are put back before and after each test.
// Files go under the fixture's save directory.
class HighScoreTest : public SaveAreaFixture {
protected:
    void SetUp() override {
        SaveAreaFixture::SetUp();
        HighScore_Reset();
        HighScore_ReadFile("no-such-file"); // clears the changed mark
    }
    void TearDown() override {
        HighScore_Reset();
        HighScore_ReadFile("no-such-file");
        SaveAreaFixture::TearDown();
    }

    // Ranks count from 1 but the vector from 0, so r[0] is rank 1. A null name becomes a visible
    // marker because a std::string cannot be built from null.
    static std::vector<std::pair<std::string, int32_t>> Ranks() {
        std::vector<std::pair<std::string, int32_t>> out;
        for (int r = 1; r <= kHighScoreEntries; ++r) {
            const char* name = HighScore_Name(r);
            out.emplace_back(name != nullptr ? name : "<null>", HighScore_Value(r));
        }
        return out;
    }
};

// Writes the number lowest byte first, whatever the host's byte order: 168 becomes A8 00 00 00.
std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A record is the name's length, its characters, padding to a multiple of four, and the score. The
// eight characters here need no padding, which makes 4 + 8 + 4 = 16 bytes.
std::string NobodyRecord() { return U32(8) + "<nobody>" + U32(0); }

TEST_F(HighScoreTest, FreshTableHoldsTenNobodies) {
    for (int r = 1; r <= 10; ++r) {
        EXPECT_STREQ(HighScore_Name(r), "<nobody>");
        EXPECT_EQ(HighScore_Value(r), 0);
    }
    // Ranks outside 1 to 10 are tolerated: the name is null and the value 0.
    EXPECT_EQ(HighScore_Name(0), nullptr);
    EXPECT_EQ(HighScore_Name(11), nullptr);
    EXPECT_EQ(HighScore_Value(11), 0);
}

TEST_F(HighScoreTest, InsertionKeepsEqualScoresAhead) {
    HighScore_Insert("a", 5);
    HighScore_Insert("b", 7);
    HighScore_Insert("c", 5);
    auto r = Ranks();
    EXPECT_EQ(r[0], std::make_pair(std::string("b"), 7));
    EXPECT_EQ(r[1], std::make_pair(std::string("a"), 5));
    EXPECT_EQ(r[2], std::make_pair(std::string("c"), 5));
    EXPECT_EQ(r[3], std::make_pair(std::string("<nobody>"), 0));
    // The position is counted from 0: c went in behind a, which has the same score, so it is third
    // and the index is 2.
    EXPECT_EQ(HighScore_LastInserted(), 2);
    EXPECT_TRUE(HighScore_IsChanged());
}

TEST_F(HighScoreTest, ScoresNotAboveTheTenthChangeNothing) {
    // A full table of nobodies has 0 in tenth place, and a score has to beat the tenth to get in.
    // A tie or a lower score leaves the changed mark down as well.
    HighScore_Insert("zero", 0);
    HighScore_Insert("minus", -1);
    EXPECT_FALSE(HighScore_IsChanged());
    for (const auto& e : Ranks()) EXPECT_EQ(e.first, "<nobody>");

    // Fills the table with p10 at 100 down to p1 at 10. The 60 ties with p6 in fifth place and
    // goes behind it, pushing p1 out, so the tenth score becomes p2's 20 and a later 20 is
    // refused.
    for (int i = 10; i >= 1; --i) HighScore_Insert(("p" + std::to_string(i)).c_str(), i * 10);
    HighScore_Insert("tie5", 60); // equal to the fifth: sixth
    auto r = Ranks();
    EXPECT_EQ(r[4].first, "p6");
    EXPECT_EQ(r[5].first, "tie5");
    EXPECT_EQ(r[9].first, "p2"); // p1 dropped out
    HighScore_WriteFile((save + "x.dat").c_str()); // clears the mark
    HighScore_Insert("low", 20);                  // equal to the tenth
    EXPECT_FALSE(HighScore_IsChanged());
}

TEST_F(HighScoreTest, GoldenBytes) {
    HighScore_WriteFile((save + "hiscore.dat").c_str());
    // The stored length counts the whole file, header included: 8 + 10 * 16 = 168.
    std::string expected = "HISC" + U32(168);
    for (int i = 0; i < 10; ++i) expected += NobodyRecord();
    EXPECT_EQ(Get(save + "hiscore.dat"), expected);

    HighScore_Insert("Alice", 100);
    HighScore_Insert(nullptr, 75);
    HighScore_Insert("Bob", 50);
    HighScore_Insert("Dave", 25);
    HighScore_WriteFile((save + "sub/hiscore.dat").c_str());
    // Header 8, then Alice 4 + 5 + 3 padding + 4 = 16, the null name 4 + 4 = 8, Bob 4 + 3 + 1 + 4
    // = 12, Dave 4 + 4 + 4 = 12, and six nobodies of 16, 152 in all. Padding bytes are 0xF0, and a
    // null name is written as length 0 with no characters.
    expected = "HISC" + U32(8 + 16 + 8 + 12 + 12 + 6 * 16);
    expected += U32(5) + "Alice" + "\xF0\xF0\xF0" + U32(100);
    expected += U32(0) + U32(0);
    expected += U32(3) + "Bob" + "\xF0" + U32(50);
    expected += U32(4) + "Dave" + U32(25);
    for (int i = 0; i < 6; ++i) expected += NobodyRecord();
    EXPECT_EQ(Get(save + "sub/hiscore.dat"), expected);
    EXPECT_FALSE(HighScore_IsChanged());
}

TEST_F(HighScoreTest, SaveWritesOnlyAChangedTable) {
    HighScore_Save();
    EXPECT_FALSE(Exists(save + "hiscore.dat"));
    HighScore_Insert("Eve", 2147483647);
    HighScore_Save();
    ASSERT_TRUE(Exists(save + "hiscore.dat"));
    EXPECT_FALSE(HighScore_IsChanged());

    // Emptying the table first means that Eve can only come back from the file. Her score is the
    // largest 32-bit signed value, so it also shows that nothing is lost on the way.
    HighScore_Reset();
    HighScore_Load();
    EXPECT_STREQ(HighScore_Name(1), "Eve");
    EXPECT_EQ(HighScore_Value(1), 2147483647);
    EXPECT_STREQ(HighScore_Name(2), "<nobody>");
}

TEST_F(HighScoreTest, ReadingAcceptsOnlyCompleteFiles) {
    std::string good = "HISC" + U32(0);
    good += U32(3) + "Ann" + "\xF0" + U32(9);
    // An empty name with score 4, which reads back as a null name and not as an empty string.
    good += U32(0) + U32(4);
    for (int i = 0; i < 8; ++i) good += NobodyRecord();
    const std::string withLength = good.substr(0, 4) + U32(static_cast<uint32_t>(good.size())) + good.substr(8);

    struct Case {
        const char* what;
        std::string bytes;
        std::string first;  // rank 1 name after reading ("<null>" for none)
        std::string second; // rank 2 name
    };
    // A bad header or a stored length beyond the file rejects everything and leaves ten nobodies,
    // while a length that is too short is accepted. Damage further on only ends the reading: Ann,
    // already complete, stays. In the last case her score is missing, so her name is not taken
    // either.
    const std::vector<Case> cases = {
        {"complete", withLength, "Ann", "<null>"},
        {"stored length shorter than the file", good, "Ann", "<null>"},
        {"foreign magic", "HISX" + withLength.substr(4), "<nobody>", "<nobody>"},
        {"stored length past the end", withLength.substr(0, 4) + U32(999) + withLength.substr(8), "<nobody>",
         "<nobody>"},
        {"too short for a header", "HIS", "<nobody>", "<nobody>"},
        {"name longer than 256 stops reading", "HISC" + U32(0) + U32(3) + "Ann\xF0" + U32(1) + U32(300) + "x",
         "Ann", "<nobody>"},
        {"record past the data stops reading", "HISC" + U32(0) + U32(3) + "Ann\xF0" + U32(1) + U32(8) + "<nob",
         "Ann", "<nobody>"},
        {"score past the data stops reading", "HISC" + U32(0) + U32(3) + "Ann\xF0", "<nobody>", "<nobody>"},
    };
    for (const Case& c : cases) {
        HighScore_Reset();
        // The insert raises the changed mark, and after the read it must be down for each case,
        // refused files included.
        HighScore_Insert("dirty", 1);
        HighScore_Reset();
        Put(save + "h.dat", c.bytes);
        HighScore_ReadFile((save + "h.dat").c_str());
        auto r = Ranks();
        EXPECT_EQ(r[0].first, c.first) << c.what;
        EXPECT_EQ(r[1].first, c.second) << c.what;
        EXPECT_FALSE(HighScore_IsChanged()) << c.what;
    }
}

TEST_F(HighScoreTest, Builtins) {
    RValue args[2];
    RValue_InitString(&args[0], "Zed");
    // The score is cut to a whole number, so 42.9 reads back as 42.
    args[1] = RValue_MakeReal(42.9);
    RValue result = RValue_MakeUndefined();
    F_HighscoreAdd(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    RValue rank = RValue_MakeReal(1);
    F_HighscoreName(result, nullptr, nullptr, 1, &rank);
    EXPECT_STREQ(RValue_GetCString(&result), "Zed");
    F_HighscoreValue(result, nullptr, nullptr, 1, &rank);
    EXPECT_EQ(result.real, 42);
    F_HighscoreClear(result, nullptr, nullptr, 0, nullptr);
    F_HighscoreName(result, nullptr, nullptr, 1, &rank);
    EXPECT_STREQ(RValue_GetCString(&result), "<nobody>");
    // The result holds a string again after the last call, and the test owns it together with the
    // name argument; the real in args[1] needs no release.
    result.Free();
    args[0].Free();
}

} // namespace

// The paths chunk read from builder-made game data files: slots with and without a path, names, kinds
// and precisions as stored, and records whose counts or names do not fit, which must fail the load and
// leave the table empty.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/path_chunk.h"
#include "engine/world/path_table.h"
#include "tests/support/built_file_bytes.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gamedata::GameDataContents;
using gamedata::PathDef;
using testsupport::Chunk;
using testsupport::Get;
using testsupport::Set;

PathDef Def(const std::string& name, uint32_t kind, bool closed, uint32_t precision, std::vector<gamedata::PathPointDef> points) {
    PathDef d;
    d.name = name;
    d.kind = kind;
    d.closed = closed;
    d.precision = precision;
    d.points = std::move(points);
    return d;
}

GameDataContents Game() {
    GameDataContents g;
    g.paths = {Def("pth_line", 0, false, 4, {{0, 0, 100}, {30, 40, 50}}), std::nullopt,
               Def("pth_odd", 2, true, 12, {{1, 2, 3}}), Def("pth_line", 1, false, 0, {})};
    return g;
}

class PathChunkTest : public ::testing::Test {
public:
    void TearDown() override { Path_FreeAll(); }
    // Builds the file and reads its path chunk; `patch` may change the bytes first (given the chunk
    // body's offset).
    bool Load(const GameDataContents& g, const std::function<void(Bytes&, size_t)>& patch = nullptr) {
        EXPECT_EQ(gamedata::CheckGameData(g), "");
        bytes = gamedata::WriteGameData(g);
        error.clear();
        const auto [at, length] = Chunk(bytes, "PATH");
        if (patch) patch(bytes, at);
        GameDataView view{bytes.data(), bytes.size()};
        return Path_Load(bytes.data() + at, length, view, &error);
    }
    // The file offset of path k's record.
    uint32_t Record(int k) { return Get(bytes, Chunk(bytes, "PATH").first + 4 + 4 * static_cast<size_t>(k)); }
    Bytes bytes;
    std::string error;
};

TEST_F(PathChunkTest, RecordsFillTheirSlots) {
    ASSERT_TRUE(Load(Game())) << error;
    EXPECT_EQ(Path_Number(), 4);
    EXPECT_EQ(Path_CountLive(), 3);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_GetName(1), "<undefined>");
    EXPECT_STREQ(Path_GetName(0), "pth_line");
    EXPECT_EQ(Path_Find("pth_line"), 0);
    EXPECT_EQ(Path_Find("pth_odd"), 2);

    const CPath* line = Path_Data(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetKind(), 0u);
    EXPECT_FALSE(line->GetClosed());
    EXPECT_EQ(line->GetNumber(), 2);
    EXPECT_EQ(line->GetLength(), 50);
    EXPECT_EQ(line->GetPoint(1).speed, 50);

    // Kind and precision come in as stored; kind 2 is kept and drawn straight.
    const CPath* odd = Path_Data(2);
    EXPECT_EQ(odd->GetKind(), 2u);
    EXPECT_TRUE(odd->GetClosed());
    EXPECT_EQ(odd->GetPrecision(), 12);
    EXPECT_EQ(odd->Polyline().size(), 2u);

    EXPECT_EQ(Path_Data(3)->GetNumber(), 0);
    EXPECT_EQ(Path_Data(3)->GetLength(), 0);
    // New paths follow the loaded slots.
    EXPECT_EQ(Path_Add(), 4);
    EXPECT_STREQ(Path_GetName(4), "__newpath4");
}

TEST_F(PathChunkTest, DamagedChunksFailTheLoadAndLeaveNoPaths) {
    struct Case {
        const char* name;
        std::function<void(PathChunkTest&, Bytes&, size_t)> patch;
    };
    const Case cases[] = {
        {"a count past the chunk", [](PathChunkTest&, Bytes& b, size_t at) { Set(b, at, 0x40000000u); }},
        {"a point count past the chunk", [](PathChunkTest& t, Bytes& b, size_t) { Set(b, t.Record(0) + 16, 0x20000000u); }},
        {"the last record one point longer than the chunk",
         [](PathChunkTest& t, Bytes& b, size_t) { Set(b, t.Record(3) + 16, 1); }},
        {"a record before the chunk", [](PathChunkTest&, Bytes& b, size_t at) { Set(b, at + 4, 8); }},
        {"a record past the file", [](PathChunkTest&, Bytes& b, size_t at) { Set(b, at + 4, 0xFFFFFFF0u); }},
        {"a name past the file", [](PathChunkTest& t, Bytes& b, size_t) { Set(b, t.Record(2), 0xFFFFFF00u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Load(Game(), [&](Bytes& b, size_t at) { c.patch(*this, b, at); }));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Path_Number(), 0);
    }
}

TEST_F(PathChunkTest, AnEmptyChunkLoadsNoPaths) {
    ASSERT_TRUE(Load(GameDataContents{})) << error;
    EXPECT_EQ(Path_Number(), 0);
}

} // namespace
